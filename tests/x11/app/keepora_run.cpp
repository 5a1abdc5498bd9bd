#include "tests/x11/app/keepora_run.h"

#include <QFile>
#include <QJsonDocument>

namespace keepora::test {

ProgramFolder::ProgramFolder(const QString& programName)
{
    program_ = dir_.filePath(programName);
    QFile::copy(BuiltProgram(QStringLiteral("keepora")), program_);
}

QJsonObject Inspect(const XSession& session, const QString& workingFolder)
{
    const RunResult r = session.run(BuiltProgram(QStringLiteral("keepora-inspect")),
                                    {QStringLiteral("--json"), workingFolder});
    return QJsonDocument::fromJson(r.out).object();
}

QString SettingsValue(const QJsonObject& inspected, const QString& section, const QString& key)
{
    const QStringList lines = inspected.value(QStringLiteral("settingsText")).toString().split(QLatin1Char('\n'));
    bool inSection = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1Char('[') + section + QLatin1Char(']'), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inSection && line.section(QLatin1Char('='), 0, 0).compare(key, Qt::CaseInsensitive) == 0)
            return line.section(QLatin1Char('='), 1);
    }
    return QString();
}

} // namespace keepora::test

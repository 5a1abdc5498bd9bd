#pragma once

#include <QJsonObject>
#include <QString>

#include "tests/x11/harness/x_session.h"

namespace keepora::test {

// A copy of the built program in a fresh program folder of its own, so that
// its data folder is created beside it as for a user.
class ProgramFolder
{
public:
    explicit ProgramFolder(const QString& programName = QStringLiteral("keepora"));
    QString path() const { return dir_.path(); }
    QString program() const { return program_; }
    QString dataFolder() const { return dir_.filePath(QStringLiteral("data")); }
    QString settingsFolder() const { return dataFolder() + QStringLiteral("/OrvantoSettings"); }

private:
    QTemporaryDir dir_;
    QString program_;
};

// keepora-inspect's JSON view of a working folder.
QJsonObject Inspect(const XSession& session, const QString& workingFolder);
// One value of the settings text that keepora-inspect printed.
QString SettingsValue(const QJsonObject& inspected, const QString& section, const QString& key);

} // namespace keepora::test

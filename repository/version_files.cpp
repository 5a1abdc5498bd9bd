/*
 * Finds the versions of a content name by listing the folder and parsing the file names, with no
 * index kept elsewhere. Deleting works from that same list.
 */
#include "repository/version_files.h"

#include "common/paths.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <stdexcept>

namespace keepora {

std::vector<std::pair<int, QString>> VersionFiles(const QString& versionsFolder,
                                                  const QString& name)
{
    std::vector<std::pair<int, QString>> result;
    // An empty name would otherwise match a file called "3;".
    if (name.isEmpty()) return result;
    const QString folder = WithTrailingSeparator(versionsFolder);
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const qsizetype semicolon = entry.indexOf(QLatin1Char(';'));
        // Only the first semicolon separates, so "2;a;b.txt" is version 2 of "a;b.txt".
        if (semicolon <= 0 || QStringView(entry).mid(semicolon + 1) != name) continue;
        const QStringView digits = QStringView(entry).left(semicolon);
        // toInt alone would also accept a sign or leading spaces.
        if (!std::all_of(digits.begin(), digits.end(),
                         [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        bool ok = false;
        const int number = digits.toInt(&ok);
        // Digits too large for an int are skipped.
        if (ok) result.emplace_back(number, folder + entry);
    }
    std::sort(result.begin(), result.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    return result;
}

void DeleteVersionFiles(const QString& versionsFolder, const QString& name)
{
    // Goes from the highest number down and stops at the first failure, leaving the lower numbers
    // in place.
    for (const auto& version : VersionFiles(versionsFolder, name)) {
        QFile file(version.second);
        if (!file.remove())
            throw std::runtime_error(QStringLiteral("Cannot delete %1: %2")
                                         .arg(version.second, file.errorString())
                                         .toStdString());
    }
}

} // namespace keepora

#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace keepora {

// What keepora-inspect found in a working folder. Nothing here writes.
struct InspectedFolder
{
    QString settingsFolder;
    QString containerPath;
    QString settingsPath;
    // "missing" (nothing there), "ok" or "unreadable" (also when a folder on
    // the way cannot be read)
    QString settingsState;
    QStringList settingsLines;
    QString iconsState; // "missing", "ok" or "unreadable"
    int iconCount = 0;
    // Changes kept in files of their own, which the next start takes back
    // (see kept_changes.h): they are not among the items printed.
    QStringList keptChanges;
};

// The settings and the icon list; the items are streamed by the writers.
InspectedFolder InspectWorkingFolder(const QString& workingFolder);

// Print the folder with its items, one row at a time as they are read, so a
// history of any size prints in little memory. They return the container's
// state: "missing", "ok", "older layout", "journal damaged", "journal unreadable" or "unreadable".
QString WriteAsText(const InspectedFolder& folder, std::FILE* out);
QString WriteAsJson(const InspectedFolder& folder, std::FILE* out);

} // namespace keepora

#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace keepora {

class ItemTable;

// What keepora-inspect found in a working folder. Nothing here writes.
struct InspectedFolder
{
    QString containerPath;
    QString containerState; // "missing", "ok", "older layout" or "unreadable"
    QString settingsPath;
    QString settingsState; // "missing", "ok" or "unreadable"
    QStringList settingsLines;
    QString iconsState; // "missing", "ok" or "unreadable"
    int iconCount = 0;
};

InspectedFolder InspectWorkingFolder(const QString& workingFolder, ItemTable& table);
QString FormatAsText(const InspectedFolder& folder, const ItemTable& table);
QJsonObject FormatAsJson(const InspectedFolder& folder, const ItemTable& table);

} // namespace keepora

#pragma once

#include <QString>
#include <QStringList>

class QListWidget;

namespace keepora {

// The sorted check lists of the Sources page.
void SetCheckListEntries(QListWidget* list, const QStringList& entries, bool ticked);
// Ticks every entry that the checked-list text ticks.
void TickFromCheckedList(QListWidget* list, const QString& checkedListText);
void TickAll(QListWidget* list, bool ticked);
// Adds `entry` ticked unless the list holds it already; false when it did.
bool AddCheckListEntry(QListWidget* list, const QString& entry);
QStringList CheckListEntries(const QListWidget* list);
QStringList TickedEntries(const QListWidget* list);

} // namespace keepora

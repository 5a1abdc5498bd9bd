/*
 * Fills, ticks and reads check lists that stay sorted and hold no empty or repeated entry. Both
 * ways of adding an entry go through NewEntry(), which makes it tickable by the user. The ticks
 * live only in the list items, so refilling a list drops them and they must be set again
 * afterwards. Reading returns the entries in the sorted order shown.
 */
#include "settings/dialog/check_list.h"

#include "settings/value_codecs.h"

#include <QListWidget>

namespace keepora {

namespace {
QListWidgetItem* NewEntry(const QString& text, bool ticked)
{
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(text);
    return item;
}
} // namespace

void SetCheckListEntries(QListWidget* list, const QStringList& entries, bool ticked)
{
    list->clear();
    // The exact match is case-sensitive, so "Word" and "word" are two entries.
    for (const QString& entry : entries)
        if (!entry.isEmpty() && list->findItems(entry, Qt::MatchExactly).isEmpty())
            list->addItem(NewEntry(entry, ticked));
    list->sortItems();
}

// Only adds ticks and never removes one, so the list should start out unticked if the text alone
// is to decide.
void TickFromCheckedList(QListWidget* list, const QString& checkedListText)
{
    for (int i = 0; i < list->count(); ++i)
        if (IsTicked(checkedListText, list->item(i)->text()))
            list->item(i)->setCheckState(Qt::Checked);
}

void TickAll(QListWidget* list, bool ticked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

bool AddCheckListEntry(QListWidget* list, const QString& entry)
{
    if (entry.isEmpty() || !list->findItems(entry, Qt::MatchExactly).isEmpty()) return false;
    list->addItem(NewEntry(entry, true));
    list->sortItems();
    return true;
}

QStringList CheckListEntries(const QListWidget* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

QStringList TickedEntries(const QListWidget* list)
{
    QStringList ticked;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) ticked << list->item(i)->text();
    return ticked;
}

} // namespace keepora

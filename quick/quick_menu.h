#pragma once

#include "quick/quick_lists.h"

#include <QMenu>
#include <functional>

namespace keepora {

// The hotkey's popup menu: three sub-menus of items and "Cancel". Each item
// entry shows the first 50 characters of the caption, carries the item's ID
// as data and the whole caption as tool tip, and the content-type icon.
class QuickMenu : public QMenu
{
    Q_OBJECT
public:
    explicit QuickMenu(QWidget* parent = nullptr);

    // The icon of a content type (also an icon list index).
    using IconOf = std::function<QIcon(int contentType)>;
    // Replaces the three sub-menus' entries; the old entries are destroyed.
    void fill(const QuickLists& lists, const IconOf& iconOf);

    // The item ID an entry stands for (0 for none).
    static qint32 itemIdOf(const QAction* entry);

    QMenu* LastUsed1 = nullptr;
    QMenu* MostUsed1 = nullptr;
    QMenu* Favorites1 = nullptr;
    QAction* N5 = nullptr;
    QAction* Cancel1 = nullptr;

Q_SIGNALS:
    // An item entry was chosen (the sender of QuickMenuItemClick).
    void itemChosen(QAction* entry);

private:
    QMenu* addList(const char* caption, const char* name);
    void fillList(QMenu* menu, const QList<QuickEntry>& entries, const IconOf& iconOf);
};

} // namespace keepora

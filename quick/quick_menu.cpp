#include "quick/quick_menu.h"

#include "settings/translate.h"

#include <QHash>

namespace keepora {

QuickMenu::QuickMenu(QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("pmHK"));
    setAccessibleName(QStringLiteral("Keepora"));
    // Tells window managers and compositors what these windows are.
    setAttribute(Qt::WA_X11NetWmWindowTypePopupMenu);
    LastUsed1 = addList("Last Used", "LastUsed1");
    MostUsed1 = addList("Most Used", "MostUsed1");
    Favorites1 = addList("Favorites", "Favorites1");
    N5 = addSeparator();
    N5->setObjectName(QStringLiteral("N5"));
    Cancel1 = addAction(Translate(QStringLiteral("Cancel")));
    Cancel1->setObjectName(QStringLiteral("Cancel1"));
}

QMenu* QuickMenu::addList(const char* caption, const char* name)
{
    auto* menu = new QMenu(Translate(QString::fromLatin1(caption)), this);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    menu->setAccessibleName(menu->title());
    menu->setToolTipsVisible(true);
    menu->setAttribute(Qt::WA_X11NetWmWindowTypePopupMenu);
    addMenu(menu);
    return menu;
}

void QuickMenu::fill(const QuickLists& lists, const IconOf& iconOf)
{
    // Icons are made once per content type, not once per entry.
    QHash<int, QIcon> icons;
    const IconOf cached = [&icons, &iconOf](int type) {
        const auto it = icons.constFind(type);
        if (it != icons.cend()) return *it;
        return *icons.insert(type, iconOf ? iconOf(type) : QIcon());
    };
    fillList(LastUsed1, lists.lastUsed, cached);
    fillList(MostUsed1, lists.mostUsed, cached);
    fillList(Favorites1, lists.favorites, cached);
}

void QuickMenu::fillList(QMenu* menu, const QList<QuickEntry>& entries, const IconOf& iconOf)
{
    // The old entries go later, not now: the one being chosen may still be
    // running its handler when a rebuild comes in between.
    for (QAction* old : menu->actions()) {
        menu->removeAction(old);
        old->deleteLater();
    }
    for (const QuickEntry& entry : entries) {
        // "&" would mark a shortcut letter and vanish; a tab would start a
        // shortcut column.
        QString text = QuickCaption(entry.caption);
        text.replace(QLatin1Char('&'), QLatin1String("&&"))
            .replace(QLatin1Char('\t'), QLatin1Char(' '));
        QAction* action = menu->addAction(iconOf(entry.contentType), text);
        action->setData(entry.id);
        action->setToolTip(entry.caption);
        action->setStatusTip(entry.caption);
        connect(action, &QAction::triggered, this, [this, action] { Q_EMIT itemChosen(action); });
    }
}

qint32 QuickMenu::itemIdOf(const QAction* entry)
{
    return entry ? entry->data().toInt() : 0;
}

} // namespace keepora

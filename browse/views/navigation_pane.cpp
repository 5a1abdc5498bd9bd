/*
 * Builds a tool box with a search page and two pages of links, and turns clicks and keys into
 * signals for the owner. The untranslated captions tie it together: they name the links on the
 * page, key entries_ and travel with entryClicked, while the user sees the translated text. The
 * pane carries out no command itself.
 */
#include "browse/views/navigation_pane.h"

#include "settings/translate.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace keepora {

namespace {
// Marks a dividing line in the caption lists. It gets no link, so entry() gives null for it.
const QString kSeparator = QStringLiteral("-");
}

// The order here is the order of the links on the page, and EnableActionGroup walks the same list.
// Changing a caption also changes the key that entry() and the receivers of entryClicked have to
// use.
QStringList NavigationPane::actionEntries()
{
    return {QStringLiteral("Copy To Clipboard"), QStringLiteral("Delete Selected"),
            QStringLiteral("Open/Edit"),         kSeparator,
            QStringLiteral("Add Text Item"),     QStringLiteral("Add Image Item"),
            QStringLiteral("Save Item As..."),   QStringLiteral("Detach Preview")};
}

QStringList NavigationPane::viewEntries()
{
    return {QStringLiteral("Default"),        QStringLiteral("Logbook"),
            QStringLiteral("Wizard"),         QStringLiteral("Research"),
            QStringLiteral("Images"),         kSeparator,
            QStringLiteral("Save Layout"),    QStringLiteral("Default Layout"),
            QStringLiteral("Export to Excel")};
}

NavigationPane::NavigationPane(QWidget* parent) : QToolBox(parent)
{
    setObjectName(QStringLiteral("dxNavBar1"));
    setAccessibleName(Translate(QStringLiteral("Navigation")));
    QFont font = this->font();
    font.setPointSize(10);
    setFont(font);

    auto* search = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(search);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    searchLayout->setSpacing(2);
    searchBox_ = new QLineEdit(search);
    searchBox_->setObjectName(QStringLiteral("cxSearch"));
    searchBox_->setAccessibleName(Translate(QStringLiteral("Search")));
    searchBox_->setPlaceholderText(Translate(QStringLiteral("Search")));
    // Lets eventFilter see the box's keys before the line edit handles them.
    searchBox_->installEventFilter(this);
    searchButton_ = new QToolButton(search);
    searchButton_->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    // The text shows in place of the icon when the icon theme has none by that name.
    searchButton_->setText(QStringLiteral("🔍"));
    searchButton_->setToolTip(Translate(QStringLiteral("Search")));
    searchButton_->setAccessibleName(Translate(QStringLiteral("Search")));
    clearButton_ = new QToolButton(search);
    clearButton_->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    clearButton_->setText(QStringLiteral("✕"));
    clearButton_->setToolTip(Translate(QStringLiteral("Clear")));
    clearButton_->setAccessibleName(Translate(QStringLiteral("Clear")));
    searchLayout->addWidget(searchBox_, 1);
    searchLayout->addWidget(searchButton_);
    searchLayout->addWidget(clearButton_);
    auto* searchPage = new QWidget(this);
    auto* searchPageLayout = new QVBoxLayout(searchPage);
    searchPageLayout->setContentsMargins(0, 0, 0, 0);
    searchPageLayout->addWidget(search);
    searchPageLayout->addStretch();
    connect(searchButton_, &QToolButton::clicked, this, &NavigationPane::searchRequested);
    connect(clearButton_, &QToolButton::clicked, this, &NavigationPane::clearRequested);

    addItem(searchPage, Translate(QStringLiteral("Search")));
    addItem(linkGroup(actionEntries()), Translate(QStringLiteral("Actions")));
    addItem(linkGroup(viewEntries()), Translate(QStringLiteral("Views")));
    // Pages count from 0 in the order they were added, so 1 opens "Actions". Adding a page before
    // it would shift this number.
    setCurrentIndex(1);
}

// Makes one page of flat buttons that look like links and records each button in entries_ under
// its caption. Captions must differ across both groups, as a second one with the same text would
// replace the first in the hash.
QWidget* NavigationPane::linkGroup(const QStringList& captions)
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->setSpacing(1);
    for (const QString& caption : captions) {
        if (caption == kSeparator) {
            auto* line = new QFrame(page);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            layout->addWidget(line);
            continue;
        }
        auto* link = new QPushButton(Translate(caption), page);
        link->setAccessibleName(Translate(caption));
        link->setObjectName(caption);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        link->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; color: #1c4f8c; border: none;"
                           " padding: 3px 4px; }"
                           "QPushButton:hover { text-decoration: underline; }"
                           "QPushButton:disabled { color: #9aa5b3; }"));
        // The caption is captured by value because the loop's reference is gone by the time of the
        // click. It is the untranslated one, so receivers can compare it in whatever language is
        // shown.
        connect(link, &QPushButton::clicked, this,
                [this, caption] { Q_EMIT entryClicked(caption); });
        entries_.insert(caption, link);
        layout->addWidget(link);
    }
    // Takes up the spare height, which keeps the links packed at the top.
    layout->addStretch();
    return page;
}

void NavigationPane::EnableActionGroup(bool enable)
{
    // The list includes the separator, which has no button, hence the null check.
    for (const QString& caption : actionEntries())
        if (QPushButton* link = entry(caption)) link->setEnabled(enable);
    actionsTag_ = enable ? 1 : 0;
}

bool NavigationPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == searchBox_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key and Enter the one on the keypad. Returning true ends the handling
        // here, so the line edit does not see the key as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT searchRequested();
            return true;
        }
        if (key == Qt::Key_Escape) {
            Q_EMIT clearRequested();
            return true;
        }
    }
    return QToolBox::eventFilter(watched, event);
}

} // namespace keepora

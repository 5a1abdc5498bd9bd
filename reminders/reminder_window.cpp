/*
 * Shows the reminders that are due and turns the user's clicks into signals. setReminders fills
 * the list, one row per reminder with its ID stored under Qt::UserRole in column 0, and the other
 * methods read the IDs back from there. The window changes no reminder itself: dismissing,
 * snoozing and opening only emit requests, and the rows stay until setReminders is called again.
 * Each change of selection runs updateButtons, which keeps the buttons in step with the list.
 */
#include "reminders/reminder_window.h"

#include "settings/translate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace keepora {

namespace {
// Uses the largest unit that divides the minutes evenly: 2880 gives 2 days, 120 gives 2 hours and
// 90 stays 90 minutes. Days are tested first because a whole day is also a whole number of hours,
// so 1440 would otherwise read 24 hours.
QString MinutesText(int minutes)
{
    if (minutes % 1440 == 0)
        return QString::number(minutes / 1440) + QLatin1Char(' ') +
               Translate(minutes == 1440 ? QStringLiteral("day") : QStringLiteral("days"));
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QLatin1Char(' ') +
               Translate(minutes == 60 ? QStringLiteral("hour") : QStringLiteral("hours"));
    return QString::number(minutes) + QLatin1Char(' ') + Translate(QStringLiteral("minutes"));
}

QPushButton* Button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(Translate(text), parent);
    button->setAccessibleName(button->text());
    return button;
}
} // namespace

ReminderWindow::ReminderWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmReminders"));
    setWindowTitle(QStringLiteral("Keepora - ") + Translate(QStringLiteral("Reminders")));
    setAccessibleName(windowTitle());
    // Closing only hides the window, so the same object can be filled and shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(460, 300);

    auto* layout = new QVBoxLayout(this);
    header_ = new QLabel(this);
    layout->addWidget(header_);
    list_ = new QTreeWidget(this);
    list_->setAccessibleName(Translate(QStringLiteral("Reminders")));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHeaderLabels(
        {Translate(QStringLiteral("Subject")), Translate(QStringLiteral("Due In"))});
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(list_, 1);

    auto* actions = new QHBoxLayout;
    dismissAll_ = Button(QStringLiteral("Dismiss All"), this);
    open_ = Button(QStringLiteral("Open Item"), this);
    dismiss_ = Button(QStringLiteral("Dismiss"), this);
    actions->addWidget(dismissAll_);
    actions->addWidget(open_);
    actions->addStretch();
    actions->addWidget(dismiss_);
    layout->addLayout(actions);

    auto* snoozeRow = new QHBoxLayout;
    auto* snoozeLabel =
        new QLabel(Translate(QStringLiteral("Click Snooze to be reminded again in:")), this);
    snoozeBox_ = new QComboBox(this);
    snoozeBox_->setAccessibleName(Translate(QStringLiteral("Snooze time")));
    // The minutes travel with each entry as its data, so snoozeMinutes does not depend on the
    // translated text.
    for (const int minutes : snoozeChoices())
        snoozeBox_->addItem(MinutesText(minutes), minutes);
    snoozeLabel->setBuddy(snoozeBox_);
    snooze_ = Button(QStringLiteral("Snooze"), this);
    snoozeRow->addWidget(snoozeLabel);
    snoozeRow->addWidget(snoozeBox_, 1);
    snoozeRow->addWidget(snooze_);
    layout->addLayout(snoozeRow);

    connect(list_, &QTreeWidget::itemSelectionChanged, this, &ReminderWindow::updateButtons);
    // A double click opens the row it hits, whatever else is selected.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        Q_EMIT openRequested(item->data(0, Qt::UserRole).toInt());
    });
    connect(dismiss_, &QPushButton::clicked, this,
            [this] { Q_EMIT dismissRequested(selectedIds()); });
    connect(dismissAll_, &QPushButton::clicked, this,
            [this] { Q_EMIT dismissRequested(listedIds()); });
    connect(snooze_, &QPushButton::clicked, this,
            [this] { Q_EMIT snoozeRequested(selectedIds(), snoozeMinutes()); });
    // The signal carries a single ID, and the check covers an empty selection.
    connect(open_, &QPushButton::clicked, this, [this] {
        const QList<qint32> ids = selectedIds();
        if (!ids.isEmpty()) Q_EMIT openRequested(ids.first());
    });
    updateButtons();
}

QList<int> ReminderWindow::snoozeChoices()
{
    return {5, 10, 15, 30, 60, 120, 240, 480, 1440, 2880, 10080};
}

void ReminderWindow::setReminders(const QList<DueReminder>& reminders)
{
    // Read before the list is cleared, since the selection goes with the old rows.
    QList<qint32> keep = selectedIds();
    list_->clear();
    for (const DueReminder& reminder : reminders) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, reminder.caption);
        item->setToolTip(0, reminder.caption);
        item->setIcon(0, reminder.icon);
        // Every listed reminder is due: its due-time text is "Now".
        item->setText(1, Translate(QStringLiteral("Now")));
        item->setData(0, Qt::UserRole, reminder.ID);
    }
    // Drops the IDs that are no longer listed. With 7 and 9 selected, a new list of 9 and 12 keeps
    // 9 selected; a new list of 12 and 15 keeps neither, so the step below selects 12, its first
    // row.
    keep.removeIf([this](qint32 id) { return !listedIds().contains(id); });
    if (keep.isEmpty() && list_->topLevelItemCount() > 0)
        keep.append(list_->topLevelItem(0)->data(0, Qt::UserRole).toInt());
    selectIds(keep);
    const int count = list_->topLevelItemCount();
    header_->setText(
        QString::number(count) + QLatin1Char(' ') +
        Translate(count == 1 ? QStringLiteral("Reminder") : QStringLiteral("Reminders")));
    updateButtons();
}

QList<qint32> ReminderWindow::listedIds() const
{
    QList<qint32> ids;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        ids.append(list_->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return ids;
}

// The IDs come in list order, top to bottom, not in the order the user selected them.
QList<qint32> ReminderWindow::selectedIds() const
{
    QList<qint32> ids;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected())
            ids.append(list_->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return ids;
}

// Replaces the whole selection: rows whose ID is not in the list given are deselected, and IDs
// without a row are ignored.
void ReminderWindow::selectIds(const QList<qint32>& ids)
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        const bool chosen = ids.contains(item->data(0, Qt::UserRole).toInt());
        item->setSelected(chosen);
        // The row of the first ID also becomes the current one, where keyboard movement starts.
        // NoUpdate is needed because making a row current would otherwise change the selection
        // being built here. Calling first is valid, as a chosen row means the list is not empty.
        if (chosen && ids.first() == item->data(0, Qt::UserRole).toInt())
            list_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    updateButtons();
}

int ReminderWindow::snoozeMinutes() const
{
    return snoozeBox_->currentData().toInt();
}

// Dismiss and Snooze work on one or more rows, Open needs exactly one, and Dismiss All depends on
// the list alone, not on the selection.
void ReminderWindow::updateButtons()
{
    const bool selection = !selectedIds().isEmpty();
    dismiss_->setEnabled(selection);
    snooze_->setEnabled(selection);
    open_->setEnabled(selectedIds().size() == 1);
    dismissAll_->setEnabled(list_->topLevelItemCount() > 0);
}

} // namespace keepora

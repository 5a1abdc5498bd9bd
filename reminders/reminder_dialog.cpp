/*
 * Builds the dialog that asks for a reminder's time, and the editor inside it. CreateReminder
 * constructs the dialog, puts the starting time in the editor and centres the window; the caller
 * then shows it and reads the chosen time from deWhen. The clock is passed in as a function and
 * handed down to the editor, whose two buttons call it at each click rather than once at
 * construction.
 */
#include "reminders/reminder_dialog.h"

#include "settings/translate.h"

#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace keepora {

ReminderDateEdit::ReminderDateEdit(std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent), clock_(std::move(now))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edit_ = new QDateTimeEdit(this);
    edit_->setCalendarPopup(true);
    edit_->setDisplayFormat(QLocale().dateTimeFormat(QLocale::ShortFormat));
    edit_->setAccessibleName(QStringLiteral("When"));
    now_ = new QPushButton(Translate(QStringLiteral("Now")), this);
    now_->setAccessibleName(now_->text());
    today_ = new QPushButton(Translate(QStringLiteral("Today")), this);
    today_->setAccessibleName(today_->text());
    layout->addWidget(edit_, 1);
    layout->addWidget(now_);
    layout->addWidget(today_);
    connect(now_, &QPushButton::clicked, this, [this] { setDateTime(clock_()); });
    // Today keeps the time of day chosen so far.
    connect(today_, &QPushButton::clicked, this, [this] {
        // Converted to local time before the date is taken, as the two can differ: at 23:30 UTC on
        // 4 March, a user one hour ahead of UTC gets 5 March.
        edit_->setDateTime(QDateTime(clock_().toLocalTime().date(), edit_->time()));
    });
}

QDateTime ReminderDateEdit::dateTime() const
{
    return edit_->dateTime();
}

void ReminderDateEdit::setDateTime(const QDateTime& when)
{
    // The editor works in local time.
    edit_->setDateTime(when.toLocalTime());
}

TfrmReminder::TfrmReminder(std::function<QDateTime()> now, QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmReminder"));
    setWindowTitle(Translate(QStringLiteral("Reminder")));
    setWindowFlag(Qt::Tool);
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    lblWhen = new QLabel(Translate(QStringLiteral("When:")), this);
    deWhen = new ReminderDateEdit(std::move(now), this);
    // The buddy is the inner date-time field, so the label's shortcut, if its text has one, puts
    // the focus where the user types.
    lblWhen->setBuddy(deWhen->editor());
    row->addWidget(lblWhen);
    row->addWidget(deWhen, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(Translate(QStringLiteral("OK")), this);
    btnOK->setAccessibleName(btnOK->text());
    // Enter accepts the dialog from the editor too.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(Translate(QStringLiteral("Cancel")), this);
    btnCancel->setAccessibleName(btnCancel->text());
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog does not delete itself on closing, so deWhen can still be read after it is accepted.
// Without an owner, the caller has to delete it.
TfrmReminder* TfrmReminder::CreateReminder(const QDateTime& aWhen, std::function<QDateTime()> now,
                                           QWidget* owner)
{
    auto* dialog = new TfrmReminder(std::move(now), owner);
    dialog->deWhen->setDateTime(aWhen);
    // Sized before centring, because the position below is worked out from the frame's size.
    dialog->adjustSize();
    // Centred on the screen, not on the owner.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
    return dialog;
}

} // namespace keepora

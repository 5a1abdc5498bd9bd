#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>

class QDateTimeEdit;
class QLabel;
class QPushButton;

namespace keepora {

// The date-and-time editor of the reminder dialog: a date-time field with a
// calendar drop-down and the buttons "Now" and "Today".
class ReminderDateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit ReminderDateEdit(std::function<QDateTime()> now, QWidget* parent = nullptr);

    QDateTime dateTime() const;
    void setDateTime(const QDateTime& when);

    QDateTimeEdit* editor() const { return edit_; }
    QPushButton* nowButton() const { return now_; }
    QPushButton* todayButton() const { return today_; }

private:
    std::function<QDateTime()> clock_;
    QDateTimeEdit* edit_ = nullptr;
    QPushButton* now_ = nullptr;
    QPushButton* today_ = nullptr;
};

// "Reminder": asks when the program should remind the user of an item.
class TfrmReminder : public QDialog
{
    Q_OBJECT
public:
    // Creates the dialog with `aWhen` in the editor; `now` is the clock the
    // "Now" and "Today" buttons read.
    static TfrmReminder* CreateReminder(const QDateTime& aWhen, std::function<QDateTime()> now,
                                        QWidget* owner = nullptr);

    QLabel* lblWhen = nullptr;
    ReminderDateEdit* deWhen = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TfrmReminder(std::function<QDateTime()> now, QWidget* owner);
};

} // namespace keepora

#pragma once

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace keepora {

// A reminder as the reminder window lists it.
struct DueReminder
{
    qint32 ID = 0;
    QString caption;
    QDateTime due;
    QIcon icon;
};

// The window that lists the reminders that have fallen due. The user
// dismisses them (the item's reminder is cancelled) or snoozes them (the
// reminder is set again a while from now); closing the window leaves them set.
class ReminderWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ReminderWindow(QWidget* parent = nullptr);

    // Lists `reminders`, keeping the selection where it can.
    void setReminders(const QList<DueReminder>& reminders);
    QList<qint32> listedIds() const;
    QList<qint32> selectedIds() const;
    void selectIds(const QList<qint32>& ids);
    // Minutes of the snooze choice.
    int snoozeMinutes() const;
    // The snooze choices, in minutes, as the drop-down offers them.
    static QList<int> snoozeChoices();

    QTreeWidget* list() const { return list_; }
    QPushButton* dismissButton() const { return dismiss_; }
    QPushButton* dismissAllButton() const { return dismissAll_; }
    QPushButton* snoozeButton() const { return snooze_; }
    QPushButton* openButton() const { return open_; }
    QComboBox* snoozeBox() const { return snoozeBox_; }

Q_SIGNALS:
    void dismissRequested(const QList<qint32>& ids);
    void snoozeRequested(const QList<qint32>& ids, int minutes);
    void openRequested(qint32 id);

private:
    void updateButtons();

    QLabel* header_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* dismiss_ = nullptr;
    QPushButton* dismissAll_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* snooze_ = nullptr;
    QComboBox* snoozeBox_ = nullptr;
};

} // namespace keepora

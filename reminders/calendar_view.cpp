/*
 * Shows one day's events beside a month navigator and passes the user's choices on as signals.
 * Days come from the navigator through showDay(), which reads the events from the storage and
 * hands them to the day view; a change in the storage runs FullRefresh() instead, which keeps the
 * selection. A selection is cut to one event and announced through a queued call, so the request
 * to focus its item leaves after the view's own handling is done. The storage is held by reference
 * and has to outlive the widget.
 */
#include "reminders/calendar_view.h"

#include "reminders/date_navigator.h"
#include "reminders/day_view.h"
#include "reminders/open_target.h"
#include "settings/translate.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QVBoxLayout>

namespace keepora {

TfrmCalendar::TfrmCalendar(SchedulerStorage& storage, std::function<QPixmap(int)> images,
                           const QDate& today, QWidget* owner)
    : QWidget(owner), storage_(storage), images_(std::move(images))
{
    setObjectName(QStringLiteral("frmCal"));
    setAccessibleName(Translate(QStringLiteral("Logbook")));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* side = new QVBoxLayout;
    dateNavigator = new DateNavigator(this);
    dateNavigator->setToday(today);
    side->addWidget(dateNavigator);
    side->addStretch();
    layout->addLayout(side);

    auto* main = new QVBoxLayout;
    dayCaption = new QLabel(this);
    dayCaption->setObjectName(QStringLiteral("dayCaption"));
    dayCaption->setAlignment(Qt::AlignCenter);
    dayCaption->setStyleSheet(
        QStringLiteral("#dayCaption { background: #dce6f4; border: 1px solid #a9bcd8;"
                       " font-weight: bold; padding: 4px; }"));
    main->addWidget(dayCaption);
    sCalendar = new DayView(this);
    sCalendar->setImageSource(images_);
    main->addWidget(sCalendar, 1);
    layout->addLayout(main, 1);

    pmItem = new QMenu(this);
    pmItem->setAccessibleName(QStringLiteral("Event menu"));
    CopyToClipboard1 = pmItem->addAction(Translate(QStringLiteral("Copy To Clipboard")));
    DeleteSelected1 = pmItem->addAction(Translate(QStringLiteral("Delete Selected")));
    OpenFileFolder1 = pmItem->addAction(Translate(QStringLiteral("Open File/Folder/URL")));
    connect(CopyToClipboard1, &QAction::triggered, this, [this] { Q_EMIT copyRequested(); });
    connect(DeleteSelected1, &QAction::triggered, this, [this] { Q_EMIT deleteRequested(); });
    connect(OpenFileFolder1, &QAction::triggered, this, [this] {
        // The day view selects what a right click hits before it asks for the menu, and the
        // selection handler keeps a single event, so the selected event is the one the menu was
        // opened on. It is read again here, and ID 0 counts as no event.
        const CalendarEvent event = storage_.event(selectedEventId());
        if (event.ID != 0) Q_EMIT openRequested(event.caption);
    });

    connect(dateNavigator, &DateNavigator::dateChosen, this,
            [this](const QDate& day) { showDay(day); });
    connect(dateNavigator, &DateNavigator::monthsChanged, this, &TfrmCalendar::updateBoldDays);
    connect(sCalendar, &DayView::selectionChanged, this,
            &TfrmCalendar::sCalendarEventSelectionChanged);
    connect(sCalendar, &DayView::eventMenuRequested, this, [this](qint32 id, const QPoint& at) {
        sCalendarEventPopupMenuPopup(id);
        pmItem->popup(at);
    });
    connect(sCalendar, &DayView::contentMenuRequested, this,
            [this] { sCalendarContentPopupMenuPopup(); });
    connect(&storage_, &SchedulerStorage::eventsChanged, this, &TfrmCalendar::FullRefresh);
}

TfrmCalendar* TfrmCalendar::CreateCal(SchedulerStorage& storage, std::function<QPixmap(int)> images,
                                      const QDate& today, QWidget* owner)
{
    auto* calendar = new TfrmCalendar(storage, std::move(images), today, owner);
    // The navigator announces its months when they change. If today is already in sight, showDay()
    // triggers no such signal, so the first bold days are loaded here.
    calendar->updateBoldDays(calendar->dateNavigator->firstShown(),
                             calendar->dateNavigator->lastShown());
    calendar->showDay(today);
    return calendar;
}

void TfrmCalendar::showDay(const QDate& day)
{
    // setDate() does not emit dateChosen, so a day chosen in the navigator does not come back here
    // in a loop.
    dateNavigator->setDate(day);
    dayCaption->setText(QLocale().toString(day, QLocale::LongFormat));
    const QDateTime from(day, QTime(0, 0));
    // The next midnight comes from the date, not from adding 24 hours, so a day with a clock
    // change is covered in full.
    const QDateTime to(day.addDays(1), QTime(0, 0));
    sCalendar->setDay(day, storage_.eventsBetween(from, to));
    sCalendar->scrollToEvent(0);
}

QDate TfrmCalendar::shownDay() const
{
    return sCalendar->day();
}

void TfrmCalendar::FullRefresh()
{
    const QList<qint32> keep = sCalendar->selectedIds();
    const QDate day = shownDay();
    const QDateTime from(day, QTime(0, 0));
    const QDateTime to(day.addDays(1), QTime(0, 0));
    // Without the blocker, emptying and restoring the selection would switch the item actions off
    // and on and request the grid's focus again at each storage change.
    const QSignalBlocker quiet(sCalendar);
    sCalendar->setDay(day, storage_.eventsBetween(from, to));
    // Ids that left the day are dropped: with 7 and 9 selected before and just 9 still listed, 9
    // remains.
    QList<qint32> still;
    for (const CalendarEvent& event : sCalendar->events())
        if (keep.contains(event.ID)) still.append(event.ID);
    sCalendar->setSelectedIds(still);
    updateBoldDays(dateNavigator->firstShown(), dateNavigator->lastShown());
}

void TfrmCalendar::updateBoldDays(const QDate& first, const QDate& last)
{
    dateNavigator->setBoldDays(storage_.daysWithEvents(first, last));
}

qint32 TfrmCalendar::selectedEventId() const
{
    const QList<qint32> ids = sCalendar->selectedIds();
    return ids.isEmpty() ? 0 : ids.first();
}

void TfrmCalendar::sCalendarEventSelectionChanged()
{
    const QList<qint32> ids = sCalendar->selectedIds();
    Q_EMIT itemActionsEnabled(!ids.isEmpty());
    // With 4 selected, Ctrl-click on 7 gives {4, 7}, which becomes {4} again.
    if (ids.size() > 1) {
        // Only the first selected event stays selected; this handler runs
        // again for it.
        sCalendar->setSelectedIds({ids.first()});
        return;
    }
    // The flag folds several changes into one call: moving from event 3 to 4 to 5 before the event
    // loop runs requests focus for 5 alone.
    if (ids.size() == 1 && !messagePosted_) {
        // The grid moves once the calendar has finished its own selection work.
        messagePosted_ = true;
        QMetaObject::invokeMethod(this, &TfrmCalendar::umMyMessage, Qt::QueuedConnection);
    }
}

void TfrmCalendar::umMyMessage()
{
    // Reset before the signal, so a selection change made by a receiver can post the next call.
    messagePosted_ = false;
    if (const qint32 id = selectedEventId()) Q_EMIT focusItemRequested(id);
}

void TfrmCalendar::sCalendarEventPopupMenuPopup(qint32 id)
{
    const CalendarEvent event = storage_.event(id);
    menuEvent_ = id;
    if (images_) OpenFileFolder1->setIcon(QIcon(images_(event.resourceId)));
    // An unset callback counts as disabled; calling an empty std::function would throw.
    CopyToClipboard1->setEnabled(copyEnabled && copyEnabled());
    DeleteSelected1->setEnabled(deleteEnabled && deleteEnabled());
    OpenFileFolder1->setEnabled(event.ID != 0 && CanOpenResource(event.resourceId));
}

void TfrmCalendar::sCalendarContentPopupMenuPopup()
{
    // Handled: no menu on empty calendar space.
}

void TfrmCalendar::closeEvent(QCloseEvent* event)
{
    // The form frees itself (WA_DeleteOnClose).
    event->accept();
}

} // namespace keepora

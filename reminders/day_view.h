#pragma once

#include "reminders/scheduler_storage.h"

#include <QAbstractScrollArea>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <functional>
#include <vector>

namespace keepora {

// One day on a time scale of 5-minute rows. Every event sits in the row of
// its moment; a row holding events grows to fit them, one line each, so
// nothing overlaps. Events are selected by clicking (Ctrl adds to the
// selection); a right click selects too and asks for the event menu. Events
// cannot be created, moved, sized or edited here.
class DayView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kScaleMinutes = 5;
    static constexpr int kRows = 24 * 60 / kScaleMinutes;

    explicit DayView(QWidget* parent = nullptr);
    ~DayView() override;

    // The picture of an event by its resource (the item's content type).
    void setImageSource(std::function<QPixmap(int resourceId)> source)
    {
        images_ = std::move(source);
    }
    // Shows `events` (all of `day`, in time order) and clears the selection.
    void setDay(const QDate& day, const QList<CalendarEvent>& events);
    QDate day() const { return day_; }
    const QList<CalendarEvent>& events() const { return events_; }

    // Selected events, in the order they were selected.
    QList<qint32> selectedIds() const { return selected_; }
    void setSelectedIds(const QList<qint32>& ids);

    // Where an event is drawn (viewport coordinates); empty when not listed.
    QRect eventRect(qint32 id) const;
    qint32 eventAt(const QPoint& viewportPoint) const;
    // Scrolls so that the event (or the first of the day) is in sight.
    void scrollToEvent(qint32 id);
    int rowTop(int row) const { return rowTops_[std::size_t(row)]; }
    int indexOfEvent(qint32 id) const;
    // What a screen reader says of an event: its time, caption and source.
    QString eventText(qint32 id) const;
    static QString EventText(const CalendarEvent& event);
    // The screen reader's handles of the events shown (event ID -> handle).
    QHash<qint32, unsigned>& accessibleIds() const { return accessibleIds_; }

Q_SIGNALS:
    void selectionChanged();
    void eventMenuRequested(qint32 id, const QPoint& globalPosition);
    // A right click on empty space: nothing opens there.
    void contentMenuRequested(const QPoint& globalPosition);
    void eventDoubleClicked(qint32 id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void layoutRows();
    int rowOf(const CalendarEvent& event) const;
    QRect contentRect(int index) const; // content coordinates

    std::function<QPixmap(int)> images_;
    QDate day_;
    QList<CalendarEvent> events_;
    std::vector<int> firstOfRow_; // index into events_ of each row's first event
    std::vector<int> rowTops_;    // kRows + 1 tops in content coordinates
    std::vector<int> eventRow_;
    QList<qint32> selected_;
    mutable QHash<qint32, unsigned> accessibleIds_;
    void forgetAccessibleEvents();
    int rulerWidth_ = 64;
    int rowHeight_ = 18;
    int lineHeight_ = 22;
};

} // namespace keepora

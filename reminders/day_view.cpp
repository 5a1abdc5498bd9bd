/*
 * Draws one day as a scrolling table of equal time slots, with events as boxes in the slot they
 * start in, and handles selection by mouse and keys. layoutRows() turns the events into three
 * tables: eventRow_, firstOfRow_ and rowTops_. Painting, scrolling and hit testing read these, so
 * they must be rebuilt when the events or the viewport size change. Events that share a row must
 * be neighbours in events_, as in a list ordered by start time. The selection is kept as ids, and
 * setSelectedIds() reports a change before a menu request goes out.
 */
#include "reminders/day_view.h"

#include "reminders/day_view_accessible.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace keepora {

DayView::DayView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Before anything asks for this view's accessible interface.
    InstallDayViewAccessibility();
    setObjectName(QStringLiteral("sCalendar"));
    setAccessibleName(QStringLiteral("Day view"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics metrics(font());
    rowHeight_ = qMax(18, metrics.height() + 4);
    lineHeight_ = qMax(22, metrics.height() + 8);
    rulerWidth_ = metrics.horizontalAdvance(QStringLiteral("0000")) * 2 + 12;
    // Fills the tables for a day without events; eventAt() and scrollToEvent() index them even
    // when the list is empty.
    layoutRows();
}

DayView::~DayView()
{
    forgetAccessibleEvents();
}

void DayView::forgetAccessibleEvents()
{
    // An interface may already be gone, so each id is looked up before deletion.
    for (const unsigned id : std::as_const(accessibleIds_))
        if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
    accessibleIds_.clear();
}

int DayView::indexOfEvent(qint32 id) const
{
    for (qsizetype i = 0; i < events_.size(); ++i)
        if (events_[i].ID == id) return int(i);
    return -1;
}

QString DayView::eventText(qint32 id) const
{
    const int index = indexOfEvent(id);
    if (index < 0) return {};
    return EventText(events_[index]);
}

QString DayView::EventText(const CalendarEvent& event)
{
    // simplified() folds line breaks and runs of spaces, so the text fits one line, as in "09:05
    // Call back  (Office)".
    QString text = event.start.toLocalTime().time().toString(QStringLiteral("HH:mm")) +
                   QStringLiteral("  ") + event.caption.simplified();
    if (!event.location.isEmpty())
        text += QStringLiteral("  (") + event.location.simplified() + QLatin1Char(')');
    return text;
}

int DayView::rowOf(const CalendarEvent& event) const
{
    // With 5-minute rows, 10:37 is 637 / 5 = row 127. The local clock time decides; the date of
    // the start is not looked at.
    const QTime time = event.start.toLocalTime().time();
    return qBound(0, (time.hour() * 60 + time.minute()) / kScaleMinutes, kRows - 1);
}

void DayView::setDay(const QDate& day, const QList<CalendarEvent>& events)
{
    day_ = day;
    forgetAccessibleEvents();
    events_ = events;
    const bool hadSelection = !selected_.isEmpty();
    selected_.clear();
    layoutRows();
    viewport()->update();
    // Sent after the new events are in place, so receivers that query the view see the new day.
    if (hadSelection) Q_EMIT selectionChanged();
}

void DayView::layoutRows()
{
    // Only the rows that hold events grow: the layout costs one pass over
    // the day's events, whatever the size of the table.
    std::vector<int> counts(kRows, 0);
    eventRow_.assign(std::size_t(events_.size()), 0);
    for (qsizetype i = 0; i < events_.size(); ++i) {
        const int row = rowOf(events_[i]);
        eventRow_[std::size_t(i)] = row;
        ++counts[std::size_t(row)];
    }
    // rowTops_ has one entry more than there are rows, and the last is the total height. With
    // heights of 18 and 22, an empty row followed by one with three events gives tops 0, 18 and
    // 84.
    rowTops_.assign(kRows + 1, 0);
    firstOfRow_.assign(kRows, -1);
    for (int r = 0; r < kRows; ++r) {
        const int count = counts[std::size_t(r)];
        rowTops_[std::size_t(r + 1)] =
            rowTops_[std::size_t(r)] + (count ? count * lineHeight_ : rowHeight_);
    }
    // Going backwards leaves the lowest index in each row: for event rows 5, 5, 9, row 5 ends with
    // 0. Rows without events keep -1.
    for (qsizetype i = events_.size() - 1; i >= 0; --i)
        firstOfRow_[std::size_t(eventRow_[std::size_t(i)])] = int(i);
    verticalScrollBar()->setRange(0, qMax(0, rowTops_.back() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(rowHeight_);
}

// The rectangle is in table coordinates; callers that need viewport coordinates subtract the
// scroll value. The line within a row is the distance from its first event, which holds as long as
// the row's events follow one another.
QRect DayView::contentRect(int index) const
{
    const int row = eventRow_[std::size_t(index)];
    const int line = index - firstOfRow_[std::size_t(row)];
    return {rulerWidth_ + 2, rowTops_[std::size_t(row)] + line * lineHeight_ + 1,
            qMax(40, viewport()->width() - rulerWidth_ - 6), lineHeight_ - 2};
}

QRect DayView::eventRect(qint32 id) const
{
    for (qsizetype i = 0; i < events_.size(); ++i)
        if (events_[i].ID == id)
            return contentRect(int(i)).translated(0, -verticalScrollBar()->value());
    return {};
}

qint32 DayView::eventAt(const QPoint& point) const
{
    const int y = point.y() + verticalScrollBar()->value();
    if (point.x() < rulerWidth_ || y < 0 || y >= rowTops_.back()) return 0;
    const auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), y);
    const int row = int(it - rowTops_.begin()) - 1;
    const int first = firstOfRow_[std::size_t(row)];
    if (first < 0) return 0;
    const int index = first + (y - rowTops_[std::size_t(row)]) / lineHeight_;
    return index < events_.size() && eventRow_[std::size_t(index)] == row ? events_[index].ID : 0;
}

// An unchanged selection sends no signal, so a handler that corrects the selection does not loop.
// The same ids in another order count as a change.
void DayView::setSelectedIds(const QList<qint32>& ids)
{
    // Compared element by element: QList's own comparison hands memcmp a
    // null pointer when one of two empty lists never held anything.
    if (ids.size() == selected_.size() && std::equal(ids.cbegin(), ids.cend(), selected_.cbegin()))
        return;
    selected_ = ids;
    viewport()->update();
    Q_EMIT selectionChanged();
}

void DayView::scrollToEvent(qint32 id)
{
    // Id 0 matches the first event; the test for index < 0 ends the loop at the first hit.
    int index = -1;
    for (qsizetype i = 0; i < events_.size() && index < 0; ++i)
        if (events_[i].ID == id || id == 0) index = int(i);
    // A day without events opens at the start of the working day.
    const int top =
        index >= 0 ? contentRect(index).top() : rowTops_[std::size_t(8 * 60 / kScaleMinutes)];
    // Nothing moves while the line is fully in sight; otherwise up to two rows stay visible above
    // it.
    const int value = verticalScrollBar()->value();
    if (top < value || top + lineHeight_ > value + viewport()->height())
        verticalScrollBar()->setValue(qMax(0, top - 2 * rowHeight_));
}

void DayView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range and page step follow the viewport height, so they are set again.
    layoutRows();
}

void DayView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const int offset = verticalScrollBar()->value();
    const int height = viewport()->height();
    const int width = viewport()->width();
    p.fillRect(viewport()->rect(), palette().base());
    p.fillRect(QRect(0, 0, rulerWidth_, height), QColor(0xee, 0xf2, 0xf8));

    // Rows in sight only.
    const auto firstRow =
        std::upper_bound(rowTops_.begin(), rowTops_.end(), offset) - rowTops_.begin() - 1;
    QFont hourFont = font();
    hourFont.setPointSizeF(font().pointSizeF() * 1.4);
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.8);
    const QColor line(0xd5, 0xdd, 0xea);
    const QColor hourLine(0xa9, 0xbc, 0xd8);
    for (int r = int(qMax<qsizetype>(0, firstRow)); r < kRows; ++r) {
        const int top = rowTops_[std::size_t(r)] - offset;
        if (top > height) break;
        const int bottom = rowTops_[std::size_t(r + 1)] - offset;
        const int minutes = r * kScaleMinutes;
        const bool hour = minutes % 60 == 0;
        // Work hours (8 to 17) on a lighter ground.
        if (minutes < 8 * 60 || minutes >= 17 * 60)
            p.fillRect(QRect(rulerWidth_, top, width - rulerWidth_, bottom - top),
                       QColor(0xf7, 0xf8, 0xfb));
        p.setPen(hour ? hourLine : line);
        p.drawLine(hour ? 0 : rulerWidth_ / 2, top, width, top);
        p.setPen(palette().text().color());
        if (hour) {
            p.setFont(hourFont);
            p.drawText(QRect(0, top, rulerWidth_ / 2 + 4, 2 * rowHeight_),
                       Qt::AlignRight | Qt::AlignTop, QString::number(minutes / 60));
        }
        p.setFont(small);
        p.setPen(QColor(0x60, 0x6c, 0x80));
        p.drawText(QRect(rulerWidth_ / 2 + 6, top, rulerWidth_ / 2 - 8, rowHeight_),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0')));
    }
    p.setPen(hourLine);
    p.drawLine(rulerWidth_, 0, rulerWidth_, height);

    // Events in sight only.
    p.setFont(font());
    const QColor accent(0x2b, 0x6c, 0xb0);
    for (int r = int(qMax<qsizetype>(0, firstRow)); r < kRows; ++r) {
        if (rowTops_[std::size_t(r)] - offset > height) break;
        // An empty row has -1 here and the loop ends at once. It also ends at the first event of
        // another row, which is why a row's events have to be adjacent.
        for (int i = firstOfRow_[std::size_t(r)];
             i >= 0 && i < events_.size() && eventRow_[std::size_t(i)] == r; ++i) {
            const CalendarEvent& event = events_[i];
            const QRect box = contentRect(i).translated(0, -offset);
            const bool selected = selected_.contains(event.ID);
            p.setPen(selected ? accent.darker(130) : QColor(0x8e, 0xa9, 0xcf));
            p.setBrush(selected ? accent : QColor(0xe4, 0xec, 0xf8));
            p.drawRoundedRect(box.adjusted(0, 0, -1, -1), 3, 3);
            int x = box.left() + 4;
            if (images_) {
                // Asked again at each paint for the events in sight. Without a picture the text
                // starts 20 pixels further left.
                const QPixmap image = images_(event.resourceId);
                if (!image.isNull()) {
                    const QSize size(16, 16);
                    p.drawPixmap(QRect(QPoint(x, box.top() + (box.height() - 16) / 2), size),
                                 image);
                    x += 20;
                }
            }
            p.setPen(selected ? Qt::white : palette().text().color());
            const QString text = EventText(event);
            const QRect textBox(x, box.top(), box.right() - x - 4, box.height());
            p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(text, Qt::ElideRight, textBox.width()));
        }
    }
}

bool DayView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The tooltip gives the caption, cut at 500 characters, where the box may show an elided
        // text. Returning true for misses too keeps the base class out of tooltips.
        const auto* help = static_cast<QHelpEvent*>(event);
        const qint32 id = eventAt(help->pos());
        for (const CalendarEvent& e : std::as_const(events_))
            if (id && e.ID == id) {
                QToolTip::showText(help->globalPos(), e.caption.left(500), viewport());
                return true;
            }
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void DayView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    const qint32 id = eventAt(at);
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Ctrl toggles: with 4 and 7 selected, Ctrl-click on 7 leaves 4, and on 9 gives 4, 7, 9. New
    // ids go to the end, so the earliest one stays first.
    if (event->button() == Qt::LeftButton) {
        if (id == 0)
            setSelectedIds({});
        else if (control && selected_.contains(id)) {
            QList<qint32> ids = selected_;
            ids.removeAll(id);
            setSelectedIds(ids);
        } else if (control)
            setSelectedIds(selected_ + QList<qint32>{id});
        else
            setSelectedIds({id});
    } else if (event->button() == Qt::RightButton) {
        // A right click selects what it hits before the menu opens.
        if (id != 0 && !selected_.contains(id)) setSelectedIds({id});
        if (id != 0)
            Q_EMIT eventMenuRequested(id, event->globalPosition().toPoint());
        else
            Q_EMIT contentMenuRequested(event->globalPosition().toPoint());
    }
}

void DayView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (const qint32 id = eventAt(event->position().toPoint())) Q_EMIT eventDoubleClicked(id);
}

void DayView::keyPressEvent(QKeyEvent* event)
{
    // Without events the keys go to the base class, where the arrows scroll the table.
    if (events_.isEmpty() || (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down &&
                              event->key() != Qt::Key_Home && event->key() != Qt::Key_End)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The step starts from the first selected event. With none, index stays -1, so Down gives -1 +
    // 1 = 0 and Up is sent to 0 explicitly. The index stops at either end: with three events, Down
    // at 2 stays at 2.
    int index = -1;
    for (qsizetype i = 0; i < events_.size(); ++i)
        if (!selected_.isEmpty() && events_[i].ID == selected_.first()) index = int(i);
    switch (event->key()) {
    case Qt::Key_Up:
        index = index < 0 ? 0 : qMax(0, index - 1);
        break;
    case Qt::Key_Down:
        index = qMin(int(events_.size()) - 1, index + 1);
        break;
    case Qt::Key_Home:
        index = 0;
        break;
    default:
        index = int(events_.size()) - 1;
        break;
    }
    setSelectedIds({events_[index].ID});
    scrollToEvent(events_[index].ID);
}

} // namespace keepora

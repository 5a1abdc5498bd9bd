/*
 * Lays out and paints three month blocks and handles clicks and keys on them. first_ is the first
 * day of the top month; together with the cell sizes it fixes the grid that dayRect() uses for
 * painting and dayAt() for clicks, so the two must stay in step. Clicks on days and the navigation
 * keys end in choose(), which moves the months if needed and then announces the day, whereas
 * setDate() alone emits no dateChosen. A receiver of monthsChanged has to supply the bold days for
 * the new range.
 */
#include "reminders/date_navigator.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

namespace keepora {

namespace {
constexpr int kMargin = 6;
constexpr int kGap = 8;
// Six rows are needed when a 31-day month starts in the last column: 6 + 31 = 37 cells.
constexpr int kWeeks = 6;
} // namespace

DateNavigator::DateNavigator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dateNavigator"));
    setAccessibleName(QStringLiteral("Date navigator"));
    setFocusPolicy(Qt::StrongFocus);
    // The sizes are measured once, and sizeHint() depends on them, so they come before
    // setFixedSize().
    const QFontMetrics metrics(font());
    cellWidth_ = qMax(26, metrics.horizontalAdvance(QStringLiteral("88")) + 10);
    cellHeight_ = qMax(19, metrics.height() + 4);
    titleHeight_ = cellHeight_ + 4;
    today_ = QDate::currentDate();
    date_ = today_;
    first_ = QDate(today_.year(), today_.month(), 1);
    setFixedSize(sizeHint());
}

QSize DateNavigator::sizeHint() const
{
    // With the smallest cells of 26 by 19 and a title of 23, a month is 23 + 7 * 19 = 156 high and
    // the widget 194 wide and 12 + 3 * 156 + 2 * 8 = 496 high.
    const int width = 2 * kMargin + 7 * cellWidth_;
    const int month = titleHeight_ + cellHeight_ * (1 + kWeeks);
    return {width, 2 * kMargin + kMonths * month + (kMonths - 1) * kGap};
}

QRect DateNavigator::monthRect(int index) const
{
    const int month = titleHeight_ + cellHeight_ * (1 + kWeeks);
    return {kMargin, kMargin + index * (month + kGap), 7 * cellWidth_, month};
}

QRect DateNavigator::arrowRect(bool forward) const
{
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 below: for a title from
    // 6 to 187 and cells of 26, the right arrow starts at 162.
    const QRect title = monthRect(0).adjusted(0, 0, 0, -(monthRect(0).height() - titleHeight_));
    return forward ? QRect(title.right() - cellWidth_ + 1, title.top(), cellWidth_, titleHeight_)
                   : QRect(title.left(), title.top(), cellWidth_, titleHeight_);
}

QDate DateNavigator::gridStart(const QDate& month) const
{
    const int firstDay = QLocale().firstDayOfWeek();
    // Adding 7 keeps the remainder from going negative. With Sunday (7) as first day, a month
    // starting on Wednesday (3) gives 3, so the grid begins three days earlier.
    const int offset = (month.dayOfWeek() - firstDay + 7) % 7;
    return month.addDays(-offset);
}

QDate DateNavigator::dayAt(const QPoint& at) const
{
    for (int m = 0; m < kMonths; ++m) {
        const QRect month = monthRect(m);
        const QRect days(month.left(), month.top() + titleHeight_ + cellHeight_, month.width(),
                         cellHeight_ * kWeeks);
        if (!days.contains(at)) continue;
        const QDate start = first_.addMonths(m);
        // The contains() test bounds column to 0..6 and row to 0..5. With cells of 26 by 19, a
        // point 60 right and 40 down falls in column 2, row 2, which is cell 16.
        const int column = (at.x() - days.left()) / cellWidth_;
        const int row = (at.y() - days.top()) / cellHeight_;
        const QDate day = gridStart(start).addDays(row * 7 + column);
        // Days of the neighbouring months belong to their own block.
        return day.month() == start.month() ? day : QDate();
    }
    return {};
}

QRect DateNavigator::dayRect(const QDate& day) const
{
    for (int m = 0; m < kMonths; ++m) {
        const QDate start = first_.addMonths(m);
        if (day.year() != start.year() || day.month() != start.month()) continue;
        // The inverse of dayAt(): with an offset of 3, the 10th has index 12 and lands in row 1,
        // column 5.
        const int index = int(gridStart(start).daysTo(day));
        const QRect month = monthRect(m);
        return {month.left() + (index % 7) * cellWidth_,
                month.top() + titleHeight_ + cellHeight_ * (1 + index / 7), cellWidth_,
                cellHeight_};
    }
    return {};
}

void DateNavigator::setDate(const QDate& day)
{
    if (!day.isValid()) return;
    date_ = day;
    // With March to May shown, a day in June moves first_ to April and a day in February moves it
    // to February, so the months shift no further than needed.
    if (day < first_ || day > lastShown()) {
        // The chosen day's month comes in at the edge it was beyond.
        first_ = QDate(day.year(), day.month(), 1).addMonths(day < first_ ? 0 : -(kMonths - 1));
        Q_EMIT monthsChanged(first_, lastShown());
    }
    update();
}

void DateNavigator::setBoldDays(const QSet<QDate>& days)
{
    bold_ = days;
    update();
}

void DateNavigator::setToday(const QDate& today)
{
    today_ = today;
    update();
}

void DateNavigator::moveMonths(int months)
{
    // The chosen day stays as it is and may go out of sight; the next arrow key steps from it and
    // brings the months back.
    first_ = first_.addMonths(months);
    Q_EMIT monthsChanged(first_, lastShown());
    update();
}

void DateNavigator::choose(const QDate& day)
{
    if (!day.isValid()) return;
    setDate(day);
    Q_EMIT dateChosen(day);
}

void DateNavigator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QLocale locale;
    QFont plain = font();
    QFont boldFont = font();
    boldFont.setBold(true);
    const QColor accent(0x2b, 0x6c, 0xb0);
    for (int m = 0; m < kMonths; ++m) {
        const QDate start = first_.addMonths(m);
        const QRect month = monthRect(m);
        const QRect title(month.left(), month.top(), month.width(), titleHeight_);
        p.fillRect(title, QColor(0xdc, 0xe6, 0xf4));
        p.setFont(boldFont);
        p.setPen(palette().text().color());
        p.drawText(title, Qt::AlignCenter,
                   locale.standaloneMonthName(start.month()) + QLatin1Char(' ') +
                       QString::number(start.year()));
        if (m == 0) {
            p.drawText(arrowRect(false), Qt::AlignCenter, QStringLiteral("\u25C0"));
            p.drawText(arrowRect(true), Qt::AlignCenter, QStringLiteral("\u25B6"));
        }
        p.setFont(plain);
        p.setPen(palette().placeholderText().color());
        const QDate firstCell = gridStart(start);
        for (int c = 0; c < 7; ++c) {
            const QRect cell(month.left() + c * cellWidth_, title.bottom() + 1, cellWidth_,
                             cellHeight_);
            p.drawText(
                cell, Qt::AlignCenter,
                locale.dayName(firstCell.addDays(c).dayOfWeek(), QLocale::ShortFormat).left(2));
        }
        p.drawLine(month.left(), title.bottom() + cellHeight_, month.right(),
                   title.bottom() + cellHeight_);
        for (int i = 0; i < 7 * kWeeks; ++i) {
            const QDate day = firstCell.addDays(i);
            if (day.month() != start.month()) continue;
            const QRect cell = dayRect(day);
            if (!isWorkDay(day)) p.fillRect(cell, QColor(0xf2, 0xf2, 0xf2));
            if (day == date_) {
                p.fillRect(cell.adjusted(1, 1, -1, -1), accent);
                p.setPen(Qt::white);
            } else {
                p.setPen(palette().text().color());
            }
            p.setFont(bold_.contains(day) ? boldFont : plain);
            p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
            // The frame comes last so the fill of a chosen today does not cover it. drawRect()
            // outlines one pixel beyond the given size, so -2 makes it match the edges of the
            // fill.
            if (day == today_) {
                p.setPen(QPen(QColor(0xd9, 0x53, 0x4f), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRect(cell.adjusted(1, 1, -2, -2));
            }
        }
    }
}

void DateNavigator::mousePressEvent(QMouseEvent* event)
{
    // choose() ignores the null date that dayAt() gives for titles, weekday names and gaps.
    const QPoint at = event->position().toPoint();
    if (arrowRect(false).contains(at))
        moveMonths(-1);
    else if (arrowRect(true).contains(at))
        moveMonths(1);
    else
        choose(dayAt(at));
}

void DateNavigator::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        choose(date_.addDays(-1));
        break;
    case Qt::Key_Right:
        choose(date_.addDays(1));
        break;
    case Qt::Key_Up:
        choose(date_.addDays(-7));
        break;
    case Qt::Key_Down:
        choose(date_.addDays(7));
        break;
    // addMonths() falls back to the month's last day: a month after 31 January is 28 or 29
    // February.
    case Qt::Key_PageUp:
        choose(date_.addMonths(-1));
        break;
    case Qt::Key_PageDown:
        choose(date_.addMonths(1));
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace keepora

#pragma once

#include <QDate>
#include <QSet>
#include <QWidget>

namespace keepora {

// Three months one above the other: the days that hold events in bold, the
// chosen day marked, today framed. Clicking a day chooses it; the arrows
// beside the first month's title move the months.
class DateNavigator : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMonths = 3;

    explicit DateNavigator(QWidget* parent = nullptr);

    QDate date() const { return date_; }
    // Chooses `day`, moving the months when it is not shown.
    void setDate(const QDate& day);
    QDate firstShown() const { return first_; }
    QDate lastShown() const { return first_.addMonths(kMonths).addDays(-1); }
    void setBoldDays(const QSet<QDate>& days);
    // Work days are drawn plain, the others shaded (Sunday to Friday work).
    static bool isWorkDay(const QDate& day) { return day.dayOfWeek() != Qt::Saturday; }
    void setToday(const QDate& today);
    // The day drawn at `at`, or a null date.
    QDate dayAt(const QPoint& at) const;
    QRect dayRect(const QDate& day) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void dateChosen(const QDate& day);
    // The months shown changed: the caller supplies the bold days again.
    void monthsChanged(const QDate& first, const QDate& last);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect monthRect(int index) const;
    QRect arrowRect(bool forward) const;
    QDate gridStart(const QDate& month) const;
    void moveMonths(int months);
    void choose(const QDate& day);

    QDate first_;
    QDate date_;
    QDate today_;
    QSet<QDate> bold_;
    int cellWidth_ = 26;
    int cellHeight_ = 19;
    int titleHeight_ = 22;
};

} // namespace keepora

/*
 * Presents a day view to screen readers as a list with one item per event. Qt calls Factory for
 * the view and gets a DayViewAccessible, which creates a DayEventAccessible when a child is first
 * asked for and keeps its handle in the view's accessibleIds. Both read events, positions and
 * selection from the view on each call, so they hold no copy that could go stale.
 */
#include "reminders/day_view_accessible.h"

#include "reminders/day_view.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace keepora {

namespace {

// Holds the event's ID rather than its index, so it stays with its event when the list changes.
// Once the view is gone or no longer lists the ID, isValid is false and text and rect come back
// empty.
class DayEventAccessible : public QAccessibleInterface
{
public:
    DayEventAccessible(DayView* view, qint32 id) : view_(view), id_(id) {}

    bool isValid() const override { return view_ && view_->indexOfEvent(id_) >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description)) return {};
        return view_->eventText(id_);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid()) return {};
        const QRect box = view_->eventRect(id_);
        // eventRect gives viewport coordinates, but accessibility needs screen ones; only the
        // corner is mapped, as the size stays the same.
        return QRect(view_->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        if (!isValid()) return state;
        state.selected = view_->selectedIds().contains(id_);
        state.invisible = !view_->isVisible();
        state.offscreen = !view_->viewport()->rect().intersects(view_->eventRect(id_));
        return state;
    }

private:
    QPointer<DayView> view_;
    qint32 id_;
};

class DayViewAccessible : public QAccessibleWidget
{
public:
    explicit DayViewAccessible(DayView* view) : QAccessibleWidget(view, QAccessible::List) {}

    DayView* view() const { return static_cast<DayView*>(widget()); }
    int childCount() const override { return int(view()->events().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount()) return nullptr;
        const qint32 id = view()->events()[index].ID;
        // A missing entry is inserted as 0, which counts as no handle. A handle that Qt no longer
        // resolves is replaced as well.
        QAccessible::Id& known = view()->accessibleIds()[id];
        if (known == 0 || !QAccessible::accessibleInterface(known))
            known = QAccessible::registerAccessibleInterface(new DayEventAccessible(view(), id));
        return QAccessible::accessibleInterface(known);
    }
    // Comparing pointers works because child hands out the same registered object for an event
    // while its handle lives.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const qint32 id = view()->eventAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        // An ID of 0 means that no event lies at the point.
        return id ? child(view()->indexOfEvent(id)) : nullptr;
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    // Returning null for other classes lets Qt go on to its other factories.
    if (className == QLatin1String("keepora::DayView") && object && object->isWidgetType())
        return new DayViewAccessible(static_cast<DayView*>(object));
    return nullptr;
}

} // namespace

void InstallDayViewAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

} // namespace keepora

/*
 * Writes timed lines to the error output and can tie one to a widget's next paint: an event filter
 * waits for the paint event, then queues the line behind it.
 */
#include "app/trace.h"

#include <QDateTime>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace keepora {

namespace {
// The paint runs first, then the queued call: by then the frame is out.
class PaintTrace : public QObject
{
public:
    // The widget owns the filter, so a widget destroyed before it paints takes the filter along
    // and nothing is traced.
    PaintTrace(QWidget* widget, const char* what) : QObject(widget), what_(what)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Taken off at the first paint, so a second one before the queued call runs cannot
            // trace the moment twice.
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    Trace(what_);
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    // Only the pointer is kept, so the text must live until the paint; a string literal does.
    const char* what_;
};
} // namespace

bool Tracing()
{
    static const bool on = qEnvironmentVariableIsSet("KEEPORA_TRACE");
    return on;
}

void Trace(const char* what)
{
    if (!Tracing()) return;
    std::fprintf(stderr, "keepora-trace %s %lld\n", what,
                 static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stderr);
}

void TraceNextPaint(QWidget* widget, const char* what)
{
    if (Tracing() && widget) new PaintTrace(widget, what);
}

} // namespace keepora

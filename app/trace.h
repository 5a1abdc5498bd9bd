#pragma once
// With KEEPORA_TRACE set, moments the benchmarks time from outside (a row
// shown, a row durable, the window up, the first rows painted) go to the
// error output as "keepora-trace <moment> <ms since the epoch>".
class QWidget;

namespace keepora {

bool Tracing();
void Trace(const char* what);
// Traces `what` once the next paint of `widget` has reached the screen.
void TraceNextPaint(QWidget* widget, const char* what);

} // namespace keepora

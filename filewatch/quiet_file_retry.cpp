#include "filewatch/quiet_file_retry.h"

#include <QFileInfo>
#include <QTimer>

namespace keepora {

QuietFileRetry::QuietFileRetry(QObject* parent) : QObject(parent), timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &QuietFileRetry::look);
    clock_.start();
}

QuietFileRetry::Stamp QuietFileRetry::StampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    return Stamp{true, info.size(), info.lastModified()};
}

void QuietFileRetry::add(const QString& path)
{
    // Looked at again from now: quiet means quiet since this copy failed.
    files_.insert(path, Waiting{StampOf(path), clock_.elapsed()});
    if (!timer_->isActive()) timer_->start(quietMs_);
}

void QuietFileRetry::clear()
{
    files_.clear();
    timer_->stop();
}

void QuietFileRetry::look()
{
    const qint64 now = clock_.elapsed();
    QStringList rested;
    for (auto it = files_.begin(); it != files_.end();) {
        const Stamp stamp = StampOf(it.key());
        if (!stamp.exists || now - it->since > kGiveUpMs) {
            it = files_.erase(it);
        } else if (stamp == it->last) {
            rested << it.key();
            it = files_.erase(it);
        } else {
            it->last = stamp;
            ++it;
        }
    }
    if (files_.isEmpty()) timer_->stop();
    // Each is announced after the table is settled: a handler may add a file
    // again, or clear them all.
    for (const QString& path : std::as_const(rested))
        emit quiet(path);
}

} // namespace keepora

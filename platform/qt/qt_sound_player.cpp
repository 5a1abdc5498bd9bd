#include "platform/qt/qt_sound_player.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace keepora {

void QtSoundPlayer::prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

void QtSoundPlayer::playAndWait(const QString& path, int timeoutMs)
{
    if (path.isEmpty() || timeoutMs <= 0) return;
    // Setting up the media framework the first time takes a noticeable part
    // of a short time-out; it counts against it.
    QElapsedTimer elapsed;
    elapsed.start();
    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop,
                     [&loop](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::EndOfMedia ||
                             status == QMediaPlayer::InvalidMedia)
                             loop.quit();
                     });
    deadline.start(std::max<qint64>(0, timeoutMs - elapsed.elapsed()));
    player.setSource(QUrl::fromLocalFile(path));
    player.play();
    // A missing or unreadable file fails at once, before the loop runs.
    if (player.error() == QMediaPlayer::NoError &&
        player.mediaStatus() != QMediaPlayer::InvalidMedia) {
        QEventLoop* const outer = std::exchange(waiting_, &loop);
        loop.exec();
        waiting_ = outer;
    }
    // Stopping a pipeline that failed waits for a state change that never
    // comes (a second, in GStreamer's backend); there is nothing to stop.
    if (player.error() == QMediaPlayer::NoError) player.stop();
}

void QtSoundPlayer::stop()
{
    if (waiting_) waiting_->quit();
}

} // namespace keepora

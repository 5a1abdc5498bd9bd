// The sound player on Qt Multimedia, a module of its own: the media
// framework (with its audio, codec and stream libraries, a fifth of what
// the program loads) is loaded when the first sound plays, not at start.
#include "platform/sound.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace keepora {

namespace {

// Within a time limit of its own: on a machine without an audio server a
// player may never report an end.
class MultimediaSoundPlayer : public ISoundPlayer
{
public:
    void playAndWait(const QString& path, int timeoutMs) override;
    void stop() override;

private:
    QEventLoop* waiting_ = nullptr;
};

void MultimediaSoundPlayer::playAndWait(const QString& path, int timeoutMs)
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

void MultimediaSoundPlayer::stop()
{
    if (waiting_) waiting_->quit();
}

} // namespace

} // namespace keepora

// The module's one entry: a new player, which the caller owns.
extern "C" Q_DECL_EXPORT keepora::ISoundPlayer* keepora_sound_player_v1()
{
    return new keepora::MultimediaSoundPlayer;
}

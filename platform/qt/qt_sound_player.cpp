/*
 * Forwards each sound to a player that the loaded module makes on the first playable request and
 * that is kept for later ones. Empty paths and non-positive time limits return before anything is
 * loaded.
 */
#include "platform/qt/qt_sound_player.h"

#include "common/program_modules.h"

#include <QtDebug>

namespace keepora {

namespace {

using MakePlayer = ISoundPlayer* (*)();

// The module's entry, found once; nullptr when no module could be loaded.
MakePlayer LoadSoundModule()
{
    QString error;
    const auto make = reinterpret_cast<MakePlayer>(LoadModuleEntry(
        QStringLiteral("keepora-sound.so"), "keepora_sound_player_v1", ModuleFolders(), &error));
    if (!make) qWarning("Sounds are not played: %s", qPrintable(error));
    return make;
}

} // namespace

QtSoundPlayer::QtSoundPlayer() = default;
QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::prepareEnvironment()
{
    // A variable that is set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

void QtSoundPlayer::playAndWait(const QString& path, int timeoutMs)
{
    if (path.isEmpty() || timeoutMs <= 0) return;
    if (!player_) {
        // Static, so loading is tried once per process; after a failure later calls return
        // silently.
        static const MakePlayer make = LoadSoundModule();
        if (!make) return;
        player_.reset(make());
    }
    player_->playAndWait(path, timeoutMs);
}

void QtSoundPlayer::stop()
{
    if (player_) player_->stop();
}

} // namespace keepora

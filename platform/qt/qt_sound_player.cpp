#include "platform/qt/qt_sound_player.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QtDebug>

namespace keepora {

namespace {

using MakePlayer = ISoundPlayer* (*)();

// The module's entry, found once; nullptr when no module could be loaded.
MakePlayer LoadSoundModule()
{
    QStringList folders{QCoreApplication::applicationDirPath()};
#ifdef KEEPORA_SOUND_MODULE_DIR
    // A program copied out of its build (benchmarks, tests) still finds the
    // module its build made.
    folders << QStringLiteral(KEEPORA_SOUND_MODULE_DIR);
#endif
    QStringList errors;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QStringLiteral("keepora-sound.so"));
        if (!QFile::exists(path)) continue;
        // Never unloaded: the media framework keeps threads of its own.
        auto* library = new QLibrary(path);
        if (const auto make = reinterpret_cast<MakePlayer>(library->resolve("keepora_sound_player_v1")))
            return make;
        errors << library->errorString();
        delete library;
    }
    qWarning("Sounds are not played: %s",
             qPrintable(errors.isEmpty() ? QStringLiteral("keepora-sound.so is not beside the program")
                                         : errors.join(QStringLiteral("; "))));
    return nullptr;
}

} // namespace

QtSoundPlayer::QtSoundPlayer() = default;
QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

void QtSoundPlayer::playAndWait(const QString& path, int timeoutMs)
{
    if (path.isEmpty() || timeoutMs <= 0) return;
    if (!player_) {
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

#pragma once

#include "platform/sound.h"

#include <memory>

namespace keepora {

// Plays sounds with Qt Multimedia, always within a time limit of its own: on
// a machine without an audio server a player may never report an end. The
// player lives in the module keepora-sound.so beside the program, loaded
// when the first sound plays; without it sounds are not played.
class QtSoundPlayer : public ISoundPlayer
{
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;

    // Chooses the GStreamer media backend unless the user chose one: the
    // FFmpeg backend crashes when no audio device exists. Qt reads the choice
    // once, so this must run before the first multimedia object exists (in
    // practice, before the application object).
    static void prepareEnvironment();

    // Runs a local event loop while it waits.
    void playAndWait(const QString& path, int timeoutMs) override;
    void stop() override;

private:
    std::unique_ptr<ISoundPlayer> player_;
};

} // namespace keepora

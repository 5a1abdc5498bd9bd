#pragma once

#include <QString>

namespace keepora {

class ISoundPlayer
{
public:
    virtual ~ISoundPlayer() = default;
    // Plays an audio file and returns when it has finished, failed, or
    // `timeoutMs` passed (so a machine without audio never hangs the caller).
    virtual void playAndWait(const QString& path, int timeoutMs) = 0;
    // Ends a wait of playAndWait at once (the program is closing).
    virtual void stop() = 0;
};

} // namespace keepora

#pragma once

#include "platform/sound.h"

#include <QStringList>
#include <functional>
#include <utility>

namespace keepora {

class FakeSoundPlayer : public ISoundPlayer
{
public:
    void playAndWait(const QString& path, int) override
    {
        played.append(path);
        // What happens while the sound plays, e.g. the session ends.
        if (const auto hook = std::exchange(whilePlaying, {})) hook();
    }
    void stop() override { ++stops; }

    QStringList played;
    std::function<void()> whilePlaying;
    int stops = 0;
};

} // namespace keepora

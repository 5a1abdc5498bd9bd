#pragma once

#include <QStringList>

#include "platform/sound.h"

namespace keepora {

class FakeSoundPlayer : public ISoundPlayer
{
public:
    void playAndWait(const QString& path, int) override { played.append(path); }
    QStringList played;
};

} // namespace keepora

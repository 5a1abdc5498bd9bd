#pragma once

#include "platform/prompts.h"

namespace keepora {

// Modal message boxes captioned "Keepora". Each text is also written to
// standard error, so a run without a visible desktop still tells what happened.
class QtPrompts : public IPrompts
{
public:
    void showMessage(const QString& text) override;
    Answer ask(const QString& text, Buttons buttons) override;
};

} // namespace keepora

#pragma once

#include <QStringList>
#include <functional>

#include "platform/key_synthesizer.h"

namespace keepora {

class FakeKeySynthesizer : public IKeySynthesizer
{
public:
    void rememberFocus() override { calls << QStringLiteral("rememberFocus"); }
    void pasteIntoRememberedFocus() override
    {
        calls << QStringLiteral("paste");
        if (onPaste)
            onPaste();
    }
    QStringList calls;
    std::function<void()> onPaste;
};

} // namespace keepora

/*
 * Logs focus and paste calls in one list, which keeps their order, and returns a window class set
 * from outside.
 */
#pragma once

#include "platform/key_synthesizer.h"

#include <QStringList>
#include <functional>

namespace keepora {

class FakeKeySynthesizer : public IKeySynthesizer
{
public:
    void rememberFocus() override { calls << QStringLiteral("rememberFocus"); }
    QStringList rememberedWindowClass() const override { return windowClass; }
    void pasteIntoRememberedFocus(const PasteKeys& keys) override
    {
        calls << QStringLiteral("paste");
        pasted = keys;
        // Runs last, so the hook already finds the logged call and `pasted`.
        if (onPaste) onPaste();
    }
    QStringList calls;
    QStringList windowClass;
    PasteKeys pasted;
    std::function<void()> onPaste;
};

} // namespace keepora

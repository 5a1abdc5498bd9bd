#pragma once

#include "platform/key_synthesizer.h"

#include <QElapsedTimer>
#include <QObject>

class QTimer;
struct xcb_connection_t;

namespace keepora {

// Paste keys through the XTest extension, as if typed on the keyboard, so
// that they reach whatever window has the focus. The modifiers of the hotkey
// are usually still held when an entry is chosen with the keyboard; the keys
// go out once they are let go (or after two seconds, whatever is held).
class XTestKeySynthesizer : public QObject, public IKeySynthesizer
{
    Q_OBJECT
public:
    explicit XTestKeySynthesizer(QObject* parent = nullptr);
    ~XTestKeySynthesizer() override;

    void rememberFocus() override;
    QStringList rememberedWindowClass() const override { return windowClass_; }
    void pasteIntoRememberedFocus(const PasteKeys& keys) override;

private:
    bool modifiersHeld() const;
    void sendPaste();

    xcb_connection_t* c_ = nullptr;
    uint32_t root_ = 0;
    uint32_t focus_ = 0;
    QStringList windowClass_;
    PasteKeys keys_;
    QTimer* poll_ = nullptr;
    QElapsedTimer waiting_;
};

} // namespace keepora

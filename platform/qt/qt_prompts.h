#pragma once

#include "platform/prompts.h"

#include <QList>
#include <QPointer>

class QDialog;

namespace keepora {

// Modal message boxes captioned "Keepora". Each text is also written to
// standard error, so a run without a visible desktop still tells what happened.
class QtPrompts : public IPrompts
{
public:
    void showMessage(const QString& text) override;
    void showNotice(const QString& text) override;
    Answer ask(const QString& text, Buttons buttons) override;
    std::optional<QString> askText(const QString& prompt) override;
    void dismissOpen() override;
    void setUnattended(bool unattended) override { unattended_ = unattended; }

private:
    int run(QDialog& box);

    QList<QPointer<QDialog>> open_;
    bool unattended_ = false;
};

} // namespace keepora

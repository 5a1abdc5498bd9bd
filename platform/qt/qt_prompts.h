#pragma once

#include <QList>
#include <QPointer>

#include "platform/prompts.h"

class QMessageBox;

namespace keepora {

// Modal message boxes captioned "Keepora". Each text is also written to
// standard error, so a run without a visible desktop still tells what happened.
class QtPrompts : public IPrompts
{
public:
    void showMessage(const QString& text) override;
    Answer ask(const QString& text, Buttons buttons) override;
    void dismissOpen() override;
    void setUnattended(bool unattended) override { unattended_ = unattended; }

private:
    int run(QMessageBox& box);

    QList<QPointer<QMessageBox>> open_;
    bool unattended_ = false;
};

} // namespace keepora

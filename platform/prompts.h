#pragma once

#include <QString>
#include <optional>

namespace keepora {

// Message boxes and questions, captioned with the program's name. The real
// implementation shows modal boxes; tests script the answers.
class IPrompts
{
public:
    enum class Answer
    {
        Ok,
        Yes,
        No,
        Cancel
    };
    enum class Buttons
    {
        YesNo,
        YesNoCancel
    };

    virtual ~IPrompts() = default;
    // An information or error box with an OK button.
    virtual void showMessage(const QString& text) = 0;
    // The same box without waiting for it: the caller goes on at once, the
    // box stays until the user closes it.
    virtual void showNotice(const QString& text) = 0;
    // A question; `text` is shown as given (callers append the "?").
    virtual Answer ask(const QString& text, Buttons buttons) = 0;
    // A one-line input box with `prompt`, starting empty. Nothing when the
    // user cancels (or the box is dismissed, or nobody attends).
    virtual std::optional<QString> askText(const QString& prompt) = 0;

    // Ends every box that is open now as if it had been cancelled: a close
    // that cannot wait for the user (the session is ending) must not hang.
    virtual void dismissOpen() = 0;
    // While unattended, no box is shown: a message goes to the error output
    // only and a question is answered Cancel (No where there is no Cancel).
    virtual void setUnattended(bool unattended) = 0;
};

} // namespace keepora

#pragma once

#include <QString>

namespace keepora {

// Message boxes and questions, captioned with the program's name. The real
// implementation shows modal boxes; tests script the answers.
class IPrompts
{
public:
    enum class Answer { Ok, Yes, No, Cancel };
    enum class Buttons { YesNo, YesNoCancel };

    virtual ~IPrompts() = default;
    // An information or error box with an OK button.
    virtual void showMessage(const QString& text) = 0;
    // A question; `text` is shown as given (callers append the "?").
    virtual Answer ask(const QString& text, Buttons buttons) = 0;
};

} // namespace keepora

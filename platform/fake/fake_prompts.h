#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/prompts.h"

namespace keepora {

// Records every message and question; answers questions from a script
// (Cancel when the script runs dry, so a forgotten answer is visible).
class FakePrompts : public IPrompts
{
public:
    void showMessage(const QString& text) override { messages.append(text); }
    Answer ask(const QString& text, Buttons) override
    {
        questions.append(text);
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }

    QStringList messages;
    QStringList questions;
    QList<Answer> answers;
};

} // namespace keepora

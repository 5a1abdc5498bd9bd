#pragma once

#include "platform/prompts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

namespace keepora {

// Records every message and question; answers questions from a script
// (Cancel when the script runs dry, so a forgotten answer is visible).
class FakePrompts : public IPrompts
{
public:
    void showMessage(const QString& text) override
    {
        messages.append(text);
        if (unattended) return;
        if (const auto hook = std::exchange(whileShown, {})) hook();
    }
    void showNotice(const QString& text) override { notices.append(text); }
    Answer ask(const QString& text, Buttons buttons) override
    {
        questions.append(text);
        if (unattended) return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
        dismissed = false;
        // What happens while the question is open, e.g. the session ends.
        if (const auto hook = std::exchange(whileShown, {})) hook();
        if (dismissed) return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
    std::optional<QString> askText(const QString& prompt) override
    {
        questions.append(prompt);
        if (unattended) return std::nullopt;
        dismissed = false;
        if (const auto hook = std::exchange(whileShown, {})) hook();
        if (dismissed || textAnswers.isEmpty()) return std::nullopt;
        return textAnswers.takeFirst();
    }
    void dismissOpen() override
    {
        dismissed = true;
        ++dismissals;
    }
    void setUnattended(bool on) override { unattended = on; }

    QStringList messages;
    QStringList notices;
    QStringList questions;
    QList<Answer> answers;
    // Answers of the input boxes, in order; none left means Cancel.
    QStringList textAnswers;
    // Runs once, inside the next box, as events would while it is open.
    std::function<void()> whileShown;
    bool dismissed = false;
    bool unattended = false;
    int dismissals = 0;
};

} // namespace keepora

#include "platform/qt/qt_prompts.h"

#include <cstdio>

#include <QApplication>
#include <QMessageBox>

namespace keepora {

namespace {
const QString kCaption = QStringLiteral("Keepora");

QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

void echo(const char* kind, const QString& text)
{
    std::fprintf(stderr, "keepora: %s: %s\n", kind, text.toUtf8().constData());
    std::fflush(stderr);
}
} // namespace

void QtPrompts::showMessage(const QString& text)
{
    echo("message", text);
    QMessageBox::information(dialogParent(), kCaption, text, QMessageBox::Ok);
}

IPrompts::Answer QtPrompts::ask(const QString& text, Buttons buttons)
{
    echo("question", text);
    QMessageBox::StandardButtons set = QMessageBox::Yes | QMessageBox::No;
    if (buttons == Buttons::YesNoCancel)
        set |= QMessageBox::Cancel;
    switch (QMessageBox::question(dialogParent(), kCaption, text, set)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
    }
}

} // namespace keepora

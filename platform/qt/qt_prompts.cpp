/*
 * Every text is echoed to standard error before the unattended check, so it is written even when
 * no box is shown. Questions and inputs then go through run, which lists the box in open_ while
 * its nested event loop waits. That list lets dismissOpen, called from inside such a loop, end the
 * wait. Notices bypass run and are not listed.
 */
#include "platform/qt/qt_prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <cstdio>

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

int QtPrompts::run(QDialog& box)
{
    open_.append(&box);
    box.setWindowModality(Qt::ApplicationModal);
    // Blocks here, and during it another box may open and join the list.
    const int result = box.exec();
    open_.removeAll(&box);
    return result;
}

void QtPrompts::showMessage(const QString& text)
{
    echo("message", text);
    if (unattended_) return;
    QMessageBox box(QMessageBox::Information, kCaption, text, QMessageBox::Ok, dialogParent());
    run(box);
}

void QtPrompts::showNotice(const QString& text)
{
    echo("notice", text);
    if (unattended_) return;
    // On the heap because show returns at once; WA_DeleteOnClose frees the box when the user
    // closes it.
    auto* box = new QMessageBox(QMessageBox::Information, kCaption, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

IPrompts::Answer QtPrompts::ask(const QString& text, Buttons buttons)
{
    echo("question", text);
    // dismissOpen ends a box with result 0, which matches no button and lands in the default case:
    // Cancel for YesNoCancel, No for YesNo.
    const Answer dismissed = buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
    if (unattended_) return dismissed;
    QMessageBox::StandardButtons set = QMessageBox::Yes | QMessageBox::No;
    if (buttons == Buttons::YesNoCancel) set |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, kCaption, text, set, dialogParent());
    switch (run(box)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return dismissed;
    }
}

std::optional<QString> QtPrompts::askText(const QString& prompt)
{
    echo("input", prompt);
    if (unattended_) return std::nullopt;
    QInputDialog box(dialogParent());
    box.setWindowTitle(kCaption);
    box.setLabelText(prompt);
    box.setInputMode(QInputDialog::TextInput);
    if (run(box) != QDialog::Accepted) return std::nullopt;
    return box.textValue();
}

void QtPrompts::dismissOpen()
{
    // Each box's own loop ends; the code that waits on it goes on as if the
    // user had cancelled.
    for (const QPointer<QDialog>& box : std::as_const(open_))
        if (box) box->done(QDialog::Rejected);
}

} // namespace keepora

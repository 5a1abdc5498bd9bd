/*
 * Shows a short notice at the lower right of the primary screen without activating its window. The
 * constructor builds the labels and a one-shot timer once; showText then fills, sizes, places and
 * shows the window and sets the timer anew for each notice. Labels and timer are children of the
 * window, so Qt deletes them with it.
 */
#include "app/alert_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace keepora {

AlertWindow::AlertWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      caption_(new QLabel(QStringLiteral("Keepora"), this)), text_(new QLabel(this)),
      timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("awProcessing"));
    setWindowTitle(QStringLiteral("Keepora - processing"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(200 / 255.0);
    setStyleSheet(QStringLiteral("#awProcessing { background: #2b3e57; border: 1px solid #1a2636; }"
                                 "QLabel { color: white; }"));
    caption_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 12);
    layout->addWidget(caption_);
    layout->addWidget(text_);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::close);
}

void AlertWindow::showText(const QString& text, int durationMs)
{
    text_->setText(text);
    // Sized before it is placed, because the position is worked out from width() and height().
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() - width() - 16, area.bottom() - height() - 16);
    }
    show();
    // Paint at once: the caller may keep the event loop busy for a while.
    repaint();
    // Starting a running timer restarts it, so a new notice gets its full time. For 0 the timer
    // must be stopped, or one left from an earlier notice would close this one.
    if (durationMs > 0)
        timer_->start(durationMs);
    else
        timer_->stop();
}

QString AlertWindow::text() const
{
    return text_->text();
}

} // namespace keepora

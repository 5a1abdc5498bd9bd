#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace keepora {

// A small frameless notice in the corner of the screen, captioned
// "Keepora". It never takes the focus from the program the user works in.
class AlertWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AlertWindow(QWidget* parent = nullptr);
    // Shows `text` (replacing any notice shown); `durationMs` 0 keeps it until close().
    void showText(const QString& text, int durationMs);
    QString text() const;

private:
    QLabel* caption_;
    QLabel* text_;
    QTimer* timer_;
};

} // namespace keepora

#pragma once

#include "platform/clipboard.h"

#include <memory>

class QMimeData;

namespace keepora {

namespace x11 {
class ClipboardWatch;
}

// The CLIPBOARD selection. Changes of other programs are read by a watch of
// its own on another thread (see ClipboardWatch) and announced once read
// whole; the program's own changes are announced at once, read from memory.
// Qt's clipboard serves what the program puts on the clipboard.
class X11Clipboard : public IClipboard
{
    Q_OBJECT
public:
    explicit X11Clipboard(QObject* parent = nullptr);
    ~X11Clipboard() override;

    std::shared_ptr<const ClipboardContent> content() const override { return content_; }
    void setMimeData(QMimeData* data) override;
    void setReadLimit(qint64 bytes) override;
    void copyToPrimarySelection() override;

private:
    void onDataChanged();
    // Announces the watch's newest read.
    void takeRead();
    void announce(std::shared_ptr<const ClipboardContent> content);

    std::shared_ptr<const ClipboardContent> content_;
    qint64 readLimit_ = 0;
    std::unique_ptr<x11::ClipboardWatch> watch_;
};

} // namespace keepora

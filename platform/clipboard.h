#pragma once

#include "platform/clipboard_content.h"

#include <QObject>
#include <memory>

class QMimeData;

namespace keepora {

// The type under which the program hands an HTML clipboard block (header and
// document) to setMimeData; the layer offers it the way its desktop expects.
inline constexpr auto kHtmlBlockMimeType = "application/x-keepora-html-block";

// The desktop clipboard as the capture cycle sees it: each change is read
// whole, away from the user-interface thread, before it is announced, so
// that no owner, however slow, hung or frantic, ever holds up the window. A
// burst of changes is announced as its newest one. The program's own
// writes are announced at once, from within setMimeData.
class IClipboard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    using ReadProblem = ClipboardContent::ReadProblem;

    // The content of the newest announced change; never null.
    virtual std::shared_ptr<const ClipboardContent> content() const = 0;
    // The most one read takes from the owner; 0 for no limit. Applies to
    // the changes read from now on.
    virtual void setReadLimit(qint64 bytes) = 0;

    // Puts content on the clipboard; the clipboard takes `data`. Text comes
    // with the program's stored line ends (CR LF) and HTML as a block under
    // kHtmlBlockMimeType; the layer converts both to its desktop's forms. The
    // content is served to every program that asks for as long as the
    // program owns the clipboard.
    virtual void setMimeData(QMimeData* data) = 0;
    // Puts what the program last put on the clipboard into the primary
    // selection too (the text selected last, which terminals paste with
    // Shift+Insert); nothing when the clipboard is no longer the program's.
    virtual void copyToPrimarySelection() = 0;

Q_SIGNALS:
    // The clipboard's content changed (including to nothing).
    void changed();
};

} // namespace keepora

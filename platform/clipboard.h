#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QStringList>

class QMimeData;

namespace keepora {

// The type under which the program hands an HTML clipboard block (header and
// document) to setMimeData; the layer offers it the way its desktop expects.
inline constexpr auto kHtmlBlockMimeType = "application/x-keepora-html-block";

// The desktop clipboard as the capture cycle sees it: the kinds of content
// the program keeps, each read on demand. A read that fails or times out
// gives an empty result, never an exception.
class IClipboard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Why a read of the current content gave nothing although the owner
    // offered it. Any of these means part of the copy was lost, so nothing
    // of the read is kept.
    enum class ReadProblem {
        None,
        TooLarge,   // above the read limit
        TimedOut,   // the owner did not answer in time
        Incomplete, // the transfer stopped before its end
    };
    // The first problem of the reads since the last change.
    virtual ReadProblem readProblem() const = 0;
    // The most one read takes from the owner; 0 for no limit.
    virtual void setReadLimit(qint64 bytes) = 0;

    virtual bool hasText() const = 0;
    // The text in its best offered encoding (UTF-8 preferred), empty on failure.
    virtual QString text() const = 0;

    virtual bool hasHtml() const = 0;
    // The HTML as an HTML clipboard block (header with StartHTML/EndHTML/
    // StartFragment/EndFragment and, when the source tells it, SourceURL),
    // UTF-8, without a trailing NUL.
    virtual QByteArray htmlBlock() const = 0;

    virtual bool hasRtf() const = 0;
    virtual QByteArray rtf() const = 0;

    // Copied files and folders, as local paths in the order offered.
    virtual bool hasFileDrop() const = 0;
    virtual QStringList fileDrop() const = 0;

    virtual bool hasImage() const = 0;
    virtual QImage image() const = 0;
    // The PNG bytes when the owner offers PNG itself (kept as they are,
    // without decoding and encoding again); empty otherwise.
    virtual QByteArray imagePng() const = 0;

    // The owner marks the content as secret (a password manager's copy).
    virtual bool isSecret() const = 0;

    // The process that owned the clipboard when the last change arrived,
    // looked up at once (a short-lived owner is gone later); 0 when unknown.
    virtual qint64 ownerProcessId() const = 0;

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

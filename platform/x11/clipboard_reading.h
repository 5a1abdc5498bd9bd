#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace keepora {
class ClipboardContent;
}

namespace keepora::x11 {

// Where the content of one clipboard change comes from: another program,
// asked over the X connection, or the program's own data in memory.
class ContentSource
{
public:
    virtual ~ContentSource() = default;
    // The offered types by MIME name; kPlainText stands for every plain-text
    // target (UTF8_STRING, STRING, TEXT, a bare text/plain). None, with the
    // reason noted in `content`, when the owner does not tell.
    virtual QStringList formats(ClipboardContent& content) = 0;
    // The bytes of an offered type; empty when they cannot be had, with the
    // reason noted in `content`. A source whose owner stopped answering
    // gives nothing more.
    virtual QByteArray read(const QString& format, ClipboardContent& content) = 0;
    // A picture held as an image rather than as encoded bytes (our own).
    virtual QImage heldImage() { return {}; }
};

extern const QString kPlainText;

// Reads every kind the program keeps from `source` into `content`, in the
// forms the capture expects (text decoded, HTML as a clipboard block, local
// paths, PNG bytes as offered). A copy marked secret is not read further.
void ReadClipboardContent(ContentSource& source, ClipboardContent& content);

} // namespace keepora::x11

#pragma once

#include <QByteArray>
#include <QString>

class QMimeData;

namespace keepora {

// The block written for copying HTML back, for programs that read the block
// format: five header lines of 97 bytes in all ("Version:0.9" and the
// StartHTML/EndHTML/StartFragment/EndFragment offsets as eight digits, each
// line ending with CR LF), then `utf8Html` unchanged, then CR LF. Both start
// offsets are 97, both end offsets the block's length in bytes. The fragment
// carries no markers and no enclosing document.
QByteArray BuildHtmlClipboardBlock(const QByteArray& utf8Html);

// Fills `data` with the HTML (as the block above) and the plain text, each
// when not empty, replacing what it held. The block goes under
// kHtmlBlockMimeType (platform/clipboard.h).
void PutHtmlOnClipboard(QMimeData& data, const QString& plainText, const QString& html);

} // namespace keepora

#pragma once

#include "common/rtf_reader.h"

#include <QByteArray>

namespace keepora {

// A formatted text as an RTF document that ReadRtf reads back to the same
// text, runs and fonts: "\n" becomes a paragraph, "\t" a tab, every
// character beyond ASCII a \uN escape with "?" as its fallback, the
// document's fonts go to the font table (numbered by their index, its
// default font as \deff), colours to the colour table and sizes are given
// in half points. The output is plain ASCII, so it survives every code page
// a reader may assume.
QByteArray WriteRtf(const RtfDocument& document);

} // namespace keepora

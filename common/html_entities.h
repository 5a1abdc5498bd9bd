#pragma once

#include <QString>
#include <QStringView>

namespace keepora {

// Text of an HTML document with its character references decoded as a
// browser decodes them in running text, in one pass: named ones (the HTML 4
// names, the oldest of them also without their ";"), decimal and hexadecimal
// ones. A reference that names nothing stays as it is, so "&amp;lt;" gives
// "&lt;".
QString DecodeHtmlEntities(QStringView text);

} // namespace keepora

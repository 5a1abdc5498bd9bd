#pragma once

#include <QString>
#include <QStringList>

namespace keepora {

// Tests on a file's extension: the lower-cased extension with its dot.
bool IsMediaFile(const QString& extension);
bool IsImageFile(const QString& extension);
bool IsOfficeDocument(const QString& extension);
// The lower-cased extension of `path` with its dot, or empty.
QString ExtensionOf(const QString& path);

// The file exists and none of its first 1000 bytes is below 9 (a control
// character that text does not hold).
bool IsTextFile(const QString& path);

// The page shown for an HTML item, whose stored text is a clipboard HTML
// block: the document between its StartHTML and EndHTML offsets (the whole
// text when they are missing or do not fit it), without the fragment marks,
// with a UTF-8 header added to a lower-case "<html>" root.
QString HtmlItemDocument(const QString& block);

// The page that plays a stored media file with the browser's own player.
QString MediaPage(const QString& path);

// The names stored in a ZIP archive, at most `limit` of them; `*more` tells
// whether there were further names. Throws std::runtime_error when the file
// is not a readable archive.
QStringList ZipListing(const QString& archive, int limit, bool* more);

} // namespace keepora

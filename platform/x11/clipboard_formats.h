#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How X11 programs encode what they offer on the clipboard. Each program
// chooses for itself, so these read every variant met in practice and never
// fail: bad input gives an empty or best-effort result.
namespace keepora::x11 {

// Clipboard data often ends in one or more NUL bytes (C programs send their
// terminator along).
QByteArray WithoutTrailingNuls(QByteArray data);

// Text whose type does not name its encoding: UTF-8 (the usual case), or
// UTF-16 with a byte-order mark or, without one, recognisable by its NUL
// bytes (a bare `text/plain` from an office suite, `text/x-moz-url-priv`).
// Ends at the first NUL character. Invalid UTF-8 keeps its valid parts.
QString DecodeClipboardText(const QByteArray& data);

// The local files of a `text/uri-list`: one URI a line (CR LF or LF), "#"
// lines are comments, file names percent-encoded. URIs of other schemes or of
// another host are left out, since no local program can open them as files.
QStringList LocalPathsFromUriList(const QByteArray& data);

// The files of `x-special/gnome-copied-files`: "copy" or "cut", then URIs.
QStringList LocalPathsFromCopiedFiles(const QByteArray& data);

// The address of the page a browser copied from, taken from its source-URL
// type: the first line, so that it cannot break the header it goes into.
QString SourceUrlFromBytes(const QByteArray& data);

} // namespace keepora::x11

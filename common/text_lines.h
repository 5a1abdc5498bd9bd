#pragma once

#include <QString>
#include <QStringList>

namespace keepora {

// Removes every leading and trailing character whose code is 32 or below, so
// that copies differing only in surrounding blanks, line breaks or control
// characters compare equal.
QString TrimControl(const QString& text);
// The same without a copy, for tests on large texts.
QStringView TrimControlView(QStringView text);

// A line ends at CR LF, at LF or at CR. A line end at the very end of the text
// closes the last line rather than opening an empty one, so that splitting and
// joining with JoinLinesCrLf is stable: "a\nb\n" and "a\nb" both give {"a", "b"}.
QStringList SplitLines(const QString& text);

// Every line, the last included, ends with CR LF.
QString JoinLinesCrLf(const QStringList& lines);

// The text up to its first line end.
// The same as JoinLinesCrLf(SplitLines(text)) in one pass; a text already in
// that form is returned without a copy.
QString WithCrLfLineEnds(const QString& text);
// The same for a text the caller gives up: a text without any line break
// gets its line end appended in place, without copying it.
QString WithCrLfLineEnds(QString&& text);
// The first line without a copy.
QStringView FirstLineView(QStringView text);
QString FirstLine(const QString& text);

} // namespace keepora

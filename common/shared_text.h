#pragma once

#include <QString>

namespace keepora {

// The first `length` characters of `whole` as a string that uses the storage
// of `whole` instead of a copy; the storage lives as long as either string
// does. An item's caption is usually the start of its text, and a history of
// 100 000 items holds tens of megabytes of captions otherwise.
//
// Unlike a string of its own, such a string is not followed by a '\0' in
// memory (its next character is the text's). Every use in this program goes
// by size(), as Qt's own string functions do; C functions that want a
// terminated string get a converted copy (toUtf8(), QFile::encodeName()).
// Changing either string copies it first, as with any shared QString.
inline QString SharedPrefix(const QString& whole, qsizetype length)
{
    if (length >= whole.size()) return whole;
    QString::DataPointer data = whole.data_ptr();
    // Text without storage of its own (a literal) is copied.
    if (!data.isMutable()) return whole.left(length);
    data.size = length;
    return QString(std::move(data));
}

} // namespace keepora

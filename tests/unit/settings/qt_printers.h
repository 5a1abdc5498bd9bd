/*
 * Gives gtest quoted text for strings and lists, found by argument-dependent lookup because it
 * sits in QString's own global namespace.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Readable gtest failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
// An empty list prints as {}, a list holding one empty string as {""}.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(list[i], os);
    }
    *os << '}';
}

#pragma once

#include <QString>
#include <QStringList>

namespace keepora {

// Comma list: entries joined by commas; an entry holding a blank
// (any character up to U+0020), a comma or a double quote is enclosed in
// double quotes with inner double quotes doubled. An empty entry is written
// as "" so that it survives the round trip. When read, unquoted blanks also
// separate entries, and an empty text is an empty list.
QString JoinCommaList(const QStringList& entries);
QStringList SplitCommaList(const QString& text);

// Checked-list text: ";" then, for each ticked entry in order, its length in
// UTF-16 units, ":" and its text. Nothing ticked is the empty text.
QString JoinCheckedList(const QStringList& ticked);
// The entries of a checked-list text; a malformed tail is dropped.
QStringList SplitCheckedList(const QString& text);
// The reader's test: does ":" + entry occur in the text
// (case-sensitive)? As specified, this is a substring test, so ".c" is also
// found in a text that ticks only ".cpp", and a folder in one that ticks only
// a subfolder of it. An empty text ticks nothing; what an empty value means
// ("all built-in extensions", "every folder") is the reader's rule.
bool IsTicked(const QString& checkedListText, const QString& entry);

// Hotkey value: modifier1 "+" modifier2 "+" key; modifiers "", "CTRL",
// "ALT", "SHIFT"; key "", "A".."Z", "0".."9", "F1".."F12". "++" is no hotkey.
struct HotKeyValue
{
    QString modifier1;
    QString modifier2;
    QString key;

    bool isNone() const { return key.isEmpty(); }
    friend bool operator==(const HotKeyValue&, const HotKeyValue&) = default;
};

// Parts are matched without regard to case and returned upper-case. A value
// of another form (wrong number of parts, unknown modifier or key) is read as
// no hotkey (all three empty).
HotKeyValue ParseHotKey(const QString& text);
QString FormatHotKey(const HotKeyValue& hotKey);

} // namespace keepora

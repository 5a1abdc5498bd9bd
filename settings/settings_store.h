#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <unordered_map>
#include <vector>

namespace keepora {

// Hash and equality of names matched without regard to case. They fold each
// UTF-16 unit in place, so a look-up allocates nothing (the store is read on
// every clipboard capture).
struct CaseInsensitiveHash
{
    size_t operator()(const QString& text) const noexcept;
};
struct CaseInsensitiveEqual
{
    bool operator()(const QString& a, const QString& b) const noexcept;
};

// The in-memory INI store: ordered sections, each an ordered list
// of key=value lines. Section names and keys are matched without regard to
// case; new ones are appended in the order they are first written. Writes
// change only memory; the file is written by SaveSettings.
//
// A file holding the same section twice is read as one section (the later
// lines appended to the first); a key present twice keeps both lines, reads
// and writes address the first.
class SettingsStore
{
public:
    void clear();

    // Replaces the whole content by the lines of a settings file (the read
    // layout of the settings file).
    void setLines(const QStringList& lines);
    // The write layout: "[name]", "key=value" lines, one empty line per section.
    QStringList lines() const;

    QString readString(const QString& section, const QString& key, const QString& def) const;
    // Decimal, optionally signed, or hexadecimal after "0x"; anything else
    // (including an out-of-range number) yields `def`.
    int readInteger(const QString& section, const QString& key, int def) const;
    // Read as an integer: non-zero is true, a value that is not a number `def`.
    bool readBool(const QString& section, const QString& key, bool def) const;

    // A line break in a section name, key or value would split the line in the
    // file and could forge other keys: each one is stored as a blank.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    // Removes every line of `key` from `section`.
    void eraseKey(const QString& section, const QString& key);

    // The integer form shared by readInteger and readBool; nullopt when
    // `text` is not a number.
    static std::optional<int> parseInteger(QStringView text);

private:
    struct Line
    {
        QString key;
        QString value;
        bool hasEquals = true; // false: a file line without "=", written back as it was
    };
    using Index = std::unordered_map<QString, qsizetype, CaseInsensitiveHash, CaseInsensitiveEqual>;
    struct Section
    {
        QString name;
        std::vector<Line> lines;
        Index keyIndex; // first line of each key
    };

    const Line* find(const QString& section, const QString& key) const;
    Section& sectionFor(const QString& name);
    static void appendLine(Section& section, Line line);

    std::vector<Section> m_sections;
    Index m_sectionIndex;
};

} // namespace keepora

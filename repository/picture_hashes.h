#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace keepora {

// What a stored picture holds, known without reading it again: the size and
// SHA-256 of the picture's bytes. An empty hash marks a stored file that is
// no picture to compare (too large, or unreadable when it was first looked at).
struct PictureDigest
{
    qint64 size = 0;
    QByteArray sha256;
};

// The digests of the stored pictures, kept beside the item list in the
// settings folder ("PictureHashes.txt", one line per stored file: name,
// the stored file's size, the picture's size and its hash). A digest is
// found by the stored file's name and size, so a file replaced under the
// same name is looked at again.
class PictureHashes
{
public:
    static constexpr const char* kFileName = "PictureHashes.txt";

    // Loads the list of `settingsFolder`; a missing or damaged list is an
    // empty one (every digest is then computed again, once).
    explicit PictureHashes(QString settingsFolder);

    const QString& settingsFolder() const { return folder_; }
    std::optional<PictureDigest> find(const QString& storedName, qint64 storedSize) const;
    void insert(const QString& storedName, qint64 storedSize, const PictureDigest& digest);
    // Forgets the stored files not named in `names`.
    void retainOnly(const QSet<QString>& names);
    // Writes the list when it changed; false when it could not be written
    // (the digests are then computed again at the next start).
    bool save();

private:
    struct Entry
    {
        qint64 storedSize = 0;
        PictureDigest digest;
    };
    QString folder_;
    QHash<QString, Entry> entries_;
    bool dirty_ = false;
};

// The digest of the picture in a stored file: the file itself, or the first
// entry of a "-File.zip" archive read in memory (nothing is unpacked to disk).
// Never reads more than `maxBytes`: a larger picture gives a digest with an
// empty hash. Throws std::runtime_error when the file cannot be read.
PictureDigest DigestStoredPicture(const QString& path, bool archive, qint64 maxBytes);

} // namespace keepora

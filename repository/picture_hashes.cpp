/*
 * Keeps a list of picture sizes and SHA-256 digests in memory, backed by a text file in the
 * settings folder with one tab-separated line per stored name. The constructor loads it, lookups
 * and changes then work on memory alone, and save() rewrites the whole file if something changed.
 * A separate function computes a digest from a plain file or from the first entry of an archive.
 */
#include "repository/picture_hashes.h"

#include "common/atomic_file.h"
#include "common/data_files.h"
#include "repository/zip_archive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtDebug>
#include <stdexcept>

namespace keepora {

namespace {
constexpr qsizetype kFields = 4;
} // namespace

PictureHashes::PictureHashes(QString settingsFolder) : folder_(std::move(settingsFolder))
{
    QFile file(QDir(folder_).filePath(QLatin1String(kFileName)));
    // A list that cannot be opened leaves the object empty, so each lookup misses until entries
    // are inserted.
    if (OpenDataFile(file, QIODevice::ReadOnly) != DataFileOpen::Opened) return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // The name comes first and may hold tabs itself: the numbers are
        // taken from the end.
        const QList<QByteArray> fields = line.split('\t');
        // Also skips the empty piece after the final line break.
        if (fields.size() < kFields) continue;
        bool sizesOk = false;
        bool pictureOk = false;
        const qsizetype n = fields.size();
        Entry entry;
        entry.storedSize = fields[n - 3].toLongLong(&sizesOk);
        entry.digest.size = fields[n - 2].toLongLong(&pictureOk);
        entry.digest.sha256 = QByteArray::fromHex(fields[n - 1]);
        if (!sizesOk || !pictureOk) continue;
        // Cuts off the last three fields and their three tabs. A 16-byte line whose last fields
        // are two bytes each leaves 16 - 6 - 3 = 7 bytes of name, inner tabs included.
        const QString name = QString::fromUtf8(line.left(
            line.size() - fields[n - 1].size() - fields[n - 2].size() - fields[n - 3].size() - 3));
        entries_.insert(name, entry);
    }
}

std::optional<PictureDigest> PictureHashes::find(const QString& storedName, qint64 storedSize) const
{
    const auto found = entries_.constFind(storedName);
    // A different stored size means the file has changed since it was listed, so the entry is not
    // used.
    if (found == entries_.cend() || found->storedSize != storedSize) return std::nullopt;
    return found->digest;
}

void PictureHashes::insert(const QString& storedName, qint64 storedSize,
                           const PictureDigest& digest)
{
    entries_.insert(storedName, Entry{storedSize, digest});
    dirty_ = true;
}

void PictureHashes::retainOnly(const QSet<QString>& names)
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (names.contains(it.key())) {
            ++it;
        } else {
            // erase() returns the next position, so only the branch that keeps an entry advances
            // the iterator.
            it = entries_.erase(it);
            dirty_ = true;
        }
    }
}

bool PictureHashes::save()
{
    if (!dirty_) return true;
    QByteArray text;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        // A name with a line break would split its line; such a file is
        // simply looked at again next time.
        if (it.key().contains(QLatin1Char('\n'))) continue;
        text += it.key().toUtf8() + '\t' + QByteArray::number(it->storedSize) + '\t' +
                QByteArray::number(it->digest.size) + '\t' + it->digest.sha256.toHex() + '\n';
    }
    QString error;
    if (!WriteFileAtomically(QDir(folder_).filePath(QLatin1String(kFileName)), text, &error)) {
        qWarning("Cannot write the picture list in %s: %s", qPrintable(folder_), qPrintable(error));
        return false;
    }
    // Cleared only after a successful write, so a failed save is tried again by the next call.
    dirty_ = false;
    return true;
}

PictureDigest DigestStoredPicture(const QString& path, bool archive, qint64 maxBytes)
{
    if (archive) {
        const std::optional<EntryDigest> entry = DigestFirstEntry(path, maxBytes);
        return entry ? PictureDigest{entry->size, entry->sha256} : PictureDigest{};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    const qint64 size = file.size();
    // Too large to hash: the size is returned with an empty digest, before any content is read. A
    // file of exactly maxBytes is still hashed.
    if (size > maxBytes) return PictureDigest{size, {}};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The size is read again after hashing, because a file that grew or shrank meanwhile would
    // pair the digest with the wrong size.
    if (!hash.addData(&file) || file.size() != size)
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(path).toStdString());
    return PictureDigest{size, hash.result()};
}

} // namespace keepora

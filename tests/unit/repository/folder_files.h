// Files and folders for tests on real files: made from a list of paths,
// listed back, and filled with bytes that do not compress.
#pragma once

#include "tests/test_files.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace keepora::test {

// `size` bytes that do not compress, the same on every run.
inline QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Creates each path below `root`; a path ending with '/' is a folder.
inline void Make(const QString& root, const QStringList& paths)
{
    for (const QString& relative : paths) {
        const QString path = QDir(root).filePath(relative);
        if (relative.endsWith(QLatin1Char('/')))
            QDir().mkpath(path);
        else
            WriteFileBytes(path, relative.toUtf8());
    }
}

// Every file, folder and link below `folder`, relative to it, sorted.
inline QStringList EntriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

} // namespace keepora::test

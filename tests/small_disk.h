#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace keepora::test {

// A small file system of the test's own that can be filled to the last
// byte: a tmpfs mounted over `path` (made when missing). Mounting needs
// privileges: without them isMounted() is false, and the test skips.
class SmallDisk
{
public:
    explicit SmallDisk(const QString& path, const QString& size = QStringLiteral("2m"))
        : path_(path)
    {
        QDir().mkpath(path);
        mounted_ =
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path}) == 0;
    }
    ~SmallDisk()
    {
        // Lazily: a program that still holds a file there lets go later.
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path_});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mounted_; }

    // Takes every byte that is left, with a file of its own.
    void fill()
    {
        QFile file(filler());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
        for (const qsizetype size : {64 * 1024, 4096, 1}) {
            const QByteArray block(size, 'x');
            while (file.write(block) == block.size()) {
            }
            file.unsetError();
        }
    }
    // Gives the room back.
    void free() { QFile::remove(filler()); }

private:
    QString filler() const { return QDir(path_).filePath(QStringLiteral(".test-filler")); }

    QString path_;
    bool mounted_ = false;
};

} // namespace keepora::test

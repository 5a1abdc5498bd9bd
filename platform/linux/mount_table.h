#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <vector>

namespace keepora {

// One line of the mount table.
struct Mount
{
    QByteArray device;
    QString point; // ends with '/'
    QString type;
};

// What is mounted where, as this process sees it.
std::vector<Mount> ReadMounts();

// The mount points (encoded, ending with '/') of file systems whose files
// the kernel makes up (proc, sysfs and the like).
QSet<QByteArray> PseudoFileSystemMounts();

} // namespace keepora

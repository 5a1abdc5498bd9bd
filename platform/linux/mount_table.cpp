/*
 * Reads the kernel's mount table anew on every call, decodes it into mounts, and picks out the
 * mount points of kernel-made file systems by their type.
 */
#include "platform/linux/mount_table.h"

#include <QFile>
#include <QList>
#include <QStringList>

namespace keepora {

std::vector<Mount> ReadMounts()
{
    std::vector<Mount> mounts;
    QFile file(QStringLiteral("/proc/self/mounts"));
    // An unreadable table gives an empty list, which looks the same to the caller as no mounts.
    if (!file.open(QIODevice::ReadOnly)) return mounts;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The empty piece after the last line end has a single field and is dropped here.
        if (fields.size() < 3) continue;
        // Spaces and the like in mount points are written as octal escapes.
        QByteArray point = fields[1];
        // The backslash's own escape must come last: "\134040" stands for the plain text "\040",
        // and undoing \134 first would turn it into a space.
        point.replace("\\040", " ")
            .replace("\\011", "\t")
            .replace("\\012", "\n")
            .replace("\\134", "\\");
        QString path = QFile::decodeName(point);
        // The root is "/" already; elsewhere the added slash keeps a prefix test for "/proc/" from
        // matching "/process".
        if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
        mounts.push_back(Mount{fields[0], path, QString::fromLatin1(fields[2])});
    }
    return mounts;
}

// File systems whose files the kernel makes up: nothing there is a document,
// and some of them change all the time.
QSet<QByteArray> PseudoFileSystemMounts()
{
    static const QStringList pseudo{
        QStringLiteral("proc"),        QStringLiteral("sysfs"),     QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),     QStringLiteral("debugfs"),   QStringLiteral("tracefs"),
        QStringLiteral("securityfs"),  QStringLiteral("pstore"),    QStringLiteral("bpf"),
        QStringLiteral("efivarfs"),    QStringLiteral("selinuxfs"), QStringLiteral("smackfs"),
        QStringLiteral("devpts"),      QStringLiteral("devtmpfs"),  QStringLiteral("nsfs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("configfs"),  QStringLiteral("fusectl"),
        QStringLiteral("mqueue"),      QStringLiteral("hugetlbfs"), QStringLiteral("autofs"),
        QStringLiteral("rpc_pipefs")};
    QSet<QByteArray> points;
    for (const Mount& mount : ReadMounts())
        if (pseudo.contains(mount.type)) points.insert(QFile::encodeName(mount.point));
    return points;
}

} // namespace keepora

#include "platform/file_system.h"

#include <QFile>
#include <linux/magic.h>
#include <sys/vfs.h>

namespace keepora {

namespace {

// devtmpfs reports the number of tmpfs, which also holds ordinary files
// (/tmp, /dev/shm); its own entries are device nodes, refused as such.
constexpr unsigned long kPseudoFileSystems[] = {
    PROC_SUPER_MAGIC,   SYSFS_MAGIC,    CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,      TRACEFS_MAGIC,  SECURITYFS_MAGIC,   PSTOREFS_MAGIC,
    BPF_FS_MAGIC,       EFIVARFS_MAGIC, SELINUX_MAGIC,      SMACK_MAGIC,
    DEVPTS_SUPER_MAGIC, NSFS_MAGIC,     BINFMTFS_MAGIC,     0x62656570UL, // configfs
    0x65735543UL,                                                         // fusectl
    0x19800202UL,                                                         // mqueue
};

} // namespace

bool IsOnPseudoFileSystem(const QString& path)
{
    struct statfs info
    {
    };
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0) return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    for (const unsigned long pseudo : kPseudoFileSystems)
        if (type == pseudo) return true;
    return false;
}

} // namespace keepora

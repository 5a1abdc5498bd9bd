#pragma once

#include <QString>

namespace keepora {

// True for a path on a file system whose files the kernel makes up as they
// are read (proc, sysfs, cgroup, debugfs and the like). Their reported sizes
// mean nothing and some of them read without end, so they are never content
// to keep. False when the path cannot be examined (it is gone).
bool IsOnPseudoFileSystem(const QString& path);

} // namespace keepora

#pragma once

#include <QFileDevice>
#include <QString>

namespace keepora {

// The history is the user's own: every file the program writes is readable
// by its owner alone, every folder it makes enterable by its owner alone.
inline constexpr QFileDevice::Permissions kPrivateFileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kPrivateFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The mode for a copy of a file (or folder) whose own mode is `original`:
// what the owner had, never more than a private file (folder) allows.
QFileDevice::Permissions PrivateCopyMode(QFileDevice::Permissions original, bool isFolder);

// Creates `path` and its missing parents; the folders made here get the
// private mode. True when the folder exists afterwards.
bool MakePrivateFolder(const QString& path);

// Takes the group's and others' rights away from `folder` and everything
// below it, without following links. Returns how many entries were changed;
// entries that cannot be changed (not the user's own) are left alone.
int NarrowToOwner(const QString& folder);

} // namespace keepora

#pragma once

#include "repository/version_files.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace keepora {

struct Folders;

// What a recapture of a file or folder needs to know.
struct VersionOptions
{
    int versionsToKeep = 1; // copies in all, the current content included
    bool zipFolder = false;
    std::function<void()> progress; // called now and then while folders are copied
};

// Stores `source`, an existing file or folder, as the new content of the item
// whose content is named `name` in the working folder. A file's former
// content becomes the version file "0;" + name (older ones move up a number;
// at most versionsToKeep - 1 are kept, none below 2). A folder keeps no
// versions: the stored copy is replaced by a copy of the source as it is now.
//
// Packed content (ZipFolder on) keeps the same promise: the archive's file
// is unpacked and becomes "0;" + name like an unpacked one, and the new
// content is packed into a fresh archive that replaces the old one in a
// single rename. Version files are always unpacked, whatever the setting, so
// they can be opened and restored the same way in both modes.
//
// A file whose content is the stored content already changes nothing: no
// version of it is made, and the result is false.
//
// The new content is read completely before anything stored is touched, so
// a source that cannot be read leaves the item and its versions as they were.
// Throws std::runtime_error on failure.
bool StoreNewVersion(const QString& source, const QString& name, const VersionOptions& options,
                     const Folders& folders);

} // namespace keepora

#pragma once

#include <QString>
#include <QtGlobal>

namespace keepora {

struct Room
{
    enum Answer
    {
        Enough, // `bytes` fit in the folder now
        Short,  // the disk, or the user's quota, is full
        Failed, // the folder refused for another reason (see `error`)
    };
    Answer answer = Failed;
    QString error;
};

// Whether a file of `bytes` fits into `folder` now: the blocks are asked
// for (a temporary file named like those of an unfinished save, removed at
// once), not guessed from the free space, so a quota or a reserve counts
// too. Costs no writing of data where the file system allots blocks
// itself; it may block on a slow disk, so it is meant for a thread of its own.
Room ProbeRoom(const QString& folder, qint64 bytes);

} // namespace keepora

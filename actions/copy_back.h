#pragma once

#include "common/folders.h"

#include <QString>
#include <functional>
#include <memory>

class QMimeData;

namespace keepora {

class IPrompts;
struct ItemRow;

struct CopyBackOptions
{
    Folders folders;
    bool zipFolder = false;
    // "GraphicsStore": 1 pictures as pictures, 2 as files, else ask.
    int graphicsStore = 0;
    // The quick menu or the sidebar runs the copy: the foreground program
    // decides between picture and file.
    bool quickAccess = false;
    QString foregroundProcess;
    // The desktop's file manager, which takes pictures as files.
    QString fileManagerProcess;
    // True for a lower-cased extension (with its dot) of a picture the
    // preview shows.
    std::function<bool(const QString& extension)> isPictureExtension;
};

// What copying an item back puts on the clipboard.
struct CopyBackContent
{
    enum class Outcome
    {
        Ready,     // `data` holds the item
        Cancelled, // the user cancelled the picture question: nothing happens
        Missing,   // nothing stored could be put on the clipboard; `problem` says why
    };
    Outcome outcome = Outcome::Missing;
    std::unique_ptr<QMimeData> data;
    // The capture cycle must not keep this clipboard change as a new item:
    // every kind but plain text and addresses, which it finds stored already.
    bool fromWithin = false;
    QString problem;
};

// The clipboard content of `row` in the formats that fit its kind: plain text
// and addresses as text (the caption itself when it is an address or an
// existing folder's path); HTML as the HTML block and its text; rich text as
// RTF and its text; folders and stored files as a file drop; pictures as a
// picture or a file drop. Text keeps the stored line ends: the platform layer
// writes them the way its desktop expects. May ask the picture question.
CopyBackContent BuildCopyBackContent(const ItemRow& row, const CopyBackOptions& options,
                                     IPrompts& prompts);

} // namespace keepora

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
    // The clipboard change gives the item itself back: the capture cycle
    // keeps no new item for it and counts no second use. False only when a
    // text item gives back the address or folder path of its caption instead
    // of its text: that is new text, kept as an item of its own.
    bool fromWithin = false;
    QString problem;
};

// The clipboard content of `row` in the formats that fit its kind: plain text
// and addresses as text (the caption itself when it is an address or an
// existing folder's path); HTML as the HTML block and its text; rich text as
// RTF (in the item's fonts) and its text; folders and stored files as a file
// drop; pictures as a file drop or as the stored bytes under image/png (a
// picture stored in another format goes back as PNG and in its own type).
// Text keeps the stored line ends: the platform layer writes them the way its
// desktop expects. May ask the picture question.
CopyBackContent BuildCopyBackContent(const ItemRow& row, const CopyBackOptions& options,
                                     IPrompts& prompts);

} // namespace keepora

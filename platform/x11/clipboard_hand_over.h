#pragma once

#include <QString>

namespace keepora {

// What became of the clipboard the program owned when it ended.
enum class ClipboardAtExit
{
    NotOwned,       // another program's content, or none: nothing to keep
    ManagerTakesIt, // the desktop's clipboard manager holds CLIPBOARD_MANAGER and
                    // takes it over (SAVE_TARGETS, which Qt's clipboard asks for as
                    // the application object ends)
    Kept,           // our clipboard keeper serves it from now on
    NotKept,        // no keeper, or it could not take the content over in time
};

// On a desktop without a clipboard manager, the clipboard empties when its
// owner ends. Called as the program ends, after its event loop and while
// the application object still exists: when the program owns the clipboard
// and nobody holds CLIPBOARD_MANAGER, starts `keeperProgram` (the keeper
// beside the program) and answers its requests for every target of the
// clipboard until it says that it holds the clipboard, for at most
// `timeoutMs`. The keeper then serves the same content until another program
// copies something. Only events without user input run meanwhile.
ClipboardAtExit KeepClipboardAfterExit(const QString& keeperProgram, int timeoutMs);

} // namespace keepora

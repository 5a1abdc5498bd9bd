#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace keepora {

enum class SettingType
{
    Boolean,
    Integer,
    Text,
    CommaList,
    CheckedList,
    HotKey
};

// One key of the settings file. `defaultValue` is the stored text
// form of the default: Booleans "1"/"0", integers in decimal, a hotkey "++".
// A key whose default depends on the run (screen size, the local data folder)
// has computedDefault = true and defaultValue = nullptr: its reader passes the
// default. Protected keys hold secrets and are stored protected (see Settings).
struct SettingKey
{
    const char* section;
    const char* name;
    SettingType type;
    const char* defaultValue;
    bool computedDefault;
    bool isProtected;
};

inline constexpr auto kGeneralSettingsSection = "General Settings";
inline constexpr auto kEmailSection = "Email";
inline constexpr auto kApplicationPositionSection = "Application Position";
inline constexpr auto kGeneralSection = "General";

// Every key of the program; the defaults live only
// here. The C++ name is the key with its blanks removed. No two keys of
// different sections share a name, so no name carries a section prefix
// (`keys::Name` and `keys::Email` are the keys of section "Email"; there is no
// other "Name", and the section "Email" is kEmailSection).
namespace keys {

// "General Settings", clipboard capture
extern const SettingKey ClipboardAsSource; // B true
extern const SettingKey OrvantoActive;     // B true
extern const SettingKey CopyText;          // B true
extern const SettingKey CopyEmails;        // B true
extern const SettingKey CopyURLs;          // B true
extern const SettingKey CopyHTML;          // B true
extern const SettingKey HTMLStore;         // I 0: 0 HTML, 1 TEXT, 2 Both
extern const SettingKey CopyRTF;           // B true
extern const SettingKey CopyGraphics;      // B true
extern const SettingKey GraphicsStore;     // I 0: 0 Ask, 1 Image, 2 File
extern const SettingKey CopyFiles;         // B true
extern const SettingKey FileSize;          // I 0 (KB, 0 no limit)
extern const SettingKey CopyFolders;       // B true
extern const SettingKey FolderSize;        // I 0 (KB, 0 no limit)
extern const SettingKey WarnLimit;         // I 10 (MB)
// The most one clipboard read takes from its owner; a larger copy is not kept.
extern const SettingKey ClipboardReadLimitMB; // I 256 (MB, at least 1)
extern const SettingKey AppsNotToStore;       // L empty
extern const SettingKey PlaySound;            // B false
extern const SettingKey SoundFile;            // T empty
extern const SettingKey ShowProgressPopup;    // B true

// "General Settings", file-change capture
extern const SettingKey ShellAsSource;      // B false
extern const SettingKey ExtensionsList;     // L empty (the dialog then offers the 41 built-in)
extern const SettingKey SelectedExtensions; // C empty (= all 41 built-in extensions)
extern const SettingKey FoldersList;        // L empty
extern const SettingKey SelectedFolders;    // C empty (= every folder)
extern const SettingKey FileVersionsToKeep; // I 1

// "General Settings", repository and data folders
extern const SettingKey ZipFolder;            // B false
extern const SettingKey LimitItems;           // I 0
extern const SettingKey LimitKB;              // I 0
extern const SettingKey OlderThanDays;        // I 0
extern const SettingKey CurrentWorkingFolder; // T computed: the local data folder
extern const SettingKey WorkingFolders;       // L computed: the local data folder
extern const SettingKey Groups;               // L empty

// "General Settings", main window and behaviour
extern const SettingKey Layout;                 // I 0: 0 horizontal, 1 vertical
extern const SettingKey MainSplitterHorizontal; // I 450 ("Main Splitter Horizontal")
extern const SettingKey MainSplitterVertical;   // I 450 ("Main Splitter Vertical")
extern const SettingKey ActiveLevel;            // I 2: 1 Research, 2 Default
extern const SettingKey DateFormat;             // T "dd/mm/yyyy"
extern const SettingKey TimeFormat;             // T "hh:nn"
extern const SettingKey ClippedTextSize;        // I 10
extern const SettingKey DoubleClickOption;      // I 0: 0 copy, 1 open/edit
extern const SettingKey Aero;                   // B true
extern const SettingKey ShowTaskbarEntry;       // B false
extern const SettingKey StartMinimize;          // B false
extern const SettingKey MinimizeX;              // B false
extern const SettingKey ConfirmExit;            // B false
extern const SettingKey ConfirmDelete;          // B true
extern const SettingKey StartWizard;            // B true
extern const SettingKey CheckVersionStartup;    // B false
// The base address of the program's web site, ending in "/" (help page,
// version file, translations).
extern const SettingKey SiteAddress; // T "https://www.keepora.app/"

// "General Settings", quick access
extern const SettingKey HotKey;        // H "++"
extern const SettingKey LastUsed;      // B true
extern const SettingKey MostUsed;      // B true
extern const SettingKey Favorites;     // B true
extern const SettingKey LastUsedCount; // I 10
extern const SettingKey MostUsedCount; // I 10
// The keys the quick menu pastes with, by the window class of the window it
// pastes into; entries come before the built-in table of terminals
// (quick/paste_keys.cpp), which they extend or override. Each entry is
// "WindowClass=KEYS": the instance or class name of the window's WM_CLASS
// (as `xprop WM_CLASS` shows it), any case; KEYS are modifiers CTRL, SHIFT,
// ALT and one key (a letter, a digit or INSERT) joined by "+". Example:
//   PasteKeysByWindowClass=Scratchpad=SHIFT+INSERT,MyTerm=CTRL+SHIFT+V
// SHIFT+INSERT pastes the primary selection, so the item is put there too.
// Other windows get CTRL+V.
extern const SettingKey PasteKeysByWindowClass; // L empty
extern const SettingKey ShowSidebar;            // B false
extern const SettingKey SidebarTransparency;    // I 200
extern const SettingKey SidebarShowIcons;       // B true
extern const SettingKey SidebarLocation;        // I computed: screen width - sidebar width - 100

// "General Settings", identity, language and online
extern const SettingKey UserName;              // T empty
extern const SettingKey Language;              // T "English"
extern const SettingKey AccessToken;           // T empty, protected
extern const SettingKey AccessTokenExpiration; // T empty

// "Email"
extern const SettingKey Name;   // T empty (a sender passes "Sent By Keepora" as its default)
extern const SettingKey Email;  // T empty
extern const SettingKey Pass;   // T empty, protected
extern const SettingKey Server; // T empty
extern const SettingKey Port;   // I 25
extern const SettingKey SSL;    // B false

// "Application Position"
extern const SettingKey Left;      // I computed: round((screen width - window width) / 2)
extern const SettingKey Top;       // I computed: round((screen height - window height) / 2)
extern const SettingKey Width;     // I 1000
extern const SettingKey Height;    // I 720
extern const SettingKey Maximized; // B false

// "General"
extern const SettingKey FAQAdded; // B false

} // namespace keys

// Every key above, in table order.
const std::vector<const SettingKey*>& AllSettingKeys();

// The dialog's built-in extension list, all ticked: the value an empty
// `SelectedExtensions` stands for.
inline constexpr char kBuiltInExtensionsCheckedList[] =
    ";4:.3ds4:.asm4:.asp5:.aspx4:.bas4:.bmp2:.c4:.cls4:.cpp4:.css4:.dfm4:.doc5:.docx4:.dwf"
    "4:.dwg4:.dwt4:.dxf4:.frm4:.gif4:.htm5:.html4:.ini5:.jpeg4:.jpg3:.js4:.jsp4:.pas4:.php"
    "3:.pl4:.png4:.ppt5:.pptx3:.py3:.rb5:.shtm6:.shtml4:.txt4:.wmf4:.xls5:.xlsx4:.xml";
// The 41 built-in extensions, in list order.
const QStringList& BuiltInExtensions();

} // namespace keepora

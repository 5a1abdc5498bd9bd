/*
 * Keeps names, types and defaults of the settings in one macro table and expands it twice, first
 * into constants in namespace keys, then into the pointer list of AllSettingKeys(). Defaults are
 * text whatever the type: Port is an Integer with "25". The computed flag is true in exactly the
 * rows whose default is nullptr, such as Left and Top, so code reading a default has to reckon
 * with null there. The protected flag is set for AccessToken and Pass alone. The built-in
 * extensions at the end are separate from the table and are split from a constant on first use.
 */
#include "settings/setting_keys.h"

#include "settings/value_codecs.h"

namespace keepora {

namespace {
// Short aliases that keep each table row on one line. The rows are expanded inside keepora::keys,
// where name lookup goes outward and finds them here, so they must be declared before the first
// expansion. No row may take GS, EM, AP or GE as its C++ name: the new constant would hide the
// alias in its own initializer and in the rows after it.
constexpr auto GS = kGeneralSettingsSection;
constexpr auto EM = kEmailSection;
constexpr auto AP = kApplicationPositionSection;
constexpr auto GE = kGeneralSection;
} // namespace

// The key table. Columns: C++ name, section, key, type, default,
// computed default, protected. Each row both defines the key and lists it in
// AllSettingKeys.
#define KEEPORA_SETTING_KEYS(X)                                                                    \
    X(ClipboardAsSource, GS, "ClipboardAsSource", Boolean, "1", false, false)                      \
    X(OrvantoActive, GS, "OrvantoActive", Boolean, "1", false, false)                              \
    X(CopyText, GS, "CopyText", Boolean, "1", false, false)                                        \
    X(CopyEmails, GS, "CopyEmails", Boolean, "1", false, false)                                    \
    X(CopyURLs, GS, "CopyURLs", Boolean, "1", false, false)                                        \
    X(CopyHTML, GS, "CopyHTML", Boolean, "1", false, false)                                        \
    X(HTMLStore, GS, "HTMLStore", Integer, "0", false, false)                                      \
    X(CopyRTF, GS, "CopyRTF", Boolean, "1", false, false)                                          \
    X(CopyGraphics, GS, "CopyGraphics", Boolean, "1", false, false)                                \
    X(GraphicsStore, GS, "GraphicsStore", Integer, "0", false, false)                              \
    X(CopyFiles, GS, "CopyFiles", Boolean, "1", false, false)                                      \
    X(FileSize, GS, "FileSize", Integer, "0", false, false)                                        \
    X(CopyFolders, GS, "CopyFolders", Boolean, "1", false, false)                                  \
    X(FolderSize, GS, "FolderSize", Integer, "0", false, false)                                    \
    X(WarnLimit, GS, "WarnLimit", Integer, "10", false, false)                                     \
    X(ClipboardReadLimitMB, GS, "ClipboardReadLimitMB", Integer, "256", false, false)              \
    X(AppsNotToStore, GS, "AppsNotToStore", CommaList, "", false, false)                           \
    X(PlaySound, GS, "PlaySound", Boolean, "0", false, false)                                      \
    X(SoundFile, GS, "SoundFile", Text, "", false, false)                                          \
    X(ShowProgressPopup, GS, "ShowProgressPopup", Boolean, "1", false, false)                      \
    X(ShellAsSource, GS, "ShellAsSource", Boolean, "0", false, false)                              \
    X(ExtensionsList, GS, "ExtensionsList", CommaList, "", false, false)                           \
    X(SelectedExtensions, GS, "SelectedExtensions", CheckedList, "", false, false)                 \
    X(FoldersList, GS, "FoldersList", CommaList, "", false, false)                                 \
    X(SelectedFolders, GS, "SelectedFolders", CheckedList, "", false, false)                       \
    X(FileVersionsToKeep, GS, "FileVersionsToKeep", Integer, "1", false, false)                    \
    X(ZipFolder, GS, "ZipFolder", Boolean, "0", false, false)                                      \
    X(LimitItems, GS, "LimitItems", Integer, "0", false, false)                                    \
    X(LimitKB, GS, "LimitKB", Integer, "0", false, false)                                          \
    X(OlderThanDays, GS, "OlderThanDays", Integer, "0", false, false)                              \
    X(CurrentWorkingFolder, GS, "CurrentWorkingFolder", Text, nullptr, true, false)                \
    X(WorkingFolders, GS, "WorkingFolders", CommaList, nullptr, true, false)                       \
    X(Groups, GS, "Groups", CommaList, "", false, false)                                           \
    X(Layout, GS, "Layout", Integer, "0", false, false)                                            \
    X(MainSplitterHorizontal, GS, "Main Splitter Horizontal", Integer, "450", false, false)        \
    X(MainSplitterVertical, GS, "Main Splitter Vertical", Integer, "450", false, false)            \
    X(ActiveLevel, GS, "ActiveLevel", Integer, "2", false, false)                                  \
    X(DateFormat, GS, "DateFormat", Text, "dd/mm/yyyy", false, false)                              \
    X(TimeFormat, GS, "TimeFormat", Text, "hh:nn", false, false)                                   \
    X(ClippedTextSize, GS, "ClippedTextSize", Integer, "10", false, false)                         \
    X(DoubleClickOption, GS, "DoubleClickOption", Integer, "0", false, false)                      \
    X(Aero, GS, "Aero", Boolean, "1", false, false)                                                \
    X(ShowTaskbarEntry, GS, "ShowTaskbarEntry", Boolean, "0", false, false)                        \
    X(StartMinimize, GS, "StartMinimize", Boolean, "0", false, false)                              \
    X(MinimizeX, GS, "MinimizeX", Boolean, "0", false, false)                                      \
    X(ConfirmExit, GS, "ConfirmExit", Boolean, "0", false, false)                                  \
    X(ConfirmDelete, GS, "ConfirmDelete", Boolean, "1", false, false)                              \
    X(StartWizard, GS, "StartWizard", Boolean, "1", false, false)                                  \
    X(CheckVersionStartup, GS, "CheckVersionStartup", Boolean, "0", false, false)                  \
    X(SiteAddress, GS, "SiteAddress", Text, "https://www.keepora.app/", false, false)              \
    X(HotKey, GS, "HotKey", HotKey, "++", false, false)                                            \
    X(LastUsed, GS, "LastUsed", Boolean, "1", false, false)                                        \
    X(MostUsed, GS, "MostUsed", Boolean, "1", false, false)                                        \
    X(Favorites, GS, "Favorites", Boolean, "1", false, false)                                      \
    X(LastUsedCount, GS, "LastUsedCount", Integer, "10", false, false)                             \
    X(MostUsedCount, GS, "MostUsedCount", Integer, "10", false, false)                             \
    X(PasteKeysByWindowClass, GS, "PasteKeysByWindowClass", CommaList, "", false, false)           \
    X(ShowSidebar, GS, "ShowSidebar", Boolean, "0", false, false)                                  \
    X(SidebarTransparency, GS, "SidebarTransparency", Integer, "200", false, false)                \
    X(SidebarShowIcons, GS, "SidebarShowIcons", Boolean, "1", false, false)                        \
    X(SidebarLocation, GS, "SidebarLocation", Integer, nullptr, true, false)                       \
    X(UserName, GS, "UserName", Text, "", false, false)                                            \
    X(Language, GS, "Language", Text, "English", false, false)                                     \
    X(AccessToken, GS, "AccessToken", Text, "", false, true)                                       \
    X(AccessTokenExpiration, GS, "AccessTokenExpiration", Text, "", false, false)                  \
    X(Name, EM, "Name", Text, "", false, false)                                                    \
    X(Email, EM, "Email", Text, "", false, false)                                                  \
    X(Pass, EM, "Pass", Text, "", false, true)                                                     \
    X(Server, EM, "Server", Text, "", false, false)                                                \
    X(Port, EM, "Port", Integer, "25", false, false)                                               \
    X(SSL, EM, "SSL", Boolean, "0", false, false)                                                  \
    X(Left, AP, "Left", Integer, nullptr, true, false)                                             \
    X(Top, AP, "Top", Integer, nullptr, true, false)                                               \
    X(Width, AP, "Width", Integer, "1000", false, false)                                           \
    X(Height, AP, "Height", Integer, "720", false, false)                                          \
    X(Maximized, AP, "Maximized", Boolean, "0", false, false)                                      \
    X(FAQAdded, GE, "FAQAdded", Boolean, "0", false, false)

namespace keys {
// Makes one constant from a row: X(Port, EM, "Port", Integer, "25", false, false) becomes const
// SettingKey Port{EM, "Port", SettingType::Integer, "25", false, false}. The type column is pasted
// behind SettingType::, so it must be the bare name of an enumerator. The values are matched to
// the members of SettingKey by position; the last two are both bool, so swapping them would still
// compile and turn a protected key into a computed one. Name and key text are independent, which
// lets MainSplitterVertical stand for "Main Splitter Vertical", a text with spaces that no
// identifier can have.
#define KEEPORA_DEFINE_KEY(id, section, key, type, def, computed, prot)                            \
    const SettingKey id{section, key, SettingType::type, def, computed, prot};
// No semicolon follows, because each expanded row brings its own. A const at namespace scope is
// local to its source file unless an extern declaration came before, so use from other files
// depends on one.
KEEPORA_SETTING_KEYS(KEEPORA_DEFINE_KEY)
#undef KEEPORA_DEFINE_KEY
} // namespace keys

// Returns the keys in table order, from ClipboardAsSource to FAQAdded, none of them null. The
// entries are addresses of the constants, not copies, so the entry for the port and &keys::Port
// are equal and can be compared as pointers. The list is built on the first call and the same
// vector is returned from then on, so callers may keep the reference.
const std::vector<const SettingKey*>& AllSettingKeys()
{
// Takes only the first column and lets the dots swallow the rest: the row for Pass becomes
// &keys::Pass, with a comma behind it. The comma after the last row is allowed in a braced list. A
// row added to the table therefore appears here without further work.
#define KEEPORA_LIST_KEY(id, ...) &keys::id,
    static const std::vector<const SettingKey*> all{KEEPORA_SETTING_KEYS(KEEPORA_LIST_KEY)};
#undef KEEPORA_LIST_KEY
    return all;
}

#undef KEEPORA_SETTING_KEYS

// Splits the constant once and hands out the same list by reference, so callers share it and
// cannot change it. The constant is read as Latin-1, one character per byte: a letter stored as
// two bytes of UTF-8 would come out as two characters, so its text should stay within ASCII.
const QStringList& BuiltInExtensions()
{
    static const QStringList extensions =
        SplitCheckedList(QString::fromLatin1(kBuiltInExtensionsCheckedList));
    return extensions;
}

} // namespace keepora

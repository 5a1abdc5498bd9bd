#pragma once

#include <QString>
#include <QStringList>

namespace keepora {

class IPrompts;
class Settings;
class SettingsStore;

// Reads a scrambled text file: the whole file is unscrambled with
// the default key and decoded by its byte-order mark, UTF-16LE after FF FE,
// otherwise UTF-8 when the bytes are valid UTF-8 and Latin-1 when not (our
// stand-in for the system's ANSI code page). A missing file gives no lines and
// *valid true. A file that cannot be read or whose unscrambled bytes are not
// plausible text (control characters other than CR, LF and TAB, an odd length
// or an unpaired surrogate after the mark, or a UTF-16 text not ending with a
// line break, i.e. truncated) gives no lines and *valid false.
QStringList ReadScrambledText(const QString& path, bool* valid = nullptr);

// Writes the lines as UTF-16LE with the mark FF FE and CR LF after every line,
// scrambled with the default key, through WriteFileAtomically: the old file
// stays intact on any failure, and *error receives the system's error text.
bool WriteScrambledText(const QStringList& lines, const QString& path, QString* error = nullptr);

enum class SettingsLoad
{
    Loaded,
    Missing,
    MovedAside
};

// Replaces the store's whole content by the settings file "OrvantoSettings.stm"
// of `settingsFolder`. Missing: the store is empty (every key reads its
// default). MovedAside: the file could not be read; it was moved aside with
// MoveFileAside so that no later save overwrites it, *movedTo names it, the
// store is empty, and the caller tells the user. When even the move fails,
// *movedTo is empty: the folder then refuses changes, so a save cannot
// replace the file either.
SettingsLoad LoadSettingsFile(const QString& settingsFolder, SettingsStore& store,
                              QString* movedTo = nullptr);

// SaveSettings: protects plain secrets, then writes the store as
// the settings file of `settingsFolder`. On failure shows
// Translate("The settings could not be saved.") CR LF <system error text> through `prompts` and
// returns false; the store is unchanged.
bool SaveSettings(const QString& settingsFolder, Settings& settings, IPrompts& prompts);

} // namespace keepora

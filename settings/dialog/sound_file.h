#pragma once

#include <QString>

namespace keepora {

// The largest capture sound the dialog accepts: a notification sound is a
// few seconds long, and the file is copied into every settings folder.
inline constexpr qint64 kMaxSoundFileBytes = 16 * 1024 * 1024;

// Why `path` cannot be the capture sound; empty when it can: an existing
// ".mp3" or ".wav" file whose first bytes are those of its kind, at most
// kMaxSoundFileBytes long.
QString SoundFileProblem(const QString& path);

// The file a sound text names: a full path as it is, a bare name in the
// settings folder; empty for anything else.
QString SoundFilePath(const QString& text, const QString& settingsFolder);

// What OK does with the sound text.
struct SoundFileResult
{
    // The new "SoundFile" and "PlaySound" values.
    QString soundFile;
    bool playSound = false;
    // Why the chosen file could not be copied in; the values are then the
    // ones held before.
    QString error;
};

// 1) A full path to an existing file: every ".mp3" and ".wav" of the
//    settings folder is replaced by a copy of it under its own name, and the
//    key holds that name (a file of the settings folder itself is taken as
//    it is). The copy is made before anything is deleted, so a failure
//    leaves the earlier sound in place.
// 2) Empty, a missing file, or a bare name missing from the settings folder:
//    no sound.
// 3) A bare name present in the settings folder: unchanged.
SoundFileResult CommitSoundFile(const QString& text, bool playSound, const QString& settingsFolder,
                                const QString& currentSoundFile);

} // namespace keepora

/*
 * Checks a capture sound, finds its file and stores it in the settings folder. The dialog calls
 * SoundFileProblem before it writes anything and CommitSoundFile afterwards; the second does not
 * check kind or size again, so that order matters. CommitSoundFile copies under a temporary name
 * first and removes the old sounds only when the copy is complete.
 */
#include "settings/dialog/sound_file.h"

#include "common/paths.h"
#include "settings/translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace keepora {

namespace {
// The backslash is tested in addition, because on some platforms it is an ordinary character in a
// file name.
bool IsBareName(const QString& text)
{
    return IsPlainFileName(text) && !text.contains(QLatin1Char('\\'));
}

// Only the last suffix counts, in either case: "Ding.WAV" gives "wav", while "ding.wav.txt" gives
// an empty text.
QString SoundKind(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mp3") || suffix == QLatin1String("wav") ? suffix : QString();
}

// Anything but "wav" is tested as MP3, so `kind` must come from SoundKind and not be empty. In a
// WAV file bytes 4 to 7 hold a length and are skipped. For MP3, FF FB passes because FB & E0 is
// E0, and FF 1B fails because 1B & E0 is 0. The casts matter where char is signed and FF would
// read as -1.
bool StartsLike(const QString& kind, const QByteArray& head)
{
    if (kind == QLatin1String("wav"))
        return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
    // An ID3 tag, or an MPEG audio frame's sync bits.
    return head.startsWith("ID3") ||
           (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
            (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0);
}
} // namespace

// The tests run from name and size to content, so the file is opened only when the others have
// passed.
QString SoundFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Translate(QStringLiteral("The sound file \"%1\" does not exist.")).arg(path);
    const QString kind = SoundKind(path);
    if (kind.isEmpty())
        return Translate(QStringLiteral("\"%1\" is not an MP3 or WAV file.")).arg(info.fileName());
    // The limit itself is allowed: 16777216 bytes pass, one more does not.
    if (info.size() > kMaxSoundFileBytes)
        return Translate(QStringLiteral("\"%1\" is too large for a sound (%2 MB); choose a file "
                                        "of at most %3 MB."))
            .arg(info.fileName())
            .arg(info.size() / (1024 * 1024))
            .arg(kMaxSoundFileBytes / (1024 * 1024));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Translate(QStringLiteral("The sound file \"%1\" cannot be read.")).arg(path);
    // Twelve bytes reach the end of "WAVE", the furthest mark tested. A shorter file yields fewer
    // bytes, which StartsLike allows for.
    if (!StartsLike(kind, file.read(12)))
        return Translate(QStringLiteral("\"%1\" is not a sound file.")).arg(info.fileName());
    return QString();
}

// Only builds the path and does not look whether the file exists: "ding.wav" with the folder "/s"
// gives "/s/ding.wav".
QString SoundFilePath(const QString& text, const QString& settingsFolder)
{
    if (text.isEmpty()) return QString();
    if (QDir::isAbsolutePath(text)) return text;
    if (IsBareName(text)) return WithTrailingSeparator(settingsFolder) + text;
    return QString();
}

SoundFileResult CommitSoundFile(const QString& text, bool playSound, const QString& settingsFolder,
                                const QString& currentSoundFile)
{
    const QString folder = WithTrailingSeparator(settingsFolder);
    SoundFileResult result;
    result.soundFile = currentSoundFile;
    result.playSound = playSound;
    if (QDir::isAbsolutePath(text) && QFileInfo(text).isFile()) {
        const QFileInfo chosen(text);
        const QString name = chosen.fileName();
        // A file of the settings folder itself is kept where it is.
        if (QFileInfo(chosen.absolutePath() + QLatin1Char('/')).canonicalFilePath() ==
            QFileInfo(folder).canonicalFilePath()) {
            // Returning here also leaves the other sounds of the folder alone. Canonical paths are
            // compared, so the folder is recognised when it is reached through a link.
            result.soundFile = name;
            return result;
        }
        const QString staging = folder + QStringLiteral(".sound-copy.partial");
        // QFile::copy does not overwrite, so a file left from an interrupted run would make it
        // fail.
        QFile::remove(staging);
        if (!QFile::copy(text, staging)) {
            result.error = Translate(QStringLiteral("The sound file could not be copied into "
                                                    "the settings folder."));
            return result;
        }
        const QDir dir(folder);
        // The staged copy ends in ".partial" and is not matched here. Clearing the old sounds also
        // frees the target name, since QFile::rename does not replace an existing file.
        for (const QString& old :
             dir.entryList({QStringLiteral("*.mp3"), QStringLiteral("*.wav")}, QDir::Files))
            QFile::remove(folder + old);
        if (!QFile::rename(staging, folder + name)) {
            QFile::remove(staging);
            result.soundFile.clear();
            result.playSound = false;
            result.error = Translate(QStringLiteral("The sound file could not be copied into "
                                                    "the settings folder."));
            return result;
        }
        result.soundFile = name;
        return result;
    }
    if (IsBareName(text) && QFileInfo(folder + text).isFile()) return result;
    // Reached with an empty text or a name that leads to no file; playing is switched off along
    // with it.
    result.soundFile.clear();
    result.playSound = false;
    return result;
}

} // namespace keepora

#pragma once

#include "platform/desktop_entries.h"

#include <QString>

namespace keepora {

// Desktop entries in the freedesktop.org form: the
// login entry is "keepora.desktop" in the autostart folder of the user's
// configuration folder, the launcher a ".desktop" file in the folder that
// `xdg-user-dir DESKTOP` names.
class XdgDesktopEntries : public IDesktopEntries
{
public:
    // Empty folders mean the user's own: $XDG_CONFIG_HOME/autostart (or
    // ~/.config/autostart) and the desktop folder of the user's directories.
    explicit XdgDesktopEntries(QString autostartFolder = QString(),
                               QString desktopFolder = QString());

    bool autostartStarts(const QString& programPath) const override;
    bool autostartExists() const override;
    bool writeAutostart(const QString& programPath, QString* error) override;
    bool removeAutostart(QString* error) override;
    Shortcut createDesktopShortcut(const QString& programPath, QString* error) override;

    QString autostartPath() const;
    QString desktopFolder() const;

private:
    QString autostartFolder_;
    QString desktopFolder_;
};

// The text of a desktop entry that starts `programPath` (an application
// entry named "Keepora"). Empty when the path cannot be written in an Exec
// line (a control character in it).
QString DesktopEntryText(const QString& programPath, bool autostart);
// The quoted form of one Exec argument, as desktop entries must write it:
// in double quotes, with '"', '`', '$' and '\'
// escaped by a backslash, then the value's own escaping of '\', and '%'
// doubled.
QString QuoteExecArgument(const QString& argument);
// The arguments of an Exec value (value escapes and quoting undone); empty
// when the value is malformed.
QStringList SplitExecLine(const QString& value);
// The Exec value of the "[Desktop Entry]" group of an entry's text, as written.
QString ExecValueOf(const QString& entryText);

} // namespace keepora

#pragma once

#include <QString>

namespace keepora {

// The desktop's launcher entries the program writes for the user: the entry
// that starts it when the user logs in, and a launcher on the desktop.
class IDesktopEntries
{
public:
    virtual ~IDesktopEntries() = default;

    // True when the login entry exists and starts exactly `programPath`,
    // without arguments.
    virtual bool autostartStarts(const QString& programPath) const = 0;
    // True when a login entry of the program exists, whatever it starts.
    virtual bool autostartExists() const = 0;
    // Writes (replaces) the login entry for `programPath`; *error receives
    // the system's text on failure.
    virtual bool writeAutostart(const QString& programPath, QString* error) = 0;
    virtual bool removeAutostart(QString* error) = 0;

    enum class Shortcut
    {
        Created,
        Exists,
        Failed
    };
    // A launcher of `programPath` on the user's desktop, named after the
    // program file; an existing one is left alone.
    virtual Shortcut createDesktopShortcut(const QString& programPath, QString* error) = 0;
};

} // namespace keepora

#pragma once

#include "tests/x11/harness/x_session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace keepora::test {

// A copy of the built program (or of the program file `source`) in a fresh
// program folder of its own, so that its data folder is created beside it as
// for a user.
class ProgramFolder
{
public:
    explicit ProgramFolder(const QString& programName = QStringLiteral("keepora"),
                           const QString& source = QString());
    QString path() const { return dir_.path(); }
    QString program() const { return program_; }
    QString dataFolder() const { return dir_.filePath(QStringLiteral("data")); }
    QString settingsFolder() const { return dataFolder() + QStringLiteral("/OrvantoSettings"); }

private:
    QTemporaryDir dir_;
    QString program_;
};

// Starts the program in `folder` with these settings lines (the help-page
// item taken as added, so that each copy makes exactly its own row) and
// waits for its main window, whose id goes to `window`. Null on failure.
QProcess* StartKeepora(XSession& x, const ProgramFolder& folder, QStringList settings,
                       QString* window = nullptr);
// The items of the folder's container, as keepora-inspect prints them.
QJsonArray Items(const XSession& x, const ProgramFolder& folder);
// Waits until the container holds at least `count` items.
QJsonArray WaitForItems(const XSession& x, const ProgramFolder& folder, int count,
                        int timeoutMs = 8000);
// Copies `data` with an xclip that stays in the foreground as the owner.
QProcess* CopyWithXclip(XSession& x, const QByteArray& data, const QString& type = QString());

// The program's popup menus on the screen (a menu and its open sub-menus):
// its visible windows that bypass the window manager and are larger than a
// helper window or the tray icon.
int MenusShowing(const XSession& x);

// keepora-inspect's JSON view of a working folder.
QJsonObject Inspect(const XSession& session, const QString& workingFolder);
// One value of the settings text that keepora-inspect printed.
QString SettingsValue(const QJsonObject& inspected, const QString& section, const QString& key);

} // namespace keepora::test

// keepora-bench-fill FOLDER COUNT [LONG_PERCENT] [--favorites=N] [--setting=KEY=VALUE]...:
// writes FOLDER/data with a container of COUNT text items of about 200
// characters (LONG_PERCENT of them 100 000 characters long, N of them spread
// evenly marked favourite) and settings that skip first-run extras, plus the
// given "General Settings" lines.
#include "common/folders.h"
#include "repository/container_file.h"
#include "repository/item_table.h"
#include "settings/settings_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <cstdio>

// Returns 2 when arguments are missing, 1 when the container or the settings cannot be written,
// and 0 otherwise.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: keepora-bench-fill FOLDER COUNT [LONG_PERCENT]\n");
        return 2;
    }
    const auto folders = keepora::Folders::fromProgramFolder(QDir(args[1]).absolutePath());
    const int count = args[2].toInt();
    // The percentage may be left out: a third argument that starts with "--" is an option and
    // leaves it at 0.
    const int longPercent =
        args.size() > 3 && !args[3].startsWith(QLatin1String("--")) ? args[3].toInt() : 0;
    int favorites = 0;
    QStringList extraSettings;
    // Starts at the same argument as the percentage, which matches neither prefix and is passed
    // over.
    for (const QString& arg : args.mid(3)) {
        if (arg.startsWith(QLatin1String("--favorites=")))
            favorites = arg.section(QLatin1Char('='), 1).toInt();
        else if (arg.startsWith(QLatin1String("--setting=")))
            extraSettings << arg.section(QLatin1Char('='), 1);
    }
    for (const QString& f : {folders.settingsFolder, folders.tempFolder, folders.versionsFolder,
                             folders.unzipFolder()})
        QDir().mkpath(f);

    keepora::ItemTable table;
    std::vector<keepora::ItemRow> rows;
    rows.reserve(count);
    // Items are one second apart, oldest first: item 0 lies COUNT seconds back, the last one
    // second before this moment.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-count);
    const QString filler = QStringLiteral(
        "The quick brown fox jumps over the lazy dog while the clipboard keeps every word. ");
    for (int i = 0; i < count; ++i) {
        keepora::ItemRow row;
        row.ID = i + 1;
        // At 10 percent the step is 100 / 10 = 10, so items 0, 10, 20 and so on are long. The test
        // for 0 comes first to keep it out of the division.
        const bool isLong = longPercent > 0 && i % (100 / longPercent) == 0;
        QString text = QStringLiteral("Item %1: ").arg(i);
        while (text.size() < (isLong ? 100000 : 200))
            text += filler;
        // The filler is added whole and overshoots, so the text is cut to its exact length; the
        // line end then makes 202 or 100 002 characters.
        text.truncate(isLong ? 100000 : 200);
        const QString content = text + QStringLiteral("\r\n");
        row.TheContent = content;
        row.Caption = text.left(255);
        row.LastUsed = start.addSecs(i);
        row.CopiedFrom = QStringLiteral("Editor");
        row.ApplicationName = QStringLiteral("xclip");
        row.TimesUsed = 1;
        // With 1000 items and 10 favourites, every 100th is marked, from item 0. More favourites
        // than items would make the step 0, so it is held at 1 and every item is marked.
        row.Favorite = favorites > 0 && i % qMax(1, count / favorites) == 0;
        row.ItemSize = content.size() / 1024.0;
        rows.push_back(std::move(row));
    }
    table.replaceAll(std::move(rows));
    if (!keepora::SaveItemTable(table, folders.settingsFolder)) return 1;
    // The extra lines must stand before "[General]" to fall under "[General Settings]".
    const QStringList settings =
        QStringList{QStringLiteral("[General Settings]"), QStringLiteral("StartWizard=0")} +
        extraSettings + QStringList{QStringLiteral("[General]"), QStringLiteral("FAQAdded=1")};
    return keepora::WriteScrambledText(settings, folders.settingsFolder +
                                                     QLatin1String(keepora::kSettingsFileName))
               ? 0
               : 1;
}

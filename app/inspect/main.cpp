// keepora-inspect: prints what a working folder holds (items, settings,
// icons) without ever writing to it.
#include "app/inspect/inspect_output.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    // Without TZ the C library looks at /etc/localtime again for every
    // date-time it converts; the items' times are all shown in local time.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
    // Decoding the icon list needs the image plugins, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("keepora-inspect"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the items, the settings and the icon count of a Keepora working folder."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print JSON for scripts.")});
    parser.addPositionalArgument(
        QStringLiteral("folder"),
        QStringLiteral("The working folder (the one holding OrvantoSettings)."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);

    const auto folder = keepora::InspectWorkingFolder(parser.positionalArguments().first());
    const QString containerState = parser.isSet(QStringLiteral("json"))
                                       ? keepora::WriteAsJson(folder, stdout)
                                       : keepora::WriteAsText(folder, stdout);
    std::fflush(stdout);
    const bool readable = containerState != QLatin1String("unreadable") &&
                          folder.settingsState != QLatin1String("unreadable");
    return readable ? 0 : 1;
}

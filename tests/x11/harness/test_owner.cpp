// Owns the CLIPBOARD with several types at once, the way browsers and office
// programs offer them (xclip offers only one type per run):
//
//   keepora-test-owner TYPE VALUE [TYPE VALUE ...]
//
// A VALUE starting with "@" names a file holding the exact bytes. Prints
// "owned" once the clipboard is ours and exits when another program takes it.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() % 2) {
        std::fprintf(stderr, "usage: keepora-test-owner TYPE VALUE [TYPE VALUE ...]\n");
        return 2;
    }
    auto mime = std::make_unique<QMimeData>();
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString& value = args[i + 1];
        QByteArray bytes = value.toUtf8();
        if (value.startsWith(u'@')) {
            QFile file(value.mid(1));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
                return 2;
            }
            bytes = file.readAll();
        }
        mime->setData(args[i], bytes);
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(mime.release(), QClipboard::Clipboard);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [&] {
        if (!clipboard->ownsClipboard()) app.quit();
    });
    std::puts("owned");
    std::fflush(stdout);
    return app.exec();
}

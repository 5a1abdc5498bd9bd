// A window that records what is pasted into it: an editor whose text is
// written to the file named on the command line after every change, and a
// line with the monotonic clock (nanoseconds) and the text's length printed
// on standard output at the same moment, for latency measurements.
#include <QApplication>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <cstdio>
#include <ctime>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: keepora-paste-target OUTPUT-FILE\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("Paste target"));
    editor.resize(400, 200);
    QObject::connect(&editor, &QPlainTextEdit::textChanged, [&] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const QByteArray text = editor.toPlainText().toUtf8();
        QSaveFile file(output);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.commit();
        }
        std::printf("%lld %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                    static_cast<long long>(text.size()));
        std::fflush(stdout);
    });
    editor.show();
    return app.exec();
}

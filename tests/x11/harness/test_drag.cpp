// A drag source for tests: a window that starts dragging the files named on
// its command line as soon as a mouse button is pressed in it, and says on
// its output when the drag runs and what the window under it would do.
//
//   keepora-test-drag FILE [FILE ...]
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {
void Say(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

class DragSource : public QWidget
{
public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls))
    {
        setWindowTitle(QStringLiteral("keepora-test-drag"));
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* data = new QMimeData;
        data->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // Tells when the drag runs, and what the window under the pointer
        // would do with a drop (1: copy).
        QTimer::singleShot(0, [] { Say("dragging"); });
        connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
            Say(QByteArray("action ") + QByteArray::number(int(action)));
        });
        const Qt::DropAction result = drag->exec(Qt::CopyAction);
        Say(QByteArray("dropped ") + QByteArray::number(int(result)));
    }

private:
    QList<QUrl> urls_;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& path : app.arguments().mid(1))
        urls << QUrl::fromLocalFile(path);
    DragSource source(urls);
    source.setGeometry(0, 0, 200, 200);
    source.show();
    return app.exec();
}

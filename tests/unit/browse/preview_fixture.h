// The preview pane's fixture: a private working folder, an item made from a
// caption and a content, and waits for what the pane shows.
#pragma once

#include "browse/preview/preview_engines.h"
#include "browse/preview/preview_pane.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace keepora::test {

// Runs the event loop until `done` holds or `ms` have passed.
inline bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

class PreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString root = dir.path() + QLatin1Char('/');
        context.folders.setWorkingFolder(root + QStringLiteral("work/"));
        for (const QString& folder : {context.folders.workingFolder, context.folders.tempFolder,
                                      context.folders.versionsFolder})
            QDir().mkpath(folder);
    }

    QString working(const QString& name) const { return context.folders.workingFolder + name; }
    void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static ItemRow item(const QString& caption, int type, const QString& content = QString())
    {
        ItemRow row;
        row.Caption = caption;
        row.ContentType = type;
        row.TheContent = content.isNull() ? caption : content;
        return row;
    }
    // Shows the item and, for a page, waits until the browser has loaded it.
    void show(const ItemRow& row)
    {
        QSignalSpy loaded(&pane, &PreviewPane::webLoaded);
        pane.showItem(row, context);
        if (pane.shown() == PreviewPane::Shown::Web && loaded.isEmpty()) loaded.wait(15000);
    }
    QString pageText()
    {
        QString text;
        bool done = false;
        pane.web()->plainText([&](const QString& t) {
            text = t;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, 5000)) << "the page's text never came";
        return text;
    }

    QTemporaryDir dir;
    PreviewContext context;
    PreviewPane pane;
};

} // namespace keepora::test

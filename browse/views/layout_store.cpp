/*
 * Keeps the table view's layout as one scrambled file and brings it back. Saving takes the bytes
 * from the view, scrambles them into a buffer of equal size and hands that to the atomic write.
 * Loading reverses this with the same key and passes the result to the view. A missing file leaves
 * the view as it is, while other failures become std::runtime_error.
 */
#include "browse/views/layout_store.h"

#include "browse/views/table_view.h"
#include "common/atomic_file.h"
#include "common/data_files.h"
#include "common/scrambler.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace keepora {

namespace {
// A layout is a few KB; anything far larger is not one of ours.
constexpr qint64 kMaxLayoutBytes = 1 << 20;
} // namespace

QString GridLayoutPath(const QString& settingsFolder)
{
    // The two parts are joined as they are, so settingsFolder must already end with a separator.
    return settingsFolder + QStringLiteral("DataLayout.stm");
}

void WriteGridLayout(const QByteArray& layout, const QString& settingsFolder)
{
    QByteArray scrambled(layout.size(), '\0');
    ScrambleBytes(layout.constData(), layout.size(), scrambled.data(), scrambled.size(),
                  DefaultScrambleKey());
    QString error;
    if (!WriteFileAtomically(GridLayoutPath(settingsFolder), scrambled, &error))
        throw std::runtime_error(("Failed to save the data layout: " + error).toStdString());
}

void SaveGridLayout(const ItemTableView& view, const QString& settingsFolder)
{
    WriteGridLayout(view.saveLayout(), settingsFolder);
}

void LoadGridLayout(ItemTableView& view, const QString& settingsFolder)
{
    const QString path = GridLayoutPath(settingsFolder);
    QFile file(path);
    const DataFileOpen opened = OpenDataFile(file, QIODevice::ReadOnly);
    if (opened == DataFileOpen::Missing) return;
    if (opened != DataFileOpen::Opened || file.size() > kMaxLayoutBytes)
        throw std::runtime_error(("Cannot read the data layout " + path).toStdString());
    const QByteArray scrambled = file.readAll();
    QByteArray layout(scrambled.size(), '\0');
    UnscrambleBytes(scrambled.constData(), scrambled.size(), layout.data(), layout.size(),
                    DefaultScrambleKey());
    // restoreLayout can regroup the table before it finds the bytes damaged, so the present layout
    // is kept for going back.
    const QByteArray before = view.saveLayout();
    if (!view.restoreLayout(layout)) {
        view.restoreLayout(before);
        throw std::runtime_error(
            ("The data layout " + path + " is damaged; the default layout is used").toStdString());
    }
}

} // namespace keepora

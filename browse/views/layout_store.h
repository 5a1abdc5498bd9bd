#pragma once

#include <QByteArray>
#include <QString>

namespace keepora {

class ItemTableView;

// The table view's saved layout: "DataLayout.stm" in the settings folder,
// scrambled like the container.
QString GridLayoutPath(const QString& settingsFolder);

// Writes the view's layout. Throws std::runtime_error with a message for the
// user when the file cannot be written.
void SaveGridLayout(const ItemTableView& view, const QString& settingsFolder);
// Restores the view from the file when it exists. A file that cannot be read
// or restored throws; the view keeps the layout it had.
void LoadGridLayout(ItemTableView& view, const QString& settingsFolder);
// Writes `layout` (as saveLayout gives it) scrambled into the file.
void WriteGridLayout(const QByteArray& layout, const QString& settingsFolder);

} // namespace keepora

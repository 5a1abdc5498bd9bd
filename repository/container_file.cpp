#include "repository/container_file.h"

#include "common/atomic_file.h"
#include "common/folders.h"
#include "common/scrambler.h"
#include "repository/container_packet.h"
#include "repository/container_writer.h"
#include "repository/item_table.h"
#include "repository/table_migration.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtDebug>
#include <optional>

namespace keepora {

namespace {

constexpr int kSaveAttempts = 3;
constexpr unsigned long kSavePauseMs = 500;

// Stamped name beside `path` that no file has yet.
QString FreeNameBeside(const QString& path, const QString& why)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QLatin1Char('.') + why + QLatin1Char('-') + stamp;
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

// Renaming can fail where copying does not (e.g. a file held open elsewhere);
// either way the original bytes survive under another name.
QString KeepAside(const QString& path)
{
    const QString moved = MoveFileAside(path);
    if (!moved.isEmpty()) return moved;
    const QString copy = FreeNameBeside(path, QStringLiteral("unreadable"));
    return QFile::copy(path, copy) ? copy : QString();
}

// Unscrambles straight from the mapped file: one pass over the bytes and no
// second buffer of the container's size.
std::optional<QByteArray> ReadUnscrambled(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    QByteArray plain(size, Qt::Uninitialized);
    if (size == 0) return plain;
    if (const uchar* mapped = file.map(0, size)) {
        UnscrambleBytes(mapped, size, plain.data(), plain.size(), DefaultScrambleKey());
        file.unmap(const_cast<uchar*>(mapped));
        return plain;
    }
    if (file.read(plain.data(), size) != size) return std::nullopt;
    UnscrambleBytes(plain.constData(), size, plain.data(), size, DefaultScrambleKey());
    return plain;
}

struct StreamLoad
{
    bool ok = false;
    bool migrated = false;
    bool dropsData = false;
};

StreamLoad LoadStream(QByteArrayView bytes, ItemTable& table)
{
    StreamLoad result;
    std::vector<ItemRow> rows;
    switch (ReadPacketRows(bytes, rows)) {
    case PacketRows::Invalid:
        return result;
    case PacketRows::Read:
        break;
    case PacketRows::OtherLayout: {
        std::optional<TablePacket> packet = ParsePacket(bytes);
        if (!packet) return result;
        result.migrated = !LayoutMatches(packet->columns);
        result.dropsData = result.migrated && DropsColumns(packet->columns);
        rows = result.migrated ? MigrateRows(std::move(*packet)) : TakeRows(std::move(*packet));
        break;
    }
    }
    result.ok = true;
    table.replaceAll(std::move(rows));
    return result;
}

} // namespace

std::recursive_mutex& ContainerLock()
{
    static std::recursive_mutex lock;
    return lock;
}

QString ContainerPath(const QString& settingsFolder)
{
    return QDir(settingsFolder).filePath(QLatin1String(kContainerFileName));
}

bool LoadTableFromStream(QByteArrayView packet, ItemTable& table, bool* migrated)
{
    const StreamLoad result = LoadStream(packet, table);
    if (migrated) *migrated = result.migrated;
    return result.ok;
}

LoadResult LoadItemTable(ItemTable& table, const QString& settingsFolder)
{
    const QString path = ContainerPath(settingsFolder);
    if (!QFileInfo::exists(path)) {
        table.clear();
        return {LoadStatus::Missing, {}};
    }

    std::lock_guard lock(ContainerLock());
    std::optional<QByteArray> bytes = ReadUnscrambled(path);
    StreamLoad loaded;
    if (bytes) loaded = LoadStream(*bytes, table);
    if (!loaded.ok) {
        qWarning("Container %s is unreadable; keeping it aside", qPrintable(path));
        table.clear();
        return {LoadStatus::MovedAside, KeepAside(path)};
    }
    if (!loaded.migrated) return {LoadStatus::Loaded, {}};

    // A newer program's columns would be lost by rewriting; keep its file.
    QString copy;
    if (loaded.dropsData) {
        copy = FreeNameBeside(path, QStringLiteral("before-migration"));
        if (!QFile::copy(path, copy)) copy.clear();
    }
    SaveItemTable(table, settingsFolder);
    return {LoadStatus::Migrated, copy};
}

bool SaveItemTable(const ItemTable& table, const QString& settingsFolder)
{
    std::lock_guard lock(ContainerLock());
    ContainerWriter& writer = ContainerWriter::For(table);
    const QByteArrayView bytes = writer.prepare(settingsFolder);
    const QString path = ContainerPath(settingsFolder);
    for (int attempt = 1; attempt <= kSaveAttempts; ++attempt) {
        QString error;
        if (WriteFileAtomically(path, bytes, &error)) return true;
        qWarning("Saving %s failed (attempt %d): %s", qPrintable(path), attempt, qPrintable(error));
        if (attempt < kSaveAttempts) QThread::msleep(kSavePauseMs);
    }
    writer.forget();
    return false;
}

} // namespace keepora

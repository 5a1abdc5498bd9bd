#pragma once

#include "platform/x11/clipboard_reading.h"
#include "platform/x11/selection_reader.h"

#include <QHash>

namespace keepora::x11 {

// The content another program offers on the CLIPBOARD selection, asked of
// that program over the reader's connection: the list of its targets, then
// the bytes of each type wanted, every answer bounded in time and size.
class OwnerSource : public ContentSource
{
public:
    // `atomNames` caches the names of target atoms across changes (atoms
    // live as long as the X server).
    OwnerSource(SelectionReader& reader, QHash<uint32_t, QByteArray>& atomNames, qint64 maxBytes);

    QStringList formats(ClipboardContent& content) override;
    QByteArray read(const QString& format, ClipboardContent& content) override;

    // A read was given up on at the reader's interruption (a newer change):
    // what was read is no whole copy.
    bool interrupted() const { return interrupted_; }

private:
    // Notes a problem of `status` in `content`; false unless the read went well.
    bool settle(SelectionReader::Status status, ClipboardContent& content);
    QList<QByteArray> namesOf(const QByteArray& atoms);

    SelectionReader& reader_;
    QHash<uint32_t, QByteArray>& atomNames_;
    qint64 maxBytes_;
    QList<QByteArray> targets_;
    // An owner that stopped answering once is not asked again: every
    // further type would cost the whole time-out.
    bool stalled_ = false;
    bool interrupted_ = false;
};

} // namespace keepora::x11

#pragma once

#include <memory>

#include "platform/clipboard.h"

#include <QHash>
#include <optional>

class QMimeData;

namespace keepora {

namespace x11 {
class SelectionReader;
}

// The CLIPBOARD selection, read through Qt's clipboard (which handles the
// change notification and large transfers) and mapped to the kinds the
// program keeps. Reads of one change are cached: every read is a round trip
// to the owner, who may be slow or gone.
class X11Clipboard : public IClipboard
{
    Q_OBJECT
public:
    explicit X11Clipboard(QObject* parent = nullptr);
    ~X11Clipboard() override;

    bool hasText() const override;
    QString text() const override;
    bool hasHtml() const override;
    QByteArray htmlBlock() const override;
    bool hasRtf() const override;
    QByteArray rtf() const override;
    // True only when at least one local file is offered: browsers offer
    // web links under the same type.
    bool hasFileDrop() const override;
    QStringList fileDrop() const override;
    bool hasImage() const override;
    QImage image() const override;
    QByteArray imagePng() const override;
    bool isSecret() const override;
    qint64 ownerProcessId() const override;
    void setMimeData(QMimeData* data) override;
    void copyToPrimarySelection() override;
    ReadProblem readProblem() const override { return problem_; }
    void setReadLimit(qint64 bytes) override { readLimit_ = bytes; }

private:
    void onDataChanged();
    const QMimeData* source() const;
    const QStringList& formats() const;
    bool offers(const QString& format) const;
    QByteArray read(const QString& format) const;
    QByteArray readFromOwner(const QString& format) const;
    void noteProblem(ReadProblem problem) const;

    qint64 ownerPid_ = 0;
    mutable std::optional<QStringList> formats_;
    mutable QHash<QString, QByteArray> cache_;
    mutable bool ownerStalled_ = false;
    mutable ReadProblem problem_ = ReadProblem::None;
    qint64 readLimit_ = 0;
    // Our own reader for other owners' data (large transfers); created on first use.
    mutable std::unique_ptr<x11::SelectionReader> reader_;
};

} // namespace keepora

#pragma once

#include <QMimeData>
#include <stdexcept>
#include <memory>
#include <optional>

#include "platform/clipboard.h"

namespace keepora {

// A clipboard whose content a test sets field by field. `failReads` makes
// every read throw, the way an unreadable clipboard ends an attempt.
class FakeClipboard : public IClipboard
{
    Q_OBJECT
public:
    using IClipboard::IClipboard;

    bool hasText() const override { return textData.has_value(); }
    QString text() const override { return read(textData.value_or(QString())); }
    bool hasHtml() const override { return htmlData.has_value(); }
    QByteArray htmlBlock() const override { return read(htmlData.value_or(QByteArray())); }
    bool hasRtf() const override { return rtfData.has_value(); }
    QByteArray rtf() const override { return read(rtfData.value_or(QByteArray())); }
    bool hasFileDrop() const override { return files.has_value(); }
    QStringList fileDrop() const override { return read(files.value_or(QStringList())); }
    bool hasImage() const override { return !imageData.isNull(); }
    QImage image() const override { return read(imageData); }
    QByteArray imagePng() const override { return read(pngData); }
    bool isSecret() const override { return secret; }
    // A read of this change that gave nothing; reported once anything was read.
    ReadProblem readProblem() const override { return reads > 0 ? problem : ReadProblem::None; }
    void setReadLimit(qint64 bytes) override { readLimit = bytes; }
    qint64 ownerProcessId() const override { return ownerPid; }
    void setMimeData(QMimeData* data) override
    {
        written.reset(data);
        ++writes;
    }
    void copyToPrimarySelection() override { ++primaryCopies; }

    void clear()
    {
        textData.reset();
        htmlData.reset();
        rtfData.reset();
        files.reset();
        imageData = QImage();
        pngData.clear();
        secret = false;
        problem = ReadProblem::None;
    }
    void emitChanged() { Q_EMIT changed(); }

    std::optional<QString> textData;
    std::optional<QByteArray> htmlData;
    std::optional<QByteArray> rtfData;
    std::optional<QStringList> files;
    QImage imageData;
    QByteArray pngData;
    bool secret = false;
    ReadProblem problem = ReadProblem::None;
    qint64 readLimit = 0;
    qint64 ownerPid = 0;
    int failReads = 0; // how many reads still fail
    mutable int reads = 0;
    std::unique_ptr<QMimeData> written;
    int writes = 0;
    int primaryCopies = 0;

private:
    template <typename T>
    T read(const T& value) const
    {
        ++reads;
        if (failReads > 0) {
            --const_cast<FakeClipboard*>(this)->failReads;
            throw std::runtime_error("clipboard cannot be read");
        }
        // A read that went wrong gives nothing, as the real one does.
        if (problem != ReadProblem::None) return T();
        return value;
    }
};

} // namespace keepora

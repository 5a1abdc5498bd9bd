#pragma once

#include "platform/clipboard.h"

#include <QMimeData>
#include <memory>
#include <optional>
#include <stdexcept>

namespace keepora {

// A clipboard whose content a test sets field by field; content() gives
// what the fields hold at that moment. `failReads` makes that many calls of
// content() throw, the way an unreadable clipboard ends an attempt.
class FakeClipboard : public IClipboard
{
    Q_OBJECT
public:
    using IClipboard::IClipboard;

    std::shared_ptr<const ClipboardContent> content() const override
    {
        if (failReads > 0) {
            --const_cast<FakeClipboard*>(this)->failReads;
            throw std::runtime_error("clipboard cannot be read");
        }
        auto c = std::make_shared<ClipboardContent>();
        // A read that went wrong gives nothing, as the real one does.
        const bool ok = problem == ReadProblem::None;
        if (textData) c->setText(ok ? *textData : QString());
        if (htmlData) c->setHtmlBlock(ok ? *htmlData : QByteArray());
        if (rtfData) c->setRtf(ok ? *rtfData : QByteArray());
        if (files && ok) c->setFileDrop(*files);
        if (!imageData.isNull() || !pngData.isEmpty())
            c->setImage(ok ? imageData : QImage(), ok ? pngData : QByteArray());
        c->setSecret(secret);
        c->setOwnerProcessId(ownerPid);
        c->noteProblem(problem);
        return c;
    }
    void setReadLimit(qint64 bytes) override { readLimit = bytes; }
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
    int failReads = 0; // how many calls of content() still fail
    std::unique_ptr<QMimeData> written;
    int writes = 0;
    int primaryCopies = 0;
};

} // namespace keepora

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace keepora {

// What one clipboard change offered, read whole before the change is
// announced: reading it again costs nothing and never waits for the owner,
// who may be slow or gone by then. A kind that was offered but could not be
// read is still offered, with an empty value and the reason in readProblem().
class ClipboardContent
{
public:
    // Why a read gave nothing although the owner offered it. Any of these
    // means part of the copy was lost, so nothing of the copy is kept.
    enum class ReadProblem
    {
        None,
        TooLarge,   // above the read limit
        TimedOut,   // the owner did not answer in time
        Incomplete, // the transfer stopped before its end
    };

    bool hasText() const { return text_.has_value(); }
    // The text in its best offered encoding (UTF-8 preferred).
    QString text() const { return text_.value_or(QString()); }

    bool hasHtml() const { return html_.has_value(); }
    // The HTML as an HTML clipboard block (header with StartHTML/EndHTML/
    // StartFragment/EndFragment and, when the source tells it, SourceURL),
    // UTF-8, without a trailing NUL.
    QByteArray htmlBlock() const { return html_.value_or(QByteArray()); }

    bool hasRtf() const { return rtf_.has_value(); }
    QByteArray rtf() const { return rtf_.value_or(QByteArray()); }

    // Copied files and folders, as local paths in the order offered; only
    // local files count (browsers offer web links under the same type).
    bool hasFileDrop() const { return !files_.isEmpty(); }
    QStringList fileDrop() const { return files_; }

    bool hasImage() const { return imageOffered_; }
    // The picture, decoded from the offered PNG when there is no other.
    QImage image() const;
    // The PNG bytes when the owner offers PNG itself (kept as they are,
    // without decoding and encoding again); empty otherwise.
    QByteArray imagePng() const { return png_; }

    // The owner marks the content as secret (a password manager's copy).
    bool isSecret() const { return secret_; }

    // The process that owned the clipboard when the change arrived, looked
    // up at once (a short-lived owner is gone later); 0 when unknown.
    qint64 ownerProcessId() const { return ownerPid_; }
    // The first problem met while reading this change.
    ReadProblem readProblem() const { return problem_; }

    // Filled in by the clipboard layer (and by tests).
    void setText(QString text) { text_ = std::move(text); }
    void setHtmlBlock(QByteArray block) { html_ = std::move(block); }
    void setRtf(QByteArray rtf) { rtf_ = std::move(rtf); }
    void setFileDrop(QStringList paths) { files_ = std::move(paths); }
    // `png` are PNG bytes as offered, `image` a picture offered otherwise.
    void setImage(QImage image, QByteArray png)
    {
        imageOffered_ = true;
        image_ = std::move(image);
        png_ = std::move(png);
    }
    void setSecret(bool secret) { secret_ = secret; }
    void setOwnerProcessId(qint64 pid) { ownerPid_ = pid; }
    // Keeps the first problem only.
    void noteProblem(ReadProblem problem)
    {
        if (problem_ == ReadProblem::None) problem_ = problem;
    }

private:
    std::optional<QString> text_;
    std::optional<QByteArray> html_;
    std::optional<QByteArray> rtf_;
    QStringList files_;
    bool imageOffered_ = false;
    QImage image_;
    QByteArray png_;
    bool secret_ = false;
    qint64 ownerPid_ = 0;
    ReadProblem problem_ = ReadProblem::None;
};

inline QImage ClipboardContent::image() const
{
    if (!image_.isNull() || png_.isEmpty()) return image_;
    return QImage::fromData(png_, "PNG");
}

} // namespace keepora

/*
 * Turns one stored item into clipboard content. BuildCopyBackContent picks a builder by the row's
 * content type; a builder fills a fresh QMimeData and passes it on through Ready, or returns
 * Missing with a text for the user. Stored files take the longest path: the extension decides
 * whether a picture choice arises, the options or the user make that choice, and the result is a
 * file drop or the picture's bytes. The clipboard itself is not touched here. The caller owns the
 * returned data and must look at the outcome first, since data is null unless the outcome is
 * Ready.
 */
#include "actions/copy_back.h"

#include "actions/file_drop.h"
#include "actions/html_clipboard_writer.h"
#include "common/address_tests.h"
#include "common/html_clipboard_block.h"
#include "common/html_text.h"
#include "common/paths.h"
#include "common/rtf_reader.h"
#include "common/rtf_writer.h"
#include "common/text_lines.h"
#include "platform/prompts.h"
#include "repository/icon_list.h"
#include "repository/item_row.h"
#include "repository/zip_archive.h"
#include "settings/translate.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>

namespace keepora {

namespace {

CopyBackContent Missing(const QString& problem)
{
    CopyBackContent content;
    content.outcome = CopyBackContent::Outcome::Missing;
    content.problem = problem;
    return content;
}

CopyBackContent Ready(std::unique_ptr<QMimeData> data, bool fromWithin)
{
    CopyBackContent content;
    content.outcome = CopyBackContent::Outcome::Ready;
    content.data = std::move(data);
    content.fromWithin = fromWithin;
    return content;
}

CopyBackContent PlainText(const ItemRow& row)
{
    const QString caption = TrimControl(row.Caption);
    // The URL test gets a lower-cased copy, while the caption goes out with its case kept. The
    // folder test looks at the disk at the moment of copying: once the folder is gone, the same
    // item gives its stored text instead.
    const bool captionItself = IsUrl(caption.toLower()) || IsEmailAddress(caption) ||
                               (!caption.isEmpty() && QFileInfo(caption).isDir());
    // A kept text ends its last line whether or not the copy did; the line
    // end goes back only between lines, or a command pasted into a terminal
    // would run at once.
    QString text = row.TheContent;
    // At most one line end goes: "ls\r\n" becomes "ls", and "a\n\n" keeps its first "\n". CR LF is
    // tested first, because such a text also ends in "\n" and chopping one character would leave a
    // stray "\r".
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    auto data = std::make_unique<QMimeData>();
    data->setText(captionItself ? caption : text);
    // The item's own text is no new copy; a path taken from its caption is
    // new text, which the capture cycle keeps.
    const bool ownText = !captionItself || caption == TrimControl(row.TheContent);
    return Ready(std::move(data), ownText);
}

// The body's content of the stored document, without the fragment markers
// the program wrapped around a bare fragment when it kept it.
QString BodyHtml(const QString& block)
{
    // The block format counts its offsets in bytes, so the text goes back to UTF-8 before it is
    // taken apart.
    QString document = QString::fromUtf8(HtmlFromClipboardBlock(block.toUtf8()));
    static const QRegularExpression bodyStart(QStringLiteral("<body[^>]*>"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch start = bodyStart.match(document);
    if (start.hasMatch()) {
        // For "<body>Hi</body>" from is 6 and to is 8, so mid(6, 2) gives "Hi". Without a closing
        // tag the length -1 takes everything to the end; without a body tag the document stays
        // whole.
        const qsizetype from = start.capturedEnd();
        const qsizetype to = document.indexOf(QLatin1String("</body"), from, Qt::CaseInsensitive);
        document = document.mid(from, to < 0 ? -1 : to - from);
    }
    document.remove(QStringLiteral("<!--StartFragment-->"));
    document.remove(QStringLiteral("<!--EndFragment-->"));
    return document.trimmed();
}

CopyBackContent Html(const ItemRow& row)
{
    const QString html = BodyHtml(row.TheContent);
    auto data = std::make_unique<QMimeData>();
    // The plain text is made from the cut body as well, so both formats carry the same part of the
    // document.
    PutHtmlOnClipboard(*data, HtmlToText(html), html);
    return Ready(std::move(data), true);
}

CopyBackContent RichText(const ItemRow& row)
{
    // What the rich-text preview shows goes back, written anew: the text
    // with its bold, italic, underline, colours, sizes and paragraphs, in
    // plain ASCII RTF that every reader takes.
    const RtfDocument document = ReadRtf(row.TheContent.toUtf8());
    const QByteArray rtf = WriteRtf(document);
    auto data = std::make_unique<QMimeData>();
    // The same bytes go out under two type names, since programs may ask for either one.
    data->setData(QStringLiteral("text/rtf"), rtf);
    data->setData(QStringLiteral("text/richtext"), rtf);
    data->setText(document.text);
    return Ready(std::move(data), true);
}

CopyBackContent FileDrop(const ItemRow& row, const CopyBackOptions& options, bool forceFile)
{
    const FileDropSource source =
        PrepareFileDrop(row, options.folders, options.zipFolder, forceFile);
    // An empty path is the sign of failure; the problem text then moves on into the Missing
    // outcome.
    if (source.path.isEmpty()) return Missing(source.problem);
    auto data = std::make_unique<QMimeData>();
    PutFileDrop(*data, source.path);
    return Ready(std::move(data), true);
}

// The stored picture file's bytes, read from the working folder or from its
// archive there.
QByteArray StoredPictureBytes(const ItemRow& row, const CopyBackOptions& options)
{
    // The caption becomes part of a path, so only a plain file name goes further. Each failure in
    // this method gives empty bytes, which StoredFile then reports as a picture that cannot be
    // read.
    if (!IsPlainFileName(row.Caption)) return {};
    QString path = ChildPath(options.folders.workingFolder, row.Caption);
    // The unpacked file wins: "cat.png-File.zip" is tried only when "cat.png" is not there as a
    // file, and only with zipFolder on.
    if (!QFileInfo(path).isFile()) {
        const QString archive =
            ChildPath(options.folders.workingFolder, row.Caption + QStringLiteral("-File.zip"));
        if (!options.zipFolder || !QFileInfo(archive).isFile()) return {};
        try {
            // The entry is unpacked into the temporary folder, so the working folder keeps only
            // its archive; reading goes on from the returned path.
            path = UnzipFirstEntry(archive, options.folders.tempFolder);
        } catch (const std::exception&) {
            return {};
        }
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum class PictureChoice
{
    Picture,
    File,
    Cancel
};

PictureChoice ChoosePictureForm(const CopyBackOptions& options, IPrompts& prompts)
{
    // Quick access is settled before graphicsStore is looked at, and without a question. An
    // unknown foreground program counts as the file manager, so the picture then goes as a file.
    if (options.quickAccess) {
        const bool fileManager = options.foregroundProcess.isEmpty() ||
                                 options.foregroundProcess == options.fileManagerProcess;
        return fileManager ? PictureChoice::File : PictureChoice::Picture;
    }
    if (options.graphicsStore == 1) return PictureChoice::Picture;
    if (options.graphicsStore == 2) return PictureChoice::File;
    switch (prompts.ask(
        Translate(QStringLiteral("Click \"Yes\" to copy as an image, \"No\" to copy as a file or "
                                 "\"Cancel\" to cancel the operation")),
        IPrompts::Buttons::YesNoCancel)) {
    case IPrompts::Answer::Yes:
        return PictureChoice::Picture;
    case IPrompts::Answer::No:
        return PictureChoice::File;
    // Anything but Yes or No counts as a cancel, and the caller gets no data.
    default:
        return PictureChoice::Cancel;
    }
}

CopyBackContent StoredFile(const ItemRow& row, const CopyBackOptions& options, IPrompts& prompts)
{
    const QString suffix = QFileInfo(row.Caption).suffix().toLower();
    // "Cat.PNG" gives ".png"; a caption without a suffix gives an empty extension, not a lone dot.
    const QString extension = suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
    // The function is tested before it is called, because calling an empty std::function throws.
    // Without one, every stored file goes as a file drop.
    if (!options.isPictureExtension || !options.isPictureExtension(extension))
        return FileDrop(row, options, false);
    switch (ChoosePictureForm(options, prompts)) {
    case PictureChoice::Cancel: {
        CopyBackContent cancelled;
        cancelled.outcome = CopyBackContent::Outcome::Cancelled;
        return cancelled;
    }
    case PictureChoice::File:
        // forceFile keeps the search to files: a folder that happens to have the picture's name is
        // not dropped in its place.
        return FileDrop(row, options, true);
    case PictureChoice::Picture:
        break;
    }
    const QByteArray stored = StoredPictureBytes(row, options);
    // The buffer may stay closed here; QImageReader opens a closed device for reading by itself.
    QBuffer buffer;
    buffer.setData(stored);
    QImageReader reader(&buffer);
    // Asked before read(): afterwards the reader may have no further image to look at and return
    // an empty name. With only a buffer to go by, the format comes from the content, so JPEG bytes
    // under a ".png" caption still count as "jpeg".
    const QByteArray format = reader.format();
    const QImage picture = reader.read();
    if (picture.isNull())
        return Missing(Translate(QStringLiteral("The stored picture of this item cannot be read")));
    // The stored bytes go back as they are: as PNG, which every program
    // takes, and in their own format as well when that is another.
    auto data = std::make_unique<QMimeData>();
    if (format == "png") {
        data->setData(QStringLiteral("image/png"), stored);
    } else {
        QByteArray png;
        QBuffer pngBuffer(&png);
        pngBuffer.open(QIODevice::WriteOnly);
        picture.save(&pngBuffer, "PNG");
        data->setData(QStringLiteral("image/png"), png);
        static const QHash<QByteArray, QString> kOwnTypes = {{"jpeg", QStringLiteral("image/jpeg")},
                                                             {"gif", QStringLiteral("image/gif")},
                                                             {"bmp", QStringLiteral("image/bmp")}};
        // A stored JPEG ends up as newly encoded image/png plus its own bytes as image/jpeg. A
        // format that is not in the table goes back as PNG alone.
        if (const auto own = kOwnTypes.constFind(format); own != kOwnTypes.cend())
            data->setData(*own, stored);
    }
    return Ready(std::move(data), true);
}
} // namespace

CopyBackContent BuildCopyBackContent(const ItemRow& row, const CopyBackOptions& options,
                                     IPrompts& prompts)
{
    switch (row.ContentType) {
    case IconList::Text:
    case IconList::Address:
        return PlainText(row);
    case IconList::Folder:
        return FileDrop(row, options, false);
    case IconList::Html:
        return Html(row);
    case IconList::RichText:
        return RichText(row);
    default:
        // Content types without a case of their own are taken as stored files, pictures among
        // them. This is the one branch that can ask the user or end as Cancelled.
        return StoredFile(row, options, prompts);
    }
}

} // namespace keepora

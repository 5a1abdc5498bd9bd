#include "browse/preview/preview_kinds.h"

#include "common/text_lines.h"
#include "repository/zip_archive.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace keepora {

namespace {

bool OneOf(const QString& extension, std::initializer_list<const char*> list)
{
    for (const char* candidate : list)
        if (extension == QLatin1String(candidate)) return true;
    return false;
}

// The number after "key" on the first line that holds it, -1 when there is
// none or it is not a number.
int HeaderOffset(const QStringList& lines, const QString& key)
{
    for (const QString& line : lines) {
        const qsizetype at = line.toLower().indexOf(key);
        if (at < 0) continue;
        bool ok = false;
        const int value = QStringView(line).mid(at + key.size()).trimmed().toInt(&ok);
        return ok ? value : -1;
    }
    return -1;
}

} // namespace

QString ExtensionOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

bool IsMediaFile(const QString& extension)
{
    return OneOf(extension, {".avi", ".wmv", ".wm", ".mp3", ".asx", ".mpg", ".mpeg", ".swf", ".mp4",
                             ".wav", ".flv"});
}

bool IsImageFile(const QString& extension)
{
    return OneOf(extension, {".jpg", ".bmp", ".gif", ".jpeg", ".png", ".ico", ".wmf", ".emf"});
}

bool IsOfficeDocument(const QString& extension)
{
    return OneOf(extension, {".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx"});
}

bool IsTextFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(1000);
    for (const char c : head)
        if (static_cast<unsigned char>(c) < 9) return false;
    return true;
}

QString HtmlItemDocument(const QString& block)
{
    const QStringList lines = SplitLines(block);
    const int start = HeaderOffset(lines, QStringLiteral("starthtml:"));
    const int end = HeaderOffset(lines, QStringLiteral("endhtml:"));
    QString html = block;
    // Offsets that do not fit the text (a block edited or cut short) are
    // taken as missing: the whole text is shown.
    // The offsets count from 0; the text is taken from one character before
    // the start to the end offset, and trimmed.
    if (start >= 0 && end >= start && end <= block.size())
        html = TrimControl(block.mid(qMax(0, start - 1), end - start + 1));
    html.remove(QStringLiteral("\r\n<!--StartFragment-->"));
    html.remove(QStringLiteral("<!--EndFragment-->\r\n"));
    const qsizetype root = html.indexOf(QStringLiteral("<html>"));
    if (root >= 0)
        html.replace(root, 6,
                     QStringLiteral("<HTML><HEAD><meta http-equiv=\"Content-Type\" "
                                    "content=\"text/html; charset=UTF-8\" /></head>"));
    return html;
}

QString MediaPage(const QString& path)
{
    const QString source = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped();
    const bool audio = OneOf(ExtensionOf(path), {".mp3", ".wav"});
    const QString element =
        audio ? QStringLiteral("<audio controls src=\"%1\"></audio>").arg(source)
              : QStringLiteral("<video controls style=\"max-width:100%\" src=\"%1\"></video>")
                    .arg(source);
    return QStringLiteral("<html><body><div align=\"center\"><br/><br/>\n") + element +
           QStringLiteral("\n</div></body></html>");
}

QStringList ZipListing(const QString& archive, int limit, bool* more)
{
    QStringList names;
    const QStringList entries = ZipEntryNames(archive);
    for (const QString& name : entries) {
        if (name.endsWith(QLatin1Char('/'))) continue; // folders: only their files count
        if (names.size() >= limit) {
            if (more) *more = true;
            return names;
        }
        names << name;
    }
    if (more) *more = false;
    return names;
}

} // namespace keepora

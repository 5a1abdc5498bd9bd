/*
 * Converts a document to PDF with an outside program and shows the result in a PDF view. start()
 * runs the converter and a deadline side by side, and the exit, a failed start or the timeout all
 * lead to finish(), which calls one of the two hooks. stopConverter() comes first on each of these
 * paths, so a late signal of an old process cannot report on a newer one. clear() ends the work
 * without calling a hook.
 */
#include "browse/preview/office_preview.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfView>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace keepora {

namespace {
QString ConverterProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}
} // namespace

OfficePreview::OfficePreview(QWidget* parent, Hooks hooks)
    : QWidget(parent), hooks_(std::move(hooks))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    document_ = new QPdfDocument(this);
    view_ = new QPdfView(this);
    view_->setDocument(document_);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setAccessibleName(QStringLiteral("Document preview"));
    layout->addWidget(view_);
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] { finish(false); });
}

OfficePreview::~OfficePreview()
{
    clear();
}

void OfficePreview::start(const QString& path, const QString& workFolder,
                          const QString& profileFolder, int timeoutMs)
{
    clear();
    const QString program = ConverterProgram();
    if (program.isEmpty()) {
        // Reported from the event loop, so the failed hook runs after the caller has returned from
        // start().
        QTimer::singleShot(0, this, [this] { finish(false); });
        return;
    }
    QDir().mkpath(workFolder);
    // completeBaseName drops the last suffix only, as the converter does: "report.v2.docx" becomes
    // "report.v2.pdf".
    expectedPdf_ =
        QDir(workFolder).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".pdf"));
    converter_ = new QProcess(this);
    converter_->setProcessChannelMode(QProcess::MergedChannels);
    connect(converter_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0 && QFileInfo::exists(expectedPdf_));
    });
    connect(converter_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // finished never follows a failed start. A crash does emit it, and the exit status makes
        // that a failure.
        if (error == QProcess::FailedToStart) finish(false);
    });
    // A profile of its own, so a LibreOffice the user has open is neither
    // asked nor disturbed.
    const QString profile = QUrl::fromLocalFile(profileFolder).toString();
    converter_->start(program, {QStringLiteral("-env:UserInstallation=") + profile,
                                QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                QStringLiteral("--outdir"), workFolder, path});
    deadline_->start(timeoutMs);
}

void OfficePreview::stopConverter()
{
    deadline_->stop();
    if (converter_) {
        // Disconnected before the kill: waitForFinished would otherwise deliver finished and enter
        // finish() again.
        converter_->disconnect(this);
        if (converter_->state() != QProcess::NotRunning) {
            converter_->kill();
            converter_->waitForFinished(2000);
        }
        // Not a plain delete, as this may run inside a signal of the process itself.
        converter_->deleteLater();
        converter_ = nullptr;
    }
}

void OfficePreview::clear()
{
    stopConverter();
    document_->close();
}

void OfficePreview::finish(bool ok)
{
    stopConverter();
    // A file that exists may still be unreadable or without pages, and both count as failure.
    if (ok && document_->load(expectedPdf_) == QPdfDocument::Error::None &&
        document_->pageCount() > 0) {
        if (hooks_.shown) hooks_.shown();
        return;
    }
    document_->close();
    if (hooks_.failed) hooks_.failed();
}

} // namespace keepora

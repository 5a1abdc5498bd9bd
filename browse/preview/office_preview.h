#pragma once

#include "browse/preview/preview_engines.h"

#include <QWidget>

class QPdfDocument;
class QPdfView;
class QProcess;
class QTimer;

namespace keepora {

// Shows an Office document through LibreOffice and Qt PDF (see DocumentEngine).
class OfficePreview : public QWidget, public DocumentEngine
{
public:
    OfficePreview(QWidget* parent, Hooks hooks);
    ~OfficePreview() override;

    QWidget* widget() override { return this; }
    void start(const QString& path, const QString& workFolder, const QString& profileFolder,
               int timeoutMs) override;
    void clear() override;

private:
    void finish(bool ok);
    // Ends a conversion still running and its time limit.
    void stopConverter();

    QPdfDocument* document_ = nullptr;
    QPdfView* view_ = nullptr;
    QProcess* converter_ = nullptr;
    QTimer* deadline_ = nullptr;
    Hooks hooks_;
    QString expectedPdf_;
};

} // namespace keepora

#pragma once

#include <QWidget>

class QPdfDocument;
class QPdfView;
class QProcess;
class QTimer;

namespace keepora {

// Shows an Office document as LibreOffice renders it: converted to PDF in
// the background (never longer than a time limit) and shown page by page.
class OfficePreview : public QWidget
{
    Q_OBJECT
public:
    explicit OfficePreview(QWidget* parent = nullptr);
    ~OfficePreview() override;

    // Whether a converter is installed at all.
    static bool Available();

    // Converts `path` into `workFolder` and shows it; shown() or failed()
    // follows. A conversion still running is abandoned. LibreOffice keeps
    // its profile in `profileFolder` between conversions: making a new one
    // costs it several seconds.
    void start(const QString& path, const QString& workFolder, const QString& profileFolder,
               int timeoutMs = 30000);
    // Abandons a running conversion and shows nothing.
    void clear();

Q_SIGNALS:
    void shown();
    void failed();

private:
    void finish(bool ok);
    // Ends a conversion still running and its time limit.
    void stopConverter();

    QPdfDocument* document_ = nullptr;
    QPdfView* view_ = nullptr;
    QProcess* converter_ = nullptr;
    QTimer* deadline_ = nullptr;
    QString expectedPdf_;
};

} // namespace keepora

#pragma once

#include <QApplication>

namespace keepora {

// The application object. Errors that escape an event handler end up in the
// program's error report instead of ending the process; the program goes on.
class KeeporaApplication : public QApplication
{
    Q_OBJECT
public:
    KeeporaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace keepora

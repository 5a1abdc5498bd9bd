#pragma once

#include <QHash>
#include <QToolBox>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace keepora {

// The navigation pane of the main window: the groups "Search", "Actions" and
// "Views" with their entries. Entries are looked up by their caption; the
// owner connects them.
class NavigationPane : public QToolBox
{
    Q_OBJECT
public:
    explicit NavigationPane(QWidget* parent = nullptr);

    QLineEdit* searchBox() const { return searchBox_; }
    QToolButton* searchButton() const { return searchButton_; }
    QToolButton* clearButton() const { return clearButton_; }
    // The entry with `caption` (as written, before translation); null if none.
    QPushButton* entry(const QString& caption) const { return entries_.value(caption); }
    // The "Actions" group's tag: 1 while the grid views fill the main area.
    int actionsTag() const { return actionsTag_; }
    // Enables or disables every entry of the "Actions" group and sets its tag.
    void EnableActionGroup(bool enable);

    static QStringList actionEntries();
    static QStringList viewEntries();

Q_SIGNALS:
    void entryClicked(const QString& caption);
    void searchRequested();
    void clearRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* linkGroup(const QStringList& captions);

    QLineEdit* searchBox_ = nullptr;
    QToolButton* searchButton_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    QHash<QString, QPushButton*> entries_;
    int actionsTag_ = 1;
};

} // namespace keepora

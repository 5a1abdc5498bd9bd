#pragma once

#include "quick/quick_lists.h"

#include <QWidget>
#include <functional>
#include <optional>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;

namespace keepora {

// The sidebar: a small always-on-top panel hanging from the top edge of the
// screen with three lists of items. Folded, only the tab with its button
// shows; the button slides it down and back up. It is dragged sideways along
// the top edge on its own surface and frees itself when closed.
class TfrmSideBar : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        std::optional<int> location; // left edge; default: 100 + width from the right
        int transparency = 200;      // 0..255
        bool showIcons = true;       // icons, or one-column report rows
    };
    static constexpr int kWidth = 270;
    static constexpr int kHeight = 345;
    static constexpr int kFoldedTop = -320;
    static constexpr int kUnfoldedTop = 0;
    // Distance the sidebar keeps from both screen edges while dragged.
    static constexpr int kEdgeMargin = 30;

    explicit TfrmSideBar(const Options& options, QWidget* parent = nullptr);

    // Replaces the three lists' entries.
    using IconOf = std::function<QIcon(int contentType)>;
    void fill(const QuickLists& lists, const IconOf& iconOf);

    // Folds when unfolded or moving, unfolds when folded; animated, with
    // pending events processed after each step. Returns the number of moves.
    int btnOpenCloseClick();

    // Where the sidebar was last placed. The window's own geometry follows
    // the window manager's reports, which may arrive late during a slide.
    int left() const { return left_; }
    int top() const { return top_; }

    // The item an entry stands for (0 for none).
    static qint32 itemIdOf(const QListWidgetItem* entry);

    QPushButton* btnOpenClose = nullptr;
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* cxTabSheet1 = nullptr;
    QWidget* cxTabSheet2 = nullptr;
    QWidget* cxTabSheet3 = nullptr;
    QListWidget* lvFavs = nullptr;
    QListWidget* lvLastUsed = nullptr;
    QListWidget* lvMostUsed = nullptr;
    // The left edge set by the last drag step.
    int fCurrX = 0;

Q_SIGNALS:
    // An entry was double-clicked: its item is to be copied or opened.
    void itemDoubleClicked(qint32 id);
    // The mouse was pressed on an entry whose caption is not an e-mail
    // address: its item is to be shown in a preview window.
    void previewRequested(qint32 id, const QString& caption, int contentType);
    // A drag ended with the left edge here.
    void locationChosen(int left);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* addList(const char* caption, const char* name, QWidget** page);
    void fillList(QListWidget* list, const QList<QuickEntry>& entries, const IconOf& iconOf);
    void lvFavsDblClick(QListWidget* sender);
    void lvFavsMouseDown(QListWidget* sender, const QPoint& at);
    void place(int left, int top);
    int screenWidth() const;

    int animation_ = 0;
    int left_ = 0;
    int top_ = kFoldedTop;
};

} // namespace keepora

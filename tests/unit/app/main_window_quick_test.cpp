// Quick access through the main window with scripted desktop services: the
// hotkey registered from the settings, the quick menu it opens, the paste of
// the chosen item, and the sidebar.
#include "browse/preview/preview_pane.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "quick/quick_access_controller.h"
#include "quick/quick_menu.h"
#include "quick/side_bar.h"
#include "tests/unit/app/main_window_fixture.h"
#include "tray/tray_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

namespace keepora::test {
namespace {

using Combination = FakeGlobalHotKeys::Combination;
// The modifiers of the hotkey used in most of these tests. Paired with 0x56 it is the combination
// registered for the text "CTRL+ALT+V".
constexpr quint32 kCtrlAlt = hotkey::ModControl | hotkey::ModAlt;

// Starts the program with chosen settings and puts items straight into its table, without going
// through a clipboard capture.
class QuickTest : public MainWindowTest
{
protected:
    // Handling one event can post another, so the queue is worked through several times. Timers
    // that are not yet due are not waited for.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Callers pass bare "Key=value" lines; the section header they belong under is put in front
    // here. The settings must be on disk before create(), which reads them at startup.
    void start(QStringList settings = {})
    {
        settings.prepend(QStringLiteral("[General Settings]"));
        writeSettings(settingsFolder(), settings);
        window = create();
        ASSERT_EQ(created, TfrmMain::CreateResult::Running);
        window->window().resize(1200, 700);
        window->window().show();
        settle();
    }

    // Appends to the table directly, so neither the quick menu nor the sidebar is told; tests rely
    // on this to see when those are rebuilt. Returns the new item's id.
    qint32 add(const QString& caption, bool favourite = false)
    {
        ItemRow row;
        row.Caption = caption;
        row.TheContent = caption;
        row.Favorite = favourite;
        // The first item is 999 seconds old, the second 998 and so on. A later item is thus always
        // the more recently used, and all of them lie in the past.
        row.LastUsed = clock.now().addSecs(++seconds_ - 1000);
        return window->session().items().append(row);
    }

    // Storing the text does not register anything by itself; applyHotKey() reads the setting back
    // and swaps the registration.
    void setHotKey(const QString& text)
    {
        // `keys` is also a member of the fixture, but a name in front of `::` is looked up among
        // namespaces and types only, so this is the settings key.
        window->session().settings()->setText(keys::HotKey, text);
        window->quick().applyHotKey();
    }

    // The entry of `id` in a sub-menu of the quick menu.
    QAction* entryOf(QMenu* menu, qint32 id) const
    {
        // Returns null when the id has no entry, which tests use to tell a missing item from a
        // listed one.
        for (QAction* a : menu->actions())
            if (QuickMenu::itemIdOf(a) == id) return a;
        return nullptr;
    }

    // Empty when nothing was written and also when empty text was; tests that must tell these
    // apart look at `writes`.
    QString written() const { return clipboard.written ? clipboard.written->text() : QString(); }

    // Declared in the derived class, so it is destroyed before the fakes it points to.
    std::unique_ptr<Program> window;
    int seconds_ = 0;
};

// Follows the registration through its changes: none, one, a text without a key, another one, and
// the close. The quick menu counts as outdated only while a hotkey is set.
TEST_F(QuickTest, TheHotkeyIsGrabbedFromTheSettingsReplacedAndReleasedAtClose)
{
    start(); // no "HotKey": none
    EXPECT_TRUE(hotKeys.registered.isEmpty());
    EXPECT_EQ(window->quick().hotKeyId(), 0);
    EXPECT_FALSE(window->quick().menuOutdated());

    setHotKey(QStringLiteral("CTRL+ALT+V"));
    ASSERT_EQ(hotKeys.registered.size(), 1);
    // `registered` is looked up by the id the controller reports, so the check also shows that the
    // controller kept the right id.
    EXPECT_EQ(hotKeys.registered.value(int(window->quick().hotKeyId())),
              (Combination{kCtrlAlt, 0x56}));
    EXPECT_TRUE(window->quick().menuOutdated());

    // No key: nothing is registered, and the previous hotkey is gone all the same.
    hotKeys.calls.clear();
    setHotKey(QStringLiteral("CTRL+ALT+"));
    EXPECT_TRUE(hotKeys.registered.isEmpty());
    // The list was cleared just before, so this single entry shows that the old hotkey was
    // released and no new registration was even tried.
    EXPECT_EQ(hotKeys.calls, QStringList{QStringLiteral("unregister 1")});
    EXPECT_EQ(window->quick().hotKeyId(), 0);
    EXPECT_FALSE(window->quick().menuOutdated());

    // The empty part between the two plus signs is skipped: the result is Alt with 0x7B, the code
    // for F12.
    setHotKey(QStringLiteral("ALT++F12"));
    EXPECT_EQ(hotKeys.registered.value(int(window->quick().hotKeyId())),
              (Combination{hotkey::ModAlt, 0x7B}));
    window->window().Exit1Click();
    EXPECT_TRUE(hotKeys.registered.isEmpty());
}

// A refused registration gives no message, and the program starts as usual. Afterwards
// hotKeyAvailable() is asked about a taken, a free and a keyless combination.
TEST_F(QuickTest, ACombinationAnotherProgramHoldsIsRefusedWithoutAWord)
{
    // Marked as taken before start(), because the hotkey is requested during startup.
    hotKeys.taken << Combination{kCtrlAlt, 0x56};
    start({QStringLiteral("HotKey=CTRL+ALT+V")});
    EXPECT_TRUE(hotKeys.registered.isEmpty());
    EXPECT_TRUE(prompts.messages.isEmpty());
    // The menu is marked for building because a hotkey is set, even though the registration was
    // refused.
    EXPECT_TRUE(window->quick().menuOutdated());
    EXPECT_FALSE(window->quick().hotKeyAvailable(QStringLiteral("CTRL+ALT+V")));
    EXPECT_TRUE(window->quick().hotKeyAvailable(QStringLiteral("CTRL+ALT+B")));
    // A text that names no key has nothing that could collide, so it counts as available.
    EXPECT_TRUE(window->quick().hotKeyAvailable(QStringLiteral("++")));
    // Asking whether a combination is available must leave nothing registered, including the free
    // one just asked about.
    EXPECT_TRUE(hotKeys.registered.isEmpty());
}

// The menu is filled at the first press and reused until something marks it outdated. Rows
// appended behind its back therefore do not show up until a change made through the window.
TEST_F(QuickTest, TheHotkeyOpensTheMenuBuiltLazilyFromTheTable)
{
    start({QStringLiteral("HotKey=CTRL+ALT+V")});
    // Added after the start and still found in the menu, since it is built on the press and not
    // when the hotkey is registered.
    for (const char* caption : {"one", "two", "three"})
        add(QString::fromLatin1(caption));
    // The press only sets things going; the menu is checked after events have been processed.
    hotKeys.press(kCtrlAlt, 0x56);
    settle();
    ASSERT_TRUE(window->quick().menu()->isVisible());
    EXPECT_FALSE(window->quick().menuOutdated());
    EXPECT_EQ(keys.calls, QStringList{QStringLiteral("rememberFocus")});
    // "LastUsedCount" 10, three items; no favourites, the sub-menu still there.
    ASSERT_EQ(window->quick().menu()->LastUsed1->actions().size(), 3);
    // Most recent first: "three" was added last and so is 997 seconds old, against 999 for "one".
    EXPECT_EQ(window->quick().menu()->LastUsed1->actions().first()->text(),
              QStringLiteral("three"));
    EXPECT_EQ(window->quick().menu()->MostUsed1->actions().size(), 3);
    EXPECT_TRUE(window->quick().menu()->Favorites1->actions().isEmpty());
    EXPECT_TRUE(window->quick().menu()->Favorites1->menuAction()->isVisible());
    // Another press while it is open does nothing more.
    hotKeys.press(kCtrlAlt, 0x56);
    EXPECT_EQ(keys.calls.size(), 1);
    window->quick().menu()->hide();

    // Nothing asked for a rebuild: the same entries open again.
    const qint32 favourite = add(QStringLiteral("favourite"), true);
    hotKeys.press(kCtrlAlt, 0x56);
    settle();
    // Still three entries although the table now has four rows, because add() does not mark the
    // menu outdated.
    EXPECT_EQ(window->quick().menu()->LastUsed1->actions().size(), 3);
    window->quick().menu()->hide();
    // A favourite mark does.
    ASSERT_TRUE(window->browse().browser()->locate(favourite));
    // The row already carries the mark; setting it again through the window is enough to have the
    // menu rebuilt.
    window->window().SetFavorite(true);
    hotKeys.press(kCtrlAlt, 0x56);
    settle();
    EXPECT_EQ(window->quick().menu()->LastUsed1->actions().size(), 4);
    EXPECT_NE(entryOf(window->quick().menu()->Favorites1, favourite), nullptr);
    window->quick().menu()->hide();
}

// The chosen item is hidden by a search, so it can only be focused in the grid after the search is
// cleared. The test checks this together with the order of copying and pasting.
TEST_F(QuickTest, ChoosingAnEntryClearsTheSearchCopiesTheItemAndPastesIt)
{
    start({QStringLiteral("HotKey=CTRL+ALT+V")});
    const qint32 hidden = add(QStringLiteral("alpha text"));
    add(QStringLiteral("beta text"));
    window->browse().navigation()->searchBox()->setText(QStringLiteral("beta"));
    // Setting the text does not filter yet; Return starts the search, which leaves only "beta
    // text" in the grid.
    QTest::keyClick(window->browse().navigation()->searchBox(), Qt::Key_Return);
    settle();
    ASSERT_EQ(window->browse().browser()->shownCount(), 1);

    hotKeys.press(kCtrlAlt, 0x56);
    settle();
    // Found although the grid hides it, as the menu is built from the table and not from the
    // search result.
    QAction* entry = entryOf(window->quick().menu()->LastUsed1, hidden);
    ASSERT_NE(entry, nullptr);
    // The keys go out once the item is on the clipboard and the mark is off.
    QString onClipboardAtPaste;
    // Starts at -1 so that the expected 0 can only come from the callback having run.
    int tagAtPaste = -1;
    // Runs at the moment the keys are sent. Looking only after trigger() returns could not tell
    // whether the copy came before the paste.
    keys.onPaste = [&] {
        onClipboardAtPaste = written();
        tagAtPaste = window->window().CopyToClipboardTag;
    };
    // The menu is closed before the entry is triggered, and its actions must stay valid for that.
    window->quick().menu()->hide();
    entry->trigger();
    EXPECT_EQ(keys.calls, (QStringList{QStringLiteral("rememberFocus"), QStringLiteral("paste")}));
    EXPECT_EQ(onClipboardAtPaste, QStringLiteral("alpha text"));
    EXPECT_EQ(tagAtPaste, 0);
    EXPECT_TRUE(window->browse().navigation()->searchBox()->text().isEmpty());
    EXPECT_EQ(window->browse().browser()->shownCount(), 2);
    EXPECT_EQ(window->browse().browser()->focusedId(), hidden);
    EXPECT_EQ(window->session().items().findById(hidden)->TimesUsed, 1);
}

// Runs the same item through one press and choice per window class, checking the keys sent and
// whether the primary selection was filled first.
TEST_F(QuickTest, TheWindowPastedIntoChoosesTheKeysAndShiftInsertAlsoFillsThePrimarySelection)
{
    // Only the first "=" ends the setting's name. The rest is a list separated by commas, each
    // part being a window class, "=", and a key combination.
    start({QStringLiteral("HotKey=CTRL+ALT+V"),
           QStringLiteral("PasteKeysByWindowClass=Scratchpad=SHIFT+INSERT,Xfce4-terminal=CTRL+Y")});
    const qint32 id = add(QStringLiteral("for the terminal"));
    struct Case
    {
        // The two names X11 gives a window, instance first and class second. The entry
        // "Scratchpad" matches the second, as the first is "scratch" in that case.
        QStringList windowClass;
        // A default PasteKeys is expected for a class that neither the table nor the setting
        // knows, and when the class is not known at all.
        PasteKeys keys;
        // True just for the cases with Shift+Insert. In terminals such as xterm those keys paste
        // the primary selection and not the clipboard, so the item has to be there as well.
        bool primary;
    };
    const QList<Case> cases = {
        {{QStringLiteral("xterm"), QStringLiteral("XTerm")},
         {Qt::ShiftModifier, Qt::Key_Insert},
         true},
        {{QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal")},
         {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V},
         false},
        {{QStringLiteral("editor"), QStringLiteral("Editor")}, {}, false},
        {{}, {}, false},
        // From the setting: a class of its own, and one of the table overridden.
        {{QStringLiteral("scratch"), QStringLiteral("Scratchpad")},
         {Qt::ShiftModifier, Qt::Key_Insert},
         true},
        {{QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce4-terminal")},
         {Qt::ControlModifier, Qt::Key_Y},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowClass.join(u'/').toStdString());
        // Set before the press, so that it is in place whenever the program asks for it during
        // opening or pasting.
        keys.windowClass = c.windowClass;
        keys.calls.clear();
        clipboard.written.reset();
        // The counter runs on through all cases, so each one is judged by the difference: exactly
        // 1 copy or none.
        const int primaryBefore = clipboard.primaryCopies;
        hotKeys.press(kCtrlAlt, 0x56);
        settle();
        window->quick().menu()->hide();
        QAction* entry = entryOf(window->quick().menu()->LastUsed1, id);
        ASSERT_NE(entry, nullptr);
        // The primary selection gets the item once it is on the clipboard,
        // before the keys go out.
        QString onClipboardAtPaste;
        int primaryAtPaste = -1;
        // Captures variables of this loop pass by reference, so it must be replaced before
        // anything pastes in the next pass.
        keys.onPaste = [&] {
            onClipboardAtPaste = written();
            primaryAtPaste = clipboard.primaryCopies - primaryBefore;
        };
        entry->trigger();
        EXPECT_EQ(keys.calls,
                  (QStringList{QStringLiteral("rememberFocus"), QStringLiteral("paste")}));
        EXPECT_TRUE(keys.pasted == c.keys) << int(keys.pasted.modifiers) << " " << keys.pasted.key;
        EXPECT_EQ(onClipboardAtPaste, QStringLiteral("for the terminal"));
        EXPECT_EQ(primaryAtPaste, c.primary ? 1 : 0);
    }
    // The last callback refers to variables that ended with the loop; clearing it keeps a later
    // paste from reaching them.
    keys.onPaste = {};
}

// Two ways for a choice to come to nothing: its item was deleted after the menu was built, or the
// program begins to close during the copy. In both cases no paste may be sent.
TEST_F(QuickTest, AnEntryWhoseItemIsGoneOrAProgramThatClosesMeanwhileSendsNoKeys)
{
    start({QStringLiteral("HotKey=CTRL+ALT+V")});
    const qint32 gone = add(QStringLiteral("soon deleted"));
    const qint32 kept = add(QStringLiteral("kept"));
    hotKeys.press(kCtrlAlt, 0x56);
    settle();
    window->quick().menu()->hide();
    // Both actions are taken while both items exist. They stay usable after the menu is hidden,
    // which lets the test choose an entry whose item has since gone.
    QAction* goneEntry = entryOf(window->quick().menu()->LastUsed1, gone);
    QAction* keptEntry = entryOf(window->quick().menu()->LastUsed1, kept);
    ASSERT_TRUE(goneEntry && keptEntry);
    ASSERT_TRUE(window->session().items().locate(gone));
    // Deletes in the table itself and not through the window, so the menu keeps its entry for the
    // missing item.
    window->session().items().deleteCurrent();
    goneEntry->trigger();
    EXPECT_EQ(clipboard.writes, 0);
    EXPECT_FALSE(keys.calls.contains(QStringLiteral("paste")));

    // The program closes while the clipboard change is being handled.
    QTimer::singleShot(0, &window->window(), [&] { window->window().Exit1Click(); });
    // Nothing else here runs the event loop, so the zero timer can fire only inside this call.
    // That closing() is true afterwards proves the close came in the middle of the copy.
    keptEntry->trigger();
    EXPECT_TRUE(window->window().closing());
    EXPECT_FALSE(keys.calls.contains(QStringLiteral("paste")));
    EXPECT_TRUE(hotKeys.registered.isEmpty());
}

// When the copy fails, the paste must not follow, or the target window would receive whatever was
// on the clipboard before.
TEST_F(QuickTest, AnItemThatCannotGoOnTheClipboardPastesNothing)
{
    start({QStringLiteral("HotKey=CTRL+ALT+V")});
    // Built by hand because add() makes text items only. No file with this name is put in the
    // working folder.
    ItemRow row;
    row.Caption = QStringLiteral("gone.txt"); // a file item whose stored file is missing
    row.ContentType = IconList::File;
    row.LastUsed = clock.now();
    const qint32 id = window->session().items().append(row);
    hotKeys.press(kCtrlAlt, 0x56);
    settle();
    window->quick().menu()->hide();
    QAction* entry = entryOf(window->quick().menu()->LastUsed1, id);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_EQ(clipboard.writes, 0);
    EXPECT_FALSE(keys.calls.contains(QStringLiteral("paste")));
    EXPECT_FALSE(window->window().cxLabel1->text().isEmpty()); // the user is told why
}

// The sidebar is created at startup from the setting, then removed and created again by the tray
// entry, which also saves the setting.
TEST_F(QuickTest, TheSidebarFollowsShowSidebarAndTheTrayEntry)
{
    // SidebarLocation=200 comes back as the sidebar's left edge. With ConfirmDelete=0 the deletion
    // further down runs without a scripted answer.
    start({QStringLiteral("ShowSidebar=1"), QStringLiteral("SidebarLocation=200"),
           QStringLiteral("ConfirmDelete=0")});
    ASSERT_NE(window->quick().sidebar(), nullptr);
    EXPECT_TRUE(window->quick().sidebar()->isVisible());
    EXPECT_EQ(window->quick().sidebar()->left(), 200);
    // The fallback is true, so the check fails as well if the sidebar never asked to be left out
    // of the taskbar.
    EXPECT_FALSE(windows.taskbarEntry.value(window->quick().sidebar(), true));
    add(QStringLiteral("first"));
    const qint32 second = add(QStringLiteral("second"));
    // Needed because add() goes past everything that would refresh the lists.
    window->quick().refreshSidebar();
    EXPECT_EQ(window->quick().sidebar()->lvLastUsed->count(), 2);
    EXPECT_EQ(window->quick().sidebar()->lvFavs->count(), 0);
    // A deletion refills the lists.
    ASSERT_TRUE(window->browse().browser()->locate(second));
    settle();
    // No refreshSidebar() follows, so the shorter list comes from the deletion itself.
    window->window().dxNavBar1DeleteClick();
    EXPECT_EQ(window->quick().sidebar()->lvLastUsed->count(), 1);

    // Emitted by hand in place of opening the tray menu. The check mark is brought up to date
    // here, and trigger() then flips it.
    Q_EMIT window->tray().menu()->aboutToShow();
    EXPECT_TRUE(window->tray().entries().showSidebar->isChecked());
    window->tray().entries().showSidebar->trigger(); // off
    EXPECT_EQ(window->quick().sidebar(), nullptr);
    // Read back from disk with true as fallback, so a setting that was never saved fails the check
    // too.
    EXPECT_FALSE(
        savedSettings(settingsFolder())
            .readBool(QStringLiteral("General Settings"), QStringLiteral("ShowSidebar"), true));
    Q_EMIT window->tray().menu()->aboutToShow();
    EXPECT_FALSE(window->tray().entries().showSidebar->isChecked());
    window->tray().entries().showSidebar->trigger(); // on again, with filled lists
    ASSERT_NE(window->quick().sidebar(), nullptr);
    EXPECT_EQ(window->quick().sidebar()->lvLastUsed->count(), 1);
    window->quick().destroySidebar();
    EXPECT_EQ(window->quick().sidebar(), nullptr);
}

// Unlike the quick menu, the sidebar only copies or opens: the list of sent keys must stay empty,
// without even a rememberFocus.
TEST_F(QuickTest, ADoubleClickOnTheSidebarCopiesOrOpensAsChosenAndSendsNoKeys)
{
    start({QStringLiteral("ShowSidebar=1")});
    const qint32 hidden = add(QStringLiteral("hidden favourite"), true);
    add(QStringLiteral("shown"));
    window->browse().navigation()->searchBox()->setText(QStringLiteral("shown"));
    QTest::keyClick(window->browse().navigation()->searchBox(), Qt::Key_Return);
    settle();
    window->quick().refreshSidebar();
    ASSERT_EQ(window->quick().sidebar()->lvFavs->count(), 1);

    // Calls the handler with the id directly, in place of a real double click on the list.
    window->quick().sidebarEntryChosen(hidden);
    EXPECT_EQ(written(), QStringLiteral("hidden favourite"));
    EXPECT_TRUE(window->browse().navigation()->searchBox()->text().isEmpty());
    EXPECT_EQ(window->browse().browser()->focusedId(), hidden);
    EXPECT_EQ(window->window().CopyToClipboardTag, 0);
    EXPECT_TRUE(keys.calls.isEmpty());

    // Takes effect with the next choice, without anything having to be applied.
    window->session().settings()->setInt(keys::DoubleClickOption, 1);
    // Cleared so that the empty text checked below means that no second copy was made.
    clipboard.written.reset();
    window->quick().sidebarEntryChosen(hidden);
    EXPECT_TRUE(window->browse().preview()->editing()); // a text item is edited in the preview
    EXPECT_EQ(written(), QString());
}

} // namespace
} // namespace keepora::test

/*
 * Checks which key press pastes into a window, chosen from the window's class names, the user's
 * own entries and a built-in table, in that order of weight, with Ctrl+V when none of them fits.
 * The tables compare whole key combinations; the last test covers the reading of key text and the
 * one combination that pastes the primary selection.
 */
#include "quick/paste_keys.h"

#include <gtest/gtest.h>

namespace keepora {
namespace {

// A default-made PasteKeys is Ctrl+V, which is also the fallback for unknown classes.
const PasteKeys kCtrlV{};
const PasteKeys kCtrlShiftV{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V};
const PasteKeys kShiftInsert{Qt::ShiftModifier, Qt::Key_Insert};

TEST(PasteKeys, TheWindowClassChoosesTheKeysAndTheSettingComesFirst)
{
    // windowClass holds the names a window reports, which may be two, one or none. `own` holds the
    // user's entries, written as "class=keys".
    struct Case
    {
        QStringList windowClass;
        QStringList own;
        PasteKeys expected;
    };
    // Blanks and letter case are ignored in an entry: " Emacs = ctrl + y " gives Ctrl+Y for the
    // class Emacs, and the entry for Other before it does not apply. An entry without "=" or with
    // unreadable keys leaves the built-in choice in force, so xterm stays at Shift+Insert.
    const QList<Case> cases = {
        {{QStringLiteral("xterm"), QStringLiteral("XTerm")}, {}, kShiftInsert},
        {{QStringLiteral("urxvt"), QStringLiteral("URxvt")}, {}, kShiftInsert},
        {{QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce4-terminal")}, {}, kCtrlShiftV},
        {{QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal")},
         {},
         kCtrlShiftV},
        {{QStringLiteral("konsole"), QStringLiteral("konsole")}, {}, kCtrlShiftV},
        {{QStringLiteral("Alacritty"), QStringLiteral("Alacritty")}, {}, kCtrlShiftV},
        // Either name, any case.
        {{QStringLiteral("KITTY")}, {}, kCtrlShiftV},
        {{QStringLiteral("keepora-paste-target"), QStringLiteral("Keepora-paste-target")},
         {},
         kCtrlV},
        {{}, {}, kCtrlV},
        // The setting extends the table and overrides it.
        {{QStringLiteral("scratch"), QStringLiteral("Scratchpad")},
         {QStringLiteral("scratchpad=shift+insert")},
         kShiftInsert},
        {{QStringLiteral("xterm"), QStringLiteral("XTerm")},
         {QStringLiteral("XTerm=CTRL+SHIFT+V")},
         kCtrlShiftV},
        {{QStringLiteral("emacs"), QStringLiteral("Emacs")},
         {QStringLiteral("Other=CTRL+Y"), QStringLiteral(" Emacs = ctrl + y ")},
         PasteKeys{Qt::ControlModifier, Qt::Key_Y}},
        // An entry that cannot be read is passed over.
        {{QStringLiteral("xterm"), QStringLiteral("XTerm")},
         {QStringLiteral("XTerm=CTRL+PAGEUP")},
         kShiftInsert},
        {{QStringLiteral("xterm"), QStringLiteral("XTerm")},
         {QStringLiteral("XTerm")},
         kShiftInsert},
        {{QStringLiteral("odd")},
         {QStringLiteral("=CTRL+V"), QStringLiteral("odd=META+V")},
         kCtrlV},
    };
    for (const Case& c : cases) {
        const PasteKeys keys = PasteKeysFor(c.windowClass, c.own);
        EXPECT_TRUE(keys == c.expected)
            << c.windowClass.join(u'/').toStdString() << " " << c.own.join(u',').toStdString()
            << ": got " << int(keys.modifiers) << " " << keys.key;
    }
}

TEST(PasteKeys, OnlyShiftInsertPastesThePrimarySelection)
{
    EXPECT_TRUE(kShiftInsert.pastesPrimarySelection());
    EXPECT_FALSE(kCtrlV.pastesPrimarySelection());
    EXPECT_FALSE(kCtrlShiftV.pastesPrimarySelection());
    // Ctrl+Shift+Insert pastes the clipboard in the terminals that know it.
    EXPECT_FALSE(PasteKeysFromText(QStringLiteral("CTRL+SHIFT+INSERT"))->pastesPrimarySelection());
    // A single character is a complete text: no "+" is needed, and the modifiers are then empty.
    EXPECT_EQ(PasteKeysFromText(QStringLiteral("7"))->key, Qt::Key_7);
    EXPECT_EQ(PasteKeysFromText(QStringLiteral("7"))->modifiers, Qt::NoModifier);
    EXPECT_FALSE(PasteKeysFromText(QString()));
    // Modifiers without a key give no result, and neither does a key field of two letters.
    EXPECT_FALSE(PasteKeysFromText(QStringLiteral("CTRL+")));
    EXPECT_FALSE(PasteKeysFromText(QStringLiteral("CTRL+VV")));
}

} // namespace
} // namespace keepora

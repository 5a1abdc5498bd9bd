// The "HotKey" text as registering reads it.
#include "platform/global_hotkeys.h"
#include "quick/hotkey_definition.h"
#include "tests/unit/common/qt_print.h"

#include <gtest/gtest.h>

namespace keepora {
inline void PrintTo(const HotKeyDefinition& d, std::ostream* os)
{
    *os << "modifiers " << d.modifiers << " key 0x" << std::hex << d.key;
}
} // namespace keepora

namespace keepora::test {
namespace {

using hotkey::ModAlt;
using hotkey::ModControl;
using hotkey::ModShift;

TEST(HotKeyText, MapsModifiersAndKeysAsRegistered)
{
    struct Case
    {
        const char* text;
        std::optional<HotKeyDefinition> expected;
    };
    const Case cases[] = {
        {"++", std::nullopt},        // no hotkey
        {"CTRL+ALT+", std::nullopt}, // no key field
        {"", std::nullopt},
        {"CTRL+ALT+V", HotKeyDefinition{ModControl | ModAlt, 0x56}},
        {"ALT++F12", HotKeyDefinition{ModAlt, 0x7B}},
        {"SHIFT++F9", HotKeyDefinition{ModShift, 0x78}},
        {"CTRL+SHIFT+7", HotKeyDefinition{ModControl | ModShift, 0x37}},
        {"F5", HotKeyDefinition{0, 0x74}},                        // no "+": no modifiers
        {"CTRL+ALT+v", HotKeyDefinition{ModControl | ModAlt, 0}}, // a small letter
        {"CTRL+ALT+!", HotKeyDefinition{ModControl | ModAlt, 0}},
        {"CTRL+ALT+\u00c4", HotKeyDefinition{ModControl | ModAlt, 0}},
        // Only the first character counts past F1..F12.
        {"CTRL+ALT+F13", HotKeyDefinition{ModControl | ModAlt, 'F'}},
        // An unknown or small-letter modifier adds nothing.
        {"ctrl+WIN+A", HotKeyDefinition{0, 'A'}},
        // The same modifier twice is that modifier.
        {"CTRL+CTRL+1", HotKeyDefinition{ModControl, '1'}},
        // Everything after the second "+" is the key field.
        {"ALT+SHIFT+F1+X", HotKeyDefinition{ModAlt | ModShift, 'F'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotKeyFromText(QString::fromUtf8(c.text)), c.expected) << c.text;
}

} // namespace
} // namespace keepora::test

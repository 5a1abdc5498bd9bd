#include "common/address_tests.h"
#include "tests/unit/common/qt_print.h"

#include <gtest/gtest.h>

using namespace keepora;

TEST(AddressTests, IsUrlLooksAtTheStartInExactCase)
{
    const struct
    {
        const char* text;
        bool isUrl;
    } cases[] = {
        {"https://example.org/a?b=c", true},
        {"http://example.org", true},
        {"ftp://files.example.org", true},
        {"www.example.org", true},
        {"www.example.org is where the notes are\r\nsecond line", true},
        {"HTTPS://EXAMPLE.ORG", false},
        {"Www.example.org", false},
        {"see https://example.org", false},
        {"https:/example.org", false},
        {"mailto:a@example.org", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUrl(QString::fromUtf8(c.text)), c.isUrl) << c.text;
}

TEST(AddressTests, IsEmailAddress)
{
    const struct
    {
        const char* text;
        bool isEmail;
    } cases[] = {
        {"john.doe@example.org", true},
        {"j_d-1@mail.example.org", true},
        {"<john@example.org>", true},
        {"John Doe <john@example.org>", true},
        {"\"Doe, John\" <john@example.org>", true},
        {"john@example.org>", true}, // the ">" goes, and there is no "<" to cut at
        {"a@bc.de", true},           // a five-character domain is enough
        {"a@b.cd", false},           // four is not
        {"john+tag@example.org", false},
        {"john@examplecom", false},
        {"john@example.o", false}, // the first dot is within the last two characters
        {"john@exam.ple.o", true}, // only the first dot counts
        {"@example.org", false},
        {"john@ex@ample.org", false},
        {"john doe@example.org", false},
        {"John <john@example.org> (work)", false},
        {"j\xC3\xB6hn@example.org", false}, // letters are A to Z only
        {"john.example.org", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEmailAddress(QString::fromUtf8(c.text)), c.isEmail) << c.text;
}

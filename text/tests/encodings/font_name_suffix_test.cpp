// The trailing character-set word of font names: which names lose it, and how much of a name is
// looked at.
#include "text/encodings/font_name_suffix.h"

#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FontNameSuffixTest : public KernelTest {};

TEST_F(FontNameSuffixTest, TheLastWordGoesWhenTheListHasIt) {
    const TFontNameSuffixes suffixes = {u"CE", u"Cyr", u"T\u00FCrk"};
    struct TCase {
        std::string name;
        int32_t found;
        std::string kept;
    } const cases[] = {
        {"Arial CE", 0, "Arial"},
        {"Times New Roman Cyr", 1, "Times New Roman"},
        {"Arial T\xFCrk", 2, "Arial"}, // the word is read as Windows Latin-1
        {"Arial Narrow", -1, "Arial Narrow"},
        {"ArialCE", -1, "ArialCE"},
        {"Arial ", -1, "Arial "},
        {" CE", -1, " CE"},
        {"Arial ce", -1, "Arial ce"},
        {"CE", -1, "CE"},
        {"", -1, ""},
    };
    for (const TCase& c : cases) {
        int32_t length = int32_t(c.name.size());
        EXPECT_EQ(StripFontNameSuffix(c.name.data(), &length, suffixes), c.found) << c.name;
        EXPECT_EQ(c.name.substr(0, size_t(length)), c.kept) << c.name;
    }
    // Only the given length is looked at; an empty list strips nothing.
    int32_t length = 8;
    EXPECT_EQ(StripFontNameSuffix("Arial CE Bold", &length, suffixes), 0);
    EXPECT_EQ(length, 5);
    length = 8;
    EXPECT_EQ(StripFontNameSuffix("Arial CE", &length, {}), -1);
    EXPECT_EQ(length, 8);
}

} // namespace

// The inks of Word's colours: made once per index in the document's draw-style list, named
// from the ink-name list, and an extra ink for a 24-bit colour outside the sixteen.
#include "extensions/wordio97/word_inks.h"

#include "extensions/tests/wordio97/built_resources.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/handle.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/resources/resource_file.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/wordio97/word_colours.h"
#include "extensions/wordio97/word_style_sheet.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Word97::TWordInkCache;

// Each test gets a fresh document and a draw-style list filled by InitList, so use counts and ink
// names start from the same state. The tests drive an ink cache over that list, then look past the
// cache through NameOf and ColourOf to see what was really stored in the list.
class WordInksTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
        styles->InitList(kInitialDrawStyleSheet);
    }
    // The list was built over the document, so it is released first, and the kernel fixture goes
    // last.
    void TearDown() override {
        styles->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // Entry n of the ink-name list stands in as "ink n".
    static std::u16string Entry(int n) {
        std::u16string s = u"ink ";
        // to_string gives ASCII digits and perhaps a minus sign, so widening char by char keeps
        // the text.
        for (char c : std::to_string(n))
            s += static_cast<char16_t>(c);
        return s;
    }
    // A missing style and a nameless one both give an empty string. CStr counts its characters
    // from 1, and the narrowing cast is right only for the ASCII names used here.
    std::string NameOf(int16_t index) {
        CStyle* style = styles->StyleAt(index, 0);
        CStr name;
        if (!style || !style->Name(&name)) return {};
        std::string out;
        for (int32_t k = 1; k <= name.Len(); ++k)
            out += static_cast<char>(name[k]);
        return out;
    }
    // Goes from the line style to its fill index, and from there to the ink and its colour. A
    // missing style or ink gives the zeroed colour, so an expected black component proves nothing
    // unless another component is not zero.
    TDirectColor ColourOf(int16_t line) {
        CLineStyle* style = styles->LineStyleAt(line);
        RInk ink;
        TDirectColor colour{};
        if (style && styles->GetInk(style->FillIndex(), &ink)) ink.GetColor(&colour);
        return colour;
    }

    TEnglishProgramResources resources;
    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
};

TEST_F(WordInksTest, AColourIndexGetsOneNamedInkOfItsColour) {
    TWordInkCache inks(styles, &Entry);
    // The arguments are the colour index, whether the ink is dotted, a 24-bit colour, and whether
    // that colour counts.
    const int16_t red = inks.InkFor(6, false, 0, false);
    ASSERT_GT(red, 0);
    ASSERT_NE(styles->LineStyleAt(red), nullptr);
    // A plain ink takes its name from entry index + 16: 6 gives 22, and 15 gives 31 in a later
    // test.
    EXPECT_EQ(NameOf(red), "ink 22");
    const TDirectColor c = ColourOf(red);
    // The 8-bit 0xFF comes out as 0xFFFF because components are 16 bits wide.
    EXPECT_EQ(c.components[0], 0xFFFF);
    EXPECT_EQ(c.components[1], 0);
    EXPECT_EQ(c.components[2], 0);
    EXPECT_EQ(inks.InkFor(6, false, 0, false), red) << "cached";
    // The table's own red given as a 24-bit colour is the same ink.
    EXPECT_EQ(inks.InkFor(6, false, 0x0000FF, true), red);
    EXPECT_EQ(inks.InkFor(0, false, 0x0000FF, true), red) << "the colour picks the index";
}

TEST_F(WordInksTest, DefaultAndDottedInks) {
    TWordInkCache inks(styles, &Entry);
    // 0 and 1 ask for no colour of their own, and 17 and 200 lie above the sixteen. These plain
    // requests make no new ink.
    for (int ico : {0, 1, 17, 200})
        EXPECT_EQ(inks.InkFor(ico, false, 0, false), styles->DefaultLineStyle()) << ico;
    const int16_t dotted = inks.InkFor(0, true, 0, false);
    ASSERT_GT(dotted, 0);
    EXPECT_NE(dotted, styles->DefaultLineStyle());
    // A dotted ink takes entry index + 1. Index 0 is treated as 1, which gives 2, and red gives 6
    // + 1 = 7.
    EXPECT_EQ(NameOf(dotted), "ink 2");
    EXPECT_EQ(inks.InkFor(1, true, 0, false), dotted) << "0 and 1 share a dotted ink";
    EXPECT_EQ(inks.InkFor(30, true, 0, false), dotted) << "and so do indices above 16";
    CLineStyle* line = styles->LineStyleAt(dotted);
    ASSERT_NE(line, nullptr);
    // Dash lengths are 16.16 fixed point, so this is 2.0 on and 2.0 off.
    const std::vector<Fixed> dots{2 << 16, 2 << 16};
    EXPECT_EQ(line->Dash(), dots);
    const int16_t dottedRed = inks.InkFor(6, true, 0, false);
    EXPECT_NE(dottedRed, inks.InkFor(6, false, 0, false));
    EXPECT_EQ(NameOf(dottedRed), "ink 7");
}

TEST_F(WordInksTest, AnotherColourGetsAnExtraInkBasedOnTheNearest) {
    TWordInkCache inks(styles, &Entry);
    // Red 0xCC, green 0x66, blue 0x33: nearest index 15, dark grey.
    ASSERT_EQ(Word97::NearestIco(0xCCCC, 0x6666, 0x3333), 15);
    // The low byte of the colour is red: 0x3366CC means red 0xCC, green 0x66, blue 0x33. The index
    // 0 passed with it plays no part.
    const int16_t extra = inks.InkFor(0, false, 0x3366CC, true);
    const int16_t grey = inks.InkFor(15, false, 0, false);
    ASSERT_GT(extra, 0);
    EXPECT_NE(extra, grey);
    EXPECT_EQ(styles->LineStyleAt(extra)->BasedUpon(), grey);
    // The name is that of the nearest ink, a dash, and the colour in hex with red first, the
    // reverse of the byte order in the number passed.
    EXPECT_EQ(NameOf(extra), "ink 31-CC6633");
    const TDirectColor c = ColourOf(extra);
    EXPECT_EQ(c.components[0], 0xCCCC);
    EXPECT_EQ(c.components[1], 0x6666);
    EXPECT_EQ(c.components[2], 0x3333);
    EXPECT_EQ(inks.InkFor(0, false, 0x3366CC, true), extra) << "the named ink is taken again";
    // Two requests returned the extra ink, and two uses are given back here.
    styles->UseFreeAt(extra, false);
    styles->UseFreeAt(extra, false);
}

TEST_F(WordInksTest, ClearingGivesTheUsesBack) {
    TWordInkCache inks(styles, &Entry);
    const int16_t red = inks.InkFor(6, false, 0, false);
    // The count includes the one use held by the cache, which Clear must return. The style itself
    // has to survive that, or the next request could not find it by name.
    const int32_t held = styles->UseCountAt(red);
    inks.Clear();
    EXPECT_EQ(styles->UseCountAt(red), held - 1);
    const int16_t again = inks.InkFor(6, false, 0, false);
    EXPECT_EQ(again, red) << "the named ink still in the list is taken again";
}

TEST_F(WordInksTest, TheStyleSheetMakesItsInksInTheDrawStylesItIsGiven) {
    // An STSHI of 18 bytes naming one style of 10 base bytes, whose STD is empty.
    const uint8_t stsh[] = {18, 0, 1, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The sheet is built with 0 as both default style indices, and its one style slot is empty, so
    // the ink calls below depend on no style.
    Word97::CWordStyleSheet sheet(stsh, sizeof stsh, 193, 720, 0, 0, 0);
    EXPECT_EQ(sheet.InkFor(6, false, 0, false), 0) << "no draw styles yet";
    sheet.UseDrawStyles(styles, &Entry);
    const int16_t red = sheet.InkFor(6, false, 0, false);
    ASSERT_GT(red, 0);
    EXPECT_EQ(sheet.InkFor(6, false, 0, false), red);
    const int32_t held = styles->UseCountAt(red);
    // Passing null takes the draw styles away again and drops the cache with them.
    sheet.UseDrawStyles(nullptr, nullptr);
    EXPECT_EQ(styles->UseCountAt(red), held - 1) << "the cache's use goes back";
}

TEST_F(WordInksTest, TheModuleListNamesTheInks) {
    RItem item = Word97Fixture::BuiltResourceItem(kResTypeStringList, Word97::kInkNameList);
    ASSERT_FALSE(item.IsEmpty());
    TWordInkCache::TNameLookup names;
    {
        TStringList list(item);
        names = Word97::InkNamesOf(list);
    }
    // The lookup outlives the list it was read from.
    EXPECT_EQ(names(22), u"Red");
    EXPECT_EQ(names(7), u"Dotted Red");
    EXPECT_EQ(names(1), u"");
    for (int outside : {0, -1, 33, 1000})
        EXPECT_EQ(names(outside), u"") << outside;
    // With the real list the same sums hold: plain red reads entry 22 and dotted red entry 7.
    TWordInkCache inks(styles, names);
    const int16_t red = inks.InkFor(6, false, 0, false);
    EXPECT_EQ(NameOf(red), "Red");
    EXPECT_EQ(NameOf(inks.InkFor(6, true, 0, false)), "Dotted Red");
}

TEST_F(WordInksTest, WithoutTheModuleListTheNamesAreEmpty) {
    // The tests' program domain holds no list 21027.
    const TWordInkCache::TNameLookup names = Word97::ModuleInkNames();
    // The lookup must be callable even when there is no list behind it, since the next line calls
    // it.
    ASSERT_TRUE(names);
    EXPECT_EQ(names(22), u"");
}

} // namespace

// Hand-made version-3 files with texts converted by the program's own application: the texts
// arrive in text components with their character formats and rulers as styles, chained
// containers make one text chain, and a damaged text is reported as a problem of its container.
#include "extensions/tests/legacyio/vl3_convert_fixture.h"

#include "components/component_list/component_list.h"
#include "extensions/legacyio/vl3_char_formats.h"
#include "extensions/legacyio/vl3_frames.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "layout/chains/pipeline.h"
#include "text/editing/typing_text.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using VL3TextOpenTest = VL3ConvertTest;

constexpr uint32_t kKeyFonts = 0x4648666C;   // 'FHfl'
constexpr uint32_t kKeySources = 0x4648736C; // 'FHsl'

// A font entry of the file's font list, found by its name (the variable data).
std::vector<uint8_t> FontEntry() {
    return std::vector<uint8_t>(16, 0);
}

// A character-style source: four bytes not read, then font number, size, style word.
std::vector<uint8_t> Source(int16_t font, int16_t points, uint16_t style) {
    TVL3Bytes b;
    b.I32(0).I16(font).I32(points * 0x10000).I16(style);
    return b.bytes;
}

std::vector<uint8_t> Bytes(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// A one-page file whose page holds two framed text containers, the first chained to the
// second; the text of the chain is given in two pieces. The fonts: one, by name; the sources:
// 12-point plain and 18-point bold of it.
TVL3FileWriter ChainedTextFile(const std::vector<uint8_t>& first,
                               const std::vector<uint8_t>& second) {
    TVL3FileWriter file;
    file.Put16(kVL3HdrPageSize + 2, 792);
    file.Put16(kVL3HdrPageSize + 6, 612);
    file.SetSlots(3);
    file.SetItems({{kKeyFonts, 0, VL3TestList(16, {FontEntry()}, {Bytes("DejaVu Sans")}, 0)},
                   {kKeySources, 0,
                    VL3TestList(12, {Source(1, 12, 0), Source(1, 18, kVL3StyleBold)})}});
    TVL3TestSlot page;
    page.kind = 0;
    page.link = 2;
    page.number = 1;
    file.SetSlot(1, page);
    TVL3TestSlot a;
    a.kind = 2;
    a.flags = kVL3SlotHasData | kVL3SlotFramed;
    a.lineWidth = 1;
    a.top = 72, a.left = 72, a.bottom = 300, a.right = 300;
    a.next = 3;
    a.link = 3;
    a.number = 1;
    a.page = 1;
    a.data = file.AppendData(first);
    file.SetSlot(2, a);
    TVL3TestSlot b = a;
    b.flags |= kVL3SlotChainFollower;
    b.top = 320, b.bottom = 700;
    b.next = 0;
    b.link = 0;
    b.number = 2;
    b.data = file.AppendData(second);
    file.SetSlot(3, b);
    return file;
}

// The components of a class in the document.
std::vector<CObject*> ComponentsOf(CMivoDocument* document, uint32_t classTag) {
    std::vector<CObject*> found;
    auto* list = dynamic_cast<CComponentList*>(document->ComponentList());
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i) && CObject::IsA(list->ComponentObjectAt(i), classTag))
            found.push_back(list->ComponentObjectAt(i));
    return found;
}

std::u16string TextOf(CWordContents* text) {
    CTextBlockList* blocks = text->TextBlocks();
    std::u16string s = TextChars(blocks, 0, blocks->TextLength());
    if (!s.empty() && s.back() == kEndOfTextMark) s.pop_back();
    return s;
}

// A property of the character or paragraph style at an offset of the text.
int32_t StyleValueAt(CWordContents* text, int32_t offset, bool paragraph, uint32_t tag) {
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t tp = blocks->NewTPAt(offset, 0);
    TFoundRun found;
    text->StyleRuns()->FindRun(tp, &found);
    blocks->FreeTP(tp);
    CStyle* style = paragraph ? static_cast<CStyle*>(found.para)
                              : static_cast<CStyle*>(text->StyleRuns()->RunCharStyle(found.run));
    if (!style) return INT32_MIN;
    TValue value;
    if (style->GetProperty(tag, &value, nullptr, false) < 0) return INT32_MIN;
    return static_cast<int32_t>(value.payload);
}

TEST_F(VL3TextOpenTest, TwoChainedContainersHoldOneTextWithItsFormatsAndRulers) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler centred;
    centred.alignment = 1;
    TVL3TestRuler indented;
    indented.first = 8;
    indented.left = 18, indented.right = 200, indented.indent = 36;
    indented.tabCount = 1;
    indented.tabs = {100};
    // Bold 18 points for the heading, plain 12 for the body; the second piece goes on in the
    // body's paragraph, with the format it has.
    const std::vector<uint8_t> first = VL3TestTextBlock(
        "Heading\rBody text ", {{0, 2}, {8, 1}}, {centred, indented});
    TVL3TestRuler keep;
    keep.keep = true;
    TVL3TestRun same;
    same.source = static_cast<int16_t>(0x8000);
    const std::vector<uint8_t> second =
        VL3TestTextBlock("goes on\rEnd", {same}, {keep});
    CMivoDocument* document = Convert(ChainedTextFile(first, second));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
    const std::vector<CObject*> texts = ComponentsOf(document, kCWordContentsClassTag);
    ASSERT_EQ(texts.size(), 1u) << "the chain's two pieces make one text";
    auto* text = static_cast<CWordContents*>(texts[0]);
    EXPECT_EQ(TextOf(text), u"Heading\rBody text goes on\rEnd");
    EXPECT_EQ(StyleValueAt(text, 2, false, kCharPropSize), 18 * 0x10000);
    EXPECT_EQ(StyleValueAt(text, 10, false, kCharPropSize), 12 * 0x10000);
    EXPECT_EQ(StyleValueAt(text, 20, false, kCharPropSize), 12 * 0x10000);
    EXPECT_EQ(static_cast<uint32_t>(StyleValueAt(text, 2, true, kParaPropAlignment)),
              0x63656E74u); // 'cent'
    EXPECT_EQ(static_cast<uint32_t>(StyleValueAt(text, 10, true, kParaPropAlignment)),
              0x6C656674u); // 'left'
    EXPECT_EQ(StyleValueAt(text, 10, true, kParaPropLeftIndent), 22 * 0x10000)
        << "margins lie 4 points into the column";
    EXPECT_EQ(StyleValueAt(text, 10, true, kParaPropFirstIndent), 40 * 0x10000);
    const std::vector<CObject*> chains = ComponentsOf(document, kCPipelineClassTag);
    ASSERT_EQ(chains.size(), 1u);
    auto* chain = static_cast<CPipeline*>(chains[0]);
    EXPECT_EQ(chain->UsedElements(), 2) << "the chain runs through both containers";
    EXPECT_EQ(chain->Contents(), text);
    document->CloseDocument();
}

} // namespace

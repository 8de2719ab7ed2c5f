// Hand-made version-3 files with texts converted by the program's own application: the texts
// arrive in text components with their character formats and rulers as styles, chained
// containers make one text chain, and a damaged text is reported as a problem of its container.
#include "extensions/tests/legacyio/vl3_convert_fixture.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/calc_function_group.h"
#include "components/component_list/component_list.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_tool.h"
#include "draw/tools/line_tool.h"
#include "layout/pages/layout_function_group.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "extensions/legacyio/vl3_char_formats.h"
#include "extensions/legacyio/vl3_frames.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_spreadsheet.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "text/calculated/calculated_text.h"
#include "layout/chains/pipeline.h"
#include "text/editing/typing_text.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "word/word_contents.h"
#include "word/word_style_properties.h"
#include "text/calculated/text_element_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <fstream>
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
    file.SetItems(
        {{kKeyFonts, 0, VL3TestList(16, {FontEntry()}, {Bytes("DejaVu Sans")}, 0)},
         {kKeySources, 0, VL3TestList(12, {Source(1, 12, 0), Source(1, 18, kVL3StyleBold)})}});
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
    const std::vector<uint8_t> first =
        VL3TestTextBlock("Heading\rBody text ", {{0, 2}, {8, 1}}, {centred, indented});
    TVL3TestRuler keep;
    keep.keep = true;
    TVL3TestRun same;
    same.source = static_cast<int16_t>(0x8000);
    const std::vector<uint8_t> second = VL3TestTextBlock("goes on\rEnd", {same}, {keep});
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

// A page of containers, each with its own slot; the slots follow the page in the table.
TVL3FileWriter PageOfTexts(const std::vector<TVL3TestSlot>& containers,
                           const std::vector<std::vector<uint8_t>>& blocks,
                           const std::vector<TVL3TestItem>& more = {}) {
    TVL3FileWriter file;
    file.Put16(kVL3HdrPageSize + 2, 792);
    file.Put16(kVL3HdrPageSize + 6, 612);
    file.SetSlots(int16_t(containers.size() + 1));
    std::vector<TVL3TestItem> items{{kKeySources, 0, VL3TestList(12, {Source(0, 12, 0)})}};
    items.insert(items.end(), more.begin(), more.end());
    file.SetItems(items);
    TVL3TestSlot page;
    page.link = 2;
    page.number = 3;
    file.SetSlot(1, page);
    for (size_t i = 0; i < containers.size(); ++i) {
        TVL3TestSlot slot = containers[i];
        slot.page = 1;
        slot.next = i + 1 < containers.size() ? int16_t(i + 3) : 0;
        if (i < blocks.size() && !blocks[i].empty()) {
            slot.flags |= kVL3SlotHasData;
            slot.data = file.AppendData(blocks[i]);
        }
        file.SetSlot(int(i + 2), slot);
    }
    return file;
}

TVL3TestSlot TextSlot(int16_t number, int32_t top, int16_t link = 0, uint32_t flags = 0) {
    TVL3TestSlot slot;
    slot.kind = 2;
    slot.flags = flags;
    slot.top = top, slot.left = 72, slot.bottom = top + 100, slot.right = 400;
    slot.number = number;
    slot.link = link;
    return slot;
}

// The elements the flow runs through from the chain's head.
int32_t FlowLength(CPipeline* chain) {
    int32_t n = 0;
    TPipelineIter it(chain, 0, true, false, false);
    TPipeElement e;
    while (it.PlusPlus(&e) && n < 100)
        ++n;
    return n;
}

CDrawContents* PageDrawing(CMivoDocument* document) {
    for (CObject* pages : ComponentsOf(document, kCPagesClassTag)) {
        CPage* page = static_cast<CPages*>(pages)->PageAt(1);
        if (page) return dynamic_cast<CDrawContents*>(page->Contents());
    }
    return nullptr;
}

TEST_F(VL3TextOpenTest, ADamagedTextIsReportedAndTheOtherContainersAreConverted) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain;
    const std::vector<uint8_t> good = VL3TestTextBlock("Fine", {{0, 1}}, {plain});
    const struct {
        const char* name;
        std::vector<uint8_t> damaged;
    } cases[] = {
        {"counts past the block", TVL3Bytes().I16(2000).I16(0).bytes},
        {"a run count past the block", TVL3Bytes().I16(2).U8('a').U8('b').I16(900).bytes},
        {"an object entry past the block",
         TVL3Bytes().I16(0).I16(0).I16(0).I32(6).I16(60).I16(2).I16(1).bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        CMivoDocument* document =
            Convert(PageOfTexts({TextSlot(1, 72), TextSlot(2, 300)}, {c.damaged, good}));
        ASSERT_NE(document, nullptr) << "a damaged container does not stop the import";
        std::vector<std::u16string> texts;
        for (CObject* text : ComponentsOf(document, kCWordContentsClassTag))
            texts.push_back(TextOf(static_cast<CWordContents*>(text)));
        EXPECT_NE(std::find(texts.begin(), texts.end(), u"Fine"), texts.end());
        CDrawContents* drawing = PageDrawing(document);
        ASSERT_NE(drawing, nullptr);
        EXPECT_EQ(drawing->Count(), 2) << "both containers stand on the page";
        ASSERT_FALSE(app->alerts.empty()) << "the problem is reported";
        EXPECT_NE(app->alerts.back().second.find("could not be read"), std::string::npos)
            << app->alerts.back().second;
        EXPECT_NE(app->alerts.back().second.find("page 3"), std::string::npos)
            << app->alerts.back().second;
        document->CloseDocument();
    }
}

TEST_F(VL3TextOpenTest, AChainOfThreeContainersMakesOneTextInOneChain) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain, keep;
    keep.keep = true;
    TVL3TestRun same;
    same.source = static_cast<int16_t>(0x8000);
    CMivoDocument* document = Convert(PageOfTexts(
        {TextSlot(1, 72, 3), TextSlot(2, 200, 4, kVL3SlotChainFollower),
         TextSlot(3, 330, 0, kVL3SlotChainFollower)},
        {VL3TestTextBlock("One\rTw", {{0, 1}}, {plain}), VL3TestTextBlock("o\rThr", {same}, {keep}),
         VL3TestTextBlock("ee", {same}, {keep})}));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
    const std::vector<CObject*> texts = ComponentsOf(document, kCWordContentsClassTag);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(TextOf(static_cast<CWordContents*>(texts[0])), u"One\rTwo\rThree")
        << "each piece goes on in the paragraph the one before left open";
    const std::vector<CObject*> chains = ComponentsOf(document, kCPipelineClassTag);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(static_cast<CPipeline*>(chains[0])->UsedElements(), 3);
    EXPECT_EQ(FlowLength(static_cast<CPipeline*>(chains[0])), 3) << "the text flows through all";
    EXPECT_EQ(static_cast<CPipeline*>(chains[0])->Contents(), texts[0]);
    CDrawContents* drawing = PageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->Count(), 3);
    EXPECT_EQ(drawing->ContainerCount(), 3) << "every container of the chain shows its part";
    document->CloseDocument();
}

TEST_F(VL3TextOpenTest, ALinkToAContainerNeverRecordedLeavesTheChainOut) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain;
    // The head links to slot 3, a graphic frame, which no chain records.
    TVL3TestSlot other = TextSlot(2, 300);
    other.kind = 5;
    CMivoDocument* document = Convert(
        PageOfTexts({TextSlot(1, 72, 3), other}, {VL3TestTextBlock("Alone", {{0, 1}}, {plain})}));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(ComponentsOf(document, kCPipelineClassTag).empty());
    ASSERT_EQ(ComponentsOf(document, kCWordContentsClassTag).size(), 1u);
    CDrawContents* drawing = PageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->ContainerCount(), 1) << "the first container shows the text alone";
    document->CloseDocument();
}

TEST_F(VL3TextOpenTest, ContainersLinesAndShadowsStandOnTheirPage) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain;
    TVL3TestSlot shadowed = TextSlot(1, 72, 0, kVL3SlotFramed | kVL3SlotShadow);
    TVL3TestSlot turned = TextSlot(2, 200, 0, kVL3SlotQuarterTurn);
    TVL3TestSlot line = TextSlot(3, 400);
    line.kind = 5;
    line.secondColor = 0x4; // running from the top right to the bottom left
    TVL3TestSlot sheet = TextSlot(4, 500);
    sheet.kind = 3;
    CMivoDocument* document = Convert(PageOfTexts({shadowed, turned, line, sheet},
                                                  {VL3TestTextBlock("Shadowed", {{0, 1}}, {plain}),
                                                   VL3TestTextBlock("Turned", {{0, 1}}, {plain})}));
    ASSERT_NE(document, nullptr);
    CDrawContents* drawing = PageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    // The shadow and its container in their group, the turned container, the line and the
    // sheet's container, which stays empty while sheets are not read.
    EXPECT_EQ(drawing->Count(), 6);
    EXPECT_EQ(drawing->ContainerCount(), 2) << "the two texts stand in their containers";
    // The framed container (behind its shadow) has a line, the unframed one none.
    auto border = [&](int32_t index) {
        int16_t style = 0;
        std::vector<uint8_t> record(256);
        uint32_t size = 0;
        drawing->GetObjectData(index, record.data(), uint32_t(record.size()), &size);
        std::memcpy(&style, record.data() + kAreaBorderStyleOffset, sizeof style);
        return style;
    };
    EXPECT_NE(border(2), 0);
    EXPECT_EQ(ComponentsOf(document, kCWordContentsClassTag).size(), 2u);
    document->CloseDocument();
}

// The name of the character style at an offset of the text ("" for an unnamed one).
std::string CharStyleNameAt(CWordContents* text, int32_t offset) {
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t tp = blocks->NewTPAt(offset, 0);
    TFoundRun found;
    text->StyleRuns()->FindRun(tp, &found);
    blocks->FreeTP(tp);
    CStyle* style = text->StyleRuns()->RunCharStyle(found.run);
    if (!style) return "?";
    TempRef<CStr> name(style->Name(nullptr));
    return name.Get() ? name->ToUTF8() : std::string();
}

TEST_F(VL3TextOpenTest, TheFirstOptionNamesTheCharacterStylesOfTheFormats) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain;
    // Bold 18 points, plain 12, then 12 points spaced out twice: variants of the plain one.
    TVL3TestRun spaced{6, 1, 256, 0, 0, 0};
    TVL3TestRun spacedMore{9, 1, 512, 0, 0, 0};
    const std::vector<uint8_t> block =
        VL3TestTextBlock("Bold\rPlain\rSp\rSm", {{0, 2}, {5, 1}, spaced, spacedMore}, {plain});
    for (bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        CMivoDocument* document =
            Convert(ChainedTextFile(block, VL3TestTextBlock("", {}, {})), named);
        ASSERT_NE(document, nullptr);
        const std::vector<CObject*> texts = ComponentsOf(document, kCWordContentsClassTag);
        ASSERT_FALSE(texts.empty());
        auto* text = static_cast<CWordContents*>(texts[0]);
        ASSERT_EQ(TextOf(text), u"Bold\rPlain\rSp\rSm");
        EXPECT_EQ(StyleValueAt(text, 1, false, kCharPropSize), 18 * 0x10000);
        EXPECT_EQ(StyleValueAt(text, 6, false, kCharPropSize), 12 * 0x10000);
        const std::string bold = CharStyleNameAt(text, 1);
        const std::string first = CharStyleNameAt(text, 7);
        const std::string second = CharStyleNameAt(text, 10);
        if (named) {
            EXPECT_NE(bold.find("18 Bold"), std::string::npos) << bold;
            EXPECT_NE(CharStyleNameAt(text, 6).find("12"), std::string::npos);
            EXPECT_NE(first.find("12 Variant"), std::string::npos) << first;
            EXPECT_NE(second.find("12 Variant1"), std::string::npos) << second;
        } else {
            EXPECT_EQ(bold, "") << "a variant of the default character style";
        }
        document->CloseDocument();
    }
}

TEST_F(VL3TextOpenTest, ThePreferencesSetTheDefaultStylesAndTheDocumentsOptions) {
    TLegacyModuleResources module;
    StartModules();
    TVL3FileWriter file;
    file.SetSlots(1);
    const uint32_t kKeyPreferences = 0x52745072; // 'RtPr'
    // 2: 10 points bold; 4: centred, double line spacing; 5: option bit 1.
    // Each item: an int16, the flags at 2, the fields from 6.
    file.SetItems(
        {{kKeyPreferences, 2, TVL3Bytes().I16(0).I16(0x01).I16(0).I16(10).I16(0).U8(0).bytes},
         {kKeyPreferences, 4,
          TVL3Bytes().I16(0).I16(0x10 | 0x0C | 0x1).I16(0).I16(0).I16(0).I16(0).I16(0).bytes},
         {kKeyPreferences, 5, TVL3Bytes().I16(0).I16(0x2).I16(0).I32(0).bytes}});
    CMivoDocument* document = Convert(file);
    ASSERT_NE(document, nullptr);
    CTextStyles* styles = document->TextStyles();
    ASSERT_NE(styles, nullptr);
    auto property = [&](uint32_t classTag, uint32_t tag) {
        CStyle* style = styles->DefaultSheet(classTag);
        TValue value;
        if (!style || style->GetProperty(tag, &value, nullptr, false) < 0) return INT32_MIN;
        return static_cast<int32_t>(value.payload);
    };
    EXPECT_EQ(property(kCCharStyleClassTag, kCharPropSize), 10 * 0x10000);
    EXPECT_EQ(static_cast<uint32_t>(property(kCParaStyleClassTag, kParaPropAlignment)),
              0x63656E74u); // 'cent'
    const struct {
        uint32_t tag;
        bool on;
    } options[] = {{0x164503A, true},
                   {0x164510A, true},
                   {0x16451DA, true},
                   {0x164505A, true},
                   {0x164504A, true}};
    for (const auto& o : options) {
        SCOPED_TRACE(o.tag);
        TValue value;
        ASSERT_EQ(document->GetDocuPropertyOrDefault(o.tag, &value), 0);
        EXPECT_EQ(value.GetBoolean(), o.on);
    }
    document->CloseDocument();
}

constexpr uint32_t kKeyColors = 0x43485461; // 'CHTa'

// A colour entry: kind, the variable-data field, red, green, blue, the name flag (-3: none).
std::vector<uint8_t> ColorEntry(int16_t kind, uint16_t r, uint16_t g, uint16_t b,
                                int16_t nameFlag = 0) {
    return TVL3Bytes().I16(kind).I16(0).I16(r).I16(g).I16(b).I16(nameFlag).bytes;
}
// A tint entry: in use, the colour number, the tint in tenths of a percent.
std::vector<uint8_t> TintEntry(int16_t color, int16_t tint, int32_t used = 1) {
    return TVL3Bytes().I32(used).I16(color).I16(tint).bytes;
}

// Six words, one in each colour: 1 the first colour (black), 2 red, 3 half red, 4 paper, 6 an
// unnamed blue, 7 a green named "Leaf"; tint 5 is empty and colour 3 too.
const char kColoredWords[] = "Black Red Pink White Blue Leaf";

// A one-page file with one framed text container holding the coloured words, with the fonts
// and sources of ChainedTextFile and the colour and tint lists.
TVL3FileWriter ColoredText() {
    TVL3FileWriter file;
    file.Put16(kVL3HdrPageSize + 2, 792);
    file.Put16(kVL3HdrPageSize + 6, 612);
    file.SetSlots(2);
    file.SetItems(
        {{kKeyFonts, 0, VL3TestList(16, {FontEntry()}, {Bytes("DejaVu Sans")}, 0)},
         {kKeySources, 0, VL3TestList(12, {Source(1, 12, 0), Source(1, 24, kVL3StyleBold)})},
         {kKeyColors, 0,
          VL3TestList(12,
                      {ColorEntry(1, 0, 0, 0), ColorEntry(1, 0xFFFF, 0, 0), ColorEntry(0, 1, 1, 1),
                       ColorEntry(1, 0, 0, 0xFFFF, -3), ColorEntry(1, 0, 0x8000, 0)},
                      {Bytes("Ink"), Bytes("Red"), Bytes(""), Bytes(""), Bytes("Leaf")}, 2)},
         {kKeyColors, 1,
          VL3TestList(8,
                      {TintEntry(1, 1000), TintEntry(2, 1000), TintEntry(2, 500), TintEntry(5, 0),
                       TintEntry(1, 1000, 0), TintEntry(4, 1000), TintEntry(5, 1000)})}});
    TVL3TestSlot page;
    page.link = 2;
    page.number = 1;
    file.SetSlot(1, page);
    TVL3TestSlot a;
    a.kind = 2;
    a.flags = kVL3SlotHasData | kVL3SlotFramed;
    a.lineWidth = 1;
    a.top = 72, a.left = 72, a.bottom = 300, a.right = 500;
    a.number = 1;
    a.page = 1;
    TVL3TestRuler wide;
    wide.right = 420;
    a.data = file.AppendData(VL3TestTextBlock(kColoredWords,
                                              {{0, 1, 0, 0, 0, 1},
                                               {6, 1, 0, 0, 0, 2},
                                               {10, 1, 0, 0, 0, 3},
                                               {15, 1, 0, 0, 0, 4},
                                               {21, 1, 0, 0, 0, 6},
                                               {26, 1, 0, 0, 0, 7}},
                                              {wide}));
    file.SetSlot(2, a);
    return file;
}

// The fill colour and tint of the draw style that colours the text at an offset.
struct TTextInk {
    TDirectColor color;
    Fixed tint = 0;
    std::string fillName;
};
// The draw style that colours the text at an offset.
int32_t TextColorAt(CWordContents* text, int32_t offset) {
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t tp = blocks->NewTPAt(offset, 0);
    TFoundRun found;
    text->StyleRuns()->FindRun(tp, &found);
    blocks->FreeTP(tp);
    CCharStyle* style = text->StyleRuns()->RunCharStyle(found.run);
    return style ? style->ColorIndex() : -1;
}

TTextInk InkAt(CMivoDocument* document, CWordContents* text, int32_t offset) {
    TTextInk ink;
    const int32_t fill = TextColorAt(text, offset);
    CDrawStyleList* styles = document->DrawStyleList();
    if (fill <= 0 || !styles) return ink;
    TValue color, tint;
    if (styles->GetFillStyleProp(int16_t(fill), kFillPropColor, &color, false) >= 0)
        ColorOfValue(&color, &ink.color);
    if (styles->GetFillStyleProp(int16_t(fill), kFillPropTint, &tint, false) >= 0)
        ink.tint = static_cast<Fixed>(tint.payload);
    CStyle* style = styles->StyleAt(fill, kCFillStyleClassTag);
    // A tinted variant is unnamed: its name is its named base's.
    while (style && !style->Named() && style->BasedUpon() > 0)
        style = styles->StyleAt(style->BasedUpon(), kCFillStyleClassTag);
    TempRef<CStr> name(style && style->Named() ? style->Name(nullptr) : nullptr);
    ink.fillName = name.Get() ? name->ToUTF8() : std::string();
    return ink;
}

TEST_F(VL3TextOpenTest, TextsTakeTheColoursAndTintsOfTheFile) {
    TLegacyModuleResources module;
    StartModules();
    CMivoDocument* document = Convert(ColoredText());
    ASSERT_NE(document, nullptr);
    const std::vector<CObject*> texts = ComponentsOf(document, kCWordContentsClassTag);
    ASSERT_FALSE(texts.empty());
    auto* text = static_cast<CWordContents*>(texts[0]);
    ASSERT_EQ(TextOf(text), u"Black Red Pink White Blue Leaf");
    const struct {
        int32_t offset;
        uint16_t r, g, b;
        Fixed tint;
        const char* fill;  // the colour's name ("" for none)
        const char* style; // a part of the named character style's name
    } cases[] = {
        {1, 0, 0, 0, 0x10000, "Black", "12 Black"}, // the first colour's own name
        {7, 0xFFFF, 0, 0, 0x10000, "Red", "12 Red"},
        {11, 0xFFFF, 0, 0, 0x8000, "Red", "12 50% of Red"},
        {16, 0xFFFF, 0xFFFF, 0xFFFF, 0x10000, "White", "12 0% of Leaf"}, // tint 0: paper
        {22, 0, 0, 0xFFFF, 0x10000, "", "12"},
        {27, 0, 0x8000, 0, 0x10000, "Leaf", "12 Leaf"}, // after the unnamed one, still aligned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const TTextInk ink = InkAt(document, text, c.offset);
        EXPECT_EQ(ink.color.kind, kColorRGB);
        EXPECT_EQ(ink.color.components[0], c.r);
        EXPECT_EQ(ink.color.components[1], c.g);
        EXPECT_EQ(ink.color.components[2], c.b);
        EXPECT_EQ(ink.tint, c.tint);
        EXPECT_EQ(ink.fillName, c.fill);
        const std::string name = CharStyleNameAt(text, c.offset);
        EXPECT_NE(name.find(c.style), std::string::npos) << name;
    }
    // Two runs of one format share a style, and one that differs in colour only has its own.
    EXPECT_NE(TextColorAt(text, 1), TextColorAt(text, 7));
    document->CloseDocument();
}

TEST_F(VL3TextOpenTest, WithoutBothColourListsTextsKeepTheirStylesColour) {
    TLegacyModuleResources module;
    StartModules();
    TVL3FileWriter file = ColoredText();
    // The tint list's key is changed, so only the colours are there.
    const std::vector<uint8_t>& bytes = file.Bytes();
    const std::vector<uint8_t> key = {'C', 'H', 'T', 'a', 0, 1};
    auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    ASSERT_NE(at, bytes.end());
    file.Put8(size_t(at - bytes.begin()), 'X');
    CMivoDocument* reference = Convert(
        PageOfTexts({TextSlot(1, 72)}, {VL3TestTextBlock("Plain", {{0, 1}}, {TVL3TestRuler()})}));
    ASSERT_NE(reference, nullptr);
    const std::vector<CObject*> plainTexts = ComponentsOf(reference, kCWordContentsClassTag);
    ASSERT_FALSE(plainTexts.empty());
    const int32_t plainColor = TextColorAt(static_cast<CWordContents*>(plainTexts[0]), 1);
    reference->CloseDocument();
    CMivoDocument* document = Convert(file);
    ASSERT_NE(document, nullptr);
    const std::vector<CObject*> texts = ComponentsOf(document, kCWordContentsClassTag);
    ASSERT_FALSE(texts.empty());
    auto* text = static_cast<CWordContents*>(texts[0]);
    for (int32_t offset : {1, 7, 22})
        EXPECT_EQ(TextColorAt(text, offset), plainColor) << offset;
    document->CloseDocument();
}

// With VORLANO_VL3_TEXT_FIXTURES naming a folder, the coloured text's file is written there
// (colours.vl3) to be opened in the program.
TEST(VL3TextFixture, WritesTheColouredTextFile) {
    const char* folder = std::getenv("VORLANO_VL3_TEXT_FIXTURES");
    if (!folder) GTEST_SKIP() << "no fixtures asked for";
    const TVL3FileWriter file = ColoredText();
    std::ofstream out(std::string(folder) + "/colours.vl3", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.Bytes().data()),
              std::streamsize(file.Bytes().size()));
    EXPECT_TRUE(out.good());
}

} // namespace

namespace {

// The colour of the fill or the line of drawing object `index`.
TDirectColor PartColor(CDrawContents* drawing, int32_t index, uint16_t access) {
    TDirectColor color{};
    TValue value;
    const int32_t reference = drawing->CreateObjectDataRef(index, 0);
    if (drawing->FetchProperty(kFillPropColor, &value, reference, access) >= 0)
        ColorOfValue(&value, &color);
    drawing->RemoveObjectDataRef(index, 0);
    return color;
}

// The colour of the fill style that the line style of drawing object `index` paints with.
TDirectColor LineColor(CMivoDocument* document, CDrawContents* drawing, int32_t index) {
    TDirectColor color{};
    std::vector<uint8_t> record(256);
    uint32_t size = 0;
    drawing->GetObjectData(index, record.data(), uint32_t(record.size()), &size);
    int16_t line = 0;
    std::memcpy(&line, record.data() + kAreaBorderStyleOffset, sizeof line);
    // A line style answers the properties of the fill it paints with.
    TValue value;
    CDrawStyleList* styles = document->DrawStyleList();
    if (line > 0 && styles->GetLineStyleProp(line, kFillPropColor, &value, false) >= 0)
        ColorOfValue(&value, &color);
    return color;
}

// The objects of the drawing made by the tool of a class.
std::vector<int32_t> ObjectsOf(CDrawContents* drawing, uint32_t toolClass) {
    std::vector<int32_t> found;
    for (int32_t i = 1; i <= drawing->Count(); ++i) {
        CDrawTool* tool = drawing->GetPrimitiveToolClass(i);
        if (tool && tool->IsA(toolClass)) found.push_back(i);
    }
    return found;
}

// The file of ColoredText with other slots on its page in place of the text's.
TVL3FileWriter ColoredPage(const std::vector<TVL3TestSlot>& slots) {
    TVL3FileWriter file = ColoredText();
    TVL3FileWriter out;
    out.Put16(kVL3HdrPageSize + 2, 792);
    out.Put16(kVL3HdrPageSize + 6, 612);
    out.SetSlots(int16_t(slots.size() + 1));
    out.SetItems({{kKeyColors, 0,
                   VL3TestList(12,
                               {ColorEntry(1, 0, 0, 0), ColorEntry(1, 0xFFFF, 0, 0),
                                ColorEntry(1, 0, 0, 0xFFFF)},
                               {Bytes("Ink"), Bytes("Red"), Bytes("Blue")}, 2)},
                  {kKeyColors, 1,
                   VL3TestList(8, {TintEntry(1, 1000), TintEntry(2, 1000), TintEntry(3, 1000)})}});
    TVL3TestSlot page;
    page.link = 2;
    page.number = 1;
    out.SetSlot(1, page);
    for (size_t i = 0; i < slots.size(); ++i) {
        TVL3TestSlot s = slots[i];
        s.page = 1;
        s.next = i + 1 < slots.size() ? int16_t(i + 3) : 0;
        out.SetSlot(int(i + 2), s);
    }
    return out;
}

} // namespace

TEST_F(VL3TextOpenTest, FramesTakeTheirLinesAndFillsAndHiddenEdgesLeaveColouredLines) {
    TLegacyModuleResources module;
    StartModules();
    // A red-framed container filled blue; a blue frame whose top and bottom edges are hidden; a red
    // line.
    TVL3TestSlot filled = TextSlot(1, 72, 0, kVL3SlotFramed);
    filled.lineWidth = 2;
    filled.color = 2;
    filled.fillKind = 0;
    filled.secondColor = 3;
    TVL3TestSlot edged = TextSlot(2, 300, 0, kVL3SlotFramed | 0x280000);
    edged.lineWidth = 1;
    edged.color = 3;
    edged.fillKind = kVL3FillSolid;
    TVL3TestSlot line = TextSlot(3, 500);
    line.kind = 5;
    line.color = 2;
    line.fillKind = kVL3FillSolid;
    CMivoDocument* document = Convert(ColoredPage({filled, edged, line}));
    ASSERT_NE(document, nullptr);
    CDrawContents* drawing = PageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    const std::vector<int32_t> frames = ObjectsOf(drawing, kCRectDToolClassTag);
    ASSERT_EQ(frames.size(), 2u);
    // The frame line's colour is that of its line style's fill.
    const TDirectColor red = LineColor(document, drawing, frames[0]);
    EXPECT_EQ(red.components[0], 0xFFFF);
    EXPECT_EQ(red.components[2], 0);
    const TDirectColor blue = PartColor(drawing, frames[0], kDrawAccessFill);
    EXPECT_EQ(blue.components[2], 0xFFFF) << "fill kind 0 fills in the second colour";
    EXPECT_EQ(blue.components[0], 0);
    EXPECT_EQ(PartColor(drawing, frames[1], kDrawAccessFill).components[2], 0xFFFF)
        << "fill kind 7 fills in the first colour";
    // The hidden top and bottom leave the left and right edges as lines, grouped with the
    // frame; the graphic frame is the third line.
    const std::vector<int32_t> lines = ObjectsOf(drawing, kCLineDToolClassTag);
    ASSERT_EQ(lines.size(), 3u);
    int vertical = 0;
    for (int32_t l : {lines[0], lines[1]}) {
        TDrawObjHeader head{};
        ASSERT_TRUE(drawing->ObjectHead(l, &head));
        if (head.bounds.right - head.bounds.left <= 0x20000) ++vertical;
        EXPECT_EQ(PartColor(drawing, l, kDrawAccessLine).components[2], 0xFFFF);
    }
    EXPECT_EQ(vertical, 2) << "the two edges left are the upright ones";
    EXPECT_EQ(PartColor(drawing, lines[2], kDrawAccessLine).components[0], 0xFFFF);
    const std::vector<int32_t> groups = ObjectsOf(drawing, kCGroupDToolClassTag);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(drawing->GroupMembers(groups[0]).size(), 3u) << "the frame and its two edges";
    document->CloseDocument();
}

TEST_F(VL3TextOpenTest, AShadowOfThePolygonKindIsTheTwoSidesThatShow) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestSlot plain = TextSlot(1, 72, 0, kVL3SlotFramed | kVL3SlotShadow);
    plain.lineWidth = 1;
    plain.color = 3;
    TVL3TestSlot polygon =
        TextSlot(2, 300, 0, kVL3SlotFramed | kVL3SlotShadow | kVL3SlotPolygonShadow);
    polygon.lineWidth = 1;
    polygon.color = 3;
    CMivoDocument* document = Convert(ColoredPage({plain, polygon}));
    ASSERT_NE(document, nullptr);
    CDrawContents* drawing = PageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    const std::vector<int32_t> polygons = ObjectsOf(drawing, kCPolyDToolClassTag);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(PartColor(drawing, polygons[0], kDrawAccessFill).components[2], 0xFFFF)
        << "the shadow takes the frame's colour";
    // It runs from the frame's left, grown by the 1-point line, to 6 points beyond its right
    // (its bounds take in its own line too).
    TDrawObjHeader head{};
    ASSERT_TRUE(drawing->ObjectHead(polygons[0], &head));
    EXPECT_GE(head.bounds.right - head.bounds.left, (400 - 72 + 2 + 6) << 16);
    EXPECT_LT(head.bounds.right - head.bounds.left, (400 - 72 + 2 + 6 + 2) << 16);
    // Plain shadows are shapes of the frame's class: three rectangles in all.
    EXPECT_EQ(ObjectsOf(drawing, kCRectDToolClassTag).size(), 3u);
    EXPECT_EQ(ObjectsOf(drawing, kCGroupDToolClassTag).size(), 2u);
    document->CloseDocument();
}

TEST_F(VL3TextOpenTest, GroupsOfTheFileBecomeGroupsInnermostFirst) {
    TLegacyModuleResources module;
    StartModules();
    // Slot 2 is the outer group, holding the inner group (slot 5, after it in the table) and a
    // text; the inner group holds a text and a line.
    TVL3TestSlot outer;
    outer.kind = 15;
    outer.number = 1;
    TVL3TestSlot a = TextSlot(2, 72);
    a.group = 2;
    TVL3TestSlot b = TextSlot(3, 200);
    b.group = 5;
    TVL3TestSlot inner;
    inner.kind = 15;
    inner.number = 4;
    inner.group = 2;
    TVL3TestSlot c = TextSlot(5, 400);
    c.kind = 5;
    c.group = 5;
    CMivoDocument* document = Convert(ColoredPage({outer, a, b, inner, c}));
    ASSERT_NE(document, nullptr);
    CDrawContents* drawing = PageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    const std::vector<int32_t> groups = ObjectsOf(drawing, kCGroupDToolClassTag);
    ASSERT_EQ(groups.size(), 2u);
    std::vector<size_t> sizes;
    for (int32_t g : groups)
        sizes.push_back(drawing->GroupMembers(g).size());
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 3}))
        << "the inner group holds its two members, the outer one those and its own text";
    int32_t outermost = 0;
    for (int32_t g : groups) {
        TDrawObjHeader head{};
        ASSERT_TRUE(drawing->ObjectHead(g, &head));
        if (head.parentRef == 0) ++outermost;
    }
    EXPECT_EQ(outermost, 1) << "the inner group stands in the outer one";
    document->CloseDocument();
}

TEST_F(VL3TextOpenTest, AContainerAnchoredInATextStandsInItAsItsContents) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain;
    // The text anchors slot 3, a framed text container of its own, at its object marker.
    const std::vector<uint8_t> objects = TVL3Bytes().I16(6).I16(kVL3ObjectAnchored).I16(3).bytes;
    TVL3TestSlot host = TextSlot(1, 72);
    TVL3TestSlot inner = TextSlot(2, 300, 0, kVL3SlotFramed);
    inner.anchor = 2;
    inner.right = 172, inner.bottom = 340;
    TVL3TestSlot onPage = inner;
    onPage.anchor = 0;
    const struct {
        const char* name;
        std::vector<uint8_t> objects;
        bool placed;
        const TVL3TestSlot* slot = nullptr; // the anchored one when not `inner`
        int32_t containers = 1;             // on the page
    } cases[] = {
        {"an anchored container", objects, true},
        {"an object anchored in itself", TVL3Bytes().I16(6).I16(kVL3ObjectAnchored).I16(2).bytes,
         false},
        {"a slot the file does not have", TVL3Bytes().I16(6).I16(kVL3ObjectAnchored).I16(40).bytes,
         false},
        // Named by the text but standing on its page: it stays there alone.
        {"a container on its page", objects, false, &onPage, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        CMivoDocument* document =
            Convert(PageOfTexts({host, c.slot ? *c.slot : inner},
                                {VL3TestTextBlock("See \x01 here", {{0, 1}}, {plain}, c.objects),
                                 VL3TestTextBlock("Inside", {{0, 1}}, {plain})}));
        ASSERT_NE(document, nullptr);
        std::vector<std::u16string> texts;
        CWordContents* hostText = nullptr;
        for (CObject* text : ComponentsOf(document, kCWordContentsClassTag)) {
            texts.push_back(TextOf(static_cast<CWordContents*>(text)));
            if (texts.back().rfind(u"See", 0) == 0) hostText = static_cast<CWordContents*>(text);
        }
        ASSERT_NE(hostText, nullptr);
        CFloatingObjects* objects = hostText->FloatingObjects(false);
        CDrawContents* page = PageDrawing(document);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->ContainerCount(), c.containers)
            << "an anchored container is not on the page";
        if (c.placed) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), u"Inside"), texts.end());
            ASSERT_NE(objects, nullptr);
            EXPECT_EQ(objects->Count(), 1) << "the anchored text stands in the text";
            EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
        } else {
            EXPECT_TRUE(!objects || objects->Count() == 0);
            EXPECT_NE(std::find(texts.begin(), texts.end(), u"See   here"), texts.end())
                << "the space keeps the object's place";
            EXPECT_FALSE(app->alerts.empty()) << "the text is reported as not fully converted";
        }
        document->CloseDocument();
    }
}

// An anchored container whose contents cannot be read keeps the space it was named at and is
// listed among the problems under its own kind; it stays free, so that a later entry of the
// same text that names it tries again (and is listed again) instead of finding it taken.
TEST_F(VL3TextOpenTest, AnAnchoredContainerThatFailsIsListedAndStaysFree) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain;
    const std::vector<uint8_t> naming = TVL3Bytes().I16(6).I16(kVL3ObjectAnchored).I16(3).bytes;
    std::vector<uint8_t> twice = naming;
    twice.insert(twice.end(), naming.begin(), naming.end());
    TVL3TestSlot inner = TextSlot(2, 300, 0, kVL3SlotFramed);
    inner.anchor = 2;
    inner.right = 172, inner.bottom = 340;
    const std::vector<uint8_t> damaged = TVL3Bytes().I16(2000).I16(0).bytes;
    const struct {
        const char* name;
        const char* text;
        std::vector<uint8_t> objects;
        const char* listed;
    } cases[] = {
        {"named once", "See \x01 here", naming, "1 container(s) could not be read"},
        {"named twice", "See \x01 and \x01 here", twice, "2 container(s) could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        CMivoDocument* document =
            Convert(PageOfTexts({TextSlot(1, 72), inner},
                                {VL3TestTextBlock(c.text, {{0, 1}}, {plain}, c.objects), damaged}));
        ASSERT_NE(document, nullptr);
        CWordContents* host = nullptr;
        for (CObject* text : ComponentsOf(document, kCWordContentsClassTag))
            if (TextOf(static_cast<CWordContents*>(text)).rfind(u"See", 0) == 0)
                host = static_cast<CWordContents*>(text);
        ASSERT_NE(host, nullptr);
        CFloatingObjects* floating = host->FloatingObjects(false);
        EXPECT_TRUE(!floating || floating->Count() == 0) << "nothing stands in the text";
        ASSERT_FALSE(app->alerts.empty());
        const std::string& report = app->alerts.back().second;
        EXPECT_NE(report.find(c.listed), std::string::npos) << report;
        EXPECT_NE(report.find("of text on page 3"), std::string::npos) << report;
        document->CloseDocument();
    }
}

// The drawings of the document other than its pages' own.
std::vector<CDrawContents*> PlacedDrawings(CMivoDocument* document) {
    std::vector<CDrawContents*> found;
    CDrawContents* page = PageDrawing(document);
    for (CObject* object : ComponentsOf(document, kCDrawContentsClassTag))
        if (object != page) found.push_back(static_cast<CDrawContents*>(object));
    return found;
}

// A line, or a group of a line and a framed text, anchored in a text stands in the text as a
// drawing of its own that holds them, as large as they are together; the page has none of
// them.
TEST_F(VL3TextOpenTest, LinesAndGroupsAnchoredInATextStandInItAsADrawing) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain;
    const std::vector<uint8_t> objects = TVL3Bytes().I16(6).I16(kVL3ObjectAnchored).I16(3).bytes;
    TVL3TestSlot host = TextSlot(1, 72);
    TVL3TestSlot line = TextSlot(2, 300);
    line.kind = 5;
    line.lineWidth = 1;
    line.anchor = 2;
    line.right = 172, line.bottom = 340; // 100 by 40 points
    TVL3TestSlot group;
    group.kind = 15;
    group.number = 2;
    group.anchor = 2;
    TVL3TestSlot member = line;
    member.anchor = 0;
    member.group = 3;
    TVL3TestSlot framed = TextSlot(3, 320, 0, kVL3SlotFramed);
    framed.lineWidth = 2;
    framed.group = 3;
    framed.left = 100, framed.right = 200, framed.bottom = 360;
    std::vector<uint8_t> twice = objects;
    twice.insert(twice.end(), objects.begin(), objects.end());
    const struct {
        const char* name;
        std::vector<TVL3TestSlot> slots;
        const char* text;
        std::vector<uint8_t> objects;
        size_t lines, frames, groups;
        int32_t width, height; // points, the lines' widths included
        bool reported;
    } cases[] = {
        {"a line", {host, line}, "See \x01 here", objects, 1, 0, 0, 102, 42, false},
        // The line from 72 to 172 across and the frame from 100 to 200 grown by 2 points.
        {"a group of a line and a framed text",
         {host, group, member, framed},
         "See \x01 here",
         objects,
         1,
         1,
         1,
         202 - 71,
         362 - 299,
         false},
        // A second entry naming the same line keeps its space.
        {"a line anchored twice",
         {host, line},
         "See \x01 here \x01",
         twice,
         1,
         0,
         0,
         102,
         42,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        std::vector<std::vector<uint8_t>> blocks = {
            VL3TestTextBlock(c.text, {{0, 1}}, {plain}, c.objects)};
        for (size_t i = 1; i < c.slots.size(); ++i)
            blocks.push_back(c.slots[i].kind == 2 ? VL3TestTextBlock("Inside", {{0, 1}}, {plain})
                                                  : std::vector<uint8_t>());
        CMivoDocument* document = Convert(PageOfTexts(c.slots, blocks));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(app->alerts.empty(), !c.reported)
            << (app->alerts.empty() ? "" : app->alerts[0].second);
        CWordContents* hostText = nullptr;
        for (CObject* text : ComponentsOf(document, kCWordContentsClassTag))
            if (TextOf(static_cast<CWordContents*>(text)).rfind(u"See", 0) == 0)
                hostText = static_cast<CWordContents*>(text);
        ASSERT_NE(hostText, nullptr);
        CFloatingObjects* floating = hostText->FloatingObjects(false);
        ASSERT_NE(floating, nullptr);
        EXPECT_EQ(floating->Count(), 1) << "the drawing stands in the text";
        CDrawContents* page = PageDrawing(document);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(ObjectsOf(page, kCLineDToolClassTag).empty()) << "no line on the page";
        EXPECT_EQ(page->ContainerCount(), 1) << "the page holds the host text alone";
        const std::vector<CDrawContents*> drawings = PlacedDrawings(document);
        ASSERT_EQ(drawings.size(), 1u);
        CDrawContents* drawing = drawings[0];
        EXPECT_EQ(ObjectsOf(drawing, kCLineDToolClassTag).size(), c.lines);
        EXPECT_EQ(drawing->ContainerCount(), int32_t(c.frames));
        EXPECT_EQ(ObjectsOf(drawing, kCGroupDToolClassTag).size(), c.groups);
        // Every object lies inside the drawing's box, which starts where they start.
        int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (int32_t i = 1; i <= drawing->Count(); ++i) {
            TDrawObjHeader head{};
            if (!drawing->ObjectHead(i, &head) || head.parentRef != 0) continue;
            left = std::min(left, head.bounds.left);
            top = std::min(top, head.bounds.top);
            right = std::max(right, head.bounds.right);
            bottom = std::max(bottom, head.bounds.bottom);
        }
        EXPECT_GE(left, 0);
        EXPECT_GE(top, 0);
        EXPECT_LT(left, 3 << 16) << "the objects keep their places in the box";
        EXPECT_LT(top, 3 << 16);
        EXPECT_LE(right, (c.width + 1) << 16);
        EXPECT_LE(bottom, (c.height + 1) << 16);
        EXPECT_GT(right, (c.width - 4) << 16) << "the box is as wide as what it holds";
        document->CloseDocument();
    }
}

// An entry takes a line or group only when it is anchored in the entry's own text, and each
// line stands in the document once: a line on its page stays there alone, a line anchored in
// another text is not drawn in this one, and a group inside a group another text draws is not
// drawn a second time. The text that names what it cannot take is reported.
TEST_F(VL3TextOpenTest, AnEntryDrawsOnlyWhatIsAnchoredInItsTextAndOnce) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain;
    const auto naming = [](int16_t slot) {
        return TVL3Bytes().I16(6).I16(kVL3ObjectAnchored).I16(slot).bytes;
    };
    TVL3TestSlot line = TextSlot(2, 300);
    line.kind = 5;
    line.lineWidth = 1;
    line.right = 172, line.bottom = 340;
    TVL3TestSlot onPage = line;
    TVL3TestSlot elsewhere = line;
    elsewhere.anchor = 3;
    // The outer group (slot 4) in the first text, the inner one (slot 5) in the second; the
    // line (slot 6) is the inner group's.
    TVL3TestSlot outer;
    outer.kind = 15;
    outer.anchor = 2;
    TVL3TestSlot inner = outer;
    inner.anchor = 3;
    inner.group = 4;
    TVL3TestSlot grouped = line;
    grouped.group = 5;
    // The same groups the other way round: the first text draws the inner group first.
    TVL3TestSlot outerLater = outer;
    outerLater.anchor = 3;
    TVL3TestSlot innerFirst = inner;
    innerFirst.anchor = 2;
    const struct {
        const char* name;
        std::vector<TVL3TestSlot> slots;
        std::vector<std::vector<uint8_t>> blocks;
        size_t inTexts, onPage; // lines
    } cases[] = {
        {"a line that stands on its page",
         {TextSlot(1, 72), onPage},
         {VL3TestTextBlock("See \x01 here", {{0, 1}}, {plain}, naming(3)), {}},
         0,
         1},
        {"a line anchored in another text",
         {TextSlot(1, 72), TextSlot(2, 500), elsewhere},
         {VL3TestTextBlock("See \x01 here", {{0, 1}}, {plain}, naming(4)),
          VL3TestTextBlock("Other", {{0, 1}}, {plain}),
          {}},
         0,
         0},
        {"a group inside a group that another text draws",
         {TextSlot(1, 72), TextSlot(2, 500), outer, inner, grouped},
         {VL3TestTextBlock("See \x01 here", {{0, 1}}, {plain}, naming(4)),
          VL3TestTextBlock("Also \x01 here", {{0, 1}}, {plain}, naming(5)),
          {},
          {},
          {}},
         1,
         0},
        {"a group holding a group that another text drew",
         {TextSlot(1, 72), TextSlot(2, 500), outerLater, innerFirst, grouped},
         {VL3TestTextBlock("See \x01 here", {{0, 1}}, {plain}, naming(5)),
          VL3TestTextBlock("Also \x01 here", {{0, 1}}, {plain}, naming(4)),
          {},
          {},
          {}},
         1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        CMivoDocument* document = Convert(PageOfTexts(c.slots, c.blocks));
        ASSERT_NE(document, nullptr);
        EXPECT_FALSE(app->alerts.empty()) << "the text is reported as not fully converted";
        size_t inTexts = 0;
        for (CDrawContents* drawing : PlacedDrawings(document))
            inTexts += ObjectsOf(drawing, kCLineDToolClassTag).size();
        EXPECT_EQ(inTexts, c.inTexts);
        CDrawContents* page = PageDrawing(document);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(ObjectsOf(page, kCLineDToolClassTag).size(), c.onPage);
        document->CloseDocument();
    }
}

// Placeholder fields become the text's chapter numbers, the first two levels followed by a
// full stop; a text that makes no chapter keeps the space, and the text is reported.
TEST_F(VL3TextOpenTest, PlaceholderFieldsBecomeChapterNumbers) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain;
    static std::vector<std::u16string> names;
    // What the stand-in answers, and whether it writes the chapter.
    static int32_t answer = 0;
    static bool writes = true;
    const struct {
        const char* name;
        int16_t kind;
        bool chapters; // the text makes chapters
        const char16_t* expected;
        const char16_t* format;
        int32_t answer = 0x3C028;
        bool writes = true;
    } cases[] = {
        {"level 1", 50, true, u"Part [n+]. one", u"n+"},
        {"level 2", 51, true, u"Part [nn+]. one", u"nn+"},
        {"level 5", 54, true, u"Part [nnnnn+] one", u"nnnnn+"},
        {"no chapters", 52, false, u"Part   one", nullptr},
        // Success is any answer that is no failure; the text's change is the proof.
        {"a chapter answered with 0", 50, true, u"Part [n+]. one", u"n+", 0},
        {"a success that writes nothing", 51, true, u"Part   one", nullptr, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        names.clear();
        answer = c.answer;
        writes = c.writes;
        // A stand-in for the text's chapters: the range replaced by the format in brackets.
        TStylePropertyCalls calls = StylePropertyCalls();
        calls.insertChapter = nullptr;
        if (c.chapters)
            calls.insertChapter = [](CWordContents* text, const TValue* name,
                                     const TValue* range) -> int32_t {
                TTextRangeInfo info;
                if (!text->ValueToTextRange(range, &info, false, false) ||
                    name->Type() != kTypeCStr)
                    return -1;
                std::u16string s = reinterpret_cast<CStr*>(name->payload)->ToUTF16();
                s = u"[" + s + u"]";
                const TTextRange r{info.start, info.end, 0};
                if (writes) {
                    names.push_back(s.substr(1, s.size() - 2));
                    text->ReplaceText(&r, nullptr, s.data(), int32_t(s.size()), 0);
                }
                text->TextBlocks()->FreeTP(info.start);
                text->TextBlocks()->FreeTP(info.end);
                return answer;
            };
        const TStylePropertyCalls before = SetStylePropertyCalls(calls);
        CMivoDocument* document = Convert(PageOfTexts(
            {TextSlot(1, 72)}, {VL3TestTextBlock("Part \x01 one", {{0, 1}}, {plain},
                                                 TVL3Bytes().I16(4).I16(c.kind).bytes)}));
        SetStylePropertyCalls(before);
        ASSERT_NE(document, nullptr);
        const std::vector<CObject*> texts = ComponentsOf(document, kCWordContentsClassTag);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(TextOf(static_cast<CWordContents*>(texts[0])), c.expected);
        if (c.format) {
            EXPECT_EQ(names, std::vector<std::u16string>{c.format});
            EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
        } else {
            EXPECT_FALSE(app->alerts.empty()) << "the text is reported as not fully converted";
        }
        document->CloseDocument();
    }
}

// With the program's own chapter numbers a placeholder field is a chapter number of its
// level's format, numbered by the text.
TEST_F(VL3TextOpenTest, PlaceholderFieldsAreTheTextsOwnChapterNumbers) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain;
    app->alerts.clear();
    CMivoDocument* document = Convert(PageOfTexts(
        {TextSlot(1, 72)},
        {VL3TestTextBlock("Part \x01 one", {{0, 1}}, {plain}, TVL3Bytes().I16(4).I16(50).bytes)}));
    ASSERT_NE(document, nullptr);
    const std::vector<CObject*> texts = ComponentsOf(document, kCWordContentsClassTag);
    ASSERT_EQ(texts.size(), 1u);
    auto* text = static_cast<CWordContents*>(texts[0]);
    CChapters* chapters = text->Chapters(false);
    ASSERT_NE(chapters, nullptr);
    EXPECT_EQ(chapters->ValidCount(), 1);
    TempRef<CStr> format(new CStr);
    chapters->FormatStringOf(ElementCode(kElemKindChapter, 1), format.Get());
    EXPECT_EQ(format->ToUTF16(), u"n+");
    EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
    chapters->RequestRecalc(ElementCode(kElemKindChapter, 1));
    chapters->Renumber();
    EXPECT_EQ(TextOf(text), u"Part 1. one");
    document->CloseDocument();
}

TEST_F(VL3TextOpenTest, AFormulaInATextIsTheDocumentsStoredFormula) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestRuler plain;
    const std::vector<uint8_t> fourTimesFive = {4, 4, 23, 4, 5, 46, 0};
    const struct {
        const char* name;
        uint8_t storedFormulas; // the item of the settings' stored formulas (0: none)
        bool placed;
    } cases[] = {{"a stored formula", 23, true}, {"a document without stored formulas", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->alerts.clear();
        // The sheet settings (item 13) name the stored formulas (item 23): formula 1 is 4*5.
        std::vector<uint8_t> settings(kVL3CalcSettingsBytes, 0);
        settings[27] = c.storedFormulas;
        TVL3FileWriter file = PageOfTexts(
            {TextSlot(1, 72)},
            {VL3TestTextBlock(
                "Total \x01.", {{0, 1}}, {plain},
                TVL3Bytes().I16(10).I16(kVL3ObjectFormula).I16(1).I16(0).I16(0).bytes)},
            {{0x53685365, 0, settings},
             {0x53685365, 1, VL3TestList(8, {std::vector<uint8_t>(8, 0)}, {fourTimesFive}, 0)}});
        file.Put32(kVL3HdrSheetItem, 13);
        CMivoDocument* document = Convert(file);
        ASSERT_NE(document, nullptr);
        const std::vector<CObject*> texts = ComponentsOf(document, kCWordContentsClassTag);
        ASSERT_EQ(texts.size(), 1u);
        auto* text = static_cast<CWordContents*>(texts[0]);
        auto* formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
        if (c.placed) {
            ASSERT_NE(formulas, nullptr);
            EXPECT_EQ(formulas->ElementCount(), 1) << "the formula stands in the text";
            EXPECT_EQ(TextOf(text), u"Total 20.") << "its result in the space's place";
            EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
        } else {
            EXPECT_TRUE(!formulas || formulas->ElementCount() == 0);
            EXPECT_EQ(TextOf(text), u"Total  .") << "the space keeps the formula's place";
            EXPECT_FALSE(app->alerts.empty()) << "the text is reported as not fully converted";
        }
        document->CloseDocument();
    }
}

// The formulas of a text in the order of the text: each one's place, formula list and index.
struct TTextFormula {
    int32_t at;
    CFormulaList* list;
    int32_t index;
};
std::vector<TTextFormula> FormulasOfText(CWordContents* text) {
    std::vector<TTextFormula> found;
    auto* service = dynamic_cast<CFormulaService*>(CCalculator::Service());
    auto* formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
    TTextElemIter it(formulas);
    TTextElemRecord record;
    while (service && it.NextValid(&record)) {
        int32_t index = 0;
        CFormulaList* list =
            service->LookupFormulaForReceiver(TAddress(text, it.CurrentCode()), &index);
        if (list && index > 0)
            found.push_back({text->TextBlocks()->PosOfTP(record.head.range.start), list, index});
    }
    std::sort(found.begin(), found.end(),
              [](const TTextFormula& a, const TTextFormula& b) { return a.at < b.at; });
    return found;
}

// A text with a formula and a date and a time field, each in a format of the file: the number
// format 1 "0.00", the date formats 1 "yyyy" and 2 "hh:mm".
TVL3FileWriter FieldsFile() {
    TVL3TestRuler plain;
    plain.right = 300;
    const std::vector<uint8_t> fourTimesFive = {4, 4, 23, 4, 5, 46, 0};
    std::vector<uint8_t> settings(kVL3CalcSettingsBytes, 0);
    settings[27] = 23;
    const std::vector<uint8_t> fixed2 = {60, 65, 65, 65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0,  0,  0,  0,  0, 0, 0, 0, 0, 6, 9, 6, 6, 1, 0, 0};
    const std::vector<uint8_t> year = {0, 0, 0, 10, 0, 0, 0, 0, 17, 1, 0};
    const std::vector<uint8_t> clock = {0, 0, 0, 12, 0, 0, 0, 0, 11, ':', 9, 1, 0};
    const std::vector<uint8_t> objects = TVL3Bytes()
                                             .I16(10)
                                             .I16(kVL3ObjectFormula)
                                             .I16(1)
                                             .I16(1)
                                             .I16(0)
                                             .I16(10)
                                             .I16(100)
                                             .I16(1)
                                             .I32(0)
                                             .I16(10)
                                             .I16(101)
                                             .I16(2)
                                             .I32(0)
                                             .bytes;
    TVL3FileWriter file = PageOfTexts(
        {TextSlot(1, 72)},
        {VL3TestTextBlock("Total \x01 on \x01 at \x01.", {{0, 1}}, {plain}, objects)},
        {{0x53685365, 0, settings},
         {0x53685365, 1, VL3TestList(8, {std::vector<uint8_t>(8, 0)}, {fourTimesFive}, 0)},
         {0x466F5461, 0, VL3TestList(4, {{}}, {fixed2}, 0)},
         {0x466F5461, 1, VL3TestList(4, {{}, {}}, {year, clock}, 0)}});
    file.Put32(kVL3HdrSheetItem, 13);
    return file;
}

TEST_F(VL3TextOpenTest, FormulasAndDateAndTimeFieldsShowTheirFormats) {
    TLegacyModuleResources module;
    StartModules();
    // The engine's functions, which the fields call, while the test runs.
    struct TFunctions {
        TFunctions() { CCalcFunctionGroup::Install(); }
        ~TFunctions() { CCalcFunctionGroup::Uninstall(); }
    } functions;
    CMivoDocument* document = Convert(FieldsFile());
    ASSERT_NE(document, nullptr);
    const std::vector<CObject*> texts = ComponentsOf(document, kCWordContentsClassTag);
    ASSERT_EQ(texts.size(), 1u);
    auto* text = static_cast<CWordContents*>(texts[0]);
    auto* formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
    ASSERT_NE(formulas, nullptr);
    EXPECT_EQ(formulas->ElementCount(), 3);
    // The program recalculates the fields once it shows the document: each result then takes
    // the format of the style at its field's start again.
    const std::vector<TTextFormula> placed = FormulasOfText(text);
    ASSERT_EQ(placed.size(), 3u);
    // The year is read on both sides of the calculation, which may run across a new year.
    const auto yearNow = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return std::to_string(local.tm_year + 1900);
    };
    const std::string yearBefore = yearNow();
    for (const TTextFormula& formula : placed)
        formula.list->CalculateAndStore(formula.index, 0);
    const std::string yearAfter = yearNow();
    const std::u16string shown = TextOf(text);
    const std::string narrow(shown.begin(), shown.end());
    EXPECT_TRUE(narrow.substr(0, 20) == "Total 20.00 on " + yearBefore + " " ||
                narrow.substr(0, 20) == "Total 20.00 on " + yearAfter + " ")
        << narrow;
    // The time in hours and minutes: "at h:mm." or "at hh:mm.", whichever the hour's form is.
    ASSERT_GE(narrow.size(), 28u) << narrow;
    EXPECT_EQ(narrow.substr(20, 3), "at ");
    const std::string time = narrow.substr(23, narrow.size() - 24);
    const size_t colon = time.find(':');
    ASSERT_NE(colon, std::string::npos) << narrow;
    EXPECT_TRUE(colon == 1 || colon == 2) << narrow;
    EXPECT_EQ(time.size() - colon - 1, 2u) << narrow;
    EXPECT_EQ(narrow.back(), '.');
    EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
    document->CloseDocument();
}

// A text with the three page-number fields: the page's number, the number of pages and the
// next page's number.
TVL3FileWriter PageFieldsFile() {
    TVL3TestRuler plain;
    plain.right = 300;
    TVL3Bytes objects;
    for (int16_t kind : {300, 302, 301})
        objects.I16(4).I16(kind);
    return PageOfTexts({TextSlot(1, 72)}, {VL3TestTextBlock("Page \x01 of \x01, then \x01.",
                                                            {{0, 1}}, {plain}, objects.bytes)});
}

TEST_F(VL3TextOpenTest, PageNumberFieldsBecomeTheLayoutsPageFunctions) {
    TLegacyModuleResources module;
    StartModules();
    struct TFunctions {
        TFunctions() {
            CCalcFunctionGroup::Install();
            CLayoutFunctionGroup::Install();
        }
        ~TFunctions() {
            CLayoutFunctionGroup::Uninstall();
            CCalcFunctionGroup::Uninstall();
        }
    } functions;
    CMivoDocument* document = Convert(PageFieldsFile());
    ASSERT_NE(document, nullptr);
    const std::vector<CObject*> texts = ComponentsOf(document, kCWordContentsClassTag);
    ASSERT_EQ(texts.size(), 1u);
    // Each field's formula, in the order of the text.
    std::vector<std::string> sources;
    for (const TTextFormula& formula : FormulasOfText(static_cast<CWordContents*>(texts[0]))) {
        CStr source;
        formula.list->RecordText(formula.index, 0, &source);
        const std::u16string wide = source.ToUTF16();
        sources.emplace_back(wide.begin(), wide.end());
    }
    EXPECT_EQ(sources, (std::vector<std::string>{"VLPAGE()", "VLPAGECOUNT()", "VLPAGE()+1"}));
    EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
    document->CloseDocument();
}

// With VORLANO_VL3_TEXT_FIXTURES naming a folder, fields.vl3 and pagefields.vl3 are written there
// to be opened in the program: a text with a formula and a date and a time field in formats of
// the file, and a text with the page-number fields.
TEST(VL3TextFixture, WritesTheFieldsFile) {
    const char* folder = std::getenv("VORLANO_VL3_TEXT_FIXTURES");
    if (!folder) GTEST_SKIP() << "no fixtures asked for";
    for (const auto& [name, file] :
         {std::pair{"/fields.vl3", FieldsFile()}, std::pair{"/pagefields.vl3", PageFieldsFile()}}) {
        const std::vector<uint8_t>& bytes = file.Bytes();
        std::ofstream out(std::string(folder) + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_TRUE(out.good()) << name;
    }
}

// With VORLANO_VL3_TEXT_FIXTURES naming a folder, frames.vl3 is written there to be opened in
// the program: a text on a pale fill in a blue frame with a blue shadow of the polygon kind and
// a framed text anchored in it, a red
// frame whose top and bottom are hidden, and a group of a text and a line.
TEST(VL3TextFixture, WritesTheFramesFile) {
    const char* folder = std::getenv("VORLANO_VL3_TEXT_FIXTURES");
    if (!folder) GTEST_SKIP() << "no fixtures asked for";
    TVL3TestRuler plain;
    plain.right = 300;
    TVL3TestSlot host = TextSlot(1, 72, 0, kVL3SlotFramed | kVL3SlotShadow | kVL3SlotPolygonShadow);
    host.lineWidth = 2;
    host.fillKind = 0;
    host.color = 3;
    host.secondColor = 4;
    host.bottom = 260;
    TVL3TestSlot note = TextSlot(2, 0, 0, kVL3SlotFramed);
    note.anchor = 2;
    note.lineWidth = 1;
    note.right = 220, note.bottom = 40;
    TVL3TestSlot edged = TextSlot(3, 300, 0, kVL3SlotFramed | 0x280000);
    edged.lineWidth = 3;
    edged.color = 2;
    TVL3TestSlot group;
    group.kind = 15;
    group.number = 4;
    TVL3TestSlot grouped = TextSlot(5, 450);
    grouped.group = 5;
    grouped.bottom = 500;
    TVL3TestSlot line = TextSlot(6, 510);
    line.kind = 5;
    line.lineWidth = 2;
    line.color = 3;
    line.fillKind = kVL3FillSolid;
    line.bottom = 540;
    line.group = 5;
    const std::vector<uint8_t> anchor = TVL3Bytes().I16(6).I16(kVL3ObjectAnchored).I16(3).bytes;
    TVL3FileWriter file = PageOfTexts(
        {host, note, edged, group, grouped, line},
        {VL3TestTextBlock("A text on a pale fill, with a framed text anchored in it: "
                          "\x01 and the text goes on behind it.",
                          {{0, 1}}, {plain}, anchor),
         VL3TestTextBlock("Anchored text", {{0, 1}}, {plain}),
         VL3TestTextBlock("Left and right edges only", {{0, 1}}, {plain}),
         {},
         VL3TestTextBlock("A group of this text and a line", {{0, 1}}, {plain})},
        // The colours: black, red, blue and a pale yellow.
        {{kKeyColors, 0,
          VL3TestList(12,
                      {ColorEntry(1, 0, 0, 0), ColorEntry(1, 0xFFFF, 0, 0),
                       ColorEntry(1, 0, 0, 0xFFFF), ColorEntry(1, 0xFFFF, 0xFFFF, 0xB000)},
                      {Bytes("Ink"), Bytes("Red"), Bytes("Blue"), Bytes("Pale")}, 2)},
         {kKeyColors, 1,
          VL3TestList(8, {TintEntry(1, 1000), TintEntry(2, 1000), TintEntry(3, 1000),
                          TintEntry(4, 1000)})}});
    std::ofstream out(std::string(folder) + "/frames.vl3", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.Bytes().data()),
              std::streamsize(file.Bytes().size()));
    EXPECT_TRUE(out.good());
}

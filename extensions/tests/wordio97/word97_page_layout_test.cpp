// The page layout of a Word 97 document opened as a new document: the containers of the first
// section's pages from its margins, the master pages (a first-page master only with a title
// page, a left part only with facing pages), one container per header and footer story that
// the layout shows, the LibreOffice fixtures' page setup equal to their flat ODT sources, and
// headers and footers with fields shown on every page by a text of that page's own.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/calc_function_group.h"
#include "calc/functions/runtime_function.h"
#include "calc/interpreter/interpreter.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "core/lists/fixed_list.h"
#include "core/numeric/twips.h"
#include "core/streams/file_stream.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "extensions/tests/wordio97/built_resources.h"
#include "extensions/tests/wordio97/word97_translator_fixture.h"
#include "extensions/tests/wordio97/word_page_numbers_support.h"
#include "extensions/wordio97/word97_page_layout.h"
#include "extensions/wordio97/word97_reader.h"
#include "layout/chains/master_pipe.h"
#include "layout/chains/pipeline.h"
#include "layout/import/import_pages.h"
#include "layout/pages/layout_function_group.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "storage/item_containers/bento_container.h"
#include "core/dictionaries/tagged_access.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "text/calculated/text_element_kinds.h"
#include "text/calculated/calculated_text.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/text_reflow.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_saver.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace Word97;
using namespace Word97Fixture;

int32_t T(int64_t twips) {
    return TwipsToFixedPoints(twips);
}

TWordSep Section(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom, uint32_t gutter,
                 uint32_t headerTop, uint32_t footerBottom) {
    TWordSep s{};
    s.xaPage = 11906;
    s.yaPage = 16838;
    s.dxaLeft = left;
    s.dxaRight = right;
    s.dyaTop = top;
    s.dyaBottom = bottom;
    s.dzaGutter = gutter;
    s.dyaHdrTop = headerTop;
    s.dyaHdrBottom = footerBottom;
    return s;
}

const TPoint kA4(T(11906), T(16838));
const TRect kPrintable(T(200), T(300), T(11906 - 200), T(16838 - 300));

TEST(Word97PageFramesTest, TheContainersFollowTheMarginsHeaderAndFooterDistances) {
    const struct {
        const char* what;
        TWordSep section;
        bool mirrored;
        TRect rightBody, rightHeader, rightFooter, leftBody;
    } cases[] = {
        {"plain", Section(1417, 1134, 1134, 1134, 0, 709, 709), false,
         TRect(T(1417), T(1134), kA4.x - T(1134), kA4.y - T(1134)),
         TRect(T(1417), T(709), kA4.x - T(1134), T(1134)),
         TRect(T(1417), kA4.y - T(1134), kA4.x - T(1134), kA4.y - T(709)),
         TRect(T(1417), T(1134), kA4.x - T(1134), kA4.y - T(1134))},
        // A header distance above the top margin gives an empty header at the body's top; a
        // footer distance above the bottom margin an empty footer at its bottom.
        {"distances beyond the margins", Section(1417, 1134, 500, 1000, 0, 900, 2000), false,
         TRect(T(1417), T(500), kA4.x - T(1134), kA4.y - T(1000)),
         TRect(T(1417), T(500), kA4.x - T(1134), T(500)),
         TRect(T(1417), kA4.y - T(1000), kA4.x - T(1134), kA4.y - T(1000)),
         TRect(T(1417), T(500), kA4.x - T(1134), kA4.y - T(1000))},
        // Mirrored: the left page has dxaRight on its left, dxaLeft + gutter on its right.
        {"mirrored with a gutter", Section(1417, 850, 1134, 1134, 567, 709, 709), true,
         TRect(T(1417) + T(567), T(1134), kA4.x - T(850), kA4.y - T(1134)),
         TRect(T(1417) + T(567), T(709), kA4.x - T(850), T(1134)),
         TRect(T(1417) + T(567), kA4.y - T(1134), kA4.x - T(850), kA4.y - T(709)),
         TRect(T(850), T(1134), kA4.x - T(1417) - T(567), kA4.y - T(1134))},
        // Margins that leave no width or no height take the printable area; the header and
        // footer distances then lie outside the body and leave both empty.
        {"no room", Section(7000, 7000, 9000, 9000, 0, 709, 709), false,
         TRect(kPrintable.left, kPrintable.top, kPrintable.right, kPrintable.bottom),
         TRect(kPrintable.left, kPrintable.top, kPrintable.right, kPrintable.top),
         TRect(kPrintable.left, kPrintable.bottom, kPrintable.right, kPrintable.bottom),
         TRect(kPrintable.left, kPrintable.top, kPrintable.right, kPrintable.bottom)},
    };
    auto same = [](const TRect& a, const TRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TWord97PageFrames f = Word97PageFrames(c.section, c.mirrored, kA4, kPrintable);
        EXPECT_TRUE(same(f.rightBody, c.rightBody));
        EXPECT_TRUE(same(f.rightHeader, c.rightHeader));
        EXPECT_TRUE(same(f.rightFooter, c.rightFooter));
        EXPECT_TRUE(same(f.leftBody, c.leftBody));
        EXPECT_EQ(f.leftHeader.top, f.rightHeader.top);
        EXPECT_EQ(f.leftHeader.left, f.leftBody.left);
        EXPECT_EQ(f.leftFooter.right, f.leftBody.right);
    }
}

class Word97PageLayoutTest : public Word97TranslatorTest {
protected:
    // The texts of the document's text components but the main text (the first), by their
    // first paragraph.
    std::vector<std::u16string> StoryTexts(CMivoDocument* document) {
        std::vector<std::u16string> out;
        for (int nth = 2; auto* text = Head<CWordContents>(document, nth); ++nth) {
            std::u16string all = text->TextBlocks()->Text();
            // Up to its first paragraph end: a mark, or the text's own end.
            out.push_back(all.substr(0, all.find_first_of(u"\r\xE834\xE835")));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static int32_t ObjectsOn(CPage* part) {
        auto* drawing = part ? dynamic_cast<CDrawContents*>(part->Contents()) : nullptr;
        return drawing ? drawing->Count() : -1;
    }
    // The headers' and footers' texts (by their first paragraph) and the extent of the master
    // container that shows each.
    std::map<std::u16string, TPoint> StoryExtents(CMivoDocument* document) {
        std::map<std::u16string, TPoint> out;
        for (int nth = 2; auto* text = Head<CWordContents>(document, nth); ++nth) {
            CContainers* containers = text->Containers();
            if (!containers || containers->Count() < 1) continue;
            TPoint extent;
            bool covered = false;
            containers->GetContainerExtend(1, &extent, &covered);
            std::u16string all = text->TextBlocks()->Text();
            out[all.substr(0, all.find(u'\r'))] = extent;
        }
        return out;
    }
};

// Six header stories of a section after the six note separators, each a paragraph.
TDoc SixStories(bool titlePage) {
    TDoc doc;
    doc.main = u"Body text\r";
    doc.headers = u"Even header\rOdd header\rEven footer\rOdd footer\rFirst header\r"
                  u"First footer\r\r";
    doc.headerCps = {0, 0, 0, 0, 0, 0, 0, 12, 23, 35, 46, 59, 72, 73};
    doc.sectionCps = {0, int32_t(doc.main.size())};
    if (titlePage) doc.sectionSprms = {0x0A, 0x30, 1}; // sprmSFTitlePage
    return doc;
}

// Without facing pages the even-page stories are ignored; without a title page there is no
// first-page master and the first-page stories are ignored too.
TEST_F(Word97PageLayoutTest, OnlyTheStoriesThePagesShowGetContainers) {
    const struct {
        bool title;
        int32_t masterPages;
        std::vector<std::u16string> stories;
    } cases[] = {
        {false, 1, {u"Odd footer", u"Odd header"}},
        {true, 2, {u"First footer", u"First header", u"Odd footer", u"Odd header"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CWord97 translator;
        ASSERT_EQ(Translate(translator, Write(Build(SixStories(c.title)))), 0);
        CMivoDocument* document = Result();
        ASSERT_NE(document, nullptr);
        EXPECT_FALSE(translator.Reader()->FacingPages());
        EXPECT_EQ(translator.Reader()->FirstSection().fTitlePage, c.title ? 1 : 0);
        EXPECT_EQ(StoryTexts(document), c.stories);
        auto* masters = Head<CMasterPages>(document);
        ASSERT_NE(masters, nullptr);
        ASSERT_EQ(masters->PageCount(), c.masterPages);
        for (int32_t m = 1; m <= c.masterPages; ++m) {
            CMasterPage* master = masters->MasterPageAt(m);
            EXPECT_EQ(master->Left(), nullptr);
            // The body, the header and the footer.
            EXPECT_EQ(ObjectsOn(master->Right()), 3);
        }
        if (c.title) {
            EXPECT_EQ(masters->MasterPageAt(1)->RuleKind(), kRuleIndexFromStart);
            EXPECT_EQ(masters->MasterPageAt(1)->RuleParam(), 1);
            EXPECT_EQ(masters->MasterPageAt(2)->RuleKind(), kRuleGeneral);
        }
        // The body flows through one container of each master page's.
        auto* chain = Head<CMasterPipe>(document);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->UsedElements(), c.masterPages);
    }
}

// A story whose limits lie outside the header story has no text and gets no container; the
// stories before it keep theirs.
TEST_F(Word97PageLayoutTest, AStoryOutsideTheHeaderStoryGetsNoContainer) {
    TDoc doc = SixStories(false);
    doc.headerCps = {0, 0, 0, 0, 0, 0, 0, 12, 23, 35, 9999, 10000, 10001, 10002};
    CWord97 translator;
    ASSERT_EQ(Translate(translator, Write(Build(doc))), 0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(translator.StoryHasText(kOddHeader));
    EXPECT_FALSE(translator.StoryHasText(kOddFooter));
    EXPECT_EQ(StoryTexts(document), std::vector<std::u16string>{u"Odd header"});
    auto* masters = Head<CMasterPages>(document);
    ASSERT_NE(masters, nullptr);
    EXPECT_EQ(ObjectsOn(masters->MasterPageAt(1)->Right()), 2);
}

// The fixtures LibreOffice wrote from the flat ODT sources beside them: the first section's
// page and margins are the source's (in twips, within one), the headers and footers the
// source's texts, in containers of the margins' sizes.
TEST_F(Word97PageLayoutTest, LibreOfficeDocumentsKeepTheirSourcesPagesAndHeaders) {
    const double cm = 1440 / 2.54;
    const struct {
        const char* file;
        double left, right, headerTop, footerBottom;
        bool facing, title;
        int32_t masterPages;
        std::vector<std::u16string> stories;
    } cases[] = {
        // headers.fodt: mirrored pages, margins 2.5 / 1.5 / 2 / 2 cm, a first page's own
        // header and footer.
        {"headers.doc",
         2.5,
         1.5,
         2,
         2,
         true,
         true,
         2,
         {u"First Page Footer Text", u"First Page Header Text", u"Left Page Footer Text",
          u"Left Page Header Text", u"Right Page Footer Text", u"Right Page Header Text"}},
        // plain_headers.fodt: margins 3 / 2 / 2.5 / 2 cm.
        {"plain_headers.doc",
         3,
         2,
         2.5,
         2,
         false,
         false,
         1,
         {u"Plain Footer Text", u"Plain Header Text"}},
    };
    const std::string folder = VORLANO_WORDIO97_DATA_DIR;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CWord97 translator;
        ASSERT_EQ(Translate(translator, folder + "/" + c.file), 0);
        CMivoDocument* document = Result();
        ASSERT_NE(document, nullptr);
        const TWord97HeaderHandler* reader = translator.Reader();
        ASSERT_TRUE(reader && reader->SectionTaken());
        const TWordSep& s = reader->FirstSection();
        EXPECT_NEAR(double(s.xaPage), 21 * cm, 1.0);
        EXPECT_NEAR(double(s.yaPage), 29.7 * cm, 1.0);
        EXPECT_NEAR(double(s.dxaLeft), c.left * cm, 1.0);
        EXPECT_NEAR(double(s.dxaRight), c.right * cm, 1.0);
        // The source's page margins are the header's and footer's distances from the edge;
        // the body lies below the header (at most 0.5 cm high and 0.5 cm apart in the source;
        // LibreOffice gives it the height it measures).
        EXPECT_NEAR(double(s.dyaHdrTop), c.headerTop * cm, 1.0);
        EXPECT_NEAR(double(s.dyaHdrBottom), c.footerBottom * cm, 1.0);
        EXPECT_GT(s.dyaTop, s.dyaHdrTop);
        EXPECT_LE(double(s.dyaTop), (c.headerTop + 1) * cm + 1);
        EXPECT_GT(s.dyaBottom, s.dyaHdrBottom);
        EXPECT_LE(double(s.dyaBottom), (c.footerBottom + 1) * cm + 1);
        EXPECT_EQ(reader->FacingPages(), c.facing);
        EXPECT_EQ(reader->MirrorMargins(), c.facing);
        EXPECT_EQ(s.fTitlePage, c.title ? 1 : 0);
        EXPECT_EQ(StoryTexts(document), c.stories);
        auto* masters = Head<CMasterPages>(document);
        ASSERT_NE(masters, nullptr);
        // A4 lies within 1 % of the document's own page, which it keeps.
        const TPoint size = masters->DefaultPageSize();
        EXPECT_FALSE(ImportPageSizeDiffers(size.x, size.y, T(s.xaPage), T(s.yaPage)));
        ASSERT_EQ(masters->PageCount(), c.masterPages);
        CMasterPage* general = masters->MasterPageAt(c.masterPages);
        EXPECT_EQ(general->Left() != nullptr, c.facing);
        // Every header and footer spans the body's width and the distance to the body.
        const int32_t width = size.x - T(s.dxaLeft) - T(s.dxaRight);
        for (const auto& [text, extent] : StoryExtents(document)) {
            SCOPED_TRACE(std::string(text.begin(), text.end()));
            EXPECT_EQ(extent.x, width);
            const bool header = text.find(u"Header") != std::u16string::npos;
            EXPECT_EQ(extent.y,
                      header ? T(s.dyaTop) - T(s.dyaHdrTop) : T(s.dyaBottom) - T(s.dyaHdrBottom));
        }
        EXPECT_EQ(StoryExtents(document).size(), c.stories.size());
    }
}

// A story with a floating object becomes a text component of the story's name that a
// rectangle shows; the others are frames' own, unnamed texts.
TEST_F(Word97PageLayoutTest, AStoryWithAFloatingObjectIsANamedTextComponent) {
    const std::string folder = VORLANO_WORDIO97_DATA_DIR;
    CWord97 translator;
    ASSERT_EQ(Translate(translator, folder + "/floating_header.doc"), 0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(translator.HasFloatingObjects(kOddHeader));
    EXPECT_FALSE(translator.HasFloatingObjects(kOddFooter));
    auto* list = dynamic_cast<CComponentList*>(document->ComponentList());
    ASSERT_NE(list, nullptr);
    CStr header(u"Right Page Header"), footer(u"Right Page Footer");
    const int32_t at = list->LookupByName(header);
    ASSERT_GT(at, 0);
    auto* text = dynamic_cast<CWordContents*>(list->ComponentItemAt(at).ClusterHead());
    ASSERT_NE(text, nullptr);
    // The text box stands in the header's text as an object of its own.
    EXPECT_NE(text->TextBlocks()->Text().find(u"Header with a box"), std::u16string::npos);
    EXPECT_LE(list->LookupByName(footer), 0);
    // The header, the footer and the text box's own text.
    const std::vector<std::u16string> texts = StoryTexts(document);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], u"Boxed");
    EXPECT_EQ(texts[1], u"Footer Text");
    EXPECT_NE(texts[2].find(u"Header with a box"), std::u16string::npos);
}

// A translator whose reader turns fields into formulas with the module's lists, as the
// program's does once the module is loaded.
class CFieldsWord97 final : public CWord97 {
protected:
    TWord97HeaderHandler* CreateReader(TStream* stream, COleStorage* storage, CObject* document,
                                       uint16_t options) override {
        TWord97HeaderHandler* made = CWord97::CreateReader(stream, storage, document, options);
        made->SetFieldLists(Word97Fixture::ModuleLists());
        return made;
    }
};

using Word97PageNumbersTest = TPageNumbersTest<Word97PageLayoutTest>;

// pagenum.doc (LibreOffice's, from pagenum.fodt): "Page <page number>" in the header and
// "Pages: <page count>" in the footer of a body of three pages. The master's header and footer
// give each page a copy of its own, with its own field, so that the field's result is that
// page's; the master keeps its texts, and no text is made that no page shows.
TEST_F(Word97PageNumbersTest, EveryPageShowsHeaderAndFooterTextsOfItsOwnWithTheirFields) {
    CFieldsWord97 translator;
    ASSERT_EQ(Translate(translator, std::string(VORLANO_WORDIO97_DATA_DIR) + "/pagenum.doc"), 0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    CPages* pages = LayoutOf(document);
    auto* body = Head<CWordContents>(document);
    ASSERT_TRUE(pages && body);
    Settle(pages, body);
    ASSERT_EQ(pages->PageCount(), 3);
    const std::vector<std::vector<CWordContents*>> texts = PageTextObjects(pages, body);
    std::set<CWordContents*> distinct;
    for (const auto& page : texts)
        for (CWordContents* text : page) {
            distinct.insert(text);
            ASSERT_NE(text->Formulas(false), nullptr);
            EXPECT_EQ(text->Formulas(false)->ValidCount(), 1) << "its own field";
            // Each is shown in one container, on its page.
            ASSERT_NE(text->Containers(), nullptr);
            EXPECT_EQ(text->Containers()->Count(), 1);
        }
    EXPECT_EQ(distinct.size(), 6u) << "a header and a footer of its own on every page";
    // Laid out and calculated, as the program does once the copies stand on their pages, each
    // field gives its own page's number.
    for (CWordContents* text : distinct)
        CalculateFields(text);
    const std::vector<std::vector<std::u16string>> expected = {
        {u"Page 1", u"Pages: 3"}, {u"Page 2", u"Pages: 3"}, {u"Page 3", u"Pages: 3"}};
    EXPECT_EQ(AllPageTexts(pages, body), expected);
    // The master's texts, drawn on the master page alone (the pages show their copies), show a
    // mark in place of a page number.
    for (int nth = 2; auto* text = Head<CWordContents>(document, nth); ++nth)
        if (!distinct.count(text)) {
            EXPECT_GE(Call(kFnPageNumber, text), 0);
        }
    // The body, the master's header and footer, and the pages' copies: nothing else.
    std::set<CWordContents*> all;
    for (int nth = 1; auto* text = Head<CWordContents>(document, nth); ++nth)
        all.insert(text);
    EXPECT_EQ(all.size(), 1u + 2u + 6u);
    for (CWordContents* text : distinct)
        EXPECT_TRUE(all.count(text));

    // The master's texts hold the styles the file gives them: each run's style name, font and
    // size in points.
    using TRun = std::tuple<std::u16string, int16_t, int32_t>;
    using TRuns = std::vector<TRun>;
    auto stylesOf = [](const std::vector<CWordContents*>& texts) {
        std::vector<TRuns> out;
        for (CWordContents* text : texts) {
            TRuns runs;
            CStyleRunsList* list = text->StyleRuns();
            for (int32_t i = 1; list && i <= list->Runs(); ++i) {
                CStr name;
                CStyle* style = list->RunStyle(i);
                CCharStyle* characters = list->RunCharStyle(i);
                const TRCharProp* shown = characters ? characters->GetStyleInfo(0) : nullptr;
                TValue size;
                const bool sized =
                    characters &&
                    characters->GetProperty(kCharPropSize, &size, nullptr, true) >= 0 &&
                    size.Type() == kTypePoints;
                runs.emplace_back(style && style->Name(&name) ? name.ToUTF16() : u"",
                                  shown ? shown->requestedFont : int16_t(-1),
                                  sized ? static_cast<int32_t>(size.payload >> 16) : -1);
            }
            out.push_back(runs);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<CWordContents*> masters;
    for (CWordContents* text : all)
        if (text != body && !distinct.count(text)) masters.push_back(text);
    ASSERT_EQ(masters.size(), 2u);
    // The master's header in a named paragraph style of the document's own whose characters
    // are not the sheet's defaults: coming back in the default style, or in the file's font
    // and size, would show.
    constexpr int32_t kRunningHeadPoints = 17;
    TRuns runningHead;
    {
        CTextStyles* sheet = document->TextStyles();
        ASSERT_NE(sheet, nullptr);
        CWordContents* header = masters[0];
        for (CWordContents* text : masters)
            if (text->TextBlocks()->Text().find(u"Page") != std::u16string::npos) header = text;
        const TRuns before = stylesOf({header}).front();
        ASSERT_FALSE(before.empty());
        ASSERT_NE(std::get<2>(before.back()), kRunningHeadPoints);
        CStr characterName(u"Running Head Characters");
        const int32_t characters =
            sheet->AddStyleElement(kCCharStyleClassTag, 0, &characterName, nullptr, 0);
        const TValue points(kTypePoints, static_cast<uintptr_t>(kRunningHeadPoints << 16));
        ASSERT_GE(sheet->StyleAt(characters, kCCharStyleClassTag)
                      ->SetProperty(kCharPropSize, &points, nullptr),
                  0);
        TTaggedMallocAccess access(0);
        access.SetTypedData(kParaPropCharStyle, kTypeTextStyleRef, &characters, sizeof characters);
        sheet->UseFreeAt(characters, true);
        CStr paragraphName(u"Running Head");
        const int32_t paragraph =
            sheet->AddStyleElement(kCParaStyleClassTag, 0, &paragraphName, access.Buffer(),
                                   static_cast<uint32_t>(access.BufferSize()));
        CTextBlockList* blocks = header->TextBlocks();
        const int32_t from = blocks->NewTPAt(0, 0);
        const int32_t to = blocks->NewTPAt(blocks->TextLength(), 0);
        header->ApplyParagraphStyle(from, to, paragraph);
        blocks->FreeTP(from);
        blocks->FreeTP(to);
        runningHead = stylesOf({header}).front();
        ASSERT_FALSE(runningHead.empty());
        EXPECT_EQ(std::get<0>(runningHead.front()), u"Running Head");
        EXPECT_EQ(std::get<2>(runningHead.front()), kRunningHeadPoints);
    }
    const auto mastersStyles = stylesOf(masters);
    for (const auto& runs : mastersStyles)
        ASSERT_FALSE(runs.empty());
    EXPECT_NE(std::find(mastersStyles.begin(), mastersStyles.end(), runningHead),
              mastersStyles.end());

    // Saved into a file, and that file opened again: the same texts, and each page's copies
    // still shown on their pages.
    const std::string savedPath = temp.path + "/pagenum.vld";
    TMessage save(kMsgSaveRequest, nullptr);
    TFileSpec spec;
    spec.SetNativePath(savedPath);
    TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    save.SetElement(kElemTargetFile, &file, true);
    ASSERT_EQ(ErrorStatusOf([&] { document->Save(&save); }), 0);
    // The document keeps its file open: what it wrote is read from a copy of the file.
    const std::string copyPath = temp.path + "/reopened.vld";
    std::filesystem::copy_file(savedPath, copyPath);
    TempRef<TStream> stream;
    stream.Attach(TFilePath(copyPath).Open(kPermReadWriteExclusive));
    ASSERT_TRUE(stream);
    auto* container = new CBentoContainer(nullptr, "C#+D");
    container->OpenOnStream(stream.Get(), true, false, false);
    {
        RItem root;
        container->RootItem(&root);
        RClusterItem cluster(root);
        ASSERT_TRUE(CObject::IsA(*cluster, kCMivoDocumentClassTag));
        auto* copy = static_cast<CMivoDocument*>(*cluster);
        copy->Opened(0);
        // Read from the file, the entries make their components when asked for them.
        auto* list = static_cast<CComponentList*>(copy->ComponentList());
        std::vector<CWordContents*> textsBack;
        CPages* pagesBack = nullptr;
        for (int32_t k = 1; k <= list->Count(); ++k) {
            if (!list->ComponentValid(k)) continue;
            CObject* component = list->ComponentObjectAt(k);
            if (auto* text = dynamic_cast<CWordContents*>(component)) textsBack.push_back(text);
            if (CObject::IsA(component, kCPagesClassTag) &&
                !CObject::IsA(component, kCMasterPagesClassTag))
                pagesBack = static_cast<CPages*>(component);
        }
        EXPECT_EQ(textsBack.size(), 1u + 2u + 6u) << "no text is left that nothing shows";
        ASSERT_NE(pagesBack, nullptr);
        ASSERT_EQ(pagesBack->PageCount(), 3);
        std::set<CWordContents*> shownBack;
        for (const auto& page : PageTextObjects(pagesBack, textsBack.front())) {
            EXPECT_EQ(page.size(), 2u);
            shownBack.insert(page.begin(), page.end());
        }
        EXPECT_EQ(shownBack.size(), 6u);
        // The master's texts, read as the document opens and its page numbers are worked out,
        // keep their styles and fonts.
        std::vector<CWordContents*> mastersBack;
        for (CWordContents* text : textsBack)
            if (text != textsBack.front() && !shownBack.count(text)) mastersBack.push_back(text);
        EXPECT_EQ(stylesOf(mastersBack), mastersStyles);
        copy->AddRef();
        copy->CloseDocument();
        copy->Release();
    }
    container->Close();
    container->Release();
}

} // namespace

// title_page.doc (LibreOffice's, from title_page.fodt): a title page with a header of its own,
// then three pages each begun by a page break under the running header and a numbered footer.
// The body flows from the title page's frame on through every later page, the layout stops
// growing, and each page shows its own header.
TEST_F(Word97PageNumbersTest, ATitlePageLeadsTheBodyOnToThePagesAfterIt) {
    CFieldsWord97 translator;
    ASSERT_EQ(Translate(translator, std::string(VORLANO_WORDIO97_DATA_DIR) + "/title_page.doc"), 0);
    CMivoDocument* document = Result();
    CPages* pages = LayoutOf(document);
    auto* body = Head<CWordContents>(document);
    ASSERT_TRUE(pages && body);
    // Bounded: a flow that never reaches the later pages asks for page after page.
    Settle(pages, body);
    ASSERT_GE(pages->PageCount(), 4);
    ASSERT_LE(pages->PageCount(), 8) << "the pages stop growing";
    const int32_t settled = pages->PageCount();
    this->app->SendNotis(nullptr);
    EXPECT_EQ(pages->PageCount(), settled);
    // The headers: each page's first text.
    std::vector<std::u16string> heads;
    for (const auto& page : AllPageTexts(pages, body))
        heads.push_back(page.empty() ? u"" : page.front());
    heads.resize(4);
    const std::vector<std::u16string> expected = {u"Title page head", u"Running head of the report",
                                                  u"Running head of the report",
                                                  u"Running head of the report"};
    EXPECT_EQ(heads, expected);
}

// The RTF import translator through the program's own application: a file or transferred data
// opened as a new document (its pages from the RTF page setup, the text in the first page's
// frame), imported at an insertion point, and the options a request brings or asks for.
#include "core/kernel/exception.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/calc_function_group.h"
#include "calc/interpreter/interpreter.h"
#include "components/kernel/pipeline_access.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/layout_function_group.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "core/lists/fixed_list.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/transfer.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/tests/rtfio/rtf_test_support.h"
#include "extensions/tests/wordio97/word_page_numbers_support.h"
#include "text/editing/text_selection.h"
#include "text/engine/text_block_list.h"
#include "word/testing/styled_text_place.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/rtfio/module_entry.h"
#include "extensions/rtfio/rtf_properties.h"
#include "extensions/rtfio/rtf_translator.h"
#include "components/component_list/component_list.h"
#include "core/numeric/twips.h"
#include "layout/chains/master_pipe.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/import/import_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "storage/documents/generation_scopes.h"
#include "storage/documents/mivo_document.h"
#include "host/files/program_folder.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "transfer/translator_registry/translator_registry.h"
#include "runtime/application/dde_server.h"
#include "runtime/application/threads/ui_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/reflow/line_drawing.h"
#include "text/engine/style_runs_list.h"
#include "graphics/values/colour.h"
#include "word/word_contents.h"
#include "word/word_module.h"
#include "text/editing/typing_text.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/style_records/style_bits.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_selection.h"
#include "ui/palettes/styles/style_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <vector>

namespace {

constexpr int32_t P(int32_t points) {
    return points << 16;
}

TEST(RtfTranslatorSetupTest, TwipsBecomeFixedPointsRoundedAwayFromZero) {
    EXPECT_EQ(TwipsToFixedPoints(12240), P(612));
    EXPECT_EQ(TwipsToFixedPoints(1), 3277);   // 65536 / 20 = 3276.8
    EXPECT_EQ(TwipsToFixedPoints(-1), -3277); // the sign decides the rounding
    EXPECT_EQ(TwipsToFixedPoints(0), 0);
    TRTFDocumentFormat format;
    format.flags1 |= TRTFDocumentFormat::kFacingPages;
    const TRTFPageSetup s = TRTFPageSetup::FromFormat(format);
    EXPECT_EQ(s.width, P(612));
    EXPECT_EQ(s.height, P(792));
    EXPECT_EQ(s.left, P(90));
    EXPECT_EQ(s.top, P(72));
    EXPECT_TRUE(s.facing);
    EXPECT_FALSE(s.mirror);
}

TEST(RtfTranslatorSetupTest, OptionBits) {
    const struct {
        int8_t charFormat, paraFormat, styleSheet;
        uint32_t bits;
    } cases[] = {
        {-1, -1, -1, 7},
        {1, 1, 1, 7},
        {0, 1, -1, 5},
        {1, 0, 0, 2},
        {0, 0, 1, 0},  // both formattings off clear the style sheet even when asked
                       // for
        {0, 0, -1, 1}, // a missing option leaves its bit
        {-1, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.charFormat) << int(c.paraFormat) << int(c.styleSheet));
        EXPECT_EQ(TextImportOptionBits(c.charFormat, c.paraFormat, c.styleSheet), c.bits);
    }
}

TEST(RtfTranslatorSetupTest, PageSizeWithinOnePercentIsKept) {
    const struct {
        int32_t width, height;
        bool differs;
    } cases[] = {
        {P(612), P(792), false},
        {P(595), P(842), true},                      // A4
        {P(612) + P(612) / 100, P(792), false},      // exactly 1 %
        {P(612) - P(612) / 100 - 700, P(792), true}, // just beyond
        {P(612), P(800), false},                     // 1.0 % of 800 is 8 points
        {P(612), P(780), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(ImportPageSizeDiffers(c.width, c.height, P(612), P(792)), c.differs);
    }
}

TEST(RtfTranslatorSetupTest, TextFrameFromTheMarginsOrThePrintableArea) {
    TRTFPageSetup s;
    s.left = P(90);
    s.right = P(60);
    s.top = P(72);
    s.bottom = P(36);
    s.gutter = P(18);
    const TRect printable(P(10), P(12), P(600), P(780));
    const TRect plain = ImportBodyFrame(s, TPoint(P(612), P(792)), printable, false);
    EXPECT_EQ(plain.left, P(108));
    EXPECT_EQ(plain.right, P(552));
    EXPECT_EQ(plain.top, P(72));
    EXPECT_EQ(plain.bottom, P(756));
    // The left page of mirrored margins: margins swapped, the gutter on the other side.
    const TRect mirrored = ImportBodyFrame(s, TPoint(P(612), P(792)), printable, true);
    EXPECT_EQ(mirrored.left, P(60));
    EXPECT_EQ(mirrored.right, P(504));
    // Margins that leave no room take the printable area, in that direction only.
    s.left = P(400);
    s.right = P(300);
    const TRect wide = ImportBodyFrame(s, TPoint(P(612), P(792)), printable, false);
    EXPECT_EQ(wide.left, P(10));
    EXPECT_EQ(wide.right, P(600));
    EXPECT_EQ(wide.top, P(72));
    s.top = P(500);
    s.bottom = P(400);
    const TRect tall = ImportBodyFrame(s, TPoint(P(612), P(792)), printable, false);
    EXPECT_EQ(tall.top, P(12));
    EXPECT_EQ(tall.bottom, P(780));
}

class RtfTranslatorTest : public mivo_app_testing::MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        StartModules();
        domains.emplace(ProgramResourceFolder());
        SetRtfModuleDomain(domains->Add("rtfio", TestBuildPath("program/Resources")));
    }
    void TearDown() override {
        request = TempRef<TMessage>();
        SetRtfModuleDomain(nullptr);
        domains.reset();
        MivoAppTest::TearDown();
    }
    std::optional<TTestDomainList> domains;
    std::string Write(const std::string& bytes, const std::string& name = "text.rtf") {
        const std::string path = temp.path + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Translates the file; the status thrown, or 0.
    int32_t Translate(CRTF& translator, const std::string& path, bool options = true,
                      uint16_t flags = 0x4200, const TToken* target = nullptr,
                      uint32_t targetType = 0) {
        TFileSpec spec;
        spec.Set(path.c_str());
        request = TempRef<TMessage>(new TMessage(kMsgTranslate, nullptr));
        TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        request->SetElement(kElemTranslateFile, &fileValue, true);
        TValue flagValue(kTypeInt16, uintptr_t(flags));
        request->SetElement(kElemTranslateFlags, &flagValue, true);
        if (options) {
            TValue on(kTypeBoolean, uintptr_t(1));
            request->SetElement(kElemImportCharFormat, &on, true);
            request->SetElement(kElemImportParaFormat, &on, true);
            request->SetElement(kElemImportStyleSheet, &on, true);
        }
        if (target)
            request->SetElement(kElemTranslateTargetToken, const_cast<TToken*>(target), true);
        if (targetType) {
            TValue kind(kTypeTag, targetType);
            request->SetElement(kElemTranslateTargetType, &kind, true);
        }
        TValue none;
        request->SetElement(kElemTranslateResult, &none, true);
        return ErrorStatusOf([&] { translator.HandleTranslate(request.Get()); });
    }
    CMivoDocument* Result() {
        TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
        if (!result || !TToken::IsToken(result.Get())) return nullptr;
        return dynamic_cast<CMivoDocument*>(static_cast<TToken*>(result.Get())->Object());
    }
    // The new document's layout and text.
    static CPages* PagesOf(CMivoDocument* document) {
        auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
        for (int32_t i = 1; list && i <= list->Count(); ++i)
            if (list->ComponentValid(i))
                if (auto* head = dynamic_cast<CPages*>(list->ComponentItemAt(i).ClusterHead()))
                    if (!dynamic_cast<CMasterPages*>(head)) return head;
        return nullptr;
    }
    static CWordContents* TextOf(CMivoDocument* document) { return Head<CWordContents>(document); }
    // A Letter-sized RTF with the page setup words and `count` numbered paragraphs.
    static std::string LongRtf(const char* setup, int count, const std::string& words) {
        std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\paperw12240\\paperh15840";
        rtf += setup;
        rtf += " ";
        for (int i = 0; i < count; ++i)
            rtf += "\\pard Paragraph " + std::to_string(i) + " " + words + "\\par ";
        return rtf + "}";
    }
    // The drawings that hold the chain's containers, in flow order, and those of the pages.
    static std::vector<CObject*> ContainersInFlow(CPipeline* chain) {
        std::vector<CObject*> out;
        for (int16_t e = chain->Head(); e > 0 && out.size() < 100;) {
            TAddress container;
            TPipeElement element;
            if (!chain->GetAt(e, &container, &element, true)) break;
            out.push_back(container.Object());
            e = (element.flags & kPipeEleStopNext) ? 0 : element.next;
        }
        return out;
    }
    static std::vector<CObject*> PageContents(CPages* pages) {
        std::vector<CObject*> out;
        for (int32_t i = 1; i <= pages->PageCount(); ++i)
            out.push_back(pages->PageAt(i)->Contents());
        return out;
    }
    // The layout's chain through the pages, which follows the master chain.
    static CPipeline* SlaveOf(CPages* pages) {
        CFixedItemList* subs = pages ? pages->SubChains() : nullptr;
        return subs && subs->Count() >= 1
                   ? dynamic_cast<CPipeline*>(TAddress(subs->At(1), 0).Object())
                   : nullptr;
    }
    // Laid out and the requests delivered until the chain stops growing.
    void Settle(CPipeline* slave, CWordContents* text) {
        int32_t before = -1;
        for (int round = 0; round < 40 && before != slave->UsedElements(); ++round) {
            before = slave->UsedElements();
            for (int16_t e = 1; e <= slave->ElementCount(); ++e)
                if (slave->ElementValid(e))
                    if (CTextReflow* reflow = text->ReflowOfElement(1, e)) reflow->ReflowNow(false);
            app->SendNotis(nullptr);
        }
    }
    // The file translated into a new document, its text laid out over the pages.
    struct TLaidOut {
        CMivoDocument* document = nullptr;
        CPages* pages = nullptr;
        CWordContents* text = nullptr;
        CPipeline* chain = nullptr;
    };
    void TranslateAndSettle(const std::string& path, TLaidOut* out) {
        CRTF translator;
        ASSERT_EQ(Translate(translator, path), 0);
        out->document = Result();
        out->pages = PagesOf(out->document);
        out->text = TextOf(out->document);
        ASSERT_TRUE(out->pages && out->text);
        out->chain = SlaveOf(out->pages);
        ASSERT_NE(out->chain, nullptr);
        Settle(out->chain, out->text);
    }
    // The document's `nth` component of the class.
    template <class T>
    static T* Head(CMivoDocument* document, int nth = 1) {
        auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
        for (int32_t i = 1; list && i <= list->Count(); ++i)
            if (list->ComponentValid(i))
                if (auto* head = dynamic_cast<T*>(list->ComponentItemAt(i).ClusterHead()))
                    if (--nth == 0) return head;
        return nullptr;
    }
    TempRef<TMessage> request;
};

const char kHello[] = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\paperw12240\\paperh15840"
                      "\\margl1134\\margr1134 \\pard Hello RTF.\\par}";

TEST_F(RtfTranslatorTest, AFileBecomesANewDocumentWithItsPages) {
    CRTF translator;
    ASSERT_EQ(Translate(translator, Write(kHello)), 0) << std::hex;
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(translator.OptionBits(), 7u);
    EXPECT_TRUE(translator.FromFile());
    EXPECT_EQ(translator.PageSetup().width, TwipsToFixedPoints(12240));
    EXPECT_EQ(translator.PageSetup().left, TwipsToFixedPoints(1134));
    // The Letter page differs from the document's A4 by more than 1 %: the pages take it.
    CPages* pages = PagesOf(document);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->DefaultPageSize().x, P(612));
    EXPECT_EQ(pages->DefaultPageSize().y, P(792));
    // The new text holds the RTF's characters.
    ASSERT_NE(TextOf(document), nullptr);
    EXPECT_NE(TextOf(document)->TextBlocks()->Text().find(u"Hello RTF."), std::u16string::npos);
    // The pages follow master pages of that size whose body frame a master chain runs through;
    // the layout's chain follows it into page 1's copy of the frame and holds the text.
    auto* masters = Head<CMasterPages>(document);
    ASSERT_NE(masters, nullptr);
    EXPECT_EQ(pages->MasterPageList(), masters);
    EXPECT_EQ(masters->DefaultPageSize().x, P(612));
    auto* chain = Head<CMasterPipe>(document);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->GroupCount(), 1);
    EXPECT_EQ(chain->UsedElements(), 1);
    ASSERT_NE(pages->SubChains(), nullptr);
    ASSERT_EQ(pages->SubChains()->Count(), 1);
    CPipeline* slave = SlaveOf(pages);
    ASSERT_NE(slave, nullptr);
    EXPECT_EQ(TAddress(slave->MasterRef().Record(), 0).Object(), chain);
    ASSERT_GE(slave->UsedElements(), 1);
    EXPECT_EQ(slave->Contents(), TextOf(document));
    TAddress container;
    TPipeElement element;
    ASSERT_TRUE(slave->GetAt(slave->Head(), &container, &element, true));
    EXPECT_EQ(container.Object(), pages->PageAt(1)->Contents());
    // The frame's margins are the RTF's: left 1134 twips, right 1134.
    EXPECT_EQ(element.extent.x, P(612) - 2 * TwipsToFixedPoints(1134));
}

// An RTF file's named styles are the document's own in the style palette's list, each with its
// base, and the palette shows the styles of the text where they are used.
TEST_F(RtfTranslatorTest, TheFilesNamedStylesAppearInTheStylePaletteWithTheirBases) {
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}{\\stylesheet{\\s0 Normal;}"
                            "{\\s1\\sbasedon0\\li567 Base Text;}{\\s2\\sbasedon1\\i Quote;}"
                            "{\\*\\cs3\\b Loud;}}\\pard\\s0 Plain words.\\par"
                            "\\pard\\s2\\i Quoted {\\cs3\\b loud} words.\\par}";
    CRTF translator;
    ASSERT_EQ(Translate(translator, Write(rtf)), 0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    CWordContents* text = TextOf(document);
    ASSERT_NE(text, nullptr);
    TStylePalette palette(document->TextStyles());
    const std::vector<TStylePaletteEntry> entries = palette.Entries();
    auto find = [&](const std::u16string& name, bool paragraph) -> const TStylePaletteEntry* {
        for (const TStylePaletteEntry& entry : entries)
            if (entry.name == name && entry.paragraph == paragraph) return &entry;
        return nullptr;
    };
    const TStylePaletteEntry* base = find(u"Base Text", true);
    const TStylePaletteEntry* quote = find(u"Quote", true);
    const TStylePaletteEntry* loud = find(u"Loud", false);
    ASSERT_TRUE(base && quote && loud);
    EXPECT_EQ(quote->base, base->index);
    EXPECT_GT(base->base, 0) << "Base Text is based on the file's Normal";
    EXPECT_EQ(palette.NameOf(base->base), u"Normal");

    const std::u16string all = text->TextBlocks()->Text();
    const auto at = static_cast<int32_t>(all.find(u"oud"));
    ASSERT_GT(at, 0);
    TTextSelection caret;
    caret.range.start = text->TextBlocks()->NewTPAt(at, 0);
    caret.range.end = text->TextBlocks()->NewTPAt(at, 0);
    TempRef<CTextSelList> selection(
        new CTextSelList(text, nullptr, nullptr, 0, nullptr, &caret, 0));
    const TStylesAtSelection styles = TStylePalette::StylesAt(selection.Get());
    EXPECT_EQ(styles.paragraph, quote->index);
    EXPECT_EQ(styles.character, loud->index);
}

// A text longer than a page: each reflow that runs out of room asks for another page, which
// follows the master page, and the layout's chain goes on in the new page's copy of the body
// frame.
TEST_F(RtfTranslatorTest, ATextLongerThanAPageFlowsOntoThePagesAddedAfterIt) {
    CRTF translator;
    ASSERT_EQ(Translate(translator, Write(LongRtf("", 120, "of a text that runs over pages."))), 0);
    CMivoDocument* document = Result();
    CPages* pages = PagesOf(document);
    CWordContents* text = TextOf(document);
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(text, nullptr);
    CPipeline* slave = SlaveOf(pages);
    ASSERT_NE(slave, nullptr);
    Settle(slave, text);
    ASSERT_GE(pages->PageCount(), 2);
    // Every page has the page size of the RTF, as its master page has.
    auto* masters = Head<CMasterPages>(document);
    ASSERT_NE(masters, nullptr);
    EXPECT_EQ(masters->MasterPageAt(1)->Right()->PageSize(), TPoint(P(612), P(792)));
    for (int32_t i = 1; i <= pages->PageCount(); ++i)
        EXPECT_EQ(pages->PageAt(i)->PageSize(), TPoint(P(612), P(792))) << i;
    // 120 lines of about 14 points on pages of 648 points of text: three pages, no more.
    EXPECT_LE(pages->PageCount(), 3);
    EXPECT_EQ(slave->UsedElements(), pages->PageCount()) << "one element on every page";
    // Walked in flow order, the elements lie on the pages in page order, each page's a section
    // of its own with the extent of the master page's frame.
    EXPECT_EQ(ContainersInFlow(slave), PageContents(pages));
    auto* chain = Head<CMasterPipe>(document);
    ASSERT_NE(chain, nullptr);
    TPipeElement body;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &body, true));
    for (int16_t e = slave->Head(), n = 0; e > 0 && n < 100; ++n) {
        TPipeElement element;
        slave->GetAt(e, nullptr, &element, true);
        EXPECT_TRUE(element.flags & kPipeEleSectionStart) << e;
        EXPECT_EQ(element.extent, body.extent) << e;
        e = element.next;
    }
    // The last page shows the end of the text.
    CTextReflow* last = nullptr;
    for (int16_t e = slave->Head(), n = 0; e > 0 && n < 1000; ++n) {
        last = text->ReflowOfElement(1, e);
        TPipeElement element;
        slave->GetAt(e, nullptr, &element, true);
        e = element.next;
    }
    ASSERT_NE(last, nullptr);
    last->ReflowNow(false);
    EXPECT_FALSE(last->IsEmptyReflow());
}

// The headings of an imported text, made by the styles' outline levels, become the document's
// table of contents with the pages of its layout they are laid out on.
TEST_F(RtfTranslatorTest, TheHeadingsOfAnImportedTextListTheirPagesInTheTableOfContents) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}{\\stylesheet{\\s0 Normal;}"
                      "{\\s1\\outlinelevel0 Heading 1;}{\\s2\\outlinelevel1 Heading 2;}}"
                      "\\paperw12240\\paperh15840 ";
    for (int i = 0; i < 180; ++i) {
        if (i % 60 == 0)
            rtf += std::string("\\pard\\s") + (i == 60 ? "2\\outlinelevel1" : "1\\outlinelevel0") +
                   " Part " + std::to_string(i / 60 + 1) + "\\par ";
        rtf += "\\pard\\s0 Paragraph " + std::to_string(i) + " of a text over pages.\\par ";
    }
    rtf += "}";
    TLaidOut laid;
    ASSERT_NO_FATAL_FAILURE(TranslateAndSettle(Write(rtf), &laid));
    CMivoDocument* document = laid.document;
    CPages* pages = laid.pages;
    CWordContents* text = laid.text;
    CPipeline* slave = laid.chain;
    ASSERT_GE(pages->PageCount(), 3);
    TMessage generate(0x1451060, nullptr);
    ASSERT_EQ(document->GenerateTOC(&generate), 0);
    auto* module = static_cast<CWordModuleDocument*>(
        document->LookupModuleDocument(kCWordModuleDocumentClassTag));
    ASSERT_NE(module, nullptr);
    CWordContents* toc = module->TocText();
    CTextBlockList* blocks = toc->TextBlocks();
    const TTextRange body = toc->BodyRange();
    const int32_t from = blocks->PosOfTP(body.start);
    const std::u16string chars = TextChars(blocks, from, blocks->PosOfTP(body.end) - from);
    // The page of each heading as the chain lays it out: the chain has one element on every
    // page, in page order.
    std::vector<int32_t> starts;
    for (int16_t e = slave->Head(), n = 0; e > 0 && n < 100; ++n) {
        CTextReflow* reflow = text->ReflowOfElement(1, e);
        const int32_t first = reflow ? reflow->FirstTP() : 0;
        starts.push_back(first ? text->TextBlocks()->PosOfTP(first) : 0);
        TPipeElement element;
        slave->GetAt(e, nullptr, &element, true);
        e = element.next;
    }
    const std::u16string all = TextChars(text->TextBlocks(), 0, text->TextBlocks()->TextLength());
    std::u16string expected = u"Table of Contents\r";
    for (const char16_t* part : {u"Part 1", u"Part 2", u"Part 3"}) {
        const auto at = static_cast<int32_t>(all.find(part));
        const auto page = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin();
        expected += part + std::u16string(u"\t") + char16_t(u'0' + page) + u"\r";
    }
    EXPECT_EQ(chars, expected);
    EXPECT_NE(expected.find(u"Part 3\t3"), std::u16string::npos) << "the parts lie on three pages";
}

// What the user is asked for the layout of a generation, and what the user answers.
struct TScopesAsked {
    uint32_t question = 0;
    std::vector<CObject*> offered;
    std::vector<CObject*> answer;
} sScopesAsked;

std::vector<CObject*> AnswerScopes(CMivoDocument*, uint32_t question,
                                   const std::vector<CObject*>& scopes) {
    sScopesAsked.question = question;
    sScopesAsked.offered = scopes;
    return sScopesAsked.answer;
}

// Generate Index and Generate Table of Contents without scopes of their own ask the user for
// the layout: no answer (or one that is none of the document's layouts) generates nothing.
TEST_F(RtfTranslatorTest, AGenerationWithoutScopesGoesIntoTheLayoutTheUserChooses) {
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0 An apple{\\xe {apple}} "
                            "and a pear{\\xe {pear}}.\\par}";
    TLaidOut laid;
    ASSERT_NO_FATAL_FAILURE(TranslateAndSettle(Write(rtf), &laid));
    CMivoDocument* document = laid.document;
    struct TAskThroughTest {
        TAskPageScopes kept = SetAskPageScopes(&AnswerScopes);
        TAskThroughTest() { sScopesAsked = {}; }
        ~TAskThroughTest() {
            SetAskPageScopes(kept);
            sScopesAsked = {};
        }
    } asking;
    // The text of the generated index or table of contents (empty or an empty text before).
    const auto generated = [&](bool isIndex) {
        auto* module = static_cast<CWordModuleDocument*>(
            document->LookupModuleDocument(kCWordModuleDocumentClassTag));
        CWordContents* text = !module ? nullptr : isIndex ? module->IndexText() : module->TocText();
        if (!text) return std::u16string();
        CTextBlockList* blocks = text->TextBlocks();
        return TextChars(blocks, 0, blocks->TextLength());
    };
    TMessage index(kMsgGenerateIndex, nullptr);
    EXPECT_ERROR_STATUS(document->GenerateINDEX(&index), kStatusMissing);
    EXPECT_EQ(sScopesAsked.question, kQuestionIndexScopes);
    EXPECT_EQ(sScopesAsked.offered, std::vector<CObject*>{laid.pages});
    EXPECT_EQ(generated(true).find(u"apple"), std::u16string::npos) << "nothing generated";
    TempRef<CStr> stranger(new CStr);
    sScopesAsked.answer = {stranger.Get()};
    EXPECT_ERROR_STATUS(document->GenerateINDEX(&index), kStatusMissing);
    sScopesAsked.answer = {laid.pages};
    EXPECT_EQ(document->GenerateINDEX(&index), 0);
    EXPECT_NE(generated(true).find(u"apple"), std::u16string::npos);
    TMessage contents(kMsgGenerateTOC, nullptr);
    sScopesAsked.answer.clear();
    EXPECT_ERROR_STATUS(document->GenerateTOC(&contents), kStatusMissing);
    EXPECT_EQ(sScopesAsked.question, kQuestionTOCScopes);
    EXPECT_EQ(generated(false).find(u"Table of Contents"), std::u16string::npos);
}

// Facing pages: the master page gets a left part, the chain runs through the left part's frame
// and then the right part's, and the pages take them in turn: page 1 (right) shows the start,
// page 2 (left) goes on. With mirrored margins the left frame has the margins swapped.
TEST_F(RtfTranslatorTest, FacingPagesAlternateBetweenTheTwoPartsFrames) {
    CRTF translator;
    const char* setup = "\\margl1800\\margr720\\gutter360\\facingp\\margmirror";
    ASSERT_EQ(Translate(translator, Write(LongRtf(setup, 80, "on facing pages."))), 0);
    CMivoDocument* document = Result();
    CPages* pages = PagesOf(document);
    CWordContents* text = TextOf(document);
    auto* masters = Head<CMasterPages>(document);
    auto* chain = Head<CMasterPipe>(document);
    ASSERT_TRUE(pages && text && masters && chain);
    CMasterPage* master = masters->MasterPageAt(1);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(master->Left(), nullptr);
    ASSERT_NE(master->Right(), nullptr);
    // Two groups, the left part's first, each leading into the other.
    ASSERT_EQ(chain->GroupCount(), 2);
    TPipeMasterGroup left, right;
    chain->GetGroupData(1, &left);
    chain->GetGroupData(2, &right);
    EXPECT_EQ(left.entryId, 0);
    EXPECT_EQ(right.entryId, 1);
    EXPECT_EQ(chain->FindExitId(left.first, false), right.entryId);
    EXPECT_EQ(chain->FindExitId(right.first, false), left.entryId);
    TAddress leftFrame, rightFrame;
    TPipeElement leftElement, rightElement;
    chain->GetAt(left.first, &leftFrame, &leftElement, true);
    chain->GetAt(right.first, &rightFrame, &rightElement, true);
    EXPECT_EQ(leftFrame.Object(), master->Left()->Contents());
    EXPECT_EQ(rightFrame.Object(), master->Right()->Contents());
    // Mirrored: the same width, 612 - 90 - 18 - 36 points.
    const int32_t width = P(612) - TwipsToFixedPoints(1800 + 360 + 720);
    EXPECT_EQ(rightElement.extent.x, width);
    EXPECT_EQ(leftElement.extent.x, width);
    CPipeline* slave = SlaveOf(pages);
    ASSERT_NE(slave, nullptr);
    Settle(slave, text);
    ASSERT_GE(pages->PageCount(), 2);
    EXPECT_EQ(slave->UsedElements(), pages->PageCount());
    EXPECT_EQ(pages->PageAt(1)->MasterPage(false), master->Right());
    EXPECT_EQ(pages->PageAt(2)->MasterPage(false), master->Left());
    EXPECT_EQ(ContainersInFlow(slave), PageContents(pages));
}

// A file LibreOffice wrote (tests/data/rtfio/two_paragraphs.rtf, from the .fodt beside it): the
// page setup is its \\paperw, \\paperh and margins, and the text is LibreOffice's own plain-text
// reading of the file (the .txt beside it).
TEST_F(RtfTranslatorTest, ALibreOfficeFileOpensWithItsPageSetupAndText) {
    const std::string folder = VORLANO_RTFIO_DATA_DIR;
    CRTF translator;
    ASSERT_EQ(Translate(translator, folder + "/two_paragraphs.rtf"), 0);
    const TRTFPageSetup& s = translator.PageSetup();
    EXPECT_EQ(s.width, TwipsToFixedPoints(11906));
    EXPECT_EQ(s.height, TwipsToFixedPoints(16838));
    EXPECT_EQ(s.left, TwipsToFixedPoints(1417));
    EXPECT_EQ(s.right, TwipsToFixedPoints(1134));
    EXPECT_EQ(s.top, TwipsToFixedPoints(1134));
    CPages* pages = PagesOf(Result());
    ASSERT_NE(pages, nullptr);
    // The document's page is A4 too, within 1 % of the file's: the document keeps it.
    const TPoint size = pages->DefaultPageSize();
    EXPECT_FALSE(ImportPageSizeDiffers(size.x, size.y, s.width, s.height));
    EXPECT_NE(size.x, s.width);
    ASSERT_NE(TextOf(Result()), nullptr);
    const std::u16string text = TextOf(Result())->TextBlocks()->Text();
    std::ifstream in(folder + "/two_paragraphs.txt", std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected.rfind("\xEF\xBB\xBF", 0) == 0) expected.erase(0, 3);
    std::u16string want;
    for (const char c : expected)
        want.push_back(c == '\n' ? u'\r' : char16_t(c));
    // The file's last paragraph end is the text's own end: no empty paragraph follows.
    ASSERT_FALSE(want.empty());
    want.back() = kEndOfTextMark;
    EXPECT_EQ(text.substr(0, want.size()), want);
}

// An RTF file opened as the program opens a file: the import fills the document it made and
// makes its window while the open goes on, other work running meanwhile (a quit among it). By
// then the import counts no change, so a quit asks nothing; its document can be saved at once,
// and a change after the open counts and is asked about on closing.
TEST_F(RtfTranslatorTest, AnOpenedImportCountsNoChangeWhileItsWindowIsMade) {
    struct TProgramTranslators {
        CTranslators* before = CTranslators::ReplaceInstance(new CTranslators());
        ~TProgramTranslators() {
            if (CTranslators* ours = CTranslators::ReplaceInstance(before)) ours->Release();
        }
    } translators;
    mivo_app_testing::TCountsAtWindows windows;
    ASSERT_TRUE(windows.MakesWindows());
    // The open's request carries the import's options: none is asked for.
    TMessage open(kMsgOpenDocument, nullptr);
    TValue on(kTypeBoolean, uintptr_t(1));
    for (const uint32_t option :
         {kElemImportCharFormat, kElemImportParaFormat, kElemImportStyleSheet})
        open.SetElement(option, &on, true);
    auto* document =
        dynamic_cast<CMivoDocument*>(app->OpenDocument(TFilePath(Write(kHello)), &open, 0));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(windows.counts, std::vector<int32_t>{0});
    EXPECT_EQ(document->ChangeCount(), 0);
    EXPECT_TRUE(document->IsChanged()) << "it can be saved at once";
    ASSERT_NE(TextOf(document), nullptr);
    EXPECT_NE(TextOf(document)->TextBlocks()->Text().find(u"Hello RTF."), std::u16string::npos);
    document->DocuIncDirty();
    EXPECT_EQ(document->ChangeCount(), 1) << "a change after the open counts";
    mivo_app_testing::TAskedQuestions questions;
    document->AddRef();
    TMessage close(kMsgDeleteObject, document);
    EXPECT_EQ(document->Message(&close), 0);
    EXPECT_EQ(questions.asked.size(), 1u) << "the change is asked about";
    app->RemoveDocument(document);
    document->Release();
}

// Into a component: a new text component takes the RTF (the first set-data), then the target
// takes the new component as its value (the second); the reply is the new component.
TEST_F(RtfTranslatorTest, IntoAComponentANewTextIsFilledAndHandedToTheTarget) {
    CRTF first;
    ASSERT_EQ(Translate(first, Write(kHello)), 0);
    CWordContents* target = TextOf(Result());
    ASSERT_NE(target, nullptr);
    const TToken targetToken(target, nullptr);
    CRTF translator;
    const std::string other = Write("{\\rtf1\\ansi \\pard Inserted words.\\par}", "other.rtf");
    ASSERT_EQ(Translate(translator, other, true, 0x4080, &targetToken, kImportTargetTakesComponent),
              0);
    TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
    ASSERT_TRUE(result && TToken::IsToken(result.Get()));
    auto* made = dynamic_cast<CWordContents*>(static_cast<TToken*>(result.Get())->Object());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, target);
    EXPECT_NE(made->TextBlocks()->Text().find(u"Inserted words."), std::u16string::npos);
    // The target took the new text's characters through its own text access.
    EXPECT_NE(target->TextBlocks()->Text().find(u"Inserted words."), std::u16string::npos);
}

TEST_F(RtfTranslatorTest, AMissingOptionOfAFileIsAskedForOnce) {
    mivo_app_testing::TAskedQuestions asked;
    asked.answer = [](uint32_t, TRecord* record) {
        TValue off(kTypeBoolean, uintptr_t(0));
        record->SetElement(kElemImportCharFormat, &off, true);
        record->SetElement(kElemImportParaFormat, &off, true);
        TValue on(kTypeBoolean, uintptr_t(1));
        record->SetElement(kElemImportStyleSheet, &on, true);
    };
    CRTF translator;
    EXPECT_EQ(Translate(translator, Write(kHello), false), 0);
    ASSERT_EQ(asked.asked.size(), 1u);
    EXPECT_EQ(asked.asked[0].first, 7u);
    EXPECT_EQ(translator.OptionBits(), 0u);
}

TEST_F(RtfTranslatorTest, DataThatIsNotRtfFailsAndAMissingFileHasNoStream) {
    CRTF translator;
    EXPECT_NE(Translate(translator, Write("plain text, not RTF")), 0);
    EXPECT_EQ(Translate(translator, temp.path + "/missing.rtf"), kStatusRtfNoInput);
    // The state ends with the request: nothing is left importing.
    EXPECT_FALSE(gImportInProg);
}

TEST_F(RtfTranslatorTest, TheSequentialAccessIsRefusedAndTheKindsOffered) {
    CRTF translator;
    TValue out;
    EXPECT_EQ(translator.GetProperty(kCTextAccessClassTag, nullptr, nullptr, false), 0);
    EXPECT_EQ(
        ErrorStatusOf([&] { translator.GetProperty(kCTextAccessClassTag, &out, nullptr, false); }),
        static_cast<int32_t>(0x8003B018));
}

// Pasted or dropped RTF at an insertion point: transferred data, which never asks for options;
// no component is made and the reply is the insertion point's token.
class RtfPasteTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        installed = std::make_unique<TRtfInstalledTable>(
            std::make_unique<CRTFControlWordTable>(RtfBuiltTableBytes()));
        place = std::make_unique<word_testing::TStyledTextPlace>();
    }
    void TearDown() override {
        place.reset();
        installed.reset();
        KernelTest::TearDown();
    }
    CWordContents* Text() { return static_cast<CWordContents*>(*place->cluster); }
    // Pastes the bytes at the text's end; the status thrown, or 0.
    int32_t Paste(const std::string& bytes, TToken* reply) {
        TempRef<TRtfBytesTransfer> transfer(new TRtfBytesTransfer(bytes));
        TToken text(Text(), nullptr);
        TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
        TValue flags(kTypeInt16, uintptr_t(0x0080));
        request->SetElement(kElemTranslateFlags, &flags, true);
        TValue channel(transfer.Get(), CTransfer::sClass.tag);
        request->SetElement(kElemTranslateTransfer, &channel, true);
        request->SetElement(kElemTranslateTargetToken, &text, true);
        TValue none;
        request->SetElement(kElemTranslateResult, &none, true);
        CRTF translator;
        const int32_t status = ErrorStatusOf([&] { translator.HandleTranslate(request.Get()); });
        EXPECT_EQ(transfer->asked, 0x00053800u);
        EXPECT_FALSE(translator.FromFile());
        EXPECT_EQ(translator.OptionBits(), 7u);
        TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
        if (reply && result && TToken::IsToken(result.Get()))
            *reply = *static_cast<TToken*>(result.Get());
        return status;
    }
    std::unique_ptr<TRtfInstalledTable> installed;
    std::unique_ptr<word_testing::TStyledTextPlace> place;
};

TEST_F(RtfPasteTest, PastedRtfGoesInWithoutAskingAndTheReplyIsTheInsertionPoint) {
    mivo_app_testing::TAskedQuestions asked;
    TToken reply;
    ASSERT_EQ(Paste("{\\rtf1\\ansi Pasted {\\b words}.\\par}", &reply), 0);
    EXPECT_TRUE(asked.asked.empty());
    EXPECT_EQ(reply.Object(), Text());
    const std::u16string text = Text()->TextBlocks()->Text();
    EXPECT_NE(text.find(u"Pasted words."), std::u16string::npos);
    EXPECT_FALSE(gImportInProg);
}

// A group's end gives the text after it the formatting from before the group back: the
// characters pasted after it must not keep the group's, as inserted text would by itself.
TEST_F(RtfPasteTest, TheTextAfterAGroupTakesTheFormattingBeforeItBack) {
    const struct {
        const char* rtf;
        const char16_t* text;
        // One letter per character: p plain, b bold, i italic, x both.
        const char* looks;
    } cases[] = {
        {"{\\rtf1\\ansi Plain {\\b marked} words.}", u"Plain marked words.", "ppppppbbbbbbppppppp"},
        {"{\\rtf1\\ansi a{\\b b{\\i c}d}e}", u"abcde", "pbxbp"},
        {"{\\rtf1\\ansi p{\\i i{\\b x{\\i0 b}x}i}p\\par}", u"pixbxip", "pixbxip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        place = std::make_unique<word_testing::TStyledTextPlace>();
        ASSERT_EQ(Paste(c.rtf, nullptr), 0);
        const std::u16string want = c.text;
        const std::u16string all = Text()->TextBlocks()->Text();
        ASSERT_EQ(all.substr(0, want.size()), want);
        std::string looks(want.size(), '?');
        CStyleRunsList* runs = Text()->StyleRuns();
        CTextBlockList* blocks = Text()->TextBlocks();
        for (int32_t i = 1; i <= runs->Runs(); ++i) {
            const int32_t from = blocks->PosOfTP(runs->RunAt(i).start);
            const int32_t to =
                i < runs->Runs() ? blocks->PosOfTP(runs->RunAt(i + 1).start) : int32_t(all.size());
            TOnOffStyleBits bits;
            TValue value;
            if (CCharStyle* style = runs->RunCharStyle(i);
                style && style->GetProperty(kCharPropStyleBits, &value, nullptr, false) == 0 &&
                value.payload && value.size >= int16_t(sizeof bits))
                std::memcpy(&bits, reinterpret_cast<const void*>(value.payload), sizeof bits);
            const bool bold = bits.on & kStyleBold, italic = bits.on & kStyleItalic;
            const char look = bold && italic ? 'x' : bold ? 'b' : italic ? 'i' : 'p';
            for (int32_t k = std::max(from, 0); k < to && k < int32_t(looks.size()); ++k)
                looks[size_t(k)] = look;
        }
        EXPECT_EQ(looks, c.looks);
    }
}

// A note that does not repeat its reference stands where it is, and the text after it arrives
// whole, as after a numbered one.
TEST_F(RtfPasteTest, TheTextAfterAFootnoteArrivesWhole) {
    const std::u16string ref(1, kFootnoteReferenceChar);
    const struct {
        const char* rtf;
        std::u16string text;
    } cases[] = {
        {"{\\rtf1 Body{\\footnote Note}. After}", u"Body" + ref + u". After"},
        {"{\\rtf1 Body\\chftn{\\footnote \\chftn Note}. After}", u"Body" + ref + u". After"},
        {"{\\rtf1 Body{\\footnote One}, more{\\footnote Two} and the end.}",
         u"Body" + ref + u", more" + ref + u" and the end."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        place = std::make_unique<word_testing::TStyledTextPlace>();
        ASSERT_EQ(Paste(c.rtf, nullptr), 0);
        const std::u16string all = Text()->TextBlocks()->Text();
        EXPECT_EQ(all.substr(0, c.text.size()), c.text);
    }
}

TEST_F(RtfPasteTest, DataThatIsNotRtfFailsTheSetDataAndLeavesTheText) {
    const std::u16string before = Text()->TextBlocks()->Text();
    EXPECT_NE(Paste("plain words", nullptr), 0);
    EXPECT_EQ(Text()->TextBlocks()->Text(), before);
    EXPECT_FALSE(gImportInProg);
}

} // namespace

namespace rtf_picture_test {

// Pictures that give nothing to show leave the import going on: data that do not decode, a kind
// that is not converted (each becomes an empty picture at its place, or no picture at all where
// the document makes none, and the text goes on around the places).
TEST_F(RtfTranslatorTest, PicturesWithoutAnImageLeaveTheImportGoingOn) {
    const std::string bad = "{\\rtf1\\ansi \\pard a{\\pict\\pngblip\\picw10\\pich10 "
                            "0102030405}b{\\pict\\picw10\\pich10 0102}c\\par}";
    CRTF translator;
    ASSERT_EQ(Translate(translator, Write(bad)), 0);
    ASSERT_NE(TextOf(Result()), nullptr);
    std::u16string text = TextOf(Result())->TextBlocks()->Text();
    // The places of floating objects.
    std::erase(text, kAnchorChar);
    EXPECT_EQ(text.substr(0, 3), u"abc");
}

} // namespace rtf_picture_test
// A LibreOffice file with footnotes and fields (tests/data/rtfio/notes_fields.rtf, made by
// make_notes_fields.py): the text is LibreOffice's own plain text of it with each note's
// reference a footnote and the notes' texts after the main text; the page number is a formula.
TEST_F(RtfTranslatorTest, ALibreOfficeFileKeepsItsFootnotesAndFields) {
    const std::string folder = VORLANO_RTFIO_DATA_DIR;
    CRTF translator;
    ASSERT_EQ(Translate(translator, folder + "/notes_fields.rtf"), 0);
    CWordContents* text = TextOf(Result());
    ASSERT_NE(text, nullptr);
    const std::u16string all = text->TextBlocks()->Text();
    std::ifstream in(folder + "/notes_fields.txt", std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected.rfind("\xEF\xBB\xBF", 0) == 0) expected.erase(0, 3);
    std::u16string want;
    for (const char c : expected)
        want.push_back(c == '\n' ? u'\r' : char16_t(c));
    // LibreOffice writes each reference's number where the text has its footnote, and the
    // page number it shows without a layout (0) where the text has the formula's place.
    constexpr char16_t kReference = 0xE824;
    for (const char16_t* number : {u"note1", u"note2"})
        want.replace(want.find(number) + 4, 1, 1, kReference);
    const size_t page = want.find(u"Page 0") + 5;
    ASSERT_LT(page, all.size());
    want[page] = all[page];
    EXPECT_NE(all[page], u'0');
    // The file's last paragraph mark closes the body's last paragraph: the notes follow it with
    // no empty paragraph in front of them.
    ASSERT_EQ(want.back(), u'\r');
    want.pop_back();
    want += u"\uE824\tThe first note.\r\uE824\tThe second note.\r";
    EXPECT_EQ(all.substr(0, want.size()), want);
}

namespace rtf_ink_test {

// Every paragraph of a file with a style sheet takes a paragraph style whose "… Characters"
// style resolves from the root; its text paints with the document's ink, never with the white
// that frames are filled with (LibreOffice's files showed an empty page so).
TEST_F(RtfTranslatorTest, StyledParagraphsPaintWithTheDocumentsInk) {
    const std::string folder = VORLANO_RTFIO_DATA_DIR;
    for (const std::string& path :
         {Write("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}{\\stylesheet{\\s0 Normal;}}"
                "\\pard\\plain\\s0 Words.\\par}"),
          folder + "/two_paragraphs.rtf"}) {
        SCOPED_TRACE(path);
        CRTF translator;
        ASSERT_EQ(Translate(translator, path), 0);
        CWordContents* text = TextOf(Result());
        ASSERT_NE(text, nullptr);
        CStyleRunsList* runs = text->StyleRuns();
        int styled = 0;
        for (int32_t i = 1; i <= runs->Runs(); ++i) {
            TRunLooks looks;
            if (!CharStyleLooks(runs->RunCharStyle(i), &looks)) continue;
            ++styled;
            TRGBColor rgb;
            looks.ink.ConvertToRGB(&rgb);
            EXPECT_TRUE(!looks.hasFill || looks.ink.IsBlack())
                << "run " << i << " paints with " << rgb.red << "," << rgb.green << "," << rgb.blue;
        }
        EXPECT_GT(styled, 0) << "the paragraphs take the sheet's styles";
    }
}

} // namespace rtf_ink_test

namespace rtf_note_size_test {

// The paragraph style in effect at each character of the text.
std::vector<int32_t> ParagraphStyles(CWordContents* text) {
    CStyleRunsList* runs = text->StyleRuns();
    CTextBlockList* blocks = text->TextBlocks();
    std::vector<int32_t> out;
    for (int32_t k = 0; k < blocks->TextLength(); ++k) {
        const int32_t tp = blocks->NewTPAt(k, 0);
        TFoundRun found;
        runs->FindRun(tp, &found);
        blocks->FreeTP(tp);
        out.push_back(found.para ? found.para->Index() : 0);
    }
    return out;
}

// A paragraph that holds a footnote whose text has a smaller paragraph style (as LibreOffice
// writes them): the body's paragraphs keep their own style, also the text before the note's
// reference, with a note in the last paragraph or in an earlier one.
TEST_F(RtfTranslatorTest, TheParagraphOfAFootnoteKeepsItsOwnStyle) {
    const std::string head = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}"
                             "{\\stylesheet{\\s0\\fs24 Normal;}{\\s24\\li340\\fs20 Footnote;}}";
    const std::string note = "{\\super\\chftn{\\*\\footnote\\chftn\\pard\\plain\\s24\\li340\\fs20"
                             "{\\tab The note.}}}";
    const std::string first = "\\pard\\plain\\s0\\fs24{A picture }{and a note" + note + "}{.}\\par";
    const std::string second = "\\pard\\plain\\s0\\fs24{Next one.}\\par";
    for (const std::string& body : {first + second, second + first, first}) {
        SCOPED_TRACE(body);
        CRTF translator;
        ASSERT_EQ(Translate(translator, Write(head + body + "}")), 0);
        CWordContents* text = TextOf(Result());
        ASSERT_NE(text, nullptr);
        const std::u16string all = text->TextBlocks()->Text();
        const size_t bodyEnd = all.find(u"\uE824\t");
        ASSERT_NE(bodyEnd, std::u16string::npos);
        const std::vector<int32_t> styles = ParagraphStyles(text);
        ASSERT_GT(styles.size(), bodyEnd);
        // Every character of the body is in the body's style, of the body's size.
        for (size_t k = 0; k < bodyEnd; ++k)
            ASSERT_EQ(styles[k], styles[0]) << "at " << k;
        auto* bodyStyle = dynamic_cast<CParaStyle*>(
            text->TextStyles()->TextStyleAt(styles[0], kCParaStyleClassTag));
        ASSERT_NE(bodyStyle, nullptr);
        CCharStyle* own = bodyStyle->CharStyleCache();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->GetSize(), 12 << 16);
        // The note's characters keep the note's size.
        CStyleRunsList* runs = text->StyleRuns();
        CTextBlockList* blocks = text->TextBlocks();
        const int32_t tp = blocks->NewTPAt(int32_t(all.find(u"The note.")), 0);
        TFoundRun found;
        runs->FindRun(tp, &found);
        blocks->FreeTP(tp);
        ASSERT_NE(runs->RunCharStyle(found.run), nullptr);
        EXPECT_EQ(runs->RunCharStyle(found.run)->GetSize(), 10 << 16);
        // The note's paragraph has the note's own style, with its indent.
        ASSERT_NE(found.para, nullptr);
        EXPECT_NE(found.para->Index(), styles[0]);
        ASSERT_NE(found.para->CharStyleCache(), nullptr);
        EXPECT_EQ(found.para->CharStyleCache()->GetSize(), 10 << 16);
    }
}

} // namespace rtf_note_size_test

namespace rtf_page_field_test {

// The page number of a text at the start of its page's container: a formula calculated
// before the reflow laid its line out there found no page ("not available"). When the
// container becomes filled, the page functions of the document are calculated again, so the
// field never keeps that answer, whichever of the reflow and the calculation ran first.
TEST_F(RtfTranslatorTest, APageFieldIsCalculatedAgainWhenItsContainerIsFilled) {
    CCalcFunctionGroup::Install();
    CLayoutFunctionGroup::Install();
    struct TUninstall {
        ~TUninstall() {
            CLayoutFunctionGroup::Uninstall();
            CCalcFunctionGroup::Uninstall();
            CInterpreter::CloseStacks();
        }
    } uninstall;
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\paperw12240\\paperh15840 "
                            "\\pard Page {\\field{\\*\\fldinst  PAGE }{\\fldrslt 1}}.\\par}";
    TLaidOut laid;
    ASSERT_NO_FATAL_FAILURE(TranslateAndSettle(Write(rtf), &laid));
    CWordContents* text = laid.text;
    CPipeline* chain = laid.chain;
    // The page field's formula.
    auto* service = dynamic_cast<CFormulaService*>(CMivoService::LookupService(kServiceCalculator));
    ASSERT_NE(service, nullptr);
    ASSERT_NE(text->Formulas(false), nullptr);
    TTextElemIter it(text->Formulas(false));
    TTextElemRecord record;
    ASSERT_TRUE(it.NextValid(&record));
    int32_t index = 0;
    CFormulaList* list =
        service->LookupFormulaForReceiver(TAddress(text, it.CurrentCode()), &index);
    ASSERT_TRUE(list && index > 0);
    // The container of the first page emptied and filled again, as the reflow does; the
    // service takes the formula from its waiting mark to calculate it.
    int16_t first = 0;
    for (int16_t e = 1; e <= chain->ElementCount() && !first; ++e)
        if (chain->ElementValid(e)) first = e;
    ASSERT_GT(first, 0);
    const TPipelineCalls& calls = PipelineCalls();
    ASSERT_TRUE(calls.setFilled);
    list->SetDirty(index, true);
    calls.setFilled(chain, first, false);
    EXPECT_TRUE(list->Dirty(index)) << "an emptied container calculates nothing";
    calls.setFilled(chain, first, true);
    EXPECT_FALSE(list->Dirty(index)) << "the field is calculated again";
}

} // namespace rtf_page_field_test

using RtfPageStoriesTest = Word97Fixture::TPageNumbersTest<RtfTranslatorTest>;

// The header and footer groups of the first section stand on the pages as a user of the writer
// saw them: a group for both sides on every page, the left and right pages' own with facing
// pages, a title page's own on the first page only with \titlepg; a later section's groups and a
// group the body does not reach change nothing. A page-number field in a footer shows each page's
// own number.
TEST_F(RtfPageStoriesTest, HeadersAndFootersStandOnThePagesTheyBelongTo) {
    const std::string pageField = "{\\field{\\*\\fldinst PAGE}{\\fldrslt 9}}";
    const struct {
        const char* name;
        std::string setup;
        std::vector<std::vector<std::u16string>> pages;
    } cases[] = {
        {"none", "", {{}, {}, {}}},
        {"both sides",
         "{\\header Head\\par}{\\footer Page " + pageField + "\\par}",
         {{u"Head", u"Page 1"}, {u"Head", u"Page 2"}, {u"Head", u"Page 3"}}},
        {"facing pages",
         "\\facingp{\\headerl Left\\par}{\\headerr Right\\par}{\\footer F\\par}",
         {{u"Right", u"F"}, {u"Left", u"F"}, {u"Right", u"F"}}},
        {"no facing pages",
         "{\\headerl Left\\par}{\\headerr Right\\par}",
         {{u"Right"}, {u"Right"}, {u"Right"}}},
        {"inside a skipped group",
         "{\\*\\pgdsctbl{\\header Style\\par}}{\\header Head\\par}",
         {{u"Head"}, {u"Head"}, {u"Head"}}},
        {"title page",
         "\\titlepg{\\header Head\\par}{\\headerf Title\\par}{\\footerf First\\par}",
         {{u"Title", u"First"}, {u"Head"}, {u"Head"}}},
        {"title page without its own header",
         "\\titlepg{\\header Head\\par}",
         {{}, {u"Head"}, {u"Head"}}},
        {"first page header without a title page",
         "{\\header Head\\par}{\\headerf Title\\par}",
         {{u"Head"}, {u"Head"}, {u"Head"}}},
        {"title page with facing pages",
         "\\facingp\\titlepg{\\headerl Left\\par}{\\headerr Right\\par}{\\headerf Title\\par}",
         {{u"Title"}, {u"Left"}, {u"Right"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three pages, the second and third begun by a page break; a later section has a header
        // of its own.
        std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\paperw12240\\paperh15840"
                          "\\sectd " +
                          c.setup +
                          "\\pard Page one.\\par\\page Page two.\\par\\sect{\\header Later\\par}"
                          "\\pard\\page Page three.\\par}";
        CRTF translator;
        ASSERT_EQ(Translate(translator, Write(rtf)), 0);
        CMivoDocument* document = Result();
        CPages* pages = PagesOf(document);
        CWordContents* body = TextOf(document);
        ASSERT_TRUE(pages && body);
        Settle(pages, body);
        ASSERT_GE(pages->PageCount(), 3);
        EXPECT_EQ(body->TextBlocks()->Text().find(u"Head"), std::u16string::npos);
        for (const auto& page : Word97Fixture::PageTextObjects(pages, body))
            for (CWordContents* text : page)
                CalculateFields(text);
        auto shown = Word97Fixture::AllPageTexts(pages, body);
        shown.resize(3);
        EXPECT_EQ(shown, c.pages);
    }
}

// A file LibreOffice wrote (tests/data/rtfio/header_footer.rtf, from the .fodt beside it): its
// section gives the body's top and bottom margins beside the header and footer, which stand at
// their distances from the page's edges.
TEST_F(RtfPageStoriesTest, ALibreOfficeFilesHeaderAndFooterStandBesideTheBody) {
    CRTF translator;
    ASSERT_EQ(Translate(translator, std::string(VORLANO_RTFIO_DATA_DIR) + "/header_footer.rtf"), 0);
    CMivoDocument* document = Result();
    CPages* pages = PagesOf(document);
    CWordContents* body = TextOf(document);
    ASSERT_TRUE(pages && body);
    Settle(pages, body);
    ASSERT_GE(pages->PageCount(), 2);
    for (const auto& page : Word97Fixture::PageTextObjects(pages, body))
        for (CWordContents* text : page)
            CalculateFields(text);
    const auto texts = Word97Fixture::AllPageTexts(pages, body);
    EXPECT_EQ(texts[0], (std::vector<std::u16string>{u"Running head of the report", u"Page 1"}));
    EXPECT_EQ(texts[1], (std::vector<std::u16string>{u"Running head of the report", u"Page 2"}));
    // \margtsxn1284 with \headery720, \margbsxn1284 with \footery720.
    auto* drawing = dynamic_cast<CDrawContents*>(pages->PageAt(1)->Contents());
    ASSERT_NE(drawing, nullptr);
    std::vector<TRect> frames;
    for (int32_t i = 1; i <= drawing->Count(); ++i) {
        TDrawObjHeader h{};
        drawing->GetObjectData(i, &h, sizeof h, nullptr);
        frames.push_back(h.bounds);
    }
    const int32_t height = pages->DefaultPageSize().y;
    const TRect header(TwipsToFixedPoints(1440), TwipsToFixedPoints(720),
                       pages->DefaultPageSize().x - TwipsToFixedPoints(1440),
                       TwipsToFixedPoints(1284));
    const TRect footer(header.left, height - TwipsToFixedPoints(1284), header.right,
                       height - TwipsToFixedPoints(720));
    EXPECT_NE(std::find(frames.begin(), frames.end(), header), frames.end());
    EXPECT_NE(std::find(frames.begin(), frames.end(), footer), frames.end());
}

// title_page.rtf (LibreOffice's, from title_page.fodt): a title page with a header of its own,
// then three pages each begun by a page break. The first page shows its own header, the later
// ones the running header, and the layout stops growing.
TEST_F(RtfPageStoriesTest, ALibreOfficeTitlePageHasItsOwnHeader) {
    CRTF translator;
    ASSERT_EQ(Translate(translator, std::string(VORLANO_RTFIO_DATA_DIR) + "/title_page.rtf"), 0);
    CMivoDocument* document = Result();
    CPages* pages = PagesOf(document);
    CWordContents* body = TextOf(document);
    ASSERT_TRUE(pages && body);
    Settle(pages, body);
    ASSERT_GE(pages->PageCount(), 4);
    ASSERT_LE(pages->PageCount(), 8) << "the pages stop growing";
    std::vector<std::u16string> heads;
    for (const auto& page : Word97Fixture::AllPageTexts(pages, body))
        heads.push_back(page.empty() ? u"" : page.front());
    heads.resize(4);
    EXPECT_EQ(heads, (std::vector<std::u16string>{u"Title page head", u"Running head of the report",
                                                  u"Running head of the report",
                                                  u"Running head of the report"}));
}

// A paragraph that begins a new page gives one new page: the file's last paragraph is the
// text's last, with no empty paragraph behind it to open a page of its own.
// A break before the paragraph, a page break word and the file LibreOffice wrote
// (tests/data/rtfio/header_footer.rtf, two pages) alike.
TEST_F(RtfTranslatorTest, APageBreakGivesOneNewPageAndNoEmptyPagesAfterIt) {
    const std::string setup = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\paperw12240\\paperh15840 ";
    const struct {
        std::string rtf;
        const char16_t* second; // the text the second page begins with
    } cases[] = {
        {setup + "\\pard One.\\par\\pard\\pagebb Two.\\par}", u"Two."},
        {setup + "\\pard One.\\par\\page\\pard Two.\\par}", u"Two."},
        {setup + "\\pard One.\\par\\pard\\pagebb Two.\\par\\pard\\pagebb Three.\\par}", u"Two."},
        {TestChild::ReadFile(std::string(VORLANO_RTFIO_DATA_DIR) + "/header_footer.rtf"),
         u"Second page body text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf.substr(c.rtf.size() > 80 ? c.rtf.size() - 80 : 0));
        TLaidOut laid;
        ASSERT_NO_FATAL_FAILURE(TranslateAndSettle(Write(c.rtf), &laid));
        const bool three = c.rtf.find("Three.") != std::string::npos;
        EXPECT_EQ(laid.pages->PageCount(), three ? 3 : 2);
        EXPECT_EQ(laid.chain->UsedElements(), laid.pages->PageCount());
        // The second page's share of the text begins with the paragraph after the break.
        TPipeElement first;
        ASSERT_TRUE(laid.chain->GetAt(laid.chain->Head(), nullptr, &first, true));
        CTextReflow* second = laid.text->ReflowOfElement(1, first.next);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(second->FirstTP(), 0);
        CTextBlockList* blocks = laid.text->TextBlocks();
        const int32_t at = blocks->PosOfTP(second->FirstTP());
        const std::u16string expected = c.second;
        EXPECT_EQ(blocks->Text().substr(size_t(at), expected.size()), expected);
        const std::u16string all = blocks->Text();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all.back(), kEndOfTextMark);
        EXPECT_NE(all[all.size() - 2], u'\r') << "no empty paragraph at the end";
    }
}

namespace {

// The sheets among the document's components (the sheet's class is the loaded module's: it is
// known by its tag).
int SheetCount(CMivoDocument* document) {
    auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    int count = 0;
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i))
            if (CObject* head = list->ComponentItemAt(i).ClusterHead();
                head && head->IsA(kCSpContentsClassTag))
                ++count;
    return count;
}

} // namespace

// A table in a header, a footer or a footnote is a sheet placed in that text, as one in the body
// is: its cells' texts are no text of the header, footer or note.
TEST_F(RtfPageStoriesTest, ATableInAHeaderFooterOrNoteIsASheetThere) {
    const std::string table = "\\trowd\\cellx2000\\cellx4000\\pard\\intbl HA\\cell HB\\cell\\row";
    const struct {
        const char* name;
        std::string setup, body;
    } cases[] = {
        {"header", "{\\header " + table + "\\pard Head\\par}", "\\pard Body.\\par"},
        {"footer", "{\\footer \\pard Foot\\par " + table + "}", "\\pard Body.\\par"},
        {"note", "",
         "\\pard Body{\\super\\chftn}{\\footnote \\pard{\\super\\chftn} Note\\par " + table +
             "}.\\par"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\paperw12240\\paperh15840"
                                "\\sectd " +
                                c.setup + c.body + "}";
        CRTF translator;
        ASSERT_EQ(Translate(translator, Write(rtf)), 0);
        CMivoDocument* document = Result();
        CPages* pages = PagesOf(document);
        CWordContents* body = TextOf(document);
        ASSERT_TRUE(pages && body);
        Settle(pages, body);
        EXPECT_EQ(SheetCount(document), 1);
        std::u16string all = body->TextBlocks()->Text();
        for (const auto& page : Word97Fixture::PageTextObjects(pages, body))
            for (CWordContents* text : page)
                all += text->TextBlocks()->Text();
        EXPECT_EQ(all.find(u"HA"), std::u16string::npos);
        EXPECT_NE(all.find(kAnchorChar), std::u16string::npos);
    }
}

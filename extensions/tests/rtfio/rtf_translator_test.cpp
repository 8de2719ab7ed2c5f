// The RTF import translator through the program's own application: a file or transferred data
// opened as a new document (its pages from the RTF page setup, the text in the first page's
// frame), imported at an insertion point, and the options a request brings or asks for.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/transfer.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/tests/rtfio/rtf_test_support.h"
#include "text/engine/text_block_list.h"
#include "word/testing/styled_text_place.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/rtfio/module_entry.h"
#include "extensions/rtfio/rtf_export.h"
#include "extensions/rtfio/rtf_properties.h"
#include "extensions/rtfio/rtf_translator.h"
#include "components/component_list/component_list.h"
#include "layout/pages/import_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "storage/documents/mivo_document.h"
#include "host/files/program_folder.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int32_t P(int32_t points) {
    return points << 16;
}

TEST(RtfTranslatorSetupTest, TwipsBecomeFixedPointsRoundedAwayFromZero) {
    EXPECT_EQ(RtfTwipsToFixedPoints(12240), P(612));
    EXPECT_EQ(RtfTwipsToFixedPoints(1), 3277);   // 65536 / 20 = 3276.8
    EXPECT_EQ(RtfTwipsToFixedPoints(-1), -3277); // the sign decides the rounding
    EXPECT_EQ(RtfTwipsToFixedPoints(0), 0);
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
    const TRTFFrame printable{P(10), P(12), P(600), P(780)};
    const TRTFFrame plain = RtfTextFrame(s, P(612), P(792), printable, false);
    EXPECT_EQ(plain.left, P(108));
    EXPECT_EQ(plain.right, P(552));
    EXPECT_EQ(plain.top, P(72));
    EXPECT_EQ(plain.bottom, P(756));
    // The left page of mirrored margins: margins swapped, the gutter on the other side.
    const TRTFFrame mirrored = RtfTextFrame(s, P(612), P(792), printable, true);
    EXPECT_EQ(mirrored.left, P(60));
    EXPECT_EQ(mirrored.right, P(504));
    // Margins that leave no room take the printable area, in that direction only.
    s.left = P(400);
    s.right = P(300);
    const TRTFFrame wide = RtfTextFrame(s, P(612), P(792), printable, false);
    EXPECT_EQ(wide.left, P(10));
    EXPECT_EQ(wide.right, P(600));
    EXPECT_EQ(wide.top, P(72));
    s.top = P(500);
    s.bottom = P(400);
    const TRTFFrame tall = RtfTextFrame(s, P(612), P(792), printable, false);
    EXPECT_EQ(tall.top, P(12));
    EXPECT_EQ(tall.bottom, P(780));
}

class RtfTranslatorTest : public mivo_app_testing::MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        StartModules();
        domains.emplace(ProgramResourceFolder());
        __QuibExtInit(domains->Add("rtfio", TestBuildPath("program/Resources")));
    }
    void TearDown() override {
        request = TempRef<TMessage>();
        __QuibExtInit(nullptr);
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
    static CPages* PagesOf(CMivoDocument* document) { return Head<CPages>(document); }
    static CWordContents* TextOf(CMivoDocument* document) { return Head<CWordContents>(document); }
    template <class T>
    static T* Head(CMivoDocument* document) {
        auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
        for (int32_t i = 1; list && i <= list->Count(); ++i)
            if (list->ComponentValid(i))
                if (auto* head = dynamic_cast<T*>(list->ComponentItemAt(i).ClusterHead()))
                    return head;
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
    EXPECT_EQ(translator.PageSetup().width, RtfTwipsToFixedPoints(12240));
    EXPECT_EQ(translator.PageSetup().left, RtfTwipsToFixedPoints(1134));
    // The Letter page differs from the document's A4 by more than 1 %: the pages take it.
    CPages* pages = PagesOf(document);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->DefaultPageSize().x, P(612));
    EXPECT_EQ(pages->DefaultPageSize().y, P(792));
    // The new text holds the RTF's characters.
    ASSERT_NE(TextOf(document), nullptr);
    EXPECT_NE(TextOf(document)->TextBlocks()->Text().find(u"Hello RTF."), std::u16string::npos);
}

// A file LibreOffice wrote (tests/data/rtfio/two_paragraphs.rtf, from the .fodt beside it): the
// page setup is its \\paperw, \\paperh and margins, and the text is LibreOffice's own plain-text
// reading of the file (the .txt beside it).
TEST_F(RtfTranslatorTest, ALibreOfficeFileOpensWithItsPageSetupAndText) {
    const std::string folder = VORLANO_RTFIO_DATA_DIR;
    CRTF translator;
    ASSERT_EQ(Translate(translator, folder + "/two_paragraphs.rtf"), 0);
    const TRTFPageSetup& s = translator.PageSetup();
    EXPECT_EQ(s.width, RtfTwipsToFixedPoints(11906));
    EXPECT_EQ(s.height, RtfTwipsToFixedPoints(16838));
    EXPECT_EQ(s.left, RtfTwipsToFixedPoints(1417));
    EXPECT_EQ(s.right, RtfTwipsToFixedPoints(1134));
    EXPECT_EQ(s.top, RtfTwipsToFixedPoints(1134));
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
    // The text ends with its own paragraph mark.
    EXPECT_EQ(text.substr(0, want.size()), want);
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

TEST_F(RtfTranslatorTest, TheExportAnswersUnavailable) {
    CRTFExport exporter;
    TMessage message(kMsgTranslate, nullptr);
    EXPECT_EQ(exporter.HandleTranslate(&message), kStatusNotAvailable);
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

TEST_F(RtfPasteTest, DataThatIsNotRtfFailsTheSetDataAndLeavesTheText) {
    const std::u16string before = Text()->TextBlocks()->Text();
    EXPECT_NE(Paste("plain words", nullptr), 0);
    EXPECT_EQ(Text()->TextBlocks()->Text(), before);
    EXPECT_FALSE(gImportInProg);
}

} // namespace

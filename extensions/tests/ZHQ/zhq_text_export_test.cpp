// The text exporter: which requests it serves, what a thing without text gives, the scale and
// the capability answer of a transformation and a text-flow container, and a text with links,
// anchors and footnotes exported as a page that outside checkers read.
#include "extensions/ZHQ/exporters/text_export.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/ZHQ/text/html_text_writer.h"
#include "extensions/ZHQ/writer/export_options.h"
#include "extensions/tests/ZHQ/scripted_text_access.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"
#include "graphics/values/matrix.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "word/word_text_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace zhq_text_export_test {

namespace fs = std::filesystem;

using namespace zhq_testing;

constexpr uint32_t kTextThingClassTag = ClassId(0xF3A91);

// A thing that gives a text access of its script, or none.
class CTextThing : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    static void RegisterClass() {}
    explicit CTextThing(std::shared_ptr<const TScript> s) : script(std::move(s)) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropTextAccess || !script)
            return CObject::GetProperty(tag, out, parameter, flag);
        auto* access = new XTextAccess(script);
        out->Set(static_cast<IVLUnknown*>(access));
        access->Release();
        return 0;
    }
    std::shared_ptr<const TScript> script;
};
TClass CTextThing::sClass(kTextThingClassTag, kCObjectClassTag, 0, &CTextThing::RegisterClass);

void AddMatrix(TMessage* message, Fixed sx, Fixed sy) {
    TSMatrix m;
    m.a = sx;
    m.d = sy;
    TMatrix matrix(m);
    TValue value;
    value.Set(kTMatrixClassTag, &matrix, kMatrixStoredBytes, false);
    message->AddElement(kElemZHQTransformation, &value, true);
}

class ZHQTextExportTest : public zhq_testing::ZHQWriterTest {
protected:
    // A translate message for the thing into the file (flags, token and file each optional).
    int32_t Export(CObject* thing, const std::string& path, int32_t flags = kTranslateToFile,
                   bool withToken = true, bool withFile = true) {
        TMessage message(kMsgTranslate, nullptr);
        if (flags >= 0) {
            TValue mode(kTypeUInt16, static_cast<uint32_t>(flags));
            message.AddElement(kElemTranslateMode, &mode, true);
        }
        TToken token(thing, nullptr);
        if (withToken) message.AddElement(kElemExportTarget, &token, true);
        TFileSpec file = Spec(path);
        TValue output;
        output.Set(kFileSpecValueType, &file, sizeof file, false);
        if (withFile) message.AddElement(kElemTranslateOutput, &output, true);
        TempRef<ZHQ::CZHQTextExport> exporter(new ZHQ::CZHQTextExport());
        return exporter->Translate(&message);
    }
};

TEST_F(ZHQTextExportTest, RequestsItCannotServeAreRefused) {
    TempRef<CTextThing> thing(new CTextThing(std::make_shared<TScript>()));
    const std::string page = out + "/page.html";
    EXPECT_ERROR_STATUS(Export(thing.Get(), page, 0x0800), kStatusZHQBadOutput);
    EXPECT_ERROR_STATUS(Export(thing.Get(), page, 0x1C00), kStatusZHQBadOutput);
    EXPECT_ERROR_STATUS(Export(thing.Get(), page, -1), kStatusZHQBadOutput);
    EXPECT_ERROR_STATUS(Export(thing.Get(), page, kTranslateToFile, false), kStatusZHQBadOutput);
    EXPECT_ERROR_STATUS(Export(thing.Get(), page, kTranslateToFile, true, false),
                        kStatusZHQBadOutput);
    EXPECT_FALSE(fs::exists(page));
}

TEST_F(ZHQTextExportTest, AThingWithoutTextWritesNothing) {
    TempRef<CTextThing> thing(new CTextThing(nullptr));
    const std::string page = out + "/page.html";
    EXPECT_EQ(Export(thing.Get(), page), 0);
    EXPECT_FALSE(fs::exists(page));
}

TEST_F(ZHQTextExportTest, UnequalScalesCannotBeWrittenAndTheWiderDistortionWins) {
    TMessage message(kMsgZHQCanWriteHTML, nullptr);
    AddMatrix(&message, 0x20000, 0x8000);
    EXPECT_FALSE(ZHQ::CZHQTextExport::CanWriteHTML(&message));
    EXPECT_EQ(ZHQ::CZHQTextExport::ScaleOf(&message), 0x20000);
    TMessage other(kMsgZHQCanWriteHTML, nullptr);
    // The vertical 3.0 distorts more than the horizontal 0.5 (2.0): the horizontal one stays;
    // the other way round the vertical one is taken.
    AddMatrix(&other, 0x8000, 0x30000);
    EXPECT_EQ(ZHQ::CZHQTextExport::ScaleOf(&other), 0x8000);
    TMessage flipped(kMsgZHQCanWriteHTML, nullptr);
    AddMatrix(&flipped, 0x30000, 0x8000);
    EXPECT_EQ(ZHQ::CZHQTextExport::ScaleOf(&flipped), 0x8000);
    TMessage none(kMsgZHQCanWriteHTML, nullptr);
    EXPECT_EQ(ZHQ::CZHQTextExport::ScaleOf(&none), 0x10000);
    EXPECT_TRUE(ZHQ::CZHQTextExport::CanWriteHTML(&none));
}

TEST_F(ZHQTextExportTest, AnOverlappedContainerIsWrittenOnlyInTheAbsoluteMode) {
    struct TCase {
        uint32_t mode;
        bool answer;
        std::vector<int32_t> notes;
    };
    const TCase cases[] = {{kZHQModeAbsolute, true, {1}}, {kZHQModeSimple, false, {}}};
    for (const TCase& c : cases) {
        TMessage options(kMsgTranslate, nullptr);
        TValue mode(kTypeEnumeration, c.mode);
        options.AddElement(kElemZHQExportMode, &mode, true);
        CHTMLTranslator::ResetExport(&options);
        ASSERT_EQ(CHTMLTranslator::Options().exportMode, c.mode);
        TMessage query(kMsgZHQCanWriteHTML, nullptr);
        TValue container(kTypeInt32, 1);
        query.AddElement(kElemZHQTextFlowAddress, &container, true);
        EXPECT_EQ(ZHQ::CZHQTextExport::CanWriteHTML(&query), c.answer);
        EXPECT_EQ(CHTMLTranslator::Notes(), c.notes);
    }
}

TEST_F(ZHQTextExportTest, ATextWithLinksAnchorsAndFootnotesBecomesAValidPage) {
    auto script = std::make_shared<TScript>();
    script->runs = {u"See the goal\rat www.example.org or javascript:x \"<b>\u00e9\"",
                    u"The goal is here1."};
    const std::u16string first = script->runs[0];
    auto at = [&](const std::u16string& run, const std::u16string& piece) {
        return static_cast<int32_t>(run.find(piece));
    };
    script->marks[2].push_back({0, at(first, u"goal"), at(first, u"goal") + 4, u"the goal", 0, {}});
    script->marks[1].push_back(
        {0, at(first, u"www"), at(first, u"www") + 15, u"www.example.org", 0, {}});
    script->marks[1].push_back(
        {0, at(first, u"javascript"), at(first, u"javascript") + 12, u"javascript:x", 0, {}});
    script->marks[3].push_back({1, 0, 0, u"the goal", 0, {}});
    script->marks[0].push_back({1, 16, 17, u"1", 1, {u"A note & more."}});
    TempRef<CTextThing> thing(new CTextThing(script));
    const std::string path = out + "/page.html";
    ASSERT_EQ(Export(thing.Get(), path), 0);
    const std::string page = Read(path);
    ExpectCRLFLines(page);
    EXPECT_NE(page.find("<a class=\"reflink\" href=\"#the_goal\">goal</a>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("href=\"http://www.example.org\">www.example.org</a>"), std::string::npos);
    EXPECT_EQ(page.find("href=\"javascript"), std::string::npos);
    EXPECT_NE(page.find("<a name=\"the_goal\"> </a>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"#footnote_1\">1</a>"), std::string::npos);
    EXPECT_NE(page.find("footnote_1\">1</a>A note &amp; more."), std::string::npos) << page;
    EXPECT_NE(page.find("\xc3\xa9"), std::string::npos);

    bool missing = false;
    const std::string parsed =
        RunPython("import sys, html5lib\n"
                  "p = html5lib.HTMLParser(strict=True)\n"
                  "doc = p.parse(open(sys.argv[1], 'rb').read(), transport_encoding='utf-8')\n"
                  "ns = {'h': 'http://www.w3.org/1999/xhtml'}\n"
                  "names = {a.get('name') for a in doc.iter('{http://www.w3.org/1999/xhtml}a')} | "
                  "{e.get('id') for e in doc.iter() if e.get('id')}\n"
                  "for a in doc.iter('{http://www.w3.org/1999/xhtml}a'):\n"
                  "    h = a.get('href')\n"
                  "    if h and h.startswith('#') and h[1:] not in names: print('dangling', h)\n"
                  "print(''.join(doc.itertext()).split())\n",
                  path, &missing);
    if (!missing) {
        EXPECT_EQ(parsed.find("dangling"), std::string::npos) << parsed;
        EXPECT_NE(parsed.find("'See', 'the', 'goal'"), std::string::npos) << parsed;
    }
    const auto tidy = TestChild::RunOutsideTool({"tidy", "-q", "-e", path});
    if (tidy.output.find("No such file") == std::string::npos) {
        EXPECT_EQ(tidy.output.find("Error"), std::string::npos) << tidy.output;
    }
}

TEST_F(ZHQTextExportTest, WrapSpacersKeepTheirHeightsWithoutDriftAndAtLeastOnePixelWidth) {
    const std::string& M75 = CHTMLTranslator::Markup(75);
    auto css = [](int32_t n) { return CHTMLTranslator::CSSWord(n); };
    auto side = [&](int32_t file, const std::string& width, int32_t height) {
        return CHTMLTranslator::Markup(5) + M75 + CHTMLTranslator::Markup(11) +
               CHTMLTranslator::FileName(file) + "\"" + CHTMLTranslator::Markup(184) + css(45) +
               width + css(61) + css(60) + css(46) + std::to_string(height) + css(61) + css(60) +
               "\"" + CHTMLTranslator::Markup(6) + CHTMLTranslator::Markup(7) + M75 +
               CHTMLTranslator::Markup(6) + "\r\n";
    };
    // A regular container: one band from 0 to the width, both spacers the least width.
    std::vector<ZHQ::TWrapBand> regular;
    for (int i = 0; i < 3; ++i)
        ZHQ::CZHQTextExport::AddBand(&regular, {100 << 16, 0, 100 << 16, 10 << 16});
    ASSERT_EQ(regular.size(), 1u);
    EXPECT_FALSE(CHTMLTranslator::WrapSpacersUsed());
    EXPECT_EQ(ZHQWriterTest::Written("regular.txt",
                                     [&](TStream* s) {
                                         ZHQ::CZHQTextExport::WriteWrapSpacers(s, regular, 0, 0,
                                                                               0x10000);
                                     }),
              side(21, "1.00", 30) + side(22, "1.00", 30));
    EXPECT_TRUE(CHTMLTranslator::WrapSpacersUsed());

    // Bands of 13.5 pixels with spans of their own: 14, 13, 14, 13; a top spacer for y 5.
    std::vector<ZHQ::TWrapBand> shaped;
    for (int i = 0; i < 4; ++i)
        ZHQ::CZHQTextExport::AddBand(&shaped, {100 << 16, (10 + i) << 16, (90 - i) << 16, 0xD8000});
    ASSERT_EQ(shaped.size(), 4u);
    const std::string top = CHTMLTranslator::Markup(5) + M75 + CHTMLTranslator::Markup(184) +
                            css(45) + "100" + css(62) + css(60) + css(46) + "5" + css(61) +
                            css(60) + "\"" + CHTMLTranslator::Markup(6) +
                            CHTMLTranslator::Markup(7) + M75 + CHTMLTranslator::Markup(6) + "\r\n";
    EXPECT_EQ(ZHQWriterTest::Written("shaped.txt",
                                     [&](TStream* s) {
                                         ZHQ::CZHQTextExport::WriteWrapSpacers(s, shaped, 2, 5,
                                                                               0x10000);
                                     }),
              top + side(21, "12.00", 14) + side(22, "12.00", 14) + side(21, "13.00", 13) +
                  side(22, "13.00", 13) + side(21, "14.00", 14) + side(22, "14.00", 14) +
                  side(21, "15.00", 13) + side(22, "15.00", 13));
    // An offset y of 0 writes no top spacer.
    const std::string noTop = ZHQWriterTest::Written("notop.txt", [&](TStream* s) {
        ZHQ::CZHQTextExport::WriteWrapSpacers(s, shaped, 0, 0, 0x10000);
    });
    EXPECT_EQ(noTop.find("100" + css(62)), std::string::npos);
}

} // namespace zhq_text_export_test

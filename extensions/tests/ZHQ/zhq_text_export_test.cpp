// The text exporter: which requests it serves, what a thing without text gives, the scale and
// the capability answer of a transformation and a text-flow container, and a text with links,
// anchors and footnotes exported as a page that outside checkers read.
#include "extensions/ZHQ/exporters/text_export.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/ZHQ/text/html_text_writer.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/export_options.h"
#include "extensions/tests/ZHQ/floating_object_place.h"
#include "extensions/tests/ZHQ/scripted_text_access.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"
#include "graphics/values/matrix.h"
#include "storage/item_addresses/address.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "word/word_text_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace zhq_text_export_test {

namespace fs = std::filesystem;

using namespace zhq_testing;
using namespace ZHQ;

constexpr uint32_t kTextThingClassTag = ClassId(0xF3A91);

// A thing that gives a text access of its script, or none.
class CTextThing : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    // Nothing to bind here: this class answers through the GetProperty override alone and handles
    // no message of its own.
    static void RegisterClass() {}
    explicit CTextThing(std::shared_ptr<const TScript> s) : script(std::move(s)) {}
    // Three properties are answered here and the rest go to CObject. An empty name or a null
    // script is not answered with an empty value; the question falls through to the base class, so
    // the exporter meets a thing that really lacks the property.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropZHQThingName && !name.empty()) {
            TempRef<CStr> text(new CStr(name.c_str()));
            out->Set(text.Get(), kCStrClassTag);
            return 0;
        }
        // What a component without a name of its own shows.
        if (tag == kPropThingName) {
            TempRef<CStr> text(new CStr(u"Component "));
            out->Set(text.Get(), kCStrClassTag);
            return 0;
        }
        if (tag != kPropTextAccess || !script)
            return CObject::GetProperty(tag, out, parameter, flag);
        // The cast hands the value the access as its IVLUnknown interface. The reference that came
        // with new is given up right after, so from then on the access lives only by what the
        // value holds.
        auto* access = new XTextAccess(script);
        out->Set(static_cast<IVLUnknown*>(access));
        access->Release();
        return 0;
    }
    // Null means the thing has no text at all, which is not the same as a script without runs.
    std::shared_ptr<const TScript> script;
    // Empty means no name of its own; only the general kPropThingName answer is left then.
    std::u16string name;
};
TClass CTextThing::sClass(kTextThingClassTag, kCObjectClassTag, 0, &CTextThing::RegisterClass);

constexpr uint32_t kFlowThingClassTag = ClassId(0xF3A92);

// A text-flow container: its extent and shape, the spans it gives each band (by band number,
// the last one for the bands beyond), how far it moves a band's top down, and the band whose
// question fails (0: none).
class CFlowThing : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    // The band scan reaches the container by messages, not by virtual calls, so both handlers are
    // static and cast self back to this class.
    static void RegisterClass() {
        RegisterMessageMethod(&sClass, ZHQ::kMsgTextFlowShape, &Shape);
        RegisterMessageMethod(&sClass, ZHQ::kMsgTextFlowBandSpans, &Spans);
    }
    // Tells the scan the extent, as width then height, and whether the container is irregular.
    // Only an irregular one should be asked for spans afterwards.
    static uintptr_t Shape(CObject* self, TMessage* message) {
        auto* flow = static_cast<CFlowThing*>(self);
        TValueList extent;
        PutPair(&extent, flow->width, flow->height);
        message->SetElement(ZHQ::kElemTextFlowExtent, &extent, true);
        TValue irregular(kTypeBoolean, flow->irregular ? 1u : 0u);
        message->SetElement(ZHQ::kElemTextFlowIrregular, &irregular, true);
        return 0;
    }
    // Answers one band question. The count goes up before anything else, so bands are numbered
    // from 1 and a failAt or moveAt of 0 never matches. The count is not tied to the band's
    // position: asking twice about the same stretch would use up two entries of spans.
    static uintptr_t Spans(CObject* self, TMessage* message) {
        auto* flow = static_cast<CFlowThing*>(self);
        const size_t band = ++flow->asked;
        // The failure leaves before an element is set, so the asker gets a status and no spans for
        // this band.
        if (band == flow->failAt) return static_cast<uintptr_t>(kStatusMissing);
        TempRef<TValue> one(message->LookupElement(ZHQ::kElemTextFlowBandScale));
        EXPECT_TRUE(one && one->GetFixed() == kFixedOne);
        // Both ends shift by the same amount, so the band keeps its height: 10 to 20 moved by 5
        // comes back as 15 to 25. The answer replaces the range in the message, where the scan has
        // to read it again to learn of the move.
        if (band == flow->moveAt) {
            Fixed top = 0, bottom = 0;
            {
                // List elements count from 1: the top is the first, the bottom the second. The
                // inner block drops these references before the element is replaced below.
                TempRef<TValue> range(message->LookupElement(ZHQ::kElemTextFlowBand));
                TempRef<TValue> a(static_cast<TValueList*>(range.Get())->NthElement(1));
                TempRef<TValue> b(static_cast<TValueList*>(range.Get())->NthElement(2));
                top = a->GetFixed();
                bottom = b->GetFixed();
            }
            TValueList moved;
            PutPair(&moved, top + flow->moveBy, bottom + flow->moveBy);
            message->SetElement(ZHQ::kElemTextFlowBand, &moved, true);
        }
        // Bands beyond the last entry repeat it: with two entries, band 3 gives min(3, 2) - 1 = 1,
        // the second one. There must be at least one entry when a question comes, since with none
        // the subtraction would wrap round. The cases below that give no entries are regular
        // containers.
        const auto& spans = flow->spans[std::min(band, flow->spans.size()) - 1];
        TValueList list;
        // Made a list before any span is added, so a band without free spans answers with an empty
        // list and not with a missing element.
        list.ConvertToList(4);
        for (const auto& [left, right] : spans) {
            TValueList pair;
            PutPair(&pair, left, right);
            list.AddElement(&pair, true);
        }
        message->SetElement(ZHQ::kElemTextFlowSpans, &list, true);
        return 0;
    }
    // The order matters to every reader: width before height, top before bottom, left before
    // right.
    static void PutPair(TValueList* list, Fixed a, Fixed b) {
        list->ConvertToList(2);
        TValue first(kTypeFixed, static_cast<uint32_t>(a));
        TValue second(kTypeFixed, static_cast<uint32_t>(b));
        list->AddElement(&first, true).AddElement(&second, true);
    }
    // Lengths are 16.16 fixed point, so this is 100.0.
    Fixed width = 100 << 16;
    Fixed height = 0;
    bool irregular = false;
    std::vector<std::vector<std::pair<Fixed, Fixed>>> spans;
    // Questions answered so far. It is never reset, so a container serves one scan only.
    size_t asked = 0;
    // Number of the band whose question fails, counted from 1.
    size_t failAt = 0;
    // Number of the band that is moved, counted from 1; 0 moves none.
    size_t moveAt = 0;
    Fixed moveBy = 0;
};
TClass CFlowThing::sClass(kFlowThingClassTag, kCObjectClassTag, 0, &CFlowThing::RegisterClass);

// Adds a transformation that only scales, sx across and sy down, in 16.16 fixed point: 0x20000 is
// 2.0 and 0x8000 is 0.5.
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
                   bool withToken = true, bool withFile = true,
                   const std::function<void(TMessage*)>& more = {}) {
        // The message is built anew for each request, with every element optional, so a test can
        // leave out exactly one and see what the exporter makes of it.
        TMessage message(kMsgTranslate, nullptr);
        // Runs before the usual elements are added, so a test's own elements come first in the
        // message.
        if (more) more(&message);
        // A negative value leaves the mode element out altogether, which is a different request
        // from a mode of 0.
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

// Five requests, each wrong in one way only: two modes the exporter does not serve, no mode, no
// target and no output. They share one status, and the last check shows that none of them got as
// far as making the file.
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

// Having no text is not an error: the status is 0, and no empty page is left behind either.
TEST_F(ZHQTextExportTest, AThingWithoutTextWritesNothing) {
    TempRef<CTextThing> thing(new CTextThing(nullptr));
    const std::string page = out + "/page.html";
    EXPECT_EQ(Export(thing.Get(), page), 0);
    EXPECT_FALSE(fs::exists(page));
}

TEST_F(ZHQTextExportTest, UnequalScalesCannotBeWrittenAndTheWiderDistortionWins) {
    TMessage message(kMsgZHQCanWriteHTML, nullptr);
    // 2.0 across and 0.5 down both distort twofold. On such a tie the horizontal scale is the one
    // returned.
    AddMatrix(&message, 0x20000, 0x8000);
    EXPECT_FALSE(ZHQ::CZHQTextExport::CanWriteHTML(&message));
    EXPECT_EQ(ZHQ::CZHQTextExport::ScaleOf(&message), 0x20000);
    TMessage other(kMsgZHQCanWriteHTML, nullptr);
    // The vertical 3.0 distorts more than the horizontal 0.5 (2.0): the horizontal one stays;
    // the other way round the vertical one is taken.
    AddMatrix(&other, 0x8000, 0x30000);
    EXPECT_EQ(ZHQ::CZHQTextExport::ScaleOf(&other), 0x8000);
    TMessage flipped(kMsgZHQCanWriteHTML, nullptr);
    // 3.0 across distorts threefold and 0.5 down only twofold, so the vertical 0.5 comes out.
    // Together with the case above, the scale returned is that of the axis that distorts less.
    AddMatrix(&flipped, 0x30000, 0x8000);
    EXPECT_EQ(ZHQ::CZHQTextExport::ScaleOf(&flipped), 0x8000);
    // Without a transformation the scale is 1.0 both ways, so the thing can be written.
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
    // A note is recorded only where the container is accepted. The simple mode refuses it and
    // stays silent.
    const TCase cases[] = {{kZHQModeAbsolute, true, {1}}, {kZHQModeSimple, false, {}}};
    for (const TCase& c : cases) {
        TMessage options(kMsgTranslate, nullptr);
        TValue mode(kTypeEnumeration, c.mode);
        options.AddElement(kElemZHQExportMode, &mode, true);
        // The mode is not part of the query: CanWriteHTML finds it in the options the translator
        // shares, so they are set first. The reset must also clear the notes, or the 1 from the
        // absolute case would still be there in the simple one.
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
    // The first run carries characters that HTML gives a meaning, a quote and a tag, and one
    // beyond ASCII. They have to come out as text, which the word list at the end confirms.
    script->runs = {u"See the goal\rat www.example.org or javascript:x \"<b>\u00e9\"",
                    u"The goal is here1."};
    const std::u16string first = script->runs[0];
    // Gives the offset of a piece within its run. The piece has to occur there, since a miss would
    // turn into -1.
    auto at = [&](const std::u16string& run, const std::u16string& piece) {
        return static_cast<int32_t>(run.find(piece));
    };
    // The index into marks is the kind: 2 a reference to an anchor, 1 a link, 3 an anchor, 0 a
    // footnote, 4 a floating object. A mark starts with its run and a range whose end is excluded,
    // so "goal" in the first run is 8 to 12.
    script->marks[2].push_back({0, at(first, u"goal"), at(first, u"goal") + 4, u"the goal", 0, {}});
    script->marks[1].push_back(
        {0, at(first, u"www"), at(first, u"www") + 15, u"www.example.org", 0, {}});
    // A link with a script scheme. Its words must stay on the page, but no href may be made of it.
    script->marks[1].push_back(
        {0, at(first, u"javascript"), at(first, u"javascript") + 12, u"javascript:x", 0, {}});
    // An empty range: the anchor marks a place before the second run's first character and covers
    // no text. Its name has to equal the text of the reference above for the two to meet.
    script->marks[3].push_back({1, 0, 0, u"the goal", 0, {}});
    // In "The goal is here1." the footnote's mark "1" is the character at 16, and 12 is where
    // "here" begins, which the floating object below uses.
    script->marks[0].push_back({1, 16, 17, u"1", 1, {u"A note & more."}});
    // A floating object before "here": a table around what its exporter writes.
    TFloatingObjectPlace floating;
    TMark floater{1, 12, 12, u"", 0, {}};
    floater.bounds = TRect(0, 0, 40 << 16, 20 << 16);
    // The mark only points at the container, so the local that owns it has to outlive the export.
    floater.container = &floating.container;
    script->marks[4].push_back(floater);
    TempRef<CTextThing> thing(new CTextThing(script));
    const std::string path = out + "/page.html";
    ASSERT_EQ(Export(thing.Get(), path), 0);
    const std::string page = Read(path);
    ExpectCRLFLines(page);
    // The space in the anchor's name becomes an underscore, and both sides must do it alike or the
    // link would lead nowhere.
    EXPECT_NE(page.find("<a class=\"reflink\" href=\"#the_goal\">goal</a>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("href=\"http://www.example.org\">www.example.org</a>"), std::string::npos);
    EXPECT_EQ(page.find("href=\"javascript"), std::string::npos);
    EXPECT_NE(page.find("<a name=\"the_goal\"> </a>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"#footnote_1\">1</a>"), std::string::npos);
    EXPECT_NE(page.find("footnote_1\">1</a>A note &amp; more."), std::string::npos) << page;
    EXPECT_NE(page.find("\xc3\xa9"), std::string::npos);
    // What the object's own exporter writes stands directly before the end of a table cell, so it
    // was written inside the table.
    EXPECT_NE(page.find(std::string(kInlineMarker) + "</td>"), std::string::npos) << page;
    // A text without a name of its own (and without a document) is titled after its file, not
    // "Component ".
    EXPECT_NE(page.find("<title>page</title>"), std::string::npos) << page;
    // The head's style sheet holds the rule of the body's paragraph class.
    const std::string paragraph = THTMLClassRegistries::ParagraphName(0);
    // The rule is looked up by the name the registry still holds after the export; its first place
    // in the page must come before the body.
    const size_t rule = page.find("#" + paragraph);
    ASSERT_NE(rule, std::string::npos) << page;
    EXPECT_LT(rule, page.find("<body"));
    // The cross reference's recorded stretch is where the page holds it: a target moved into
    // another page rewrites exactly "#the_goal".
    CHTMLTranslator::SetCurrentOutputFile(Spec(out + "/other.html"));
    // The anchor is recorded for whichever output file is current, so the file has to be switched
    // first. Added before the switch, the target would still be in the same page and there would
    // be nothing to rewrite.
    CHTMLTranslator::AddAnchor(u"the_goal");
    std::vector<THTMLFileReplacements> replacements;
    CHTMLTranslator::ResolveReferences(&replacements);
    ASSERT_EQ(replacements.size(), 1u);
    ASSERT_EQ(replacements[0].replacements.size(), 1u);
    // Start and end are byte offsets into the finished page, the end excluded. Anything put into
    // the page ahead of the link after they were noted would shift them, and the rewrite would
    // then cut into other text.
    const THTMLReplacement& moved = replacements[0].replacements[0];
    EXPECT_EQ(
        page.substr(static_cast<size_t>(moved.start), static_cast<size_t>(moved.end - moved.start)),
        "#the_goal");

    bool missing = false;
    // The strict parser raises at the first parse error, so the word list is printed only for a
    // page that parses cleanly. Before it, a line is printed for every link within the page whose
    // target is neither an anchor name nor an id.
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
    // Without the outside parser these checks are skipped and the test goes on.
    if (!missing) {
        EXPECT_EQ(parsed.find("dangling"), std::string::npos) << parsed;
        // Python prints the words as a list, hence the quotes and commas in the text looked for.
        EXPECT_NE(parsed.find("'See', 'the', 'goal'"), std::string::npos) << parsed;
    }
    const auto tidy = TestChild::RunOutsideTool({"tidy", "-q", "-e", path});
    // This text in the output is taken to mean that tidy is not there. Otherwise only errors
    // count, and warnings pass.
    if (tidy.output.find("No such file") == std::string::npos) {
        EXPECT_EQ(tidy.output.find("Error"), std::string::npos) << tidy.output;
    }

    // An office suite reads the page back as plain text with the text's words in order.
    const std::string soffice = TestChild::OutsideProgram("/usr/bin/soffice", "soffice");
    if (!soffice.empty()) {
        // A profile folder of its own under the output folder keeps the run apart from the user's
        // settings and from an office that is already open.
        const auto converted = TestChild::RunOutsideTool(
            {soffice, "-env:UserInstallation=file://" + out + "/office", "--headless",
             "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out + "/txt", path});
        const std::string text = Read(out + "/txt/page.txt");
        ASSERT_FALSE(text.empty()) << converted.output;
        std::vector<std::string> words;
        for (size_t at = 0; at < text.size();) {
            const size_t start = text.find_first_not_of(" \t\r\n", at);
            if (start == std::string::npos) break;
            // The last word may have no white space after it; the search then gives npos, which
            // min cuts to the end of the text.
            const size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
            words.push_back(text.substr(start, end - start));
            at = end;
        }
        // "inline" comes from the floating object and must fall between "is" and "here1.", where
        // its mark was set. The footnote's "A" is left out because the page has it directly
        // against the footnote's number.
        const std::vector<std::string> expected = {"See",
                                                   "the",
                                                   "goal",
                                                   "at",
                                                   "www.example.org",
                                                   "or",
                                                   "javascript:x",
                                                   "\"<b>\xc3\xa9\"",
                                                   "The",
                                                   "goal",
                                                   "is",
                                                   "inline",
                                                   "here1.",
                                                   "note",
                                                   "&",
                                                   "more."};
        size_t next = 0;
        // Walks both lists in step: a word that contains the next expected piece moves on, any
        // other is passed over. The count reaches the end only if all pieces occur in this order,
        // whatever else the office adds between them.
        for (const std::string& word : words)
            if (next < expected.size() && word.find(expected[next]) != std::string::npos) ++next;
        EXPECT_EQ(next, expected.size()) << text;
    }
}

TEST_F(ZHQTextExportTest, WrapSpacersKeepTheirHeightsWithoutDriftAndAtLeastOnePixelWidth) {
    const std::string& M75 = CHTMLTranslator::Markup(75);
    auto css = [](int32_t n) { return CHTMLTranslator::CSSWord(n); };
    // Builds the expected line for one spacer: file 21 stands at the left and 22 at the right,
    // with the width as text with two decimals and the height in whole pixels.
    auto side = [&](int32_t file, const std::string& width, int32_t height) {
        return CHTMLTranslator::Markup(5) + M75 + CHTMLTranslator::Markup(11) +
               CHTMLTranslator::FileName(file) + "\"" + CHTMLTranslator::Markup(184) + css(45) +
               width + css(61) + css(60) + css(46) + std::to_string(height) + css(61) + css(60) +
               "\"" + CHTMLTranslator::Markup(6) + CHTMLTranslator::Markup(7) + M75 +
               CHTMLTranslator::Markup(6) + "\r\n";
    };
    // A regular container: one band from 0 to the width, both spacers the least width.
    std::vector<ZHQ::TWrapBand> regular;
    // Three equal bands of 10 join into one of 30, so one pair of spacers is expected and not
    // three. The free span runs from 0 to the full width, which leaves 0 at either side, and both
    // are raised to 1.00.
    for (int i = 0; i < 3; ++i)
        ZHQ::CZHQTextExport::AddBand(&regular, {100 << 16, 0, 100 << 16, 10 << 16});
    ASSERT_EQ(regular.size(), 1u);
    // Collecting bands does not count as use; the flag is set only once spacers are written.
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
    // 0xD8000 is 13.5. Each span differs from the one before, so no bands join.
    for (int i = 0; i < 4; ++i)
        ZHQ::CZHQTextExport::AddBand(&shaped, {100 << 16, (10 + i) << 16, (90 - i) << 16, 0xD8000});
    ASSERT_EQ(shaped.size(), 4u);
    // The top spacer has the container's full width, 100, and the offset 5 as its height.
    const std::string top = CHTMLTranslator::Markup(5) + M75 + CHTMLTranslator::Markup(184) +
                            css(45) + "100" + css(62) + css(60) + css(46) + "5" + css(61) +
                            css(60) + "\"" + CHTMLTranslator::Markup(6) +
                            CHTMLTranslator::Markup(7) + M75 + CHTMLTranslator::Markup(6) + "\r\n";
    EXPECT_EQ(ZHQWriterTest::Written("shaped.txt",
                                     [&](TStream* s) {
                                         // The offset 2 is added at both sides: the first band
                                         // leaves 10 at the left and 100 - 90 = 10 at the right,
                                         // so both spacers are 12.00 wide. Heights come from
                                         // rounding the running total: 13.5, 27, 40.5 and 54 round
                                         // to 14, 27, 41 and 54, and the differences are 14, 13,
                                         // 14 and 13. Rounding each band alone would give 56
                                         // pixels in place of 54.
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
    // This pair of width and unit occurs only in the top spacer; the side spacers write their
    // widths with decimals.
    EXPECT_EQ(noTop.find("100" + css(62)), std::string::npos);
}

TEST_F(ZHQTextExportTest, TheBandScanFollowsTheContainersShape) {
    using TBand = ZHQ::TWrapBand;
    constexpr Fixed kW = 100 << 16;
    struct TCase {
        const char* what;
        Fixed height;
        Fixed band;
        bool irregular;
        std::vector<std::vector<std::pair<Fixed, Fixed>>> spans;
        size_t failAt;
        size_t moveAt;
        Fixed moveBy;
        std::vector<TBand> bands;
    };
    // The last case traced: band 1 is 0 to 10. Band 2 is asked as 10 to 20 and moved to 15 to 25,
    // so 10 to 15 becomes a band without room. Bands 3 and 4 repeat the last entry, the fourth cut
    // from 10 to 5 at the height of 40. As their spans equal that of band 2, the three join: 10 +
    // 10 + 5 = 25. No room is written as left and right both at 1.0.
    const TCase cases[] = {
        {"regular: one band of the whole height",
         30 << 16,
         10 << 16,
         false,
         {},
         0,
         0,
         0,
         {{kW, 0, kW, 30 << 16}}},
        {"no height: no band", 0, 10 << 16, false, {}, 0, 0, 0, {}},
        {"no line height: one band",
         30 << 16,
         0,
         true,
         {{{0, 50 << 16}}},
         0,
         0,
         0,
         {{kW, 0, 50 << 16, 30 << 16}}},
        {"a span per band, the last band cut at the height",
         0x288000,
         0xD8000,
         true,
         {{{10 << 16, 90 << 16}}, {{11 << 16, 89 << 16}}, {{12 << 16, 88 << 16}}},
         0,
         0,
         0,
         {{kW, 10 << 16, 90 << 16, 0xD8000},
          {kW, 11 << 16, 89 << 16, 0xD8000},
          {kW, 12 << 16, 88 << 16, 0xD8000}}},
        {"the widest span, the first of equal ones; equal bands join",
         20 << 16,
         10 << 16,
         true,
         {{{0, 10 << 16}, {20 << 16, 60 << 16}, {60 << 16, 100 << 16}}},
         0,
         0,
         0,
         {{kW, 20 << 16, 60 << 16, 20 << 16}}},
        {"no free span leaves no room",
         10 << 16,
         10 << 16,
         true,
         {{}},
         0,
         0,
         0,
         {{kW, kFixedOne, kFixedOne, 10 << 16}}},
        {"a failed question ends the scan",
         40 << 16,
         10 << 16,
         true,
         {{{0, 50 << 16}}, {{0, 60 << 16}}, {{0, 70 << 16}}},
         3,
         0,
         0,
         {{kW, 0, 50 << 16, 10 << 16}, {kW, 0, 60 << 16, 10 << 16}}},
        {"a band moved down leaves the skipped height without room",
         40 << 16,
         10 << 16,
         true,
         {{{0, 50 << 16}}, {{0, 60 << 16}}},
         0,
         2,
         5 << 16,
         {{kW, 0, 50 << 16, 10 << 16},
          {kW, kFixedOne, kFixedOne, 5 << 16},
          {kW, 0, 60 << 16, 25 << 16}}},
    };
    for (const TCase& c : cases) {
        // A new container for each case, because its count of questions carries on from scan to
        // scan.
        TempRef<CFlowThing> flow(new CFlowThing);
        flow->height = c.height;
        flow->irregular = c.irregular;
        flow->spans = c.spans;
        flow->failAt = c.failAt;
        flow->moveAt = c.moveAt;
        flow->moveBy = c.moveBy;
        std::vector<TBand> bands;
        // The scan needs some address to pass along; the container here never looks at it.
        const TValue address(kTypeInt32, 7u);
        ZHQ::CZHQTextExport::ScanBands(flow.Get(), address, c.band, &bands);
        // Stops at a wrong count, so that the loop below does not read past the expected bands.
        ASSERT_EQ(bands.size(), c.bands.size()) << c.what;
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].width, c.bands[i].width) << c.what << " " << i;
            EXPECT_EQ(bands[i].left, c.bands[i].left) << c.what << " " << i;
            EXPECT_EQ(bands[i].right, c.bands[i].right) << c.what << " " << i;
            EXPECT_EQ(bands[i].height, c.bands[i].height) << c.what << " " << i;
        }
    }
}

TEST_F(ZHQTextExportTest, ATextFlowWithoutACharacterStyleFails) {
    auto script = std::make_shared<TScript>();
    script->runs = {u"Words"};
    TempRef<CTextThing> thing(new CTextThing(script));
    const std::string page = out + "/flow.html";
    // The address element is what makes this a text-flow request; the same kind of text without it
    // is exported in the tests around. The failure must reach the caller as a status and leave no
    // half-written page.
    EXPECT_ERROR_STATUS(Export(thing.Get(), page, kTranslateToFile, true, true,
                               [](TMessage* m) {
                                   TValue address(kTypeAddress, 0u);
                                   m->AddElement(kElemZHQTextFlowAddress, &address, true);
                               }),
                        kStatusMissing);
    EXPECT_FALSE(fs::exists(page));
}

TEST_F(ZHQTextExportTest, AFolderGetsAPageNamedAfterTheText) {
    auto script = std::make_shared<TScript>();
    script->runs = {u"Words"};
    struct TCase {
        std::u16string name;
        const char* file;
    };
    // A slash would split the path, so it becomes an underscore. With no name of its own the text
    // gets index.html, although the thing still answers "Component " to the general name question.
    const TCase cases[] = {{u"Chapter/One", "Chapter_One.html"}, {u"", "index.html"}};
    for (const TCase& c : cases) {
        const std::string folder = out + "/" + (c.name.empty() ? "unnamed" : "named");
        // The folder has to be there before the export: nothing in the path itself tells it from
        // the name of a page to be written.
        fs::create_directories(folder);
        TempRef<CTextThing> thing(new CTextThing(script));
        thing->name = c.name;
        ASSERT_EQ(Export(thing.Get(), folder), 0);
        EXPECT_TRUE(fs::exists(folder + "/" + c.file)) << c.file;
        EXPECT_NE(Read(folder + "/" + c.file).find("Words"), std::string::npos);
        // Images go beside, and references resolve in, the page itself.
        EXPECT_EQ(CHTMLTranslator::CurrentOutputFile().NativePath(), folder + "/" + c.file);
    }
}

} // namespace zhq_text_export_test

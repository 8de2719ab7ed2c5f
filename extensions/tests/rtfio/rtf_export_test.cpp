// The RTF export: the frame of the file, the escapes of the characters, the fields, notes,
// bookmarks and index entries of marked ranges, the formats of a word text read back by the
// program's own RTF import, and a file that cannot be written.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/streams/temp_stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/outside_tools.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "extensions/rtfio/rtf_export.h"
#include "extensions/rtfio/rtf_export_writer.h"
#include "extensions/rtfio/rtf_ranges.h"
#include "extensions/rtfio/rtf_translator.h"
#include "extensions/tests/ZHQ/scripted_text_access.h"
#include "extensions/tests/rtfio/rtf_test_support.h"
#include "text/engine/text_block_list.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "word/testing/styled_text_place.h"
#include "components/component_list/component_list.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/contents/sp_table_import.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "core/tests/test_domain_list.h"
#include "extensions/rtfio/module_entry.h"
#include "host/files/program_folder.h"
#include "product/tests/mivo_app_fixture.h"
#include "storage/documents/mivo_document.h"
#include "testing/test_paths.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "word/word_contents.h"
#include "core/dictionaries/dictionary.h"
#include "text/engine/style_runs_list.h"
#include "text/styles/char_style.h"
#include "text/calculated/text_element_kinds.h"
#include "word/index_generation.h"
#include "word/word_module.h"
#include "storage/documents/index_list.h"
#include "calc/formula/formula_service.h"
#include "layout/pages/layout_function_group.h"
#include "text/tests/styles/fake_fonts.h"
#include "components/styles/style_list.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string StreamBytes(TStream* stream) {
    stream->SetPos(0);
    std::string bytes(static_cast<size_t>(stream->EoF()), '\0');
    if (!bytes.empty()) stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

// The export of a scripted text (no styles, no document) as bytes.
std::string ExportRuns(const std::vector<std::u16string>& runs) {
    auto script = std::make_shared<zhq_testing::TScript>();
    script->runs = runs;
    TempRef<zhq_testing::XTextAccess> access(new zhq_testing::XTextAccess(script));
    TempRef<TTempStream> stream(new TTempStream());
    CRTFExportNew writer(access.Get(), nullptr, stream.Get(), nullptr);
    return StreamBytes(stream.Get());
}

// The export of a scripted text with marked ranges, as bytes.
std::string ExportScript(const zhq_testing::TScript& given) {
    auto script = std::make_shared<zhq_testing::TScript>(given);
    TempRef<zhq_testing::XTextAccess> access(new zhq_testing::XTextAccess(script));
    TempRef<TTempStream> stream(new TTempStream());
    CRTFExportNew writer(access.Get(), nullptr, stream.Get(), nullptr);
    return StreamBytes(stream.Get());
}

// The body of a one-paragraph export without styles: what stands between "{{" and "\par }}".
std::string ParagraphOf(const std::string& rtf) {
    const size_t start = rtf.find("\r\n{{");
    const size_t end = rtf.rfind("\\par }}");
    if (start == std::string::npos || end == std::string::npos || end < start + 4) return rtf;
    return rtf.substr(start + 4, end - start - 4);
}

// Whether the groups of an export close in order and all of them close.
bool Balanced(const std::string& rtf) {
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        if (depth < 0) return false;
    }
    return depth == 0;
}

zhq_testing::TMark Mark(int run, int32_t start, int32_t end, std::u16string text,
                        int32_t number = 0) {
    zhq_testing::TMark mark{run, start, end, std::move(text), number, {}, {}, {}, nullptr};
    return mark;
}

// Mark kinds of the scripted text.
constexpr int kMarkNote = 0, kMarkLink = 1, kMarkXRef = 2, kMarkName = 3, kMarkFormula = 5,
              kMarkIndex = 6;

const char kFixedColorTable[] =
    "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;"
    "\\red0\\green255\\blue0;\\red255\\green0\\blue255;\\red255\\green0\\blue0;"
    "\\red255\\green255\\blue0;\\red255\\green255\\blue255;\\red0\\green0\\blue128;"
    "\\red0\\green128\\blue128;\\red0\\green128\\blue0;\\red128\\green0\\blue128;"
    "\\red128\\green0\\blue0;\\red128\\green128\\blue0;\\red128\\green128\\blue128;"
    "\\red192\\green192\\blue192;}\r\n";
const char kDocumentLine[] =
    "\\deftab720\\hyphhotz360\\hyphconsec2\\hyphcaps1\\hyphauto0\\deflang1031\\viewkind1"
    "\\ftnbj\\aenddoc\\ftnnar\\aftnnar\\paperw11900\\paperh16840\\margl800\\margr800"
    "\\margt800\\margb800\\pgnstart1\\widowctrl\\sectd\\pard\\plain\r\n";

class RtfExportTest : public KernelTest {};

TEST_F(RtfExportTest, ATextWithoutStylesIsTheFrameAndOneParagraph) {
    const std::string expected = std::string("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0\r\n"
                                             "{\\fonttbl{\\f0\\fnil\\fcharset0 Times;}}\r\n") +
                                 kFixedColorTable + kDocumentLine + "{{Hi\\par }}\r\n}\r\n";
    EXPECT_EQ(ExportRuns({u"Hi\r"}), expected);
    // A text whose last run ends without a paragraph end is closed all the same.
    const std::string open = ExportRuns({u"a", u"b"});
    EXPECT_NE(open.find("{{a}{b}\\par}\r\n}\r\n"), std::string::npos) << open;
}

TEST_F(RtfExportTest, CharactersAreEscapedIntoSevenBitBytes) {
    const struct {
        std::u16string text;
        const char* written;
    } cases[] = {
        {u"a{b}c\\d", "a\\'7Bb\\'7Dc\\'5Cd"},
        {u"x\ty", "x\\tab y"},
        {u"x\vy", "x\\line y"},
        {u"caf\u00E9", "caf\\'E9"},
        {u"\u20AC", "\\'80"},
        {u"\u00A0\u00AD", "\\~\\-"},
        {u"\u2014\u2013", "\\emdash \\endash "},
        {u"\u201Cq\u201D", "\\ldblquote q\\rdblquote "},
        // Outside Windows Latin 1: the character's number, without a fallback byte (the
        // document's \uc0 holds).
        {u"\u4E2D", "\\u20013 "},
        {u"\uFFFD", "\\u-3 "},
    };
    for (const auto& c : cases) {
        const std::string bytes = ExportRuns({c.text + u"\r"});
        const std::string body = "{{" + std::string(c.written) + "\\par }}";
        EXPECT_NE(bytes.find(body), std::string::npos) << c.written << "\n" << bytes;
        for (const char b : bytes)
            EXPECT_LT(static_cast<unsigned char>(b), 0x80u) << c.written;
    }
}

// A word text that the program's RTF import made of a file, as a new document, and its export.
class RtfRoundTripTest : public mivo_app_testing::MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        StartModules();
        domains.emplace(ProgramResourceFolder());
        SetRtfModuleDomain(domains->Add("rtfio", TestBuildPath("program/Resources")));
    }
    void TearDown() override {
        SetRtfModuleDomain(nullptr);
        domains.reset();
        MivoAppTest::TearDown();
    }
    // Opens the RTF as a new document and answers its text's characters and export.
    std::pair<std::u16string, std::string> Through(const std::string& rtf,
                                                   const std::string& file = "round.rtf") {
        const std::string path = temp.path + "/" + file;
        std::ofstream(path, std::ios::binary) << rtf;
        CRTF translator;
        return Opened(path, &translator);
    }
    // Opens the file with the translator as a new document and answers its text's characters
    // and export.
    std::pair<std::u16string, std::string> Opened(const std::string& path, CObject* translator) {
        TFileSpec spec;
        spec.Set(path.c_str());
        TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
        TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        request->SetElement(kElemTranslateFile, &fileValue, true);
        TValue flagValue(kTypeInt16, uintptr_t(0x4200));
        request->SetElement(kElemTranslateFlags, &flagValue, true);
        TValue on(kTypeBoolean, uintptr_t(1));
        request->SetElement(kElemImportCharFormat, &on, true);
        request->SetElement(kElemImportParaFormat, &on, true);
        request->SetElement(kElemImportStyleSheet, &on, true);
        TValue none;
        request->SetElement(kElemTranslateResult, &none, true);
        int32_t status = 0;
        EXPECT_EQ(ErrorStatusOf(
                      [&] { status = static_cast<int32_t>(translator->Message(request.Get())); }),
                  0);
        EXPECT_EQ(status, 0);
        TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
        auto* document =
            result && TToken::IsToken(result.Get())
                ? dynamic_cast<CMivoDocument*>(static_cast<TToken*>(result.Get())->Object())
                : nullptr;
        CWordContents* text = TextOf(document);
        if (!text) {
            ADD_FAILURE() << "no text";
            return {};
        }
        opened = document;
        openedText = text;
        TempRef<TTempStream> stream(new TTempStream());
        CRTFExport::ExportToStream(TToken(text, nullptr), stream.Get());
        return {text->TextBlocks()->Text(), StreamBytes(stream.Get())};
    }
    static CWordContents* TextOf(CMivoDocument* document) {
        auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
        for (int32_t i = 1; list && i <= list->Count(); ++i)
            if (list->ComponentValid(i))
                if (auto* head =
                        dynamic_cast<CWordContents*>(list->ComponentItemAt(i).ClusterHead()))
                    return head;
        return nullptr;
    }
    // The export's body: what follows the document settings.
    static std::string Body(const std::string& rtf) {
        const size_t at = rtf.find("\\sectd\\pard\\plain\r\n");
        return at == std::string::npos ? rtf : rtf.substr(at);
    }
    // The group of the run that holds the word: its properties, up to the text.
    static std::string RunOf(const std::string& rtf, const std::string& word) {
        const std::string body = Body(rtf);
        const size_t at = body.find(word);
        if (at == std::string::npos) return {};
        const size_t open = body.rfind('{', at);
        return open == std::string::npos ? std::string() : body.substr(open, at - open);
    }
    // The named styles of the document the last open made, by name.
    std::map<std::u16string, CStyle*> NamedStyles() const {
        std::map<std::u16string, CStyle*> named;
        CTextStyles* styles = opened ? opened->TextStyles() : nullptr;
        if (!styles) return named;
        TStyleListIterator it(styles, 1, 0, -1);
        for (CStyle* style = nullptr; it.PlusPlus(&style);) {
            if (!style) continue;
            TempRef<CStr> name(style->Name(nullptr));
            if (name) named[name->ToUTF16()] = style;
        }
        return named;
    }
    std::optional<TTestDomainList> domains;
    // The document and text the last open made.
    CMivoDocument* opened = nullptr;
    CWordContents* openedText = nullptr;
};

const char kFonts[] = "{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 DejaVu Serif;}}"
                      "{\\colortbl;\\red0\\green0\\blue0;\\red200\\green30\\blue10;}";

TEST_F(RtfRoundTripTest, CharacterFormatsComeOutAndReadBackTheSame) {
    const struct {
        const char* given;  // the words of the marked run in the imported RTF
        const char* expect; // a word its export writes for the run
    } cases[] = {
        {"\\b", "\\b"},       {"\\i", "\\i"},      {"\\ul", "\\ul"},  {"\\strike", "\\strike"},
        {"\\fs40", "\\fs40"}, {"\\cf2", "\\cf17"}, {"\\up6", "\\up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string rtf = std::string("{\\rtf1\\ansi") + kFonts + "\\pard\\plain\\f0\\fs24 " +
                                "Plain {" + c.given + " marked} words.\\par}";
        const auto [text, exported] = Through(rtf);
        EXPECT_NE(text.find(u"Plain marked words."), std::u16string::npos);
        const std::string marked = RunOf(exported, "marked");
        const std::string plain = RunOf(exported, "Plain");
        EXPECT_NE(marked.find(c.expect), std::string::npos) << marked << "\n" << exported;
        EXPECT_NE(marked, plain) << exported;
        // Imported again, the export says the same.
        const auto [again, second] = Through(exported);
        EXPECT_EQ(again, text);
        EXPECT_EQ(Body(second), Body(exported));
    }
}

TEST_F(RtfRoundTripTest, ParagraphFormatsComeOutAndReadBackTheSame) {
    const struct {
        const char* given;
        const char* expect;
    } cases[] = {
        {"\\qc", "\\qc"},
        {"\\qr", "\\qr"},
        {"\\qj", "\\qj"},
        {"\\li720", "\\li720"},
        {"\\li720\\fi-360", "\\fi-360"},
        {"\\ri567", "\\ri567"},
        {"\\sb240", "\\sb240"},
        {"\\sa120", "\\sa120"},
        {"\\tx1440", "\\tx1440"},
        {"\\tqr\\tx2880", "\\tqr\\tx2880"},
        {"\\tqc\\tldot\\tx4320", "\\tqc\\tldot\\tx4320"},
        {"\\tqdec\\tx1440\\tx5760", "\\tqdec\\tx1440\\tx5760"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string rtf = std::string("{\\rtf1\\ansi") + kFonts +
                                "\\pard\\plain First one.\\par\\pard\\plain" + c.given +
                                " Second one.\\par}";
        const auto [text, exported] = Through(rtf);
        EXPECT_NE(text.find(u"First one.\rSecond one."), std::u16string::npos);
        const std::string body = Body(exported);
        const size_t second = body.find("Second");
        ASSERT_NE(second, std::string::npos) << exported;
        const size_t paragraph = body.rfind("\r\n{", second);
        ASSERT_NE(paragraph, std::string::npos);
        const std::string words = body.substr(paragraph, second - paragraph);
        EXPECT_NE(words.find(c.expect), std::string::npos) << words << "\n" << exported;
        const auto [again, secondExport] = Through(exported);
        EXPECT_EQ(again, text);
        EXPECT_EQ(Body(secondExport), Body(exported));
    }
}

TEST_F(RtfRoundTripTest, TheFrameListsTheFontsAndColoursTheTextUses) {
    text_test::TRegisteredFakeFonts fonts;
    const auto [text, exported] =
        Through(std::string("{\\rtf1\\ansi") + kFonts +
                "\\pard\\plain\\f0 Sans {\\f1 Serif} {\\cf2 red} {\\f1\\cf2 both}\\par}");
    EXPECT_EQ(exported.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0\r\n{\\fonttbl", 0), 0u);
    EXPECT_NE(exported.find("\\fnil DejaVu Sans;}"), std::string::npos) << exported;
    // Every run names a font of the table; the text's own font is the one it names. The text's
    // language, the program's English (United States), is \lang1033.
    EXPECT_NE(exported.find("{\\f1\\fs24\\lang1033 Sans }"), std::string::npos) << exported;
    // The red follows the 16 fixed colours once, however many runs use it.
    const std::string fixed(kFixedColorTable);
    const std::string withRed =
        fixed.substr(0, fixed.size() - 3) + "\\red200\\green30\\blue10;}\r\n";
    EXPECT_NE(exported.find(withRed), std::string::npos) << exported;
    EXPECT_NE(exported.find("\\deftab720"), std::string::npos);
    EXPECT_EQ(exported.substr(exported.size() - 3), "}\r\n");
    EXPECT_TRUE(Balanced(exported)) << exported;
}

// A font whose name the code page cannot hold, or a long one, is written so that it names the
// same font when read back: its other characters as "\uN" words, a ";" escaped, and the name
// whole (cut, it would name no font the program has).
TEST_F(RtfRoundTripTest, FontNamesOutsideTheCodePageOrLongComeBackTheSame) {
    text_test::TRegisteredFakeFonts fonts;
    const std::u16string mincho = u"Caf\u00E9 \u660E\u671D; Mincho";
    const std::u16string longName = std::u16string(70, u'L') + u"ong";
    for (const std::u16string& name : {mincho, longName})
        fonts.fonts->faces.emplace_back(new text_test::TFakeFace(fonts.fonts.Get(), name, 0));
    const std::string rtf = std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}") +
                            "{\\f1 Caf\\'e9 \\u26126?\\u26397?\\'3b Mincho;}{\\f2 " +
                            std::string(70, 'L') + "ong;}}" +
                            "\\pard\\plain\\f0 Sans {\\f1 Mincho} {\\f2 Long}\\par}";
    const auto [text, exported] = Through(rtf);
    EXPECT_NE(exported.find("\\fnil Caf\\'E9 \\u26126 \\u26397 \\'3B Mincho;}"), std::string::npos)
        << exported;
    EXPECT_NE(exported.find("\\fnil " + std::string(70, 'L') + "ong;}"), std::string::npos)
        << exported;
    const auto [again, second] = Through(exported);
    EXPECT_EQ(second, exported) << "read back, the text is in the same fonts";
    EXPECT_EQ(again, text);
}

// The named styles a text brings come out in the style sheet, character styles first, each
// with the style it is based on; paragraphs and runs in them name them by number, and the file
// read back writes the same sheet and the same text again.
TEST_F(RtfRoundTripTest, NamedStylesComeOutInTheStyleSheetAndBackTheSame) {
    const std::string rtf = std::string("{\\rtf1\\ansi") +
                            "{\\fonttbl{\\f0 DejaVu Sans;}}"
                            "{\\stylesheet{\\s0\\f0\\fs24 Normal;}"
                            "{\\*\\cs5\\additive\\i Emphasis;}"
                            "{\\*\\cs6\\additive\\i\\b\\sbasedon5 Strong Emphasis;}"
                            "{\\s1\\qc\\sb240\\b\\fs32\\sbasedon0 Title;}"
                            "{\\s2\\li360\\sbasedon1 Subtitle;}}"
                            "\\pard\\plain\\s1\\qc\\sb240\\b\\fs32 Big\\par "
                            "\\pard\\plain\\s2\\qc\\li360\\sb240\\b\\fs32 Less\\par "
                            "\\pard\\plain\\f0\\fs24 Some {\\cs5\\i stressed} and "
                            "{\\cs6\\i\\b strong} words.\\par}";
    const auto [text, exported] = Through(rtf);
    EXPECT_NE(text.find(u"Some stressed and strong words."), std::u16string::npos);
    const size_t sheetAt = exported.find("{\\stylesheet");
    ASSERT_NE(sheetAt, std::string::npos) << exported;
    const size_t sheetEnd = exported.find("\\deftab", sheetAt);
    ASSERT_NE(sheetEnd, std::string::npos);
    const std::string sheet = exported.substr(sheetAt, sheetEnd - sheetAt);
    // Each entry and its number, in the order written.
    const struct {
        const char* name;
        const char* words; // words its entry holds
    } entries[] = {{" Emphasis;}", "{\\*\\cs"},
                   {" Strong Emphasis;}", "\\sbasedon"},
                   {" Title;}", "\\qc"},
                   {" Subtitle;}", "\\sbasedon"}};
    size_t last = 0;
    std::vector<std::string> numbers;
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        const size_t at = sheet.find(e.name);
        ASSERT_NE(at, std::string::npos) << sheet;
        EXPECT_GT(at, last) << "in order";
        last = at;
        // The entry's own brace, before the group of its paragraph's character style.
        size_t open = sheet.rfind('{', at);
        while (open != 0 && sheet.compare(open, 13, "{\\*\\vorlanocs") == 0)
            open = sheet.rfind('{', open - 1);
        const std::string entry = sheet.substr(open, at - open);
        EXPECT_NE(entry.find(e.words), std::string::npos) << entry;
        // Its number: "\\csN" or "\\sN" first.
        const size_t word = entry.find(entry.rfind("{\\*", 0) == 0 ? "\\cs" : "\\s");
        ASSERT_NE(word, std::string::npos) << entry;
        size_t digits = entry.find_first_of("0123456789", word);
        const size_t end = entry.find_first_not_of("0123456789", digits);
        numbers.push_back(entry.substr(digits, end - digits));
    }
    // Strong Emphasis is based on Emphasis, Subtitle on Title.
    EXPECT_NE(sheet.find("\\sbasedon" + numbers[0] + " Strong Emphasis;}"), std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("\\sbasedon" + numbers[2] + " Subtitle;}"), std::string::npos) << sheet;
    // The document's own default styles are the reader's defaults: no entry of theirs.
    EXPECT_EQ(sheet.find("Body Text;"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("Default Text;"), std::string::npos) << sheet;
    // The paragraphs and runs name their styles.
    const std::string body = Body(exported);
    EXPECT_NE(body.find("{\\s" + numbers[2]), std::string::npos) << body;
    EXPECT_NE(body.find("{\\s" + numbers[3]), std::string::npos) << body;
    EXPECT_NE(RunOf(exported, "stressed").find("\\cs" + numbers[0]), std::string::npos) << body;
    EXPECT_NE(RunOf(exported, "strong").find("\\cs" + numbers[1]), std::string::npos) << body;
    EXPECT_TRUE(Balanced(exported)) << exported;
    // Read back, the same text and the same styles come out again: no style is doubled.
    const auto [again, second] = Through(exported);
    EXPECT_EQ(again, text);
    const auto entryNames = [](const std::string& rtf) {
        std::vector<std::string> names;
        const size_t from = rtf.find("{\\stylesheet"), to = rtf.find("\\deftab");
        for (size_t at = rtf.find(';', from); at < to; at = rtf.find(';', at + 1))
            names.push_back(rtf.substr(rtf.rfind(' ', at) + 1, at - rtf.rfind(' ', at) - 1));
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(entryNames(second), entryNames(exported)) << second;
    EXPECT_NE(RunOf(second, "stressed").find("\\cs" + numbers[0]), std::string::npos) << second;
}

// Style names come in whole and unescaped however the file writes their characters, and go out
// so that they read back the same: braces and backslashes, a ";", characters outside the code
// page, long names that differ only late, and a name whose entry lacks its ";".
TEST_F(RtfRoundTripTest, StyleNamesReadWholeAndComeBackTheSame) {
    const struct {
        const char* entry; // the name as the file writes it
        std::u16string name;
    } cases[] = {
        {"A\\{b\\}\\\\c;", u"A{b}\\c"},
        {"\\u913?\\u955?\\u966?\\u945? Beta;", u"\u0391\u03bb\u03c6\u03b1 Beta"},
        {"\\uc2 Pi\\u928xx;", u"Pi\u03a0"},
        {"Semi\\'3bcolon;", u"Semi;colon"},
        {"A style name well past thirty-one bytes, one;",
         u"A style name well past thirty-one bytes"},
        {"Another style name well past thirty-one bytes;",
         u"Another style name well past thirty-one bytes"},
        {"Another style name well past thirty-one bytes too;",
         u"Another style name well past thirty-one bytes too"},
        {"No end", u"No end"},
    };
    std::string sheet = "{\\stylesheet{\\s0\\f0\\fs24 Normal;}";
    int number = 1;
    for (const auto& c : cases)
        sheet += "{\\s" + std::to_string(number++) + "\\sbasedon0 " + c.entry + "}";
    sheet += "}";
    const std::string rtf = std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}") + sheet +
                            "\\pard\\plain\\s1 One\\par\\pard\\plain\\s2 Two\\par}";
    const auto [text, exported] = Through(rtf);
    const auto firstNames = NamedStyles();
    const auto [again, second] = Through(exported);
    const auto secondNames = NamedStyles();
    const auto [third, thirdExport] = Through(second);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(firstNames.count(c.name), 1u) << "read from the file";
        EXPECT_EQ(secondNames.count(c.name), 1u) << "read back from the export\n" << exported;
    }
    // No name splits into two styles, none grows, and no two merge.
    EXPECT_EQ(secondNames.size(), firstNames.size());
    EXPECT_EQ(thirdExport, second);
    EXPECT_EQ(again, text);
}

// A paragraph style's own character style is written with its entry and read back as its
// character style, so that the link survives a save as RTF and a reopen.
TEST_F(RtfRoundTripTest, AParagraphStylesCharacterStyleSurvivesTheRoundTrip) {
    const std::string rtf = std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}") +
                            "{\\stylesheet{\\s0\\f0\\fs24 Normal;}"
                            "{\\*\\cs5\\additive\\i Emphasis;}"
                            "{\\s1{\\*\\vorlanocs5}\\i\\sbasedon0 Quote;}}"
                            "\\pard\\plain\\s1\\i Quoted\\par}";
    const auto linkedName = [&]() -> std::u16string {
        const auto named = NamedStyles();
        const auto quote = named.find(u"Quote");
        if (quote == named.end() || !quote->second->IsA(kCParaStyleClassTag)) return u"no Quote";
        const TRParaProp* info = static_cast<CParaStyle*>(quote->second)->GetStyleInfo(0);
        for (const auto& [name, style] : named)
            if (info && style->Index() == info->charStyle) return name;
        return u"none";
    };
    const auto [text, exported] = Through(rtf);
    EXPECT_EQ(linkedName(), u"Emphasis");
    EXPECT_NE(exported.find("{\\*\\vorlanocs"), std::string::npos) << exported;
    const auto [again, second] = Through(exported);
    EXPECT_EQ(linkedName(), u"Emphasis") << exported;
    EXPECT_EQ(again, text);
}

// A document with a page field, a fixed date and two notes: the export keeps the field as a
// field and the notes as notes, and reads back to the same text with the same field and notes.
TEST_F(RtfRoundTripTest, FieldsAndNotesSurviveTheRoundTrip) {
    // The page number is a formula of the program's page functions.
    CLayoutFunctionGroup::Install();
    TempRef<CFormulaService> formulas(new CFormulaService);
    CMivoService::RegisterService(formulas.Get(), kServiceCalculator);
    std::ifstream in(std::string(VORLANO_RTFIO_DATA_DIR) + "/notes_fields.rtf", std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(source.empty());
    auto kept = [](const std::string& rtf) {
        const std::string body = Body(rtf);
        EXPECT_NE(body.find("Page {\\field{\\*\\fldinst PAGE \\* MERGEFORMAT }{\\fldrslt "),
                  std::string::npos)
            << rtf;
        // The fixed date stays its written result.
        EXPECT_NE(body.find("Written on 12/30/26."), std::string::npos) << rtf;
        size_t notes = 0;
        for (size_t at = body.find("{\\footnote"); at != std::string::npos;
             at = body.find("{\\footnote", at + 1))
            ++notes;
        EXPECT_EQ(notes, 2u) << rtf;
        EXPECT_NE(body.find("\\chftn{\\footnote"), std::string::npos) << rtf;
        EXPECT_NE(body.find("The first note."), std::string::npos) << rtf;
        EXPECT_NE(body.find("The second note."), std::string::npos) << rtf;
        EXPECT_TRUE(Balanced(rtf)) << rtf;
    };
    const auto [text, exported] = Through(source);
    kept(exported);
    const auto [again, second] = Through(exported);
    EXPECT_EQ(again, text);
    kept(second);
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    CLayoutFunctionGroup::Uninstall();
}

// The index entries of a text, each as its term, its path and its sort key (levels joined by
// "|"), in the order of the text's list.
std::vector<std::u16string> IndexEntriesOf(CWordContents* text) {
    std::vector<std::u16string> entries;
    CINDEXList* list = text ? text->IndexList(false) : nullptr;
    for (int32_t i = 1; list && i <= list->Count(); ++i) {
        std::u16string term, path;
        list->GetEntry(i, &term, &path, 0);
        std::u16string key = list->GetSortingKey(i, 0);
        std::replace(key.begin(), key.end(), char16_t(0x1E), u'|');
        entries.push_back(term + u"/" + path + u"/" + key);
    }
    return entries;
}

bool PageOne(CWordContents*, int32_t, CObject*, int16_t* page) {
    *page = 1;
    return true;
}

// The links of a text in its order: "=" and the target's name for a link to a name of the
// document that it finds, "?" and the name for one that finds nothing yet, the address for a
// web link; each after the characters it covers.
std::vector<std::u16string> LinksOf(CWordContents* text) {
    std::vector<std::u16string> found;
    auto* links = text ? dynamic_cast<CHyperLinks*>(text->HyperLinks(false)) : nullptr;
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    for (int32_t i = 1; links && blocks && i <= links->Count(); ++i) {
        const uint32_t code = ElementCode(kElemKindHyperLink, i);
        TTextElemRecord record;
        if (!links->GetTextElem(code, &record) || !record.head.Valid()) continue;
        links->PrepareForPaste(&record);
        const int32_t from = blocks->PosOfTP(record.head.range.start);
        const int32_t to = blocks->PosOfTP(record.head.range.end);
        links->PrepareForPassiveStorage(&record);
        std::u16string entry = blocks->Text().substr(size_t(from), size_t(to - from)) + u" ";
        TValue kind, value;
        links->GetElementProperty(code, kPropLinkKind, &kind);
        const bool internal = uint32_t(kind.payload) == kPropLinkInternal;
        if (links->GetElementProperty(code, internal ? kPropLinkInternal : kPropLinkURL, &value) ==
            0) {
            TempRef<CStr> target(value.AcquireStr());
            entry += (internal ? (links->HasTarget(code) ? u"=" : u"?") : u"") + target->ToUTF16();
        }
        // The name an unresolved link keeps among its strings.
        const int32_t kept = record.Data<int32_t>(kHyperLinkUrlAt);
        if (internal && !links->HasTarget(code) && kept >= 1 && kept <= links->URLs()->Count() &&
            links->URLs()->ElementValid(kept)) {
            CStr name;
            links->URLs()->GetAt(kept, &name);
            entry += name.ToUTF16();
        }
        found.push_back(entry);
    }
    return found;
}

// The link look of each character of a text, as a digit.
std::u16string LinkLooksOf(CWordContents* text) {
    std::u16string looks;
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t n = int32_t(blocks->Text().size());
    for (int32_t position = 0; position < n; ++position) {
        const int32_t at = blocks->NewTPAt(position, 0);
        TFoundRun found;
        text->StyleRuns()->FindRun(at, &found);
        blocks->FreeTP(at);
        CCharStyle* style = found.run ? text->StyleRuns()->RunCharStyle(found.run) : nullptr;
        const TRCharProp* prop = style ? style->GetStyleInfo(0) : nullptr;
        looks.push_back(char16_t(u'0' + (prop ? prop->hyperlink : 9)));
    }
    return looks;
}

// An RTF file's bookmarks become names of its text (one at the very start, one that ends with
// the text), and its HYPERLINK fields links: to a bookmark of the text ("\\l"), before or after
// the link, or to a web address; the export writes them back as the same bookmarks and fields.
TEST_F(RtfRoundTripTest, BookmarksBecomeNamesThatTheFilesLinksFind) {
    std::ifstream in(std::string(VORLANO_RTFIO_DATA_DIR) + "/bookmarks_links.rtf",
                     std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(source.empty());
    const auto [text, exported] = Through(source);
    EXPECT_EQ(text.rfind(u"Introduction\rSee the introduction or our site.\rA named word, and a "
                         u"link to it\rThe end of it",
                         0),
              0u);
    CUDict* names = openedText->CalcPropertyDict(false);
    ASSERT_NE(names, nullptr);
    for (const char16_t* name : {u"intro", u"later", u"last"})
        EXPECT_GT(names->Lookup(CStr(name)), 0) << std::string(name, name + 4);
    const std::vector<std::u16string> links = {
        u"the introduction =intro", u"our site http://example.com/a", u"a link to it =later"};
    EXPECT_EQ(LinksOf(openedText), links);
    // The links' characters have their look, and the characters beside them none.
    const std::u16string looks = LinkLooksOf(openedText);
    EXPECT_EQ(looks.substr(13, 34), u"0000222222222222222200001111111100")
        << std::string(looks.begin(), looks.end());
    // The writer puts the text's name (its file's) in front of its bookmarks' names.
    const std::string body = Body(exported);
    for (const char* written :
         {"{\\*\\bkmkstart round.rtf!intro}Introduction{\\*\\bkmkend round.rtf!intro}",
          "{\\*\\bkmkstart round.rtf!later}named{\\*\\bkmkend round.rtf!later}",
          "{\\*\\bkmkstart round.rtf!last} of it{\\*\\bkmkend round.rtf!last}",
          "{\\field{\\*\\fldinst HYPERLINK \\\\l \"round.rtf!intro\"}{\\fldrslt the introduction}}",
          "{\\field{\\*\\fldinst HYPERLINK \"http://example.com/a\"}{\\fldrslt our site}}",
          "{\\field{\\*\\fldinst HYPERLINK \\\\l \"round.rtf!later\"}{\\fldrslt a link to it}}"})
        EXPECT_NE(body.find(written), std::string::npos) << written << "\n" << exported;
    EXPECT_TRUE(Balanced(exported)) << exported;
    // What the export wrote reads back as the same names and links.
    const auto [again, second] = Through(exported);
    EXPECT_EQ(again, text);
    EXPECT_EQ(LinksOf(openedText), links);
    names = openedText->CalcPropertyDict(false);
    ASSERT_NE(names, nullptr);
    for (const char16_t* name : {u"intro", u"later", u"last"})
        EXPECT_GT(names->Lookup(CStr(name)), 0) << std::string(name, name + 4);
}

// A link to a bookmark the file does not have is still a link to a name, one that finds nothing
// and keeps the name; the export writes it as that link again. A field of no link leaves its
// result as text; a bookmark end without its start names nothing.
TEST_F(RtfRoundTripTest, ALinkToANameTheFileLacksKeepsItsName) {
    const std::string rtf = std::string("{\\rtf1\\ansi") + kFonts +
                            "\\pard\\plain Go {\\field{\\*\\fldinst HYPERLINK \\\\l \"nowhere\"}"
                            "{\\fldrslt away}} or {\\field{\\*\\fldinst AUTHOR}{\\fldrslt me}}"
                            "{\\*\\bkmkend lone} done.\\par}";
    const auto [text, exported] = Through(rtf);
    EXPECT_EQ(text.rfind(u"Go away or me done.", 0), 0u);
    EXPECT_EQ(LinksOf(openedText), std::vector<std::u16string>{u"away ?nowhere"});
    CUDict* names = openedText->CalcPropertyDict(false);
    EXPECT_TRUE(!names || names->Lookup(CStr(u"lone")) <= 0);
    EXPECT_NE(
        Body(exported).find("{\\field{\\*\\fldinst HYPERLINK \\\\l \"nowhere\"}{\\fldrslt away}}"),
        std::string::npos)
        << exported;
    const auto [again, second] = Through(exported);
    EXPECT_EQ(again, text);
    EXPECT_EQ(LinksOf(openedText), std::vector<std::u16string>{u"away ?nowhere"});
}

// A bookmark whose name holds the separator of a text's name ("a!b") keeps the name as given, and
// a link finds it; only the name of the text itself comes off the front (as the export writes
// it), so the names read back the same.
TEST_F(RtfRoundTripTest, ABookmarkNameWithTheSeparatorStaysWhole) {
    const std::string rtf =
        std::string("{\\rtf1\\ansi") + kFonts +
        "\\pard\\plain {\\*\\bkmkstart a!b}one{\\*\\bkmkend a!b} {\\field{\\*\\fldinst "
        "HYPERLINK \\\\l \"a!b\"}{\\fldrslt two}} {\\*\\bkmkstart round.rtf!c}three{\\*\\bkmkend "
        "round.rtf!c}\\par}";
    for (int pass = 0; pass < 2; ++pass) {
        const auto [text, exported] = Through(pass == 0 ? rtf : Through(rtf).second);
        EXPECT_EQ(text.rfind(u"one two three", 0), 0u);
        CUDict* names = openedText->CalcPropertyDict(false);
        ASSERT_NE(names, nullptr);
        EXPECT_GT(names->Lookup(CStr(u"a!b")), 0) << pass;
        EXPECT_LE(names->Lookup(CStr(u"b")), 0) << pass;
        EXPECT_GT(names->Lookup(CStr(u"c")), 0) << pass;
        EXPECT_EQ(LinksOf(openedText), std::vector<std::u16string>{u"two =a!b"}) << pass;
    }
}

// A file whose only bookmark (and the link to it) is named "a!b" keeps that name: one name alone
// loses its front only when the front is a file's name, as the export writes it.
TEST_F(RtfRoundTripTest, ALoneBookmarkKeepsAFrontThatIsNoFileName) {
    struct TCase {
        const char* bookmark;
        const char16_t* name;
    };
    const TCase cases[] = {{"a!b", u"a!b"}, {"old.rtf!b", u"b"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.bookmark);
        const std::string b = c.bookmark;
        const std::string rtf = std::string("{\\rtf1\\ansi") + kFonts +
                                "\\pard\\plain {\\*\\bkmkstart " + b + "}one{\\*\\bkmkend " + b +
                                "} {\\field{\\*\\fldinst HYPERLINK \\\\l \"" + b +
                                "\"}{\\fldrslt two}}\\par}";
        Through(rtf);
        CUDict* names = openedText->CalcPropertyDict(false);
        ASSERT_NE(names, nullptr);
        EXPECT_GT(names->Lookup(CStr(c.name)), 0);
        EXPECT_EQ(LinksOf(openedText),
                  std::vector<std::u16string>{u"two =" + std::u16string(c.name)});
    }
}

// A file the program wrote, opened under another file's name (renamed, copied, saved anew): the
// old name that all its names carry comes off, so the next export writes each name once under
// the new name, and the names read back the same from each.
TEST_F(RtfRoundTripTest, NamesWrittenUnderAnotherFileNameLoseThatName) {
    const std::string rtf =
        std::string("{\\rtf1\\ansi") + kFonts +
        "\\pard\\plain {\\*\\bkmkstart first.rtf!x}one{\\*\\bkmkend first.rtf!x} "
        "{\\field{\\*\\fldinst HYPERLINK \\\\l \"first.rtf!x\"}{\\fldrslt two}} "
        "{\\*\\bkmkstart first.rtf!y}three{\\*\\bkmkend first.rtf!y}\\par}";
    std::string written = rtf;
    for (const char* file : {"second.rtf", "third.rtf", "second.rtf"}) {
        SCOPED_TRACE(file);
        written = Through(written, file).second;
        CUDict* names = openedText->CalcPropertyDict(false);
        ASSERT_NE(names, nullptr);
        EXPECT_GT(names->Lookup(CStr(u"x")), 0);
        EXPECT_GT(names->Lookup(CStr(u"y")), 0);
        EXPECT_EQ(LinksOf(openedText), std::vector<std::u16string>{u"two =x"});
        const std::string body = Body(written);
        const std::string own = std::string(file) + "!";
        for (const std::string& expected :
             {"{\\*\\bkmkstart " + own + "x}one{\\*\\bkmkend " + own + "x}",
              "HYPERLINK \\\\l \"" + own + "x\"", "{\\*\\bkmkstart " + own + "y}"})
            EXPECT_NE(body.find(expected), std::string::npos) << expected << "\n" << written;
        EXPECT_EQ(body.find("rtf!first.rtf!"), std::string::npos) << written;
        EXPECT_EQ(body.find(".rtf!second.rtf!"), std::string::npos) << written;
    }
}

// A bookmark and a link that end after the file's last characters, behind a control word, end
// with the text.
TEST_F(RtfRoundTripTest, ABookmarkEndingBehindAControlWordAtTheEndEndsWithTheText) {
    const std::string rtf =
        std::string("{\\rtf1\\ansi") + kFonts +
        "\\pard\\plain {\\*\\bkmkstart tail}The {\\field{\\*\\fldinst HYPERLINK "
        "\"http://example.com/\"}{\\fldrslt end\\b0}}\\i0{\\*\\bkmkend tail}}";
    const auto [text, exported] = Through(rtf);
    EXPECT_EQ(text.rfind(u"The end", 0), 0u);
    CUDict* names = openedText->CalcPropertyDict(false);
    ASSERT_NE(names, nullptr);
    EXPECT_GT(names->Lookup(CStr(u"tail")), 0);
    EXPECT_EQ(LinksOf(openedText), std::vector<std::u16string>{u"end http://example.com/"});
    EXPECT_NE(Body(exported).find("{\\*\\bkmkstart round.rtf!tail}The "), std::string::npos)
        << exported;
}

// A file of hundreds of bookmarks, each word one and a link to the bookmark before it, opens with
// every bookmark a name over its word and every link to its name; the export writes them all back.
TEST_F(RtfRoundTripTest, HundredsOfBookmarksAndLinksAllComeIn) {
    constexpr int kMarks = 600;
    std::string rtf =
        std::string("{\\rtf1\\ansi") + kFonts + "{\\stylesheet{\\s0 Normal;}}\\pard\\s0 ";
    for (int i = 0; i < kMarks; ++i) {
        const std::string name = "b" + std::to_string(i);
        rtf +=
            "{\\*\\bkmkstart " + name + "}w" + std::to_string(i) + "{\\*\\bkmkend " + name + "} ";
        if (i > 0)
            rtf += "{\\field{\\*\\fldinst HYPERLINK \\\\l \"b" + std::to_string(i - 1) +
                   "\"}{\\fldrslt back}} ";
        if (i % 10 == 9) rtf += "\\par ";
    }
    rtf += "\\par}";
    const auto [text, exported] = Through(rtf);
    EXPECT_EQ(text.rfind(u"w0 w1 back w2 back", 0), 0u);
    CUDict* names = openedText->CalcPropertyDict(false);
    ASSERT_NE(names, nullptr);
    auto* markers = static_cast<CTextMarkersList*>(openedText->TextMarkers(false));
    ASSERT_NE(markers, nullptr);
    // Each name marks its own word.
    std::map<std::u16string, std::u16string> marked;
    CTextBlockList* blocks = openedText->TextBlocks();
    TTextElemIter it(markers);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        CStr name;
        markers->MarkerEntry(it.CurrentCode(), &name);
        markers->PrepareForPaste(&record);
        const int32_t from = blocks->PosOfTP(record.head.range.start);
        const int32_t to = blocks->PosOfTP(record.head.range.end);
        markers->PrepareForPassiveStorage(&record);
        marked[name.ToUTF16()] = text.substr(size_t(from), size_t(std::max(to - from, 0)));
    }
    ASSERT_EQ(marked.size(), size_t(kMarks));
    for (int i = 0; i < kMarks; i += 59) {
        const std::string name = "b" + std::to_string(i), word = "w" + std::to_string(i);
        EXPECT_EQ(marked[std::u16string(name.begin(), name.end())],
                  std::u16string(word.begin(), word.end()));
    }
    const std::vector<std::u16string> links = LinksOf(openedText);
    ASSERT_EQ(links.size(), size_t(kMarks - 1));
    EXPECT_EQ(links.front(), u"back =b0");
    const std::string last = "back =b" + std::to_string(kMarks - 2);
    EXPECT_EQ(links.back(), std::u16string(last.begin(), last.end()));
    size_t starts = 0;
    for (size_t at = 0; (at = exported.find("{\\*\\bkmkstart ", at)) != std::string::npos; ++at)
        ++starts;
    EXPECT_EQ(starts, size_t(kMarks));
}

// Index entries of an RTF file ("\xe" groups: plain, with a sub-entry, with sort keys, with a
// text for the page number, with page flags) become the text's index entries at their places;
// the export writes them back as "\xe" groups that read back the same, and an index generated
// over the imported document lists them.
TEST_F(RtfRoundTripTest, IndexEntriesComeInWriteBackAndGoIntoTheGeneratedIndex) {
    const std::string rtf = std::string("{\\rtf1\\ansi") + kFonts +
                            "\\pard\\plain Apples{\\xe {\\v apple}} and pears{\\xe\\bxe {\\v "
                            "fruit\\:pear}} and{\\xe\\ixe {\\v Zebra\\yxe zz}} "
                            "oaks{\\xe {\\v oak}{\\txe {\\v see tree}}}{\\xe {\\v }} "
                            "{\\xe {\\v \\'C4rger\\:gro\\'DF\\yxe Aerger\\:gross}}end.\\par}";
    const std::vector<std::u16string> expected = {u"apple//", u"pear/fruit/", u"Zebra//zz",
                                                  u"oak//", u"gro\u00DF/\u00C4rger/gross|Aerger"};
    const auto [text, exported] = Through(rtf);
    EXPECT_EQ(text.rfind(u"Apples and pears and oaks end.\xE835", 0), 0u);
    EXPECT_EQ(IndexEntriesOf(openedText), expected);
    const std::string body = Body(exported);
    for (const char* group : {"Apples{\\xe{\\v apple}}", "pears{\\xe{\\v fruit\\:pear}}",
                              "and{\\xe{\\v Zebra\\yxe zz}}", "oaks{\\xe{\\v oak}}",
                              "{\\xe{\\v \\'C4rger\\:gro\\'DF\\yxe Aerger\\:gross}}end."})
        EXPECT_NE(body.find(group), std::string::npos) << group << "\n" << exported;
    EXPECT_TRUE(Balanced(exported)) << exported;
    const auto [again, second] = Through(exported);
    EXPECT_EQ(again, text);
    EXPECT_EQ(IndexEntriesOf(openedText), expected);
    EXPECT_EQ(Body(second), body);

    // An entry marked in the program over a word has no text of its own: the word is written
    // as its text.
    CTextBlockList* blocks = openedText->TextBlocks();
    const TTextRange word{blocks->NewTPAt(0, 0), blocks->NewTPAt(6, 0), 0};
    ASSERT_NE(openedText->CreateINDEXEntry(word, 0, 0), 0u);
    blocks->FreeTP(word.start);
    blocks->FreeTP(word.end);
    TempRef<TTempStream> stream(new TTempStream());
    CRTFExport::ExportToStream(TToken(openedText, nullptr), stream.Get());
    const std::string marked = StreamBytes(stream.Get());
    EXPECT_NE(Body(marked).find("Apples{\\xe{\\v Apples}}{\\xe{\\v apple}}"), std::string::npos)
        << marked;

    const TPageLookupCall was = SetPageLookupCall(&PageOne);
    CObject* scopes[] = {opened, nullptr};
    GenerateIndexText(opened, scopes);
    SetPageLookupCall(was);
    auto* module = static_cast<CWordModuleDocument*>(
        opened->LookupModuleDocument(kCWordModuleDocumentClassTag));
    CWordContents* index = module ? module->IndexText() : nullptr;
    ASSERT_NE(index, nullptr);
    const std::u16string lines = index->TextBlocks()->Text();
    for (const char16_t* line : {u"\rapple\t1\r", u"\rfruit\r", u"\rpear\t1\r", u"\roak\t1\r",
                                 u"\rZebra\t1", u"\r\u00C4rger\r", u"\rgro\u00DF\t1"})
        EXPECT_NE(lines.find(line), std::u16string::npos) << std::string(line, line + 3);
}

// An office suite reads the export back: its plain text has the words in order, escapes and
// all.
TEST_F(RtfRoundTripTest, AnOfficeSuiteReadsTheWordsInOrder) {
    const std::string soffice = TestChild::OutsideProgram("/usr/bin/soffice", "soffice");
    if (soffice.empty()) GTEST_SKIP() << "no soffice";
    const auto [text, exported] =
        Through(std::string("{\\rtf1\\ansi") + kFonts +
                "\\pard\\plain\\qc One {\\b two} {\\i thr\\'e9e}\\tab {four\\}}\\par"
                "\\pard\\plain\\li720 Five {\\cf2 six}\\line \\u8364? seven\\par}");
    const std::string path = temp.path + "/words.rtf";
    std::ofstream(path, std::ios::binary) << exported;
    const auto converted = TestChild::RunOutsideTool(
        {soffice, "-env:UserInstallation=file://" + temp.path + "/office", "--headless",
         "--convert-to", "txt:Text (encoded):UTF8", "--outdir", temp.path + "/txt", path});
    std::ifstream in(temp.path + "/txt/words.txt", std::ios::binary);
    std::string plain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(plain.empty()) << converted.output;
    if (plain.rfind("\xEF\xBB\xBF", 0) == 0) plain.erase(0, 3);
    std::vector<std::string> words;
    for (size_t at = 0; at < plain.size();) {
        const size_t start = plain.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos) break;
        const size_t end = std::min(plain.find_first_of(" \t\r\n", start), plain.size());
        words.push_back(plain.substr(start, end - start));
        at = end;
    }
    const std::vector<std::string> expected = {"One",
                                               "two",
                                               "thr\xC3\xA9"
                                               "e",
                                               "four}",
                                               "Five",
                                               "six",
                                               "\xE2\x82\xAC",
                                               "seven"};
    EXPECT_EQ(words, expected) << plain << "\n" << exported;
}

// A request to write a file where none can be made: the failure is thrown, not passed on, and
// nothing is left behind.
TEST_F(RtfRoundTripTest, AFileThatCannotBeWrittenFailsAndLeavesNothing) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("vorlano-rtf-export-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "plain") << "not a folder";
    std::filesystem::create_directories(folder / "locked");
    ::chmod((folder / "locked").c_str(), 0555);
    std::vector<std::filesystem::path> targets{folder / "plain" / "out.rtf",
                                               folder / "missing" / "out.rtf"};
    if (::geteuid() != 0) targets.push_back(folder / "locked" / "out.rtf");
    {
        word_testing::TStyledTextPlace place;
        place.Insert(0, u"Words\r");
        for (const auto& target : targets) {
            SCOPED_TRACE(target.string());
            TMessage message(kMsgTranslate, nullptr);
            TValue flags(kTypeInt16, kMatchSourceToken | kMatchTargetFile);
            message.SetElement(kElemTranslateFlags, &flags, true);
            TToken source(place.Text(), nullptr);
            message.SetElement(kElemTranslateSourceToken, &source, true);
            TFileSpec spec;
            spec.SetNativePath(target.string());
            TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
            message.SetElement(kElemTranslateTargetFile, &file, true);
            CRTFExport exporter;
            const int32_t status = ErrorStatusOf([&] { exporter.HandleTranslate(&message); });
            EXPECT_LT(status, 0);
            EXPECT_NE(status, kStatusRTFExportNotHandled);
            EXPECT_FALSE(std::filesystem::exists(target));
        }
        // A folder that takes it gets the whole file.
        const std::filesystem::path good = folder / "good.rtf";
        TMessage message(kMsgTranslate, nullptr);
        TValue flags(kTypeInt16, kMatchSourceToken | kMatchTargetFile);
        message.SetElement(kElemTranslateFlags, &flags, true);
        TToken source(place.Text(), nullptr);
        message.SetElement(kElemTranslateSourceToken, &source, true);
        TFileSpec spec;
        spec.SetNativePath(good.string());
        TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        message.SetElement(kElemTranslateTargetFile, &file, true);
        CRTFExport exporter;
        EXPECT_EQ(ErrorStatusOf([&] { exporter.HandleTranslate(&message); }), 0);
        std::ifstream in(good, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes.rfind("{\\rtf1", 0), 0u);
        EXPECT_NE(bytes.find("Words\\par }"), std::string::npos) << bytes;
    }
    ::chmod((folder / "locked").c_str(), 0755);
    std::filesystem::remove_all(folder);
}

// A text whose characters cannot be read after the file has its header.
class XFailingAccess final : public zhq_testing::TCounted<ISorvexTextAccess> {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_ISorvexTextAccess) return nullptr;
        AddRef();
        return this;
    }
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID&, const TGUID&) override {
        return nullptr;
    }
    void SetSoftHyphens(bool) override {}
    void Reset() override { run = false; }
    bool NextRun() override { return !std::exchange(run, true); }
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override { return 0; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return 10; }
    int32_t GetCharacters(char16_t*, int32_t) override { ThrowError(kStatusBadParameter); }
    int32_t ProgressUnitsRemaining() override { return 10; }

private:
    bool run = false;
};

// A word text that gives the failing access as its text.
class CFailingText final : public CWordContents {
public:
    using CWordContents::CWordContents;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropTextAccess) return CWordContents::GetProperty(tag, out, parameter, flag);
        TempRef<XFailingAccess> access(new XFailingAccess);
        if (out) out->Set(static_cast<IVLUnknown*>(access.Get()));
        return 0;
    }
};

TEST_F(RtfExportTest, AFailureWhileWritingLeavesNoHalfFile) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorlano-rtf-half-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = folder / "half.rtf";
    {
        word_testing::TStyledTextPlace place;
        CObject* placeholder = nullptr;
        RClusterItem cluster(place.container, &placeholder, word_testing::kStyledTextClusterType,
                             1);
        auto* text = new CFailingText(placeholder, 0);
        cluster.SetClusterHead(text, &placeholder);
        text->Release();
        TMessage message(kMsgTranslate, nullptr);
        TValue flags(kTypeInt16, kMatchSourceToken | kMatchTargetFile);
        message.SetElement(kElemTranslateFlags, &flags, true);
        TToken source(text, nullptr);
        message.SetElement(kElemTranslateSourceToken, &source, true);
        TFileSpec spec;
        spec.SetNativePath(target.string());
        TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        message.SetElement(kElemTranslateTargetFile, &file, true);
        CRTFExport exporter;
        EXPECT_EQ(ErrorStatusOf([&] { exporter.HandleTranslate(&message); }), kStatusBadParameter);
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
    std::filesystem::remove_all(folder);
}

TEST_F(RtfExportTest, FormulasTheProgramComputesBecomeFields) {
    const struct {
        const char16_t* formula;
        const char* written;
    } cases[] = {
        {u"VLPAGE()", "Page {\\field{\\*\\fldinst PAGE \\* MERGEFORMAT }{\\fldrslt 7}} end"},
        {u"VLNOOFPAGES()",
         "Page {\\field{\\*\\fldinst NUMPAGES \\* MERGEFORMAT }{\\fldrslt 7}} end"},
        {u"TODAY()", "Page {\\field{\\*\\fldinst DATE \\* MERGEFORMAT }{\\fldrslt 7}} end"},
        {u"NOW()", "Page {\\field{\\*\\fldinst TIME \\* MERGEFORMAT }{\\fldrslt 7}} end"},
        {u"VLCREATIONDATE()",
         "Page {\\field{\\*\\fldinst CREATEDATE \\* MERGEFORMAT }{\\fldrslt 7}} end"},
        {u"VLPAGEOF(Intro,2)", "Page {\\field{\\*\\fldinst PAGEREF Intro}{\\fldrslt 7}} end"},
        // The program's own page-of formula text.
        {u"VLPAGEOF (Intro)", "Page {\\field{\\*\\fldinst PAGEREF Intro}{\\fldrslt 7}} end"},
        {u"VLPAGEOF(My page)",
         "Page {\\field{\\*\\fldinst PAGEREF My+AAg=-page}{\\fldrslt 7}} end"},
        // Any other formula is its displayed result.
        {u"SUM(1;2)", "Page 7 end"},
        {u"VLPAGE(", "Page 7 end"},
    };
    for (const auto& c : cases) {
        zhq_testing::TScript script;
        script.runs = {u"Page 7 end\r"};
        script.marks[kMarkFormula] = {Mark(0, 5, 6, c.formula)};
        const std::string rtf = ExportScript(script);
        EXPECT_EQ(ParagraphOf(rtf), c.written) << rtf;
        EXPECT_TRUE(Balanced(rtf)) << rtf;
    }
}

TEST_F(RtfExportTest, LinksAndCrossReferencesBecomeHyperlinkFields) {
    const struct {
        int kind;
        const char16_t* target;
        const char* written;
    } cases[] = {
        {kMarkLink, u"http://x.org/a b",
         "go {\\cf9\\ul{\\field{\\*\\fldinst HYPERLINK \"http://x.org/a b\"}{\\fldrslt there}}} "
         "now"},
        // Braces, a backslash and what is no plain byte become "?".
        {kMarkLink, u"h/{\\}\u00E9~|",
         "go {\\cf9\\ul{\\field{\\*\\fldinst HYPERLINK \"h/????~|\"}{\\fldrslt there}}} now"},
        // A quote would end the quoted address early: it is written as its URL escape.
        {kMarkLink, u"https://example.org/a b?q=\"x\";rm -rf ~",
         "go {\\cf9\\ul{\\field{\\*\\fldinst HYPERLINK "
         "\"https://example.org/a b?q=%22x%22;rm -rf ~\"}{\\fldrslt there}}} now"},
        {kMarkLink, u"", "go there now"},
        {kMarkXRef, u"Part two",
         "go {\\cf9{\\field{\\*\\fldinst HYPERLINK \\\\l \"Part+AAg=-two\"}{\\fldrslt there}}} "
         "now"},
        {kMarkXRef, u"a{b}\u00E9",
         "go {\\cf9{\\field{\\*\\fldinst HYPERLINK \\\\l \"a+AB7=-b+AB9=-+ADp=-\"}{\\fldrslt "
         "there}}} now"},
        {kMarkXRef, u"", "go there now"},
    };
    for (const auto& c : cases) {
        zhq_testing::TScript script;
        script.runs = {u"go there now\r"};
        script.marks[c.kind] = {Mark(0, 3, 8, c.target)};
        const std::string rtf = ExportScript(script);
        EXPECT_EQ(ParagraphOf(rtf), c.written) << rtf;
        EXPECT_TRUE(Balanced(rtf)) << rtf;
    }
    // A link address is cut to 255 bytes.
    zhq_testing::TScript script;
    script.runs = {u"go there now\r"};
    script.marks[kMarkLink] = {Mark(0, 3, 8, std::u16string(400, u'w'))};
    const std::string rtf = ExportScript(script);
    EXPECT_NE(rtf.find("\"" + std::string(255, 'w') + "\"}"), std::string::npos) << rtf;
}

TEST_F(RtfExportTest, NamedMarkersBecomeBookmarksAndIndexEntriesXeGroups) {
    zhq_testing::TScript script;
    script.runs = {u"one two three\r"};
    // Two markers at one offset start in their order and end where each ends.
    script.marks[kMarkName] = {Mark(0, 4, 7, u"first"), Mark(0, 4, 13, u"second")};
    zhq_testing::TMark tree = Mark(0, 0, 3, u"");
    tree.noteRuns = {u"Tree", u"Oak"};
    zhq_testing::TMark sorted = Mark(0, 8, 13, u"");
    sorted.noteRuns = {u"\u00C4rger", u"gro\u00DF"};
    sorted.sortKeys = {u"Aerger", u"gross"};
    script.marks[kMarkIndex] = {tree, sorted};
    const std::string rtf = ExportScript(script);
    EXPECT_EQ(ParagraphOf(rtf), "one{\\xe{\\v Tree\\:Oak}} {\\*\\bkmkstart first}{\\*\\bkmkstart "
                                "second}two{\\*\\bkmkend first} three{\\xe{\\v \\'C4rger\\:gro"
                                "\\'DF\\yxe Aerger\\:gross}}{\\*\\bkmkend second}")
        << rtf;
    EXPECT_TRUE(Balanced(rtf)) << rtf;
}

TEST_F(RtfExportTest, NotesAreWrittenInPlaceOfTheirReference) {
    const struct {
        const char16_t* marker;
        bool atEnd;
        const char* written;
    } cases[] = {
        {u"*", false, "Text*{\\footnote *{{The note.\\par }}\r\n} more"},
        {u"", false, "Text\\chftn{\\footnote\\chftn {{The note.\\par }}\r\n} more"},
        {u"", true, "Text\\chftn{\\footnote\\ftnalt\\chftn {{The note.\\par }}\r\n} more"},
        {u"\u2020", true, "Text\\'86{\\footnote\\ftnalt \\'86{{The note.\\par }}\r\n} more"},
    };
    for (const auto& c : cases) {
        zhq_testing::TScript script;
        script.notesAtEnd = c.atEnd;
        script.runs = {u"Text1 more\r"};
        zhq_testing::TMark note = Mark(0, 4, 5, c.marker, 1);
        note.noteRuns = {u"The note.\r"};
        script.marks[kMarkNote] = {note};
        const std::string rtf = ExportScript(script);
        EXPECT_EQ(ParagraphOf(rtf), c.written) << rtf;
        EXPECT_TRUE(Balanced(rtf)) << rtf;
    }
}

TEST_F(RtfExportTest, RangesOpenAtTheEndAreClosed) {
    zhq_testing::TScript script;
    script.runs = {u"a", u"b"};
    // Ranges whose end lies past the last run.
    script.marks[kMarkFormula] = {Mark(0, 0, 9, u"VLPAGE()")};
    script.marks[kMarkLink] = {Mark(1, 0, 9, u"u")};
    script.marks[kMarkName] = {Mark(1, 1, 9, u"m")};
    zhq_testing::TMark note = Mark(1, 0, 9, u"*", 1);
    note.noteRuns = {u"never\r"};
    script.marks[kMarkNote] = {note};
    const std::string rtf = ExportScript(script);
    EXPECT_TRUE(Balanced(rtf)) << rtf;
    EXPECT_EQ(rtf.find("never"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\*\\bkmkend m}"), std::string::npos) << rtf;
}

TEST_F(RtfExportTest, RequestsThatAreNotAnExportPassOn) {
    CRTFExport exporter;
    TMessage empty(kMsgTranslate, nullptr);
    EXPECT_EQ(ErrorStatusOf([&] { exporter.HandleTranslate(&empty); }), kStatusRTFExportNotHandled);
    word_testing::TStyledTextPlace place;
    TMessage import(kMsgTranslate, nullptr);
    TValue flags(kTypeInt16, kMatchSourceFile | kMatchTargetFile);
    import.SetElement(kElemTranslateFlags, &flags, true);
    TToken source(place.Text(), nullptr);
    import.SetElement(kElemTranslateSourceToken, &source, true);
    EXPECT_EQ(ErrorStatusOf([&] { exporter.HandleTranslate(&import); }),
              kStatusRTFExportNotHandled);
}

// ---- tables and pictures ----

// The picture groups of an export: the format word, the data decoded and the length of each
// line of hexadecimal digits.
struct TPictGroup {
    std::string word;
    std::string data;
    std::vector<size_t> lines;
};
std::vector<TPictGroup> PictGroupsOf(const std::string& rtf) {
    std::vector<TPictGroup> groups;
    for (size_t at = rtf.find("{\\pict"); at != std::string::npos;
         at = rtf.find("{\\pict", at + 1)) {
        const std::string group = rtf.substr(at, rtf.find('}', at) - at);
        TPictGroup g;
        for (const char* word : {"\\pngblip", "\\jpegblip", "\\wmetafile", "\\emfblip"})
            if (group.find(word) != std::string::npos) g.word = word;
        for (size_t line = group.find("\r\n"); line != std::string::npos;) {
            const size_t next = group.find("\r\n", line + 2);
            const std::string digits = group.substr(
                line + 2, (next == std::string::npos ? group.size() : next) - line - 2);
            g.lines.push_back(digits.size());
            for (size_t i = 0; i + 1 < digits.size(); i += 2)
                g.data.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
            line = next;
        }
        groups.push_back(g);
    }
    return groups;
}

// The picture module, whose library the RTF files link, started with its readers while the
// holder lives; the module and the translators' list go back to their state before.
struct TPictureModuleStarted {
    using TEntry = CDomain* (*)(CDomain*);
    void* library = nullptr;
    TEntry start = nullptr;
    explicit TPictureModuleStarted(TTestDomainList& domains) {
        library =
            dlopen(TestBuildPath("program/Extensions/Picture.vlx").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!library) return;
        start = reinterpret_cast<TEntry>(dlsym(library, "__QuibExtInit"));
        if (!start) return;
        start(domains.Add("Picture", TestBuildPath("program/Resources")));
        if (CTranslators* list = CTranslators::List()) list->RebuildList();
    }
    ~TPictureModuleStarted() {
        if (start) start(nullptr);
        if (library) dlclose(library);
        if (CTranslators* list = CTranslators::List()) list->RebuildList();
    }
    bool Started() const { return start != nullptr; }
};

TEST_F(RtfRoundTripTest, PngAndJpegPicturesAreWrittenAsTheirOwnDataAndReadBack) {
    const TPictureModuleStarted pictures(*domains);
    ASSERT_TRUE(pictures.Started());
    const std::string dir = VORLANO_RTFIO_DATA_DIR;
    CRTF translator;
    const auto [text, rtf] = Opened(dir + "/pictures.rtf", &translator);
    EXPECT_TRUE(Balanced(rtf));
    const std::pair<const char*, std::string> expected[] = {
        {"\\pngblip", Bytes(dir + "/pictures-1.png")},
        {"\\jpegblip", Bytes(dir + "/pictures-3.jpg")}};
    const auto groups = PictGroupsOf(rtf);
    for (const auto& [kind, bytes] : expected) {
        const std::string word = kind;
        SCOPED_TRACE(word);
        const auto found = std::find_if(groups.begin(), groups.end(),
                                        [&](const TPictGroup& g) { return g.word == word; });
        ASSERT_NE(found, groups.end()) << rtf.substr(0, 3000);
        EXPECT_EQ(found->data, bytes);
        // 100 bytes a line, the last line what is left.
        ASSERT_FALSE(found->lines.empty());
        for (size_t i = 0; i + 1 < found->lines.size(); ++i)
            EXPECT_EQ(found->lines[i], 200u) << i;
        EXPECT_EQ(found->lines.back(), (bytes.size() % 100 ? bytes.size() % 100 : 100) * 2);
    }
    EXPECT_NE(rtf.find("\\picwgoal"), std::string::npos);
    // Read back, the pictures stand at their places with the same data.
    const auto [again, second] = Through(rtf);
    EXPECT_EQ(std::count(again.begin(), again.end(), kAnchorChar),
              std::count(text.begin(), text.end(), kAnchorChar));
    const auto back = PictGroupsOf(second);
    for (const auto& [kind, bytes] : expected) {
        const std::string word = kind;
        const auto found = std::find_if(back.begin(), back.end(),
                                        [&](const TPictGroup& g) { return g.word == word; });
        ASSERT_NE(found, back.end()) << word;
        EXPECT_EQ(found->data, bytes) << word;
    }
}

// Picture data of every length comes out as lines of 100 bytes, read and written in blocks.
TEST(RtfHexDataTest, BytesBecomeLinesOfOneHundredBytes) {
    const struct {
        int32_t length;
        std::vector<size_t> lines; // digits a line after the first line end
    } cases[] = {{0, {}}, {1, {2}}, {100, {200, 0}}, {250, {200, 200, 100}}, {201, {200, 200, 2}}};
    for (const auto& c : cases) {
        TempRef<TVectorStream> data(new TVectorStream());
        for (int32_t i = 0; i < c.length; ++i)
            data->bytes.push_back(static_cast<uint8_t>(i * 7));
        TempRef<TVectorStream> into(new TVectorStream());
        TRTFOut out(into.Get());
        out.HexData(data.Get());
        into->Flush();
        const std::string written(into->bytes.begin(), into->bytes.end());
        if (c.lines.empty()) {
            EXPECT_EQ(written, "");
            continue;
        }
        ASSERT_EQ(written.substr(0, 2), "\r\n") << c.length;
        std::vector<size_t> lines;
        for (size_t line = 0; line != std::string::npos;) {
            const size_t next = written.find("\r\n", line + 2);
            lines.push_back((next == std::string::npos ? written.size() : next) - line - 2);
            line = next;
        }
        EXPECT_EQ(lines, c.lines) << c.length;
        char first[3];
        std::snprintf(first, sizeof first, "%02x", 0);
        EXPECT_EQ(written.substr(2, 2), first);
        if (c.length > 1) {
            EXPECT_EQ(written.substr(4, 2), "07");
        }
    }
}

// A picture far larger than any buffer of the writer: every byte read once, in order, and
// written as two digits, without the output being held anywhere.
TEST(RtfHexDataTest, AVeryLargePictureIsStreamed) {
    // The data: byte i is i mod 251; the output is checked as it arrives.
    class TPatternStream final : public TStream {
    public:
        explicit TPatternStream(int32_t length) : length(length) {}
        ~TPatternStream() override { Close(); }
        int32_t BSRead(int32_t count, int32_t position, void* destination) override {
            const int32_t n = std::max(0, std::min(count, length - position));
            for (int32_t i = 0; i < n; ++i)
                static_cast<uint8_t*>(destination)[i] = static_cast<uint8_t>((position + i) % 251);
            return n;
        }
        int32_t BSEoF() override { return length; }

    private:
        int32_t length;
    };
    class TCheckingStream final : public TStream {
    public:
        TCheckingStream() { flags |= kStreamWritable | kStreamMayGrow; }
        ~TCheckingStream() override { Close(); }
        int32_t BSRead(int32_t, int32_t, void*) override { return 0; }
        void BSWrite(int32_t count, int32_t position, const void* source) override {
            EXPECT_EQ(position, written);
            static const char kDigits[] = "0123456789abcdef";
            for (int32_t i = 0; i < count; ++i, ++written) {
                const char c = static_cast<const char*>(source)[i];
                if (written < 2) {
                    good = good && c == "\r\n"[written];
                    continue;
                }
                const int64_t at = written - 2;
                const int64_t inLine = at % 202;
                if (inLine >= 200) {
                    good = good && c == "\r\n"[inLine - 200];
                    continue;
                }
                const int64_t byte = (at / 202) * 100 + inLine / 2;
                const uint8_t value = static_cast<uint8_t>(byte % 251);
                good = good && c == kDigits[inLine % 2 ? value & 0xF : value >> 4];
                digits += 1;
            }
        }
        int32_t BSEoF() override { return static_cast<int32_t>(written); }
        int64_t written = 0;
        int64_t digits = 0;
        bool good = true;
    };
    constexpr int32_t kLength = 8 * 1024 * 1024 + 37;
    TempRef<TPatternStream> data(new TPatternStream(kLength));
    TempRef<TCheckingStream> into(new TCheckingStream());
    TRTFOut out(into.Get());
    out.HexData(data.Get());
    into->Flush();
    EXPECT_TRUE(into->good);
    EXPECT_EQ(into->digits, int64_t{kLength} * 2);
}

TEST(RtfExportLanguageTest, LanguageCodesBecomeWindowsIdentifiers) {
    const struct {
        uint16_t code;
        int32_t id;
    } cases[] = {{0x8005, 3084}, {5, 1036},      {7, 1033},  {0x2007, 2057}, {0x4007, 2057},
                 {14, 2070},     {0x400E, 1046}, {18, 1044}, {0x4012, 2068}, {6, 1031},
                 {0x4006, 2055}, {1, 1050},      {45, 1026}, {44, 1024},     {57, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(RTFLanguageId(c.code), c.id) << c.code;
}

} // namespace

// A table comes in as a spreadsheet placed in the text, with its cells' texts, column widths,
// borders and shading; written out again it is an RTF table of the same cells, and that table
// read back and written once more is the same table.
TEST_F(RtfRoundTripTest, ATableComesInAsASheetAndGoesOutAndBackTheSame) {
    const std::string rtf =
        std::string("{\\rtf1\\ansi") + kFonts +
        "\\pard Before\\par"
        "\\trowd\\trgaph108\\trleft-108\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
        "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx2000\\clcbpat2\\cellx5000"
        "\\pard\\intbl Alpha\\cell Beta\\cell\\row"
        "\\trowd\\trgaph108\\trleft-108\\cellx2000\\cellx5000"
        "\\pard\\intbl {\\b Gamma}\\cell Delta\\cell\\row"
        "\\pard After\\par}";
    const auto [text, out] = Through(rtf);
    EXPECT_EQ(std::count(text.begin(), text.end(), kAnchorChar), 1);
    EXPECT_NE(text.find(u"Before\r"), std::u16string::npos);
    EXPECT_NE(text.find(u"After"), std::u16string::npos);
    EXPECT_TRUE(Balanced(out));
    // The table of the export: its rows from the first row definition to the last row's end.
    const auto tableOf = [](const std::string& bytes) {
        const size_t from = bytes.find("{\\trowd");
        const size_t to = bytes.rfind("\\row}");
        return from == std::string::npos || to == std::string::npos || to < from
                   ? std::string()
                   : bytes.substr(from, to + 5 - from);
    };
    const std::string table = tableOf(out);
    ASSERT_FALSE(table.empty()) << Body(out);
    // Two columns of 2108 and 3000 twips, from the table's left edge.
    EXPECT_NE(table.find("\\cellx2108"), std::string::npos) << table;
    EXPECT_NE(table.find("\\cellx5108"), std::string::npos) << table;
    for (const char* word : {"\\clbrdrt", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr", "\\clcbpat"})
        EXPECT_NE(table.find(word), std::string::npos) << word << "\n" << table;
    size_t at = 0;
    for (const char* cell : {"Alpha\\cell}", "Beta\\cell}", "Gamma\\cell}", "Delta\\cell}"}) {
        at = table.find(cell, at);
        EXPECT_NE(at, std::string::npos) << cell << "\n" << table;
    }
    // The shading names the file's red, whatever its index in the written colour table.
    const size_t shade = table.find("\\clcbpat");
    ASSERT_NE(shade, std::string::npos);
    const int index = std::atoi(table.c_str() + shade + 8);
    EXPECT_NE(out.find("\\red200\\green30\\blue10;"), std::string::npos);
    const size_t colours = out.find("{\\colortbl");
    ASSERT_NE(colours, std::string::npos);
    std::string entry = out.substr(colours + 10);
    for (int i = 0; i < index; ++i)
        entry = entry.substr(entry.find(';') + 1);
    EXPECT_EQ(entry.rfind("\\red200\\green30\\blue10;", 0), 0u) << index;
    // Read back and written again, the table is the same.
    const auto [again, second] = Through(out);
    EXPECT_EQ(std::count(again.begin(), again.end(), kAnchorChar), 1);
    EXPECT_EQ(tableOf(second), table);
}

// A table ends its paragraph in the file: written out and read back, the text keeps its
// paragraphs, with no empty one after the table, however often it goes round.
TEST_F(RtfRoundTripTest, ATableAddsNoEmptyParagraphWhenItGoesRound) {
    const struct {
        const char* name;
        const char* after;
    } kCases[] = {{"text after", "\\pard After\\par}"},
                  {"nothing after", "}"},
                  {"bold text after", "\\pard{\\b After}\\par}"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string rtf =
            std::string("{\\rtf1\\ansi") + kFonts +
            "\\pard Before\\par"
            "\\trowd\\cellx2000\\cellx4000\\pard\\intbl A1\\cell B1\\cell\\row" +
            c.after;
        const auto [text, out] = Through(rtf);
        ASSERT_EQ(std::count(text.begin(), text.end(), kAnchorChar), 1);
        const auto [again, second] = Through(out);
        EXPECT_EQ(again, text) << Body(out);
        const auto [third, unused] = Through(second);
        EXPECT_EQ(third, text) << Body(second);
    }
}

// A picture that begins the paragraph after a table stands there, and goes round; one written
// straight after the table, in the table's own paragraph, keeps the paragraph end behind it.
TEST_F(RtfRoundTripTest, APictureAfterATableKeepsItsParagraph) {
    const TPictureModuleStarted pictures(*domains);
    ASSERT_TRUE(pictures.Started());
    std::string hex;
    for (const char b : Bytes(std::string(VORLANO_RTFIO_DATA_DIR) + "/pictures-1.png")) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(b));
        hex += digits;
    }
    const std::string picture = "{\\pict\\pngblip\\picw10\\pich10 " + hex + "}";
    const struct {
        const char* name;
        std::string after;
    } kCases[] = {{"in a container", "\\pard {\\*\\shppict" + picture + "}\\par After\\par}"},
                  {"after the paragraph defaults", "\\pard " + picture + "\\par After\\par}"},
                  {"straight after the row", picture + "\\par After\\par}"}};
    const std::u16string anchor(1, kAnchorChar);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string rtf =
            std::string("{\\rtf1\\ansi") + kFonts +
            "\\pard Before\\par"
            "\\trowd\\cellx2000\\cellx4000\\pard\\intbl A1\\cell B1\\cell\\row" +
            c.after;
        const auto [text, out] = Through(rtf);
        // (A picture container's group reads with a space before the picture, as elsewhere.)
        std::u16string shown = text;
        shown.erase(std::remove(shown.begin(), shown.end(), u' '), shown.end());
        ASSERT_EQ(shown.substr(0, 17),
                  u"Before\r" + anchor + u"\r" + anchor + u"\rAfter" + kEndOfTextMark);
        const auto [again, second] = Through(out);
        EXPECT_EQ(again, text) << Body(out);
    }
    // The table and the picture in one paragraph: the paragraph still ends behind the picture,
    // and the text after it stays a paragraph of its own.
    Through("{\\rtf1\\ansi" + std::string(kFonts) +
            "\\pard Before\\par\\trowd\\cellx2000\\pard\\intbl A1\\cell\\row\\pard " + picture +
            "\\par After\\par}");
    CTextBlockList* blocks = openedText->TextBlocks();
    const TTextRange between{blocks->NewTPAt(8, 0), blocks->NewTPAt(9, 0), 0};
    ASSERT_EQ(openedText->DeleteText(&between, true, true, true), 0);
    blocks->FreeTP(between.start);
    blocks->FreeTP(between.end);
    const std::u16string joined = blocks->Text();
    ASSERT_EQ(joined.substr(0, 16), u"Before\r" + anchor + anchor + u"\rAfter" + kEndOfTextMark);
    TempRef<TTempStream> stream(new TTempStream());
    CRTFExport::ExportToStream(TToken(openedText, nullptr), stream.Get());
    const std::string written = StreamBytes(stream.Get());
    // Read back, the table stands in a paragraph of its own, the picture in the next.
    const auto [back, unused] = Through(written);
    EXPECT_EQ(back.substr(0, 17),
              u"Before\r" + anchor + u"\r" + anchor + u"\rAfter" + kEndOfTextMark)
        << Body(written);
}

namespace {

// The sheets among the document's components (the sheet's class is the loaded module's: it is
// known by its tag).
std::vector<CSpContents*> SheetsOf(CMivoDocument* document) {
    std::vector<CSpContents*> sheets;
    auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i))
            if (CObject* head = list->ComponentItemAt(i).ClusterHead();
                head && head->IsA(kCSpContentsClassTag))
                sheets.push_back(reinterpret_cast<CSpContents*>(head));
    return sheets;
}

// The first of them.
CSpContents* SheetOf(CMivoDocument* document) {
    const std::vector<CSpContents*> sheets = SheetsOf(document);
    return sheets.empty() ? nullptr : sheets.front();
}

// What the cells over the range show, by row and column from 1: text, character style, top and
// left lines, a rich text's runs and the kind of the cell's value.
struct TCellLook {
    std::u16string text;
    int16_t charStyle = 0;
    int16_t top = 0, left = 0;
    std::vector<IRichTextServer::TRun> runs;
    uint16_t kind = kCellKindNone;
};
std::vector<std::vector<TCellLook>> LooksOf(CSpContents* sheet, int16_t columns, int16_t rows) {
    std::vector<std::vector<TCellLook>> looks(static_cast<size_t>(rows),
                                              std::vector<TCellLook>(static_cast<size_t>(columns)));
    TSpAllIterator walk(sheet, T3DRange::Of(1, 1, 1, int16_t(columns + 1), int16_t(rows + 1), 2));
    TCellStyle style;
    TBackgroundData background;
    TSpAllBorders borders;
    TExtendedDataParams data{};
    int32_t value = 0;
    int row = 0, first = 0, end = 0;
    while (walk.PlusPlus(&style, &background, &borders, &data, &value, &row, &first, &end))
        for (int c = first; c < end; ++c)
            if (row >= 1 && row <= rows && c >= 1 && c <= columns) {
                TCellLook& look = looks[size_t(row - 1)][size_t(c - 1)];
                look = {u"", style.charStyle, borders.top.style, borders.left.style,
                        {},  kCellKindNone};
                if (value) look.text = SpExportText(sheet, data, nullptr);
                if (value) look.runs = SpExportTextRuns(sheet, data);
                if (value) look.kind = uint16_t(data.flags & kCellKindMask);
            }
    SpExportFreeData(&data);
    return looks;
}
// The heights of the sheet's first rows across its first columns (16.16 points).
std::vector<int32_t> RowHeightsOf(CSpContents* sheet, int16_t columns, int16_t rows) {
    TToken token(sheet, nullptr);
    const TSpImporter measure(&token, nullptr, true);
    std::vector<int32_t> heights(size_t(rows), 0);
    for (int16_t r = 0; r < rows; ++r) {
        int32_t width = 0;
        measure.RangeSize(SheetRange(1, int16_t(r + 1), int16_t(columns + 1), int16_t(r + 2)),
                          &width, &heights[size_t(r)]);
    }
    return heights;
}

} // namespace

// A cell's paragraphs and lines stay apart, and its text keeps its character format: in the
// sheet, and written out again.
TEST_F(RtfRoundTripTest, ACellKeepsItsLinesAndTheCharacterFormatOfItsText) {
    const std::string rtf = std::string("{\\rtf1\\ansi") + kFonts +
                            "\\trowd\\cellx2000\\cellx4000\\cellx6000"
                            "\\pard\\intbl{\\b\\fs32 Head}\\cell one\\par two\\line three\\cell"
                            " plain\\cell\\row\\pard After\\par}";
    const auto [text, out] = Through(rtf);
    CSpContents* sheet = SheetOf(opened);
    ASSERT_NE(sheet, nullptr);
    const auto looks = LooksOf(sheet, 3, 1);
    EXPECT_EQ(looks[0][0].text, u"Head");
    EXPECT_EQ(looks[0][1].text, u"one\rtwo\rthree");
    EXPECT_EQ(looks[0][2].text, u"plain");
    const int16_t bold = looks[0][0].charStyle;
    EXPECT_GT(bold, 0);
    EXPECT_NE(looks[0][2].charStyle, bold) << "a plain cell is not bold";
    // Written out, the head cell is bold and 16 points; the lines follow one another.
    const size_t headAt = out.find("Head\\cell}");
    ASSERT_NE(headAt, std::string::npos) << Body(out);
    const std::string before = out.substr(out.rfind('{', headAt), headAt - out.rfind('{', headAt));
    EXPECT_NE(before.find("\\b"), std::string::npos) << before;
    EXPECT_NE(before.find("\\fs32"), std::string::npos) << before;
    const size_t one = out.find("one");
    EXPECT_NE(one, std::string::npos);
    EXPECT_LT(one, out.find("two"));
    EXPECT_LT(out.find("two"), out.find("three"));
}

// A cell's text wraps within its cell, as a table's cells do where the file was written; a row
// without a height of its own grows to the lines of its cells, wrapped or broken, as a row typed
// into does; one whose height the file fixes keeps it, and the sheet in the text is as tall as
// its rows.
TEST_F(RtfRoundTripTest, ARowWithoutAFixedHeightGrowsToTheLinesOfItsCells) {
    const std::u16string wide = u"A text far wider than its narrow cell goes on over several lines";
    const std::string rtf =
        std::string("{\\rtf1\\ansi") + kFonts +
        "\\trowd\\cellx2000\\cellx4000\\pard\\intbl one\\cell two\\cell\\row"
        "\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\par b\\par c\\cell d\\cell\\row"
        "\\trowd\\trrh400\\cellx2000\\cellx4000\\pard\\intbl e\\line f\\line g"
        "\\cell h\\cell\\row"
        "\\trowd\\cellx2000\\cellx4000\\pard\\intbl " +
        std::string(wide.begin(), wide.end()) +
        "\\cell x\\cell\\row"
        "\\trowd\\trrh-300\\cellx2000\\cellx4000\\pard\\intbl i\\par j\\par k"
        "\\cell " +
        std::string(wide.begin(), wide.end()) + "\\cell\\row\\pard After\\par}";
    Through(rtf);
    CSpContents* sheet = SheetOf(opened);
    ASSERT_NE(sheet, nullptr);
    const auto looks = LooksOf(sheet, 2, 5);
    EXPECT_EQ(looks[1][0].text, u"a\rb\rc");
    EXPECT_EQ(looks[3][0].text, wide) << "wrapped, the text is the same";
    EXPECT_EQ(looks[4][1].text, wide);
    const std::vector<int32_t> heights = RowHeightsOf(sheet, 2, 6);
    const int32_t oneLine = heights[0];
    EXPECT_GT(oneLine, 0);
    EXPECT_EQ(heights[5], oneLine) << "a row below the table keeps the standard height";
    for (int r : {1, 2, 3}) {
        SCOPED_TRACE(r);
        EXPECT_GT(heights[r], 2 * oneLine) << "three lines or more";
    }
    EXPECT_EQ(heights[4], 15 * kFixedOne) << "the file's exact height";
    TToken token(sheet, nullptr);
    const TSpImporter measure(&token, nullptr, true);
    int32_t width = 0, all = 0;
    measure.RangeSize(SheetRange(1, 1, 3, 6), &width, &all);
    EXPECT_EQ(all, heights[0] + heights[1] + heights[2] + heights[3] + heights[4]);
}

// A row at least as tall as the file says: a row whose texts are shorter takes that height, one
// whose texts are taller grows past it.
TEST_F(RtfRoundTripTest, ARowWithALeastHeightIsAtLeastThatTall) {
    const std::string rtf = std::string("{\\rtf1\\ansi") + kFonts +
                            "\\trowd\\cellx2000\\pard\\intbl one\\cell\\row"
                            "\\trowd\\trrh800\\cellx2000\\pard\\intbl two\\cell\\row"
                            "\\trowd\\trrh20\\cellx2000\\pard\\intbl a\\par b\\par c\\cell\\row"
                            "\\pard After\\par}";
    Through(rtf);
    CSpContents* sheet = SheetOf(opened);
    ASSERT_NE(sheet, nullptr);
    const std::vector<int32_t> heights = RowHeightsOf(sheet, 1, 3);
    ASSERT_GT(heights[0], 0);
    ASSERT_LT(heights[0], 40 * kFixedOne) << "one line is shorter than the least height";
    EXPECT_EQ(heights[1], 40 * kFixedOne) << "800 twips";
    EXPECT_GT(heights[2], 2 * heights[0]) << "three lines are taller than 1 point";
}

// A cell's text of several formats is a rich text whose runs keep their own formats, also the
// text of a cell merged into it; written out, each run is written in its format again.
TEST_F(RtfRoundTripTest, ACellsTextKeepsTheFormatsOfItsRuns) {
    const std::string rtf = std::string("{\\rtf1\\ansi") + kFonts +
                            "\\trowd\\clmgf\\cellx2000\\clmrg\\cellx4000\\cellx6000"
                            "\\pard\\intbl Plain {\\b Bold} end\\cell {\\i Tilted}\\cell"
                            " one\\cell\\row\\pard After\\par}";
    const auto [text, out] = Through(rtf);
    CSpContents* sheet = SheetOf(opened);
    ASSERT_NE(sheet, nullptr);
    const auto looks = LooksOf(sheet, 3, 1);
    EXPECT_EQ(looks[0][0].text, u"Plain Bold end\rTilted");
    std::u16string joined;
    std::vector<std::u16string> pieces;
    std::vector<int16_t> styles;
    for (const IRichTextServer::TRun& run : looks[0][0].runs) {
        joined += run.text;
        pieces.push_back(run.text);
        styles.push_back(run.style);
    }
    ASSERT_GE(pieces.size(), 4u) << "plain, bold, plain, italic";
    EXPECT_EQ(joined.substr(0, 21), u"Plain Bold end\rTilted");
    EXPECT_EQ(pieces[0], u"Plain ");
    EXPECT_EQ(pieces[1], u"Bold");
    EXPECT_EQ(pieces[2].substr(0, 4), u" end");
    EXPECT_EQ(pieces[3].substr(0, 6), u"Tilted");
    EXPECT_NE(styles[0], styles[1]);
    EXPECT_NE(styles[1], styles[3]);
    EXPECT_TRUE(looks[0][2].runs.size() <= 1) << "a text of one format is no rich text";
    // Written out, the runs are groups of their formats; read back and written again, the same.
    const auto groupOf = [](const std::string& bytes, const char* word) {
        const size_t at = bytes.find(word);
        if (at == std::string::npos) return std::string();
        const size_t open = bytes.rfind('{', at);
        return open == std::string::npos ? std::string() : bytes.substr(open, at - open);
    };
    const auto [again, second] = Through(out);
    for (const std::string* bytes : {&out, &second}) {
        const std::string plain = groupOf(*bytes, "Plain }");
        const std::string bold = groupOf(*bytes, "Bold}");
        const std::string tilted = groupOf(*bytes, "Tilted}");
        ASSERT_FALSE(plain.empty() || bold.empty() || tilted.empty()) << Body(*bytes);
        EXPECT_EQ(plain.find("\\b"), std::string::npos) << plain;
        EXPECT_NE(bold.find("\\b"), std::string::npos) << bold;
        EXPECT_EQ(bold.find("\\i"), std::string::npos) << bold;
        EXPECT_NE(tilted.find("\\i"), std::string::npos) << tilted;
    }
}

// A picture alone in its cell stands in the cell; beside text in a cell, or in a note of the
// cell, it is left out and the text stays.
TEST_F(RtfRoundTripTest, APictureAloneInACellStandsInTheCell) {
    const TPictureModuleStarted pictures(*domains);
    ASSERT_TRUE(pictures.Started());
    std::string hex;
    for (const char byte : Bytes(std::string(VORLANO_RTFIO_DATA_DIR) + "/pictures-1.png")) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
        hex += digits;
    }
    ASSERT_FALSE(hex.empty());
    const std::string picture = "{\\pict\\pngblip\\picw10\\pich10 " + hex + "}";
    const std::string rtf = std::string("{\\rtf1\\ansi") + kFonts +
                            "\\trowd\\cellx2000\\cellx4000\\cellx6000\\cellx8000\\pard\\intbl " +
                            picture + "\\cell Text " + picture + "\\cell {\\*\\shppict" + picture +
                            "}{\\nonshppict" + picture + "}\\cell N{\\footnote note " + picture +
                            "}\\cell\\row\\pard After\\par}";
    const auto [text, out] = Through(rtf);
    CSpContents* sheet = SheetOf(opened);
    ASSERT_NE(sheet, nullptr);
    const auto looks = LooksOf(sheet, 4, 1);
    EXPECT_EQ(looks[0][0].kind, kCellKindTenant);
    EXPECT_EQ(looks[0][1].text, u"Text");
    EXPECT_EQ(looks[0][2].kind, kCellKindTenant) << "a picture in its container";
    EXPECT_EQ(looks[0][3].text, u"N [note]");
    EXPECT_NE(text.find(u"After"), std::u16string::npos);
    // The export writes the cells' pictures as their data, which read back stand in the cells.
    EXPECT_EQ(PictGroupsOf(out).size(), 2u) << out;
    Through(out);
    sheet = SheetOf(opened);
    ASSERT_NE(sheet, nullptr);
    const auto back = LooksOf(sheet, 4, 1);
    EXPECT_EQ(back[0][0].kind, kCellKindTenant);
    EXPECT_EQ(back[0][1].text, u"Text");
    EXPECT_EQ(back[0][2].kind, kCellKindTenant);
}

// A table nested in a cell is a sheet of its own standing in that cell, with its cells' texts;
// the export writes it as a table nested in that cell, which reads back the same.
TEST_F(RtfRoundTripTest, ATableNestedInACellIsASheetInThatCell) {
    const std::string rtf =
        std::string("{\\rtf1\\ansi") + kFonts +
        "\\pard\\intbl\\itap2 Inner\\nestcell {\\b Two}\\nestcell"
        "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}"
        "\\pard\\intbl\\itap1\\cell Outer\\cell\\trowd\\cellx3000\\cellx6000\\row"
        "\\pard After\\par}";
    // The sheets of the document opened last: the outer one first.
    const auto sheetLooks = [&] {
        std::vector<std::vector<std::vector<TCellLook>>> looks;
        for (CSpContents* sheet : SheetsOf(opened))
            looks.push_back(LooksOf(sheet, 2, 1));
        if (looks.size() == 2 && looks[1][0][1].text == u"Outer") std::swap(looks[0], looks[1]);
        return looks;
    };
    const auto [text, out] = Through(rtf);
    for (const std::string* bytes : {&rtf, &out}) {
        SCOPED_TRACE(bytes == &rtf ? "the file" : "its export read back");
        std::u16string read = text;
        if (bytes == &out) read = Through(out).first;
        const auto looks = sheetLooks();
        ASSERT_EQ(looks.size(), 2u);
        // The outer sheet holds the inner one in its first cell; the inner shows its own texts.
        EXPECT_EQ(looks[0][0][0].kind, kCellKindTenant);
        EXPECT_EQ(looks[0][0][1].text, u"Outer");
        EXPECT_EQ(looks[1][0][0].text, u"Inner");
        EXPECT_EQ(looks[1][0][1].text, u"Two");
        EXPECT_EQ(std::count(read.begin(), read.end(), kAnchorChar), 1);
        EXPECT_NE(read.find(u"After"), std::u16string::npos);
    }
    // The inner table's cells and rows are those of a nested table, its bold kept.
    EXPECT_NE(out.find("\\pard\\intbl\\itap2 {\\plain Inner\\nestcell}"), std::string::npos) << out;
    EXPECT_NE(out.find("\\b\\lang1033 Two\\nestcell}"), std::string::npos) << out;
    EXPECT_NE(out.find("{\\*\\nesttableprops\\trowd"), std::string::npos) << out;
    EXPECT_NE(out.find("\\nestrow}{\\nonesttables\\par}"), std::string::npos) << out;
    EXPECT_NE(out.find("\\pard\\intbl\\itap1 \\cell}"), std::string::npos) << out;
    EXPECT_TRUE(Balanced(out)) << out;
}

// A table nested in a bold cell is written inside that cell's group: its cells start from the
// plain format, so that they read back in their own format, not the outer cell's.
TEST_F(RtfRoundTripTest, ATableNestedInABoldCellKeepsItsOwnPlainCells) {
    const std::string rtf =
        std::string("{\\rtf1\\ansi") + kFonts +
        "\\pard\\intbl\\itap2 Inner\\nestcell Two\\nestcell"
        "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}"
        "\\pard\\intbl\\itap1\\cell{\\b Outer}\\cell\\trowd\\cellx3000\\cellx6000\\row"
        "\\pard After\\par}";
    Through(rtf);
    std::vector<CSpContents*> made = SheetsOf(opened);
    ASSERT_EQ(made.size(), 2u);
    if (LooksOf(made[0], 2, 1)[0][1].text != u"Outer") std::swap(made[0], made[1]);
    CSpContents* outer = made[0];
    ASSERT_EQ(LooksOf(outer, 2, 1)[0][1].text, u"Outer");
    // The cell that holds the nested table is made bold as the Outer cell is.
    CSpMatrixCellStyleList* styles = outer->CellStyleMatrixList();
    ASSERT_NE(styles, nullptr);
    const TCellStyle bold = styles->CellStyleAt(T3DCoords(2, 1, 1));
    ASSERT_GT(bold.charStyle, 0);
    styles->SetRangeStyle(T3DRange::Of(1, 1, 1, 2, 2, 2), bold);
    TempRef<TTempStream> stream(new TTempStream());
    CRTFExport::ExportToStream(TToken(openedText, nullptr), stream.Get());
    const std::string out = StreamBytes(stream.Get());
    // The outer cell is bold; each nested cell starts plain.
    const size_t inner = out.find("Inner\\nestcell");
    ASSERT_NE(inner, std::string::npos) << out;
    const size_t open = out.rfind("\\itap2", inner);
    ASSERT_NE(open, std::string::npos) << out;
    EXPECT_NE(out.substr(0, open).rfind("\\b"), std::string::npos) << out;
    EXPECT_NE(out.substr(open, inner - open).find("\\plain"), std::string::npos) << out;
    EXPECT_NE(RunOf(out, "Two").find("\\plain"), std::string::npos) << out;
    EXPECT_TRUE(Balanced(out)) << out;
    // Read back, the inner cells are not in the bold Outer cell's style.
    Through(out);
    std::vector<std::vector<std::vector<TCellLook>>> sheets;
    for (CSpContents* sheet : SheetsOf(opened))
        sheets.push_back(LooksOf(sheet, 2, 1));
    ASSERT_EQ(sheets.size(), 2u) << out;
    if (sheets[0][0][1].text != u"Outer") std::swap(sheets[0], sheets[1]);
    ASSERT_EQ(sheets[1][0][0].text, u"Inner") << out;
    const int16_t readBold = sheets[0][0][1].charStyle;
    EXPECT_GT(readBold, 0);
    EXPECT_NE(sheets[1][0][0].charStyle, readBold);
    EXPECT_NE(sheets[1][0][1].charStyle, readBold);
}

// Cells merged across and down become one cell of the sheet each, showing the first cell's text
// and any text of the cells merged into it.
TEST_F(RtfRoundTripTest, MergedCellsBecomeOneCellOfTheSheet) {
    const std::string rtf = std::string("{\\rtf1\\ansi") + kFonts +
                            "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\clvmgf\\cellx3000"
                            "\\pard\\intbl Wide\\cell\\cell Tall\\cell\\row"
                            "\\trowd\\cellx1000\\cellx2000\\clvmrg\\cellx3000"
                            "\\pard\\intbl a\\cell b\\cell\\cell\\row"
                            "\\trowd\\cellx1000\\cellx2000\\clvmrg\\cellx3000"
                            "\\pard\\intbl c\\cell d\\cell lost\\cell\\row"
                            "\\pard After\\par}";
    Through(rtf);
    CSpContents* sheet = SheetOf(opened);
    ASSERT_NE(sheet, nullptr);
    const std::vector<T3DRange> unions =
        SpExportMergedAreas(sheet, T3DRange::Of(1, 1, 1, 10, 10, 2));
    const T3DRange across = T3DRange::Of(1, 1, 1, 3, 2, 2);
    const T3DRange down = T3DRange::Of(3, 1, 1, 4, 4, 2);
    EXPECT_EQ(unions.size(), 2u);
    EXPECT_NE(std::find(unions.begin(), unions.end(), across), unions.end());
    EXPECT_NE(std::find(unions.begin(), unions.end(), down), unions.end());
    const auto looks = LooksOf(sheet, 3, 3);
    EXPECT_EQ(looks[0][0].text, u"Wide");
    EXPECT_EQ(looks[0][2].text, u"Tall\rlost") << "no text is lost";
    EXPECT_EQ(looks[1][0].text, u"a");
    EXPECT_EQ(looks[2][1].text, u"d");
}

// A block merged both across and down, as Word writes it, becomes one merged cell of the sheet
// that shows the texts of all its cells; a cell of the second row that only says it is merged
// down joins the block it lies in.
TEST_F(RtfRoundTripTest, ABlockMergedAcrossAndDownBecomesOneCell) {
    const struct {
        const char* secondRow;
    } cases[] = {
        {"\\trowd\\clmgf\\clvmrg\\cellx1000\\clmrg\\clvmrg\\cellx2000\\cellx3000"},
        {"\\trowd\\clmgf\\clvmrg\\cellx1000\\clvmrg\\cellx2000\\cellx3000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondRow);
        const std::string rtf =
            std::string("{\\rtf1\\ansi") + kFonts +
            "\\trowd\\clmgf\\clvmgf\\cellx1000\\clmrg\\clvmgf\\cellx2000\\cellx3000"
            "\\pard\\intbl Block\\cell right\\cell C\\cell\\row" +
            c.secondRow +
            "\\pard\\intbl low\\cell end\\cell F\\cell\\row"
            "\\trowd\\cellx1000\\cellx2000\\cellx3000"
            "\\pard\\intbl G\\cell H\\cell I\\cell\\row"
            "\\pard After\\par}";
        Through(rtf);
        CSpContents* sheet = SheetOf(opened);
        ASSERT_NE(sheet, nullptr);
        const std::vector<T3DRange> unions =
            SpExportMergedAreas(sheet, T3DRange::Of(1, 1, 1, 10, 10, 2));
        EXPECT_EQ(unions, (std::vector<T3DRange>{T3DRange::Of(1, 1, 1, 3, 3, 2)}));
        const auto looks = LooksOf(sheet, 3, 3);
        EXPECT_EQ(looks[0][0].text, u"Block\rright\rlow\rend") << "no text is lost";
        EXPECT_EQ(looks[0][2].text, u"C");
        EXPECT_EQ(looks[1][2].text, u"F");
        EXPECT_EQ(looks[2][0].text, u"G");
        EXPECT_EQ(looks[2][2].text, u"I");
    }
}

// A merge down goes on through every row that continues it, and a cell merged down under a cell
// that did not say it begins a merge joins it too.
TEST_F(RtfRoundTripTest, AMergeDownRunsThroughAllItsRows) {
    constexpr int kRows = 40;
    std::string rtf = std::string("{\\rtf1\\ansi") + kFonts;
    for (int r = 0; r < kRows; ++r) {
        rtf += r == 0 ? "\\trowd\\clvmgf\\cellx1000" : "\\trowd\\clvmrg\\cellx1000";
        rtf += r == 0 ? "\\cellx2000" : "\\clvmrg\\cellx2000";
        rtf += "\\pard\\intbl x\\cell y\\cell\\row";
    }
    rtf += "\\pard After\\par}";
    Through(rtf);
    CSpContents* sheet = SheetOf(opened);
    ASSERT_NE(sheet, nullptr);
    const std::vector<T3DRange> unions =
        SpExportMergedAreas(sheet, T3DRange::Of(1, 1, 1, 10, kRows + 10, 2));
    EXPECT_EQ(unions, (std::vector<T3DRange>{T3DRange::Of(1, 1, 1, 2, kRows + 1, 2),
                                             T3DRange::Of(2, 1, 1, 3, kRows + 1, 2)}));
}

// Border lines keep their widths, kinds and colours: a line style of each, written out again
// as the same widths and colour.
TEST_F(RtfRoundTripTest, BorderLinesKeepTheirWidthsKindsAndColours) {
    const std::string rtf = std::string("{\\rtf1\\ansi") + kFonts +
                            "\\trowd\\clbrdrt\\brdrs\\brdrw40\\brdrcf2\\cellx2000"
                            "\\clbrdrt\\brdrth\\brdrw20\\clbrdrl\\brdrdot\\brdrw10\\cellx4000"
                            "\\clbrdrt\\brdrs\\brdrw40\\brdrcf2\\cellx6000"
                            "\\pard\\intbl A\\cell B\\cell C\\cell\\row\\pard After\\par}";
    const auto [text, out] = Through(rtf);
    CSpContents* sheet = SheetOf(opened);
    ASSERT_NE(sheet, nullptr);
    const auto looks = LooksOf(sheet, 3, 1);
    CDrawStyleList* lines = opened->DrawStyleList();
    ASSERT_NE(lines, nullptr);
    const struct {
        int column;
        Fixed width;
        bool dashed;
    } cases[] = {{0, 2 * kFixedOne, false}, {1, 2 * kFixedOne, false}, {2, 2 * kFixedOne, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        CLineStyle* top = lines->LineStyleAt(looks[0][size_t(c.column)].top);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->Width(), c.width);
        EXPECT_EQ(!top->Dash().empty(), c.dashed);
    }
    // One style for the two equal lines; the dotted left line of B is dashed.
    EXPECT_EQ(looks[0][0].top, looks[0][2].top);
    EXPECT_NE(looks[0][0].top, looks[0][1].top);
    CLineStyle* dotted = lines->LineStyleAt(looks[0][1].left);
    ASSERT_NE(dotted, nullptr);
    EXPECT_FALSE(dotted->Dash().empty());
    EXPECT_EQ(dotted->Width(), kFixedOne / 2);
    // Written out: the 2-point lines as 40 twips, the coloured ones in the file's red.
    EXPECT_NE(out.find("\\clbrdrt\\brdrs\\brdrw40\\brdrcf"), std::string::npos) << Body(out);
    EXPECT_NE(out.find("\\red200\\green30\\blue10;"), std::string::npos);
}

// A text whose notes follow its body reads in without an empty paragraph behind the body (the
// file's last paragraph mark closes the body's last paragraph), and so again after its export.
TEST_F(RtfRoundTripTest, ATextWithNotesGetsNoEmptyParagraphBehindItsBody) {
    const std::string note = "\\chftn{\\footnote\\chftn Note.}";
    const struct {
        const char* what;
        std::string body;
        const char16_t* last; // the body's last characters
        int32_t notes;        // the notes the body holds
    } cases[] = {
        {"a note in the last paragraph", "One.\\par Two" + note + ".\\par", u"Two\uE824.", 1},
        {"a note in the first paragraph", "One" + note + ".\\par Two.\\par", u"\rTwo.", 1},
        {"two notes", "One" + note + ".\\par Two" + note + ".\\par", u"Two\uE824.", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rtf =
            std::string("{\\rtf1\\ansi") + kFonts + "\\pard\\plain\\f0\\fs24 " + c.body + "}";
        const auto check = [&](const std::u16string& text) {
            ASSERT_NE(openedText, nullptr);
            CTextBlockList* blocks = openedText->TextBlocks();
            const int32_t end = blocks->PosOfTP(openedText->BodyRange().end);
            const std::u16string last(c.last);
            ASSERT_GE(end, int32_t(last.size()));
            EXPECT_EQ(text.substr(size_t(end) - last.size(), last.size()), last)
                << "the body ends with its last paragraph's words";
            EXPECT_FALSE(blocks->PrevIsParagraphSeparator(openedText->BodyRange().end));
            EXPECT_EQ(openedText->FootnoteCount(), c.notes);
        };
        const auto [text, exported] = Through(rtf);
        check(text);
        const auto [again, second] = Through(exported);
        check(again);
        EXPECT_EQ(again, text) << "read back the same";
    }
}

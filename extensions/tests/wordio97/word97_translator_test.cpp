// The Word 97 import translator through the program's own application: which compound files it
// takes, the options a request brings or asks for, a LibreOffice document opened as a new
// document (its text equal to antiword's reading of the file), an import into a new component
// handed to a target and into an existing text, and the clean-up after a file it refuses.
#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/tests/wordio97/word97_fixture.h"
#include "extensions/tests/wordio97/word97_translator_fixture.h"
#include "extensions/wordio97/module_entry.h"
#include "extensions/wordio97/word97_translator.h"
#include "host/compound_files/compound_file.h"
#include "host/files/program_folder.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "testing/test_paths.h"
#include "text/engine/text_block_list.h"
#include "text/text_access/text_access.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "transfer/translators/text_import.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "word/word_contents.h"
#include "word/index_generation.h"
#include "word/testing/styled_text_place.h"
#include "extensions/tests/wordio97/word97_import_request.h"
#include "word/word_module.h"
#include "ui/palettes/styles/style_palette.h"
#include "storage/documents/index_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Word97;
using namespace Word97Fixture;

// The version word decides: 104 and below belong to earlier Word versions.
TEST_F(Word97TranslatorTest, AWordDocumentStreamOfVersion105OrLaterMatches) {
    const struct {
        uint16_t nFib;
        bool matches;
    } cases[] = {{104, false}, {105, true}, {193, true}, {0x69, true}, {63, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nFib);
        EXPECT_EQ(Matches(Write(Small(c.nFib), "v" + std::to_string(c.nFib) + ".doc")), c.matches);
    }
    // Another identification word, a compound file without the stream, and no compound file.
    TWord97Streams other = Small();
    Set16(other.word, 0, 0xA5DC);
    EXPECT_FALSE(Matches(Write(other, "other.doc")));
    const std::string plain = temp.path + "/plain.doc";
    std::ofstream(plain) << "{\\rtf1 not a compound file}";
    EXPECT_FALSE(Matches(plain));
    EXPECT_FALSE(Matches(temp.path + "/missing.doc"));
    EXPECT_TRUE(IsImportedWordStream(Small().word.data(), 4));
    EXPECT_FALSE(IsImportedWordStream(Small().word.data(), 3));
}

TEST_F(Word97TranslatorTest, ACompoundFileWithoutTheStreamAnswersMissingStream) {
    const std::string path = temp.path + "/nostream.doc";
    std::shared_ptr<HostCompound::TStorage> root;
    ASSERT_EQ(HostCompound::CreateFile(path, &root), HostCompound::TResult::kOk);
    std::shared_ptr<HostCompound::TStream> stream;
    ASSERT_EQ(root->CreateStream(u"Contents", &stream), HostCompound::TResult::kOk);
    ASSERT_EQ(stream->Write(0, "abcd", 4), HostCompound::TResult::kOk);
    ASSERT_EQ(root->Finish(), HostCompound::TResult::kOk);
    stream.reset();
    root.reset();
    EXPECT_FALSE(Matches(path));
    const int32_t before = app->CountDocuments();
    CWord97 translator;
    EXPECT_EQ(Translate(translator, path), kWordErrorMissingStream);
    EXPECT_EQ(app->CountDocuments(), before);
    EXPECT_FALSE(gImportInProg);
}

// The three options give the options word; with all three present 0x1A and 0x2A false give 0
// whatever 0x0A says. A file's request that lacks one asks once.
TEST_F(Word97TranslatorTest, TheOptionsGiveTheOptionsWordAndAMissingOneIsAskedForOnce) {
    const struct {
        int8_t charFormat, paraFormat, styleSheet;
        uint32_t bits;
    } cases[] = {
        {1, 1, 1, 7}, {0, 1, 1, 5}, {1, 0, 1, 3},    {1, 1, 0, 6},
        {0, 0, 1, 0}, {0, 0, 0, 0}, {-1, -1, -1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.charFormat) << int(c.paraFormat) << int(c.styleSheet));
        EXPECT_EQ(TextImportOptionBits(c.charFormat, c.paraFormat, c.styleSheet), c.bits);
    }
    mivo_app_testing::TAskedQuestions asked;
    asked.answer = [](uint32_t, TRecord* record) {
        TValue off(kTypeBoolean, uintptr_t(0));
        record->SetElement(kElemImportCharFormat, &off, true);
        record->SetElement(kElemImportParaFormat, &off, true);
        TValue on(kTypeBoolean, uintptr_t(1));
        record->SetElement(kElemImportStyleSheet, &on, true);
    };
    CWord97 translator;
    TRequest r;
    r.options = false;
    ASSERT_EQ(Translate(translator, Write(Small()), r), 0);
    ASSERT_EQ(asked.asked.size(), 1u);
    EXPECT_EQ(asked.asked[0].first, kQuestionTextImportOptions);
    EXPECT_EQ(translator.OptionBits(), 0u);
    ASSERT_NE(translator.Reader(), nullptr);
    EXPECT_EQ(translator.Reader()->Options(), 0u);
    // All three present: nothing is asked.
    ASSERT_EQ(Translate(translator, Write(Small(), "again.doc")), 0);
    EXPECT_EQ(asked.asked.size(), 1u);
    EXPECT_EQ(translator.OptionBits(), 7u);
}

// A document LibreOffice wrote (tests/data/wordio97/paragraphs.doc, from the .fodt beside it):
// the new document's text is antiword's reading of the file (the .txt beside it), its first
// section the source's page (21 by 29.7 cm) and margins (2.5 cm left, 2 cm elsewhere).
TEST_F(Word97TranslatorTest, ALibreOfficeDocumentOpensAsANewDocumentWithAntiwordsText) {
    const std::string folder = VORLANO_WORDIO97_DATA_DIR;
    ASSERT_TRUE(Matches(folder + "/paragraphs.doc"));
    CWord97 translator;
    ASSERT_EQ(Translate(translator, folder + "/paragraphs.doc"), 0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(translator.SetDataKind(), 10);
    auto* text = Head<CWordContents>(document);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(Head<CPages>(document), nullptr);
    std::ifstream in(folder + "/paragraphs.txt", std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // antiword opens with an empty line and ends each paragraph with a line end.
    while (!expected.empty() && expected.front() == '\n')
        expected.erase(0, 1);
    TempRef<CStr> wanted(new CStr());
    wanted->Set(expected.data(), int32_t(expected.size()), kStrEncodingUTF8);
    std::u16string want = wanted->ToUTF16();
    for (char16_t& c : want)
        if (c == u'\n') c = u'\r';
    while (!want.empty() && want.back() == u'\r')
        want.pop_back();
    // antiword leaves out the spaces that end a line.
    std::u16string got = text->TextBlocks()->Text();
    for (size_t at; (at = got.find(u" \r")) != std::u16string::npos;)
        got.erase(at, 1);
    EXPECT_EQ(got.substr(0, want.size()), want);
    ASSERT_NE(translator.Reader(), nullptr);
    ASSERT_TRUE(translator.Reader()->SectionTaken());
    const TWordSep& sep = translator.Reader()->FirstSection();
    EXPECT_EQ(sep.xaPage, 11906u);
    EXPECT_EQ(sep.yaPage, 16838u);
    EXPECT_NEAR(double(sep.dxaLeft), 1417.0, 1.0);
    EXPECT_NEAR(double(sep.dxaRight), 1134.0, 1.0);
    EXPECT_NEAR(double(sep.dyaTop), 1134.0, 1.0);
    EXPECT_NEAR(double(sep.dyaBottom), 1134.0, 1.0);
    EXPECT_FALSE(gImportInProg);
}

bool PageOne(CWordContents*, int32_t, CObject*, int16_t* page) {
    *page = 1;
    return true;
}

// A LibreOffice document with index entries (XE fields, one of them "fruit:pear"): the fields
// leave no characters, each becomes an index entry of the text, and an index generated over the
// document lists them.
TEST_F(Word97TranslatorTest, IndexEntryFieldsBecomeTheTextsIndexEntries) {
    CWord97 translator;
    ASSERT_EQ(Translate(translator, std::string(VORLANO_WORDIO97_DATA_DIR) + "/index_entries.doc"),
              0);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    auto* text = Head<CWordContents>(document);
    ASSERT_NE(text, nullptr);
    const std::u16string chars = text->TextBlocks()->Text();
    EXPECT_EQ(
        chars.rfind(u"Apples grow on trees.\rPears are sweet, and oak is hard.\rZebra end.", 0),
        0u);
    CINDEXList* list = text->IndexList(false);
    ASSERT_NE(list, nullptr);
    std::vector<std::u16string> entries;
    for (int32_t i = 1; i <= list->Count(); ++i) {
        std::u16string term, path;
        list->GetEntry(i, &term, &path, 0);
        entries.push_back(path.empty() ? term : path + u":" + term);
    }
    EXPECT_EQ(entries, (std::vector<std::u16string>{u"apple", u"fruit:pear", u"oak", u"zebra"}));

    const TPageLookupCall was = SetPageLookupCall(&PageOne);
    CObject* scopes[] = {document, nullptr};
    GenerateIndexText(document, scopes);
    SetPageLookupCall(was);
    auto* module = static_cast<CWordModuleDocument*>(
        document->LookupModuleDocument(kCWordModuleDocumentClassTag));
    CWordContents* index = module ? module->IndexText() : nullptr;
    ASSERT_NE(index, nullptr);
    const std::u16string lines = index->TextBlocks()->Text();
    for (const char16_t* line :
         {u"\rapple\t1\r", u"\rfruit\r", u"\rpear\t1\r", u"\roak\t1\r", u"\rzebra\t1"})
        EXPECT_NE(lines.find(line), std::u16string::npos)
            << std::string(line + 1, line + 4) << " in " << std::string(lines.begin(), lines.end());
    EXPECT_FALSE(gImportInProg);
}

// Into a component: a new text is made and filled (the first set-data) and handed to the target
// (the second); the kinds 25 and 26 are handed on as 5 and 6, any other as 10.
TEST_F(Word97TranslatorTest, IntoAComponentANewTextIsMadeAndTheKindsMapped) {
    CWord97 first;
    ASSERT_EQ(Translate(first, Write(Small())), 0);
    CMivoDocument* document = Result();
    auto* target = Head<CWordContents>(document);
    ASSERT_NE(target, nullptr);
    const TToken targetToken(target, nullptr);
    const struct { int16_t requested, sent; } cases[] = {{0, 10}, {25, 5}, {26, 6}, {3, 10}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        const int32_t before = ComponentCount(document);
        CWord97 translator;
        TRequest r;
        r.flags = kOpenFileInto;
        r.target = &targetToken;
        r.targetType = kImportTargetTakesComponent;
        r.kind = c.requested;
        ASSERT_EQ(Translate(translator, Write(Small(), "into" + std::to_string(++n) + ".doc"), r),
                  0);
        EXPECT_EQ(translator.SetDataKind(), c.sent);
        auto* made = dynamic_cast<CWordContents*>(ResultObject());
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, target);
        EXPECT_EQ(ComponentCount(document), before + 1);
        EXPECT_NE(made->TextBlocks()->Text().find(u"Hello Word."), std::u16string::npos);
    }
}

// Into an existing text: the text itself takes the file (one set-data message: the token names
// the whole text, which the file's text replaces), no component is made, the kind is handed on
// as asked, and the reply is the text.
TEST_F(Word97TranslatorTest, IntoAnExistingTextNoComponentIsMade) {
    CWord97 first;
    ASSERT_EQ(Translate(first, Write(Small())), 0);
    CMivoDocument* document = Result();
    auto* target = Head<CWordContents>(document);
    ASSERT_NE(target, nullptr);
    const int32_t components = ComponentCount(document);
    const TToken targetToken(target, nullptr);
    CWord97 translator;
    TRequest r;
    r.flags = kOpenFileInto;
    r.target = &targetToken;
    r.kind = 25;
    ASSERT_EQ(Translate(translator, Write(Small(193, u"Other words.\r"), "insert.doc"), r), 0);
    EXPECT_EQ(translator.SetDataKind(), 25);
    EXPECT_EQ(ResultObject(), target);
    EXPECT_EQ(ComponentCount(document), components);
    const std::u16string after = target->TextBlocks()->Text();
    EXPECT_EQ(after.find(u"Hello Word."), std::u16string::npos);
    EXPECT_EQ(after.find(u"Other words."), 0u);
}

// A file the reader refuses: its own code, and no document is left open; after a failure into a
// text the document's undo is resumed. The import flag is down and the reader let go.
TEST_F(Word97TranslatorTest, ARefusedFileGivesTheReadersCodeAndLeavesNoDocument) {
    TWord97Streams encrypted = Small();
    Set16(encrypted.word, 0x0A,
          uint16_t(encrypted.word[0x0A] | encrypted.word[0x0B] << 8) | kFibFlagEncrypted);
    TWord97Streams damaged = Small();
    Set32(damaged.word, 0x4C, 0); // no main text
    TWord97Streams noTable = Small();
    noTable.hasTable0 = false;
    const struct {
        const char* name;
        TWord97Streams streams;
        int32_t status;
    } cases[] = {
        {"encrypted.doc", encrypted, kWordErrorEncrypted},
        {"damaged.doc", damaged, kWordErrorDamaged},
        {"notable.doc", noTable, kWordErrorMissingStream},
    };
    CWord97 translator;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = app->CountDocuments();
        EXPECT_EQ(Translate(translator, Write(c.streams, c.name)), c.status);
        EXPECT_EQ(app->CountDocuments(), before);
        EXPECT_FALSE(gImportInProg);
        EXPECT_EQ(translator.Reader(), nullptr);
    }
    // Into an existing text: the text stays as it was and its document's undo records again.
    CWord97 first;
    ASSERT_EQ(Translate(first, Write(Small())), 0);
    CMivoDocument* document = Result();
    auto* target = Head<CWordContents>(document);
    ASSERT_NE(target, nullptr);
    const std::u16string before = target->TextBlocks()->Text();
    const TToken targetToken(target, nullptr);
    TRequest r;
    r.flags = kOpenFileInto;
    r.target = &targetToken;
    EXPECT_EQ(Translate(translator, Write(damaged, "damaged-into.doc"), r), kWordErrorDamaged);
    EXPECT_EQ(target->TextBlocks()->Text(), before);
    if (CActor* context = document->UndoContext()) {
        if (CUndoBehavior* undo = context->UndoBehavior()) {
            EXPECT_EQ(undo->Suspension(), 0);
        }
    }
    EXPECT_FALSE(gImportInProg);
}

// A new text of two columns with a line between them and notes: the line comes from the
// document's draw styles, footnotes go to the pages' feet and endnotes to the text's end; the
// pages take the first section's page of 8.5 by 10 inches.
TEST_F(Word97TranslatorTest, ColumnsNotesAndThePageOfTheFirstSectionReachTheNewDocument) {
    for (bool footnotes : {true, false}) {
        SCOPED_TRACE(footnotes);
        TDoc doc;
        doc.main = u"One paragraph\rAnother\r";
        doc.sectionCps = {0, int32_t(doc.main.size())};
        doc.sectionSprms = {0x1F, 0xB0, 0xD0, 0x2F, 0x20, 0xB0, 0x40, 0x38,
                            0x0B, 0x50, 1,    0,    0x19, 0x30, 1};
        (footnotes ? doc.footnoteRefs : doc.endnoteRefs) = {3};
        (footnotes ? doc.footnotes : doc.endnotes) = u"\x02 note\r\r";
        (footnotes ? doc.footnoteTextCps : doc.endnoteTextCps) = {0, 7, 8};
        CWord97 translator;
        ASSERT_EQ(Translate(translator, Write(Build(doc), footnotes ? "foot.doc" : "end.doc")), 0);
        ASSERT_NE(translator.Reader(), nullptr);
        EXPECT_TRUE(translator.Reader()->MultiColumn());
        EXPECT_TRUE(translator.Reader()->LineBetweenColumns());
        auto* text = Head<CWordContents>(Result());
        ASSERT_NE(text, nullptr);
        TValue atEnd;
        ASSERT_GE(text->GetProperty(kPropNotesAtEnd, &atEnd, nullptr, false), 0);
        EXPECT_EQ(atEnd.payload != 0, !footnotes);
        CPages* pages = Head<CPages>(Result());
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->DefaultPageSize().x, 612 << 16);
        EXPECT_EQ(pages->DefaultPageSize().y, 720 << 16);
    }
}

TEST_F(Word97TranslatorTest, TheTranslatorOffersATextAccessOnlyWhileItHasAReader) {
    CWord97 translator;
    TValue kinds;
    EXPECT_EQ(translator.GetProperty(0x7D14A, &kinds, nullptr, false), 0);
    TValue out;
    EXPECT_EQ(translator.GetProperty(kPropTextAccess, nullptr, nullptr, false), 0);
    EXPECT_EQ(translator.GetProperty(kPropTextAccess, &out, nullptr, false),
              static_cast<int32_t>(0x8003B028));
    ASSERT_EQ(Translate(translator, Write(Small())), 0);
    TValue face;
    EXPECT_EQ(translator.GetProperty(kPropTextAccess, &face, nullptr, false), 0);
    TempRef<ISorvexTextAccess> access(
        static_cast<ISorvexTextAccess*>(face.AcquireInterface(IID_ISorvexTextAccess)));
    EXPECT_TRUE(access);
}

// The named style the paragraph of the text that begins with `start` is in or based on, 0 when
// there is none.
int32_t NamedStyleOfParagraph(CWordContents* text, const std::u16string& start) {
    const size_t at = text->TextBlocks()->Text().find(start);
    if (at == std::u16string::npos) return 0;
    for (CStyle* s = text->ParagraphStyleAt(int32_t(at)); s;) {
        if (s->Named()) return s->Index();
        if (s->BasedUpon() <= 0 || !s->List()) break;
        s = s->List()->StyleAt(s->BasedUpon(), 0);
    }
    return 0;
}

// A LibreOffice document (tests/data/wordio97/notes.doc) with footnotes 1 and 2 and endnotes i
// and ii between them: each note shows its number in its own sequence, the endnotes in the
// file's lower roman numbers.
TEST_F(Word97TranslatorTest, EndnotesKeepTheirOwnNumbersBesideTheFootnotes) {
    CWord97 translator;
    ASSERT_EQ(Translate(translator, std::string(VORLANO_WORDIO97_DATA_DIR) + "/notes.doc"), 0);
    ASSERT_NE(translator.Reader(), nullptr);
    EXPECT_EQ(translator.Reader()->EndnoteNumbering().format, kNoteFormatLowerRoman);
    auto* text = Head<CWordContents>(Result());
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->FootnoteCount(), 4);
    std::vector<std::u16string> marks;
    for (int32_t i = 1; i <= text->FootnoteCount(); ++i)
        marks.push_back(text->FootnoteMarks(ElementCode(kElemKindFootnote, i)));
    EXPECT_EQ(marks, (std::vector<std::u16string>{u"1", u"i", u"2", u"ii"}));
    const std::u16string all = text->TextBlocks()->Text();
    for (const char16_t* note : {u"Foot one.", u"End one.", u"Foot two.", u"End two."})
        EXPECT_NE(all.find(note), std::u16string::npos);
}

// A LibreOffice document (tests/data/wordio97/named_styles.doc) with "Quote" based on "Base
// Text": the new document has both styles, based as in the file and with their fonts, and each
// paragraph is in its style.
TEST_F(Word97TranslatorTest, NamedStylesBecomeTheDocumentsOwnWithTheirBases) {
    CWord97 translator;
    ASSERT_EQ(Translate(translator, std::string(VORLANO_WORDIO97_DATA_DIR) + "/named_styles.doc"),
              0);
    EXPECT_EQ(translator.OptionBits(), 7u);
    CMivoDocument* document = Result();
    ASSERT_NE(document, nullptr);
    CTextStyles* styles = document->TextStyles();
    ASSERT_NE(styles, nullptr);
    const int32_t base = styles->FindNamedStyle(CStr(u"Base Text"), kCParaStyleClassTag);
    const int32_t quote = styles->FindNamedStyle(CStr(u"Quote"), kCParaStyleClassTag);
    ASSERT_GT(base, 0);
    ASSERT_GT(quote, 0);
    auto* quoteStyle = static_cast<CParaStyle*>(styles->TextStyleAt(quote, kCParaStyleClassTag));
    auto* baseStyle = static_cast<CParaStyle*>(styles->TextStyleAt(base, kCParaStyleClassTag));
    ASSERT_TRUE(quoteStyle && baseStyle);
    EXPECT_EQ(quoteStyle->BasedUpon(), base);
    EXPECT_GT(baseStyle->BasedUpon(), 0) << "Base Text is based on the file's default style";
    CCharStyle* quoteChars = quoteStyle->CharStyleCache();
    CCharStyle* baseChars = baseStyle->CharStyleCache();
    ASSERT_TRUE(quoteChars && baseChars);
    EXPECT_TRUE(quoteChars->GetItalic());
    EXPECT_FALSE(baseChars->GetItalic());
    EXPECT_EQ(baseChars->GetSize(), 14 << 16);
    EXPECT_EQ(quoteChars->GetSize(), 14 << 16) << "Base Text's size, through the base";
    EXPECT_EQ(quoteChars->BasedUpon(), baseChars->Index());

    auto* text = Head<CWordContents>(document);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(NamedStyleOfParagraph(text, u"Quoted words."), quote);
    EXPECT_EQ(NamedStyleOfParagraph(text, u"Base words."), base);
    const int32_t plain = NamedStyleOfParagraph(text, u"Plain words.");
    EXPECT_NE(plain, base);
    EXPECT_NE(plain, quote);
    EXPECT_FALSE(gImportInProg);

    // The style palette lists them, each with its base.
    bool listedBase = false, listedQuote = false;
    for (const TStylePaletteEntry& entry : TStylePalette(styles).Entries()) {
        listedBase = listedBase || (entry.index == base && entry.paragraph &&
                                    entry.name == u"Base Text" && entry.base > 0);
        listedQuote = listedQuote || (entry.index == quote && entry.base == base);
    }
    EXPECT_TRUE(listedBase);
    EXPECT_TRUE(listedQuote);
}

// The translator keeps the reader of its last request: the documents it read into go while it
// still holds it, and neither the next request nor the translator's end touches their styles.
TEST_F(Word97TranslatorTest, DocumentsGoWhileTheTranslatorKeepsTheReaderOfTheirStyles) {
    TFileSpec spec;
    spec.Set((std::string(VORLANO_WORDIO97_DATA_DIR) + "/named_styles.doc").c_str());
    TempRef<CWord97> translator(new CWord97);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        word_testing::TStyledTextPlace place;
        TToken text(*place.cluster, nullptr);
        request = FileImportRequest(spec, &text);
        // The second request replaces the reader of a document that is gone.
        ASSERT_EQ(ErrorStatusOf([&] { translator->HandleTranslate(request.Get()); }), 0);
        request = TempRef<TMessage>();
        EXPECT_GT(place.sheet->FindNamedStyle(CStr(u"Quote"), kCParaStyleClassTag), 0);
        ASSERT_NE(translator->Reader(), nullptr);
    }
    translator = TempRef<CWord97>();
}

} // namespace

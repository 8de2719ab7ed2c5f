// The text writer's markup: paragraphs and spans by their formats, escaped and wrapped
// characters, case transformations, and links and anchors with their safe forms.
#include "extensions/ZHQ/text/html_text_writer.h"

#include "components/kernel/containers.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/tests/ZHQ/floating_object_place.h"
#include "extensions/tests/ZHQ/scripted_text_access.h"
#include "storage/testing/memory_cluster_store.h"
#include "transfer/tests/translator_fixture.h"
#include "transfer/translator_registry/translator_registry.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/unicode_conversion.h"
#include "core/tests/exception_expect.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"
#include "text/engine/tp_list.h"
#include "text/text_access/text_access.h"
#include "text/style_records/char_records.h"
#include "text/tests/styles/fake_fonts.h"
#include "text/style_records/style_bits.h"
#include "word/testing/styled_text_place.h"
#include "word/word_text_access.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace html_text_writer_test {

// Tags are built from these entries in threes, as 5, 75, 6 for the start of a div and 7, 75, 6 for
// its end. Where the exact text of a link or anchor matters, the tests spell it out instead.
const std::string& M(int32_t entry) {
    return CHTMLTranslator::Markup(entry);
}
const std::string kCRLF = "\r\n";

// A text access of no text: the writer's markup needs none.
class XNoText final : public ISorvexTextAccess {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    // The object is a member of the fixture and not on the heap, so the counts are constant and no
    // Release can delete it.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID&, const TGUID&) override {
        return nullptr;
    }
    void SetSoftHyphens(bool) override {}
    void Reset() override {}
    // There is no first run, so the methods that describe a run have nothing to report and return
    // zeros.
    bool NextRun() override { return false; }
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override { return 0; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return 0; }
    int32_t GetCharacters(char16_t*, int32_t) override { return 0; }
    int32_t ProgressUnitsRemaining() override { return 0; }
};

// The fields not set here start from Empty(), so two results differ in nothing but the alignment
// and indent asked for. The tests on shared and separate paragraph classes depend on that.
THTMLParaFormat Para(int32_t alignment, int16_t leftIndent = 0) {
    THTMLParaFormat format;
    format.alignment = alignment;
    format.leftIndent = leftIndent;
    format.base = THTMLCharFormat::Empty();
    format.base.name = u"Serif";
    format.base.size = 12;
    format.base.color = 0xFF000000;
    return format;
}

// The tests drive the writer in two ways. Most call its steps by hand on the shared writer, in the
// order paragraph, run, characters, close; the others build a writer over a real or scripted text
// access and let Write take those steps. Formats are entered in registries outside the writer, and
// the expected pages ask these for the names.
class HTMLTextWriterTest : public zhq_testing::ZHQWriterTest {
protected:
    template <typename F>
    std::string Written(F&& write) {
        return ZHQWriterTest::Written("text.txt", [&](TStream* s) { write(s); });
    }
    // Writes through the fixture's shared writer, so an open paragraph, span or link carries over
    // from one call to the next within a test.
    void Chars(TStream* s, const std::u16string& text) {
        writer.WriteCharacters(s, text.data(), static_cast<int32_t>(text.size()));
    }
    // The index counts the distinct paragraph formats in the order they were first used, so Div(0)
    // belongs to the first format a test starts. The name comes from the registry, which keeps the
    // expected page in step with it.
    std::string Div(size_t index) {
        return M(5) + M(75) + " id=" + THTMLClassRegistries::ParagraphName(index) + M(6) + kCRLF;
    }
    std::string Br() { return CHTMLTranslator::MakeTag(true, {{kZHQMarkupList, 60}}) + kCRLF; }
    // The first `length` characters of the place's text written with its document's styles.
    std::string WrittenText(word_testing::TStyledTextPlace* place, int32_t length) {
        CTextBlockList* blocks = place->Blocks();
        TSimpleTextSelection range;
        // The two text points are made by the block list and must be given back to it below. The
        // end sits after the last character, so exactly `length` characters are covered.
        range.start = blocks->NewTPAt(0, 0);
        range.end = blocks->NewTPAt(length, kTPAfter);
        auto* access = new XMivoWordTextAccessInterface(place->Text(), range);
        std::string page;
        {
            // The inner block ends the writer's life before the access it reads from is released
            // and the ends of the range are freed.
            THTMLTextWriter words(access, place->document, 0x10000);
            page = Written([&](TStream* s) { words.Write(s); });
        }
        static_cast<ISorvexTextAccess*>(access)->Release();
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
        return page;
    }

    // Must stay declared before writer, which takes its address: members are built in this order
    // and destroyed in the reverse one.
    XNoText text;
    // No document is given. The tests on this writer hand over finished formats, so no styles have
    // to be looked up.
    THTMLTextWriter writer{&text, nullptr, 0x10000};
};

TEST_F(HTMLTextWriterTest, AMissingTextAccessIsRefused) {
    // The refusal comes from the constructor, so no writer without a text exists. A missing
    // document is accepted, as the fixture's own writer shows.
    EXPECT_ERROR_STATUS(THTMLTextWriter(nullptr, nullptr, 0x10000), kStatusBadParameter);
}

TEST_F(HTMLTextWriterTest, ParagraphsOfOneFormatFormOneElementWithLineBreaksBetween) {
    const THTMLParaFormat left = Para(kParaAlignLeft);
    const std::string page = Written([&](TStream* s) {
        writer.StartParagraph(s, left);
        writer.StartRun(s, left.base, kCaseCodeNone);
        Chars(s, u"one\r");
        // The format equals that of the open paragraph, so no element is closed or opened here.
        // The break between the two texts comes from the carriage return written before.
        writer.StartParagraph(s, left);
        writer.StartRun(s, left.base, kCaseCodeNone);
        Chars(s, u"two\x0b"
                 u"three");
        writer.CloseParagraph(s);
    });
    // A carriage return and a vertical tab give the same break, and both paragraphs stay inside
    // one div.
    EXPECT_EQ(page, Div(0) + "one" + Br() + "two" + Br() + "three" + M(7) + M(75) + M(6) + kCRLF);
    EXPECT_EQ(THTMLClassRegistries::ParagraphClasses().size(), 1u);
}

TEST_F(HTMLTextWriterTest, ANewLayoutClosesTheSpanAndParagraphAndARunOfTheBaseFormatHasNoSpan) {
    const THTMLParaFormat left = Para(kParaAlignLeft);
    const THTMLParaFormat centred = Para(kParaAlignCentre);
    THTMLCharFormat bold = left.base;
    bold.bold = 1;
    // A span is named by what differs from the paragraph's base format, not by the whole format,
    // so the same difference is worked out here to find the name.
    THTMLCharDifference difference = THTMLClassRegistries::CharFormatDifference(left.base, bold);
    const std::string page = Written([&](TStream* s) {
        writer.StartParagraph(s, left);
        writer.StartRun(s, bold, kCaseCodeNone);
        Chars(s, u"b");
        writer.StartRun(s, bold, kCaseCodeNone); // the same span goes on
        Chars(s, u"c");
        // Nothing closed the bold span by hand: the new paragraph must end the span first and the
        // div after it, or the tags would overlap.
        writer.StartParagraph(s, centred);
        writer.StartRun(s, centred.base, kCaseCodeNone);
        Chars(s, u"plain");
        writer.StartParagraph(s, Para(kParaAlignCentre, 5)); // an indent is a new layout too
        writer.CloseParagraph(s);
    });
    const std::string span =
        M(5) + M(181) + " id=" + THTMLClassRegistries::CharacterClassName(difference) + M(6);
    const std::string endSpan = M(7) + M(181) + M(6);
    const std::string endDiv = M(7) + M(75) + M(6) + kCRLF;
    // The plain run has no span since its format is the base of its paragraph. The last paragraph
    // holds no characters and still gets both its tags.
    EXPECT_EQ(page, Div(0) + span + "bc" + endSpan + endDiv + Div(1) + "plain" + endDiv + Div(2) +
                        endDiv);
    // The pages could match while the writer still believed something to be open, so its state is
    // checked on its own.
    EXPECT_FALSE(writer.SpanOpen());
    EXPECT_FALSE(writer.ParagraphOpen());
}

TEST_F(HTMLTextWriterTest, CharactersAreEscapedEncodedAndWrappedOnlyAtSpaces) {
    struct TCase {
        std::u16string text;
        std::string expected;
    };
    const std::string word61(61, 'x');
    // A word longer than a line must stay whole, as a line end inside it would show as a space in
    // the browser.
    const std::string word100(100, 'y');
    // The third case takes two, three and four bytes in UTF-8, the last from a surrogate pair. The
    // last literal is split after \x0b because the c that follows is a hexadecimal digit and would
    // be read as part of the code.
    const TCase cases[] = {
        {u"a\tb c", "a b c"},
        {u"\"&<>", CHTMLTranslator::ListText(kZHQEntityList, 1) +
                       CHTMLTranslator::ListText(kZHQEntityList, 2) +
                       CHTMLTranslator::ListText(kZHQEntityList, 3) +
                       CHTMLTranslator::ListText(kZHQEntityList, 4)},
        {u"\u00e9\u20ac\U0001F600", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        // Column 61 reached: the next space ends the line, the word after starts the next.
        {std::u16string(61, u'x') + u" z w", word61 + " \r\nz w"},
        {std::u16string(100, u'y'), word100},
        {u"a\rb\x0b"
         u"c",
         "a" + Br() + "b" + Br() + "c"},
    };
    for (const TCase& c : cases) {
        // The writer counts the column across calls, so a shared one would carry one case's length
        // into the next and move its wrap. No paragraph is open here, and the characters come out
        // without a div.
        THTMLTextWriter fresh(&text, nullptr, 0x10000);
        EXPECT_EQ(Written([&](TStream* s) {
                      fresh.WriteCharacters(s, c.text.data(), static_cast<int32_t>(c.text.size()));
                  }),
                  c.expected)
            << c.expected;
    }
}

TEST_F(HTMLTextWriterTest, CaseCodesTransformThroughTheUnicodeService) {
    TempRef<Sorvex::IUnicodeCompatibilityCaseMapping> cases;
    cases.Attach(AcquireUnicodeInterface<Sorvex::IUnicodeCompatibilityCaseMapping>());
    // The interface is fetched merely to learn whether the service is there. Without it the
    // mapping cannot be tested, and the test is skipped, not failed.
    if (!cases) GTEST_SKIP() << "no Unicode service in this program";
    struct TCase {
        uint32_t code;
        std::string expected;
    };
    // Initials also lowers the rest of each word, so hELLO becomes Hello. The ö shows that the
    // mapping reaches beyond ASCII letters.
    const TCase table[] = {{kCaseCodeInitials, "Hello Wörld"},
                           {kCaseCodeAllCaps, "HELLO WÖRLD"},
                           {kCaseCodeLower, "hello wörld"},
                           {kCaseCodeNone, "hELLO wÖrld"}};
    const THTMLParaFormat left = Para(kParaAlignLeft);
    for (const TCase& c : table) {
        THTMLTextWriter fresh(&text, nullptr, 0x10000);
        const std::string page = Written([&](TStream* s) {
            fresh.StartParagraph(s, left);
            // The case code belongs to the run and acts on the characters written after it. It is
            // not part of the format, so it opens no span.
            fresh.StartRun(s, left.base, c.code);
            const std::u16string words = u"hELLO wÖrld";
            fresh.WriteCharacters(s, words.data(), static_cast<int32_t>(words.size()));
        });
        // The paragraph is left open on purpose, so the page ends right after the words.
        EXPECT_EQ(page, Div(0) + c.expected) << c.expected;
    }
}

TEST_F(HTMLTextWriterTest, OnlyAddressesOfWebSchemesRelativeAddressesAndFragmentsAreLinked) {
    struct TCase {
        std::u16string address;
        std::u16string written; // empty: no link
    };
    const TCase cases[] = {
        {u"www.example.org", u"http://www.example.org"},
        {u"WWW.example.org", u"WWW.example.org"},
        {u"https://example.org/a?b=c", u"https://example.org/a?b=c"},
        {u"HTTP://example.org", u"HTTP://example.org"},
        {u"ftp://example.org/f", u"ftp://example.org/f"},
        {u"mailto:a@example.org", u"mailto:a@example.org"},
        {u"page.html#part", u"page.html#part"},
        {u"#part", u"#part"},
        {u"a/b:c", u"a/b:c"},
        {u"javascript:alert(1)", u""},
        {u"JavaScript:alert(1)", u""},
        {u" javascript:alert(1)", u""},
        {u"java\tscript:alert(1)", u""},
        {u"data:text/html,x", u""},
        {u"file:///etc/passwd", u""},
        {u"", u""},
    };
    // c refers into the table, so its distance from the start is the index of the failing case.
    for (const TCase& c : cases)
        EXPECT_EQ(THTMLTextWriter::LinkAddress(c.address), c.written) << &c - cases;
}

TEST_F(HTMLTextWriterTest, LinksAreEscapedStartTagsEndedAndClosed) {
    // Starts true, so the false checked below must come from the call.
    bool javascript = true;
    const std::string page = Written([&](TStream* s) {
        writer.OpenFootnoteReference(s, 1);
        Chars(s, u"1");
        writer.CloseLink(s);
        EXPECT_TRUE(writer.OpenWebLink(s, u"www.example.org/\"><script>"));
        writer.CloseLink(s);
        // A refused link writes no tag and returns false, so the text after it stands bare and
        // there must be no CloseLink for it.
        javascript = writer.OpenWebLink(s, u"javascript:alert(1)");
        Chars(s, u"text");
    });
    EXPECT_FALSE(javascript);
    const std::string end = M(7) + M(10) + M(6);
    EXPECT_EQ(page, "<a href=\"#footnote_1\">1" + end + "<a class=\"" +
                        CHTMLTranslator::StyleWord(7) + "\" href=\"http://www.example.org/" +
                        CHTMLTranslator::EscapeText(u"\"><script>") + "\">" + end + "text");
    // Does not rest on EscapeText, which the expected page above uses, and so would also catch a
    // tag that the escaping let through.
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST_F(HTMLTextWriterTest, AnchorsAreValidIdsAndCrossReferencesAreRewrittenIntoTheirPage) {
    const std::string first = Written([&](TStream* s) {
        Chars(s, u"see ");
        // The goal has not been written yet, so its page is unknown. The link goes out as a
        // fragment of its own page, and the place is remembered for later.
        writer.OpenCrossReference(s, u"the goal");
        Chars(s, u"there");
        writer.CloseLink(s);
    });
    const std::string prefix = "see <a class=\"" + CHTMLTranslator::StyleWord(8) + "\" href=\"";
    EXPECT_EQ(first, prefix + "#the_goal\">there" + M(7) + M(10) + M(6));

    // An anchor counts as lying in the current output file. The page is changed before the goal is
    // written, so that reference and goal end up in different files.
    CHTMLTranslator::SetCurrentOutputFile(Spec(out + "/second.html"));
    const std::string second = ZHQWriterTest::Written("second.html", [&](TStream* s) {
        writer.WriteNamedAnchor(s, u"the goal");
        writer.WriteNamedAnchor(s, u"\"<q>");
        writer.WriteNamedAnchor(s, u"");
    });
    // The space in the name becomes an underscore just as in the reference, or the two would not
    // meet. The empty name becomes a single underscore, since an anchor needs some name.
    EXPECT_EQ(second, "<a name=\"the_goal\"> </a><a name=\"" +
                          CHTMLTranslator::EscapeText(u"\"<q>") + "\"> </a><a name=\"_\"> </a>");
    std::vector<THTMLFileReplacements> replacements;
    // To be called once the pages are written, when the goals are known. It reports the changes by
    // file; only the first page has one, as the other two anchors have no reference.
    CHTMLTranslator::ResolveReferences(&replacements);
    ASSERT_EQ(replacements.size(), 1u);
    ASSERT_EQ(replacements[0].replacements.size(), 1u);
    const THTMLReplacement& r = replacements[0].replacements[0];
    // Start and end are offsets into the page, with end just past the last character. They cover
    // the # and the name but not the quotes around them.
    EXPECT_EQ(first.substr(r.start, r.end - r.start), "#the_goal");
    // The new text is longer than the old, so offsets behind it in the same page would shift once
    // it is put in.
    EXPECT_EQ(r.text, "second.html#the_goal");
}

TEST_F(HTMLTextWriterTest, TheFootnotesStartWithTheRuleAndEachWithItsAnchor) {
    const std::string page = Written([&](TStream* s) {
        writer.WriteFootnoteSeparator(s);
        writer.WriteFootnoteStart(s, 3, u"3<");
    });
    // The anchor's name comes from the number 3, and the visible label from the separate text 3<,
    // whose bracket is escaped. The label stands inside the anchor, and no paragraph is started by
    // either call.
    EXPECT_EQ(page, M(5) + M(106) + M(33) + "25%\"" + M(24) +
                        CHTMLTranslator::ListText(kZHQAlignmentList, 1) + M(6) + kCRLF + M(5) +
                        M(10) + M(14) + "footnote_3\"" + M(6) + "3" +
                        CHTMLTranslator::ListText(kZHQEntityList, 3) + M(7) + M(10) + M(6));
}

// A word-processing text of the program, with its document's styles: paragraphs by the
// paragraph style, a run of another character style in a span of its own.
TEST_F(HTMLTextWriterTest, AWordTextIsWrittenWithTheStylesOfItsDocument) {
    word_testing::TStyledTextPlace place;
    place.Insert(0, u"Plain words\rand <more> text");
    // A run goes on until the next one starts: emphasis covers positions 6 to 11, the five letters
    // of words, and the body text takes over again at the carriage return.
    place.AddRun(6, place.emphasis);
    place.AddRun(11, place.bodyText);
    // The text has 27 characters: 11 before the carriage return, the return itself and 15 after
    // it.
    const std::string page = WrittenText(&place, 27);
    // Searching backwards from position 0 can match at the very start alone, so this checks what
    // the page begins with.
    EXPECT_EQ(page.rfind(M(5) + M(75) + " id=", 0), 0u) << page;
    // The pieces are looked for one by one because the markup of the emphasised span stands
    // between them.
    EXPECT_NE(page.find("Plain "), std::string::npos) << page;
    EXPECT_NE(page.find("words"), std::string::npos) << page;
    EXPECT_NE(page.find(CHTMLTranslator::EscapeText(u"<more>")), std::string::npos) << page;
    EXPECT_EQ(page.substr(page.size() - (M(7) + M(75) + M(6) + kCRLF).size()),
              M(7) + M(75) + M(6) + kCRLF);
    // The two paragraphs share one style, so they share one class as well.
    EXPECT_EQ(THTMLClassRegistries::ParagraphClasses().size(), 1u);
}

// A raised run of a struck-through style: shifted by half its size, set at half its size, the
// line-through bit on, its font family named and its line height that of its font.
TEST_F(HTMLTextWriterTest, ARaisedStruckRunKeepsItsShiftSizeFamilyAndLineHeight) {
    // Declared before the place, so the fonts are still registered while the place and its
    // document are destroyed.
    text_test::TRegisteredFakeFonts fonts;
    word_testing::TStyledTextPlace place;
    TTaggedMallocAccess props(0);
    // Sizes and fractions are fixed-point numbers with 16 bits after the point, so this is 20
    // points and 0x8000 further down is one half.
    const Fixed size = 20 << 16;
    props.SetTypedData(kCharPropSize, kTypePoints, &size, sizeof size);
    TOnOffStyleBits bits;
    bits.on = kStyleStrikeThrough;
    props.SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &bits, sizeof bits);
    TTrackInfo raised;
    raised.amount = 0x8000; // half the size
    // Marks the amount as a fraction of the size and not as a distance: 0.5 of 20 points raises
    // the run by 10.
    raised.relative = 1;
    props.SetTypedData(kCharPropBaselineOffset, kTypeTrackInfo, &raised, 6);
    const Fixed half = 0x8000;
    // The scale acts on the size of the offset run: 20 points times 0.5 is set at 10.
    props.SetTypedData(kCharPropOffsetScale, kTypeScaleFraction, &half, sizeof half);
    CStr name(u"Raised");
    const int32_t style = place.sheet->AddStyleElement(
        kCCharStyleClassTag, 0, &name, props.Buffer(), static_cast<uint32_t>(props.BufferSize()));
    text_test::TFontName serif(u"Serif");
    // The face reports its family as the program's string table holds it.
    fonts.fonts->Face(u"Serif", 0)->familyAtom = AcquireStringAtoms()->Atomize(serif.text.Get());
    // Both styles get the same font, so the raised run and its paragraph must report the same
    // family at the end.
    for (int32_t charStyle : {place.bodyText, style})
        ASSERT_GE(
            place.sheet->StyleAt(charStyle, 0)->SetProperty(kCharPropFont, &serif.value, nullptr),
            0);
    place.Insert(0, u"plain up");
    // The run starts at the u of up and reaches to the end of the text, 8 characters in all.
    place.AddRun(6, style);
    const std::string page = WrittenText(&place, 8);
    const auto& classes = THTMLClassRegistries::CharacterClasses();
    const THTMLCharDifference* up = nullptr;
    // The plain run is not shifted, so a shift other than 0 finds the class of the raised run
    // without knowing its index.
    for (const THTMLCharDifference& c : classes)
        if (c.format.shift != 0) up = &c;
    ASSERT_NE(up, nullptr) << page;
    EXPECT_EQ(up->format.shift, 10);
    EXPECT_EQ(up->format.size, 10);
    EXPECT_TRUE(up->format.decoration & kDecorationStyleBit9);
    // The strike-through must set its own bit and leave the one of the underline alone.
    EXPECT_FALSE(up->format.decoration & kDecorationUnderline);
    EXPECT_NE(page.find("up"), std::string::npos) << page;
    // Every run names its font's family and, in single spacing, its font's line.
    const auto& paragraphs = THTMLClassRegistries::ParagraphClasses();
    ASSERT_EQ(paragraphs.size(), 1u);
    // The font of the first run becomes part of the paragraph's base, from which the raised run
    // then differs.
    EXPECT_EQ(paragraphs[0].base.name, u"Serif");
    EXPECT_GT(paragraphs[0].base.lineHeight, 0);
    EXPECT_EQ(up->format.name, paragraphs[0].base.name);
}

// Escaping writes a supplementary character as four bytes and a lone surrogate as U+FFFD.
TEST_F(HTMLTextWriterTest, SurrogatesAreWrittenAsUTF8AndALoneOneAsTheReplacement) {
    // The literal is split because the b after \xD800 is a hexadecimal digit and would be taken
    // into the code. It also shows that the character after a lone surrogate is kept and not
    // swallowed as its missing half.
    const std::u16string text = u"a\U0001F600\xD800"
                                u"b&";
    EXPECT_EQ(CHTMLTranslator::EscapeText(text), "a\xF0\x9F\x98\x80\xEF\xBF\xBD"
                                                 "b" +
                                                     CHTMLTranslator::ListText(kZHQEntityList, 2));
    std::string appended = "x";
    CHTMLTranslator::AppendEscaped(&appended, text);
    // What the string held before must stay in front of the appended text.
    EXPECT_EQ(appended, "x" + CHTMLTranslator::EscapeText(text));
}

// A floating object in the absolute mode is a one-cell table of its size around what its
// exporter writes, with note 4; one without width or height is left out; in the simple mode a
// component that shows no view gives nothing; the text goes on around each.
TEST_F(HTMLTextWriterTest, FloatingObjectsAreTablesOfTheirSizeOrLeftOut) {
    zhq_testing::TFloatingObjectPlace place;
    const TAddress& container = place.container;
    struct TCase {
        uint32_t mode;
        TRect bounds;
        bool table;
    };
    // The bounds are fixed-point numbers, left and top before right and bottom. 0x13C000 is 19 and
    // 0xC000 / 0x10000, that is 19.75, and is rounded up so that the table does not cut the
    // object. An object lacking either side is left out even in the absolute mode.
    const TCase cases[] = {
        {kZHQModeAbsolute, TRect(0, 0, 40 << 16, 0x13C000), true}, // 19.75 high: 20 pixels
        {kZHQModeAbsolute, TRect(0, 0, 0, 20 << 16), false},
        {kZHQModeAbsolute, TRect(0, 0, 40 << 16, 0), false},
        {kZHQModeSimple, TRect(0, 0, 40 << 16, 20 << 16), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mode);
        TMessage options(kMsgTranslate, nullptr);
        TValue mode(kTypeEnumeration, c.mode);
        options.AddElement(kElemZHQExportMode, &mode, true);
        // The mode and the notes are kept by the translator and not by the writer. Starting the
        // export anew for each case sets the mode and clears the note left by the first case.
        CHTMLTranslator::ResetExport(&options);
        // The counter is shared by all the cases, so it must be zeroed before the text of each is
        // written.
        zhq_testing::sInlineAsked = 0;
        auto script = std::make_shared<zhq_testing::TScript>();
        script->runs = {u"left right"};
        // The mark starts and ends at 5, so it covers no characters and sits between the space
        // after left and the r of right.
        zhq_testing::TMark floater{0, 5, 5, u"", 0, {}};
        floater.bounds = c.bounds;
        floater.container = &container;
        script->marks[4].push_back(floater);
        TempRef<zhq_testing::XTextAccess> access;
        access.Attach(new zhq_testing::XTextAccess(script));
        THTMLTextWriter words(access.Get(), nullptr, 0x10000);
        const std::string page = Written([&](TStream* s) { words.Write(s); });
        // The marker is the text that the object's exporter writes, so its place in the page shows
        // where the table went.
        const size_t marker = page.find(zhq_testing::kInlineMarker);
        EXPECT_EQ(marker != std::string::npos, c.table) << page;
        EXPECT_LT(page.find("left"), page.find("right")) << page;
        if (c.table) {
            EXPECT_LT(page.find("left"), marker);
            EXPECT_LT(marker, page.find("right"));
            // Width and height are whole pixels: 40 as given, and 20 from the 19.75 of the bounds.
            EXPECT_NE(page.find(M(33) + "40\""), std::string::npos) << page;
            EXPECT_NE(page.find(M(29) + "20\""), std::string::npos) << page;
            EXPECT_EQ(CHTMLTranslator::Notes(), std::vector<int32_t>{4});
        } else {
            EXPECT_TRUE(CHTMLTranslator::Notes().empty());
        }
        // Only an object with a size in the absolute mode asks its exporter.
        EXPECT_EQ(zhq_testing::sInlineAsked > 0, c.table);
    }
}

// The notes of a text that keeps them at its end (its endnotes) are linked and written after
// it as footnotes are.
TEST_F(HTMLTextWriterTest, EndnotesAreTheTextsNotes) {
    // The expectations are the same for both values: where the text keeps its notes must change
    // neither the link nor the note.
    for (const bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd);
        auto script = std::make_shared<zhq_testing::TScript>();
        script->runs = {u"A note1 here."};
        // The mark covers position 6 to 7, the digit after note, and carries the label, the number
        // 1 for the anchor and the text of the note.
        script->marks[0].push_back({0, 6, 7, u"1", 1, {u"The note."}});
        script->notesAtEnd = atEnd;
        TempRef<zhq_testing::XTextAccess> access;
        access.Attach(new zhq_testing::XTextAccess(script));
        THTMLTextWriter words(access.Get(), nullptr, 0x10000);
        const std::string page = Written([&](TStream* s) { words.Write(s); });
        // The digit becomes the content of the link and is not written a second time beside it
        // within the match.
        EXPECT_NE(page.find("<a href=\"#footnote_1\">1</a>"), std::string::npos) << page;
        EXPECT_NE(page.find("The note."), std::string::npos) << page;
    }
}

} // namespace html_text_writer_test

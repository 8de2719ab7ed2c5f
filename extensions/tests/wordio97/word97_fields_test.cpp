// Word fields turned into formulas: the conversion of field codes with the module's lists as the
// build compiled them, and fields met by the main text access in documents written here.
#include "extensions/tests/wordio97/built_resources.h"
#include "extensions/tests/wordio97/word97_fixture.h"

#include "core/kernel/resource_spec.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/wordio97/word97_fields.h"
#include "extensions/wordio97/word97_text_access.h"
#include "extensions/wordio97/word_char_props.h"
#include "word/word_text_access.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace word97_fields_test {

using namespace Word97;
using namespace Word97Fixture;

// Stands in for the document's font table in the symbol tests. A requested name is recorded and
// answered with font 5, and font 5 alone maps characters, so a test can tell from the results
// whether the conversion asked for a font and used the number it got.
class FakeFonts final : public IWord97FieldFonts {
public:
    uint16_t FindOrAddSymbolFont(const std::u16string& name) override {
        named = name;
        return 5;
    }
    bool MapSymbol(uint16_t ftc, char16_t c, char16_t* mapped) override {
        // Code 65 in font 5 becomes 65 + 256 = 321, while in another font the call fails and
        // leaves *mapped unwritten. The symbol cases rely on this difference: CHAR(321,...) after
        // a font switch, CHAR(65,...) without one.
        if (ftc != 5) return false;
        *mapped = char16_t(c + 0x100);
        return true;
    }
    std::u16string named;
};

class Word97FieldConversionTest : public KernelTest {};

// One field code with its expected outcome. The formula and picture are compared only where a
// conversion is expected, so the empty strings in the failing rows are fillers.
struct TConversion {
    int type;
    std::u16string code;
    bool converted;
    std::u16string formula, picture;
};

// An XE field's code gives its entry: the levels of its text, the sort keys of its \y switch;
// the switches of the page number leave it as it is, and a code that names nothing is none.
TEST(Word97IndexEntryFieldTest, TheCodeGivesLevelsAndSortKeys) {
    using L = std::vector<std::u16string>;
    // The levels come from splitting the text at colons and the keys from splitting the \y text
    // the same way, so keys[i] belongs to levels[i]. An entry without \y has no keys at all, not
    // empty ones.
    const struct {
        const char16_t* code;
        bool entry;
        L levels, keys;
    } cases[] = {
        {u" XE \"apple\" ", true, {u"apple"}, {}},
        {u" xe \"fruit:pear\" \\b ", true, {u"fruit", u"pear"}, {}},
        {u" XE \"Zebra\" \\y \"zz\" \\i", true, {u"Zebra"}, {u"zz"}},
        {u" XE \"\u00C4rger:gro\u00DF\" \\y \"Aerger:gross\"",
         true,
         {u"\u00C4rger", u"gro\u00DF"},
         {u"Aerger", u"gross"}},
        {u" XE \"oak\" \\t \"see tree\" \\r mark", true, {u"oak"}, {}},
        {u" XE word", true, {u"word"}, {}},
        {u" XE \"say \\\"hi\\\"\"", true, {u"say \"hi\""}, {}},
        {u" XE \"tail:\"", true, {u"tail"}, {}},
        {u" XE \"\"", false, {}, {}},
        {u" XE", false, {}, {}},
        {u" TC \"apple\"", false, {}, {}},
        {u"", false, {}, {}},
    };
    for (const auto& c : cases) {
        // The label narrows each UTF-16 unit to one byte. That is enough to find the failing row
        // and has no part in the comparison.
        SCOPED_TRACE(std::string(c.code, c.code + std::char_traits<char16_t>::length(c.code)));
        TWord97IndexEntry entry;
        ASSERT_EQ(ParseIndexEntryField(c.code, &entry), c.entry);
        // A code that gives no entry promises nothing about the contents of the output, so the
        // lists are not looked at.
        if (!c.entry) continue;
        EXPECT_EQ(entry.levels, c.levels);
        EXPECT_EQ(entry.keys, c.keys);
    }
    // Levels and characters are bounded, whatever the code holds.
    TWord97IndexEntry entry;
    ASSERT_TRUE(ParseIndexEntryField(u" XE " + std::u16string(5000, u'a'), &entry));
    EXPECT_EQ(entry.levels.size(), 1u);
    EXPECT_EQ(entry.levels[0].size(), kMaxIndexEntryUnits);
    // Forty colons make forty empty levels before the "a". They count towards the limit, so the
    // list stops at kMaxIndexEntryLevels, whereas the single empty level after "tail:" above is
    // dropped.
    ASSERT_TRUE(ParseIndexEntryField(u" XE " + std::u16string(40, u':') + u"a", &entry));
    EXPECT_EQ(entry.levels.size(), kMaxIndexEntryLevels);
}

// Covers one code per row with no nested fields, so an empty field table and no fonts are enough.
// The case switches turn a page number into text: its number picture then moves into FIXED, as in
// LOWER(FIXED(VLPAGE(),"0.0")), and the separate picture stays empty. Of several numbering
// switches the later one decides: ALPHABETIC followed by Arabic leaves no picture.
TEST_F(Word97FieldConversionTest, CodesBecomeFormulasAndPictures) {
    // Hexadecimal numbers are read as signed 32-bit values, which is why 0xFFFFFFFF gives -1 and
    // 0x7fffffff gives 2147483647. Spaces around an arithmetic operator go, while those around a
    // comparison in a plain formula stay, as in "2 > 1".
    const TConversion cases[] = {
        // Numbers: points before the comma group thousands, the comma is the decimal point.
        {kFieldFormula, u" = 1.234,5 * 2 ", true, u"1234.5*2", u""},
        {kFieldFormula, u"=(1+2)*3", true, u"(1+2)*3", u""},
        {kFieldFormula, u"= 50% ", true, u"50%", u""},
        {kFieldFormula, u"= 2 > 1 ", true, u"2 > 1", u""},
        {kFieldFormula, u"= 0x1F + 1", true, u"31+1", u""},
        {kFieldFormula, u"= 0x7fffffff", true, u"2147483647", u""},
        {kFieldFormula, u"= 0xFFFFFFFF", true, u"-1", u""},
        {kFieldFormula, u"= 0x123456789", false, u"", u""}, // 11 characters
        // Separators and ends inside a code are skipped.
        {kFieldFormula, u"= 1 \x14+ 2\x15", true, u"1+2", u""},
        {kFieldFormula, u" = ", false, u"", u""},
        {kFieldFormula, u"= 2 * 3 \\# \"#,##0.00\"", true, u"2*3", u"?,??0.00"},
        {kFieldFormula, u"= 2 \\# \"0 'km'\"", true, u"2", u"0' km'"},
        // IF takes five arguments, COMPARE three.
        {kFieldIf, u" IF 1 = 2 ", false, u"", u""},
        {kFieldIf, u" IF 1 = 2 \"yes\" \"no\" ", true, u"IF(1=2,\"yes\",\"no\")", u""},
        {kFieldCompare, u" COMPARE 1 <> 2 ", true, u"IF(1<>2,1,0)", u""},
        {kFieldCompare, u" COMPARE 1 ", false, u"", u""},
        // Fields without arguments keep their template; the date ones take their pictures.
        {kFieldPage, u" PAGE ", true, u"VLPAGE()", u""},
        {kFieldPage, u" PAGE \\* Upper ", true, u"UPPER(FIXED(VLPAGE(),\"GENERAL\"))", u""},
        {kFieldPage, u" PAGE \\* roman \\# \"0.0\" \\* lower", true,
         u"LOWER(FIXED(VLPAGE(),\"0.0\"))", u""},
        {kFieldPage, u" PAGE \\* alphabetic ", true, u"VLPAGE()", u"x"},
        {kFieldPage, u" PAGE \\* ALPHABETIC \\* Arabic ", true, u"VLPAGE()", u""},
        {kFieldPage, u" PAGE \\* MERGEFORMAT ", true, u"VLPAGE()", u""},
        {kFieldNumPages, u" NUMPAGES ", true, u"VLPAGECOUNT()", u""},
        {kFieldDate, u" DATE ", true, u"NOW()", u"SYSSHORTDATE"},
        {kFieldDate, u" DATE \\@ \"dd.MM.yyyy\" ", true, u"NOW()", u"DD'.'MM'.'YYYY"},
        {kFieldDate, u" DATE \\@ \"h:mm AM/PM\" \\* Upper", true, u"NOW()", u"h':'mm' 'AM/PM"},
        {kFieldTime, u" TIME ", true, u"NOW()", u"hh':'mm"},
        {kFieldCreateDate, u" CREATEDATE ", true, u"VLCREATED()", u"SYSSHORTDATE"},
        // A merge field keeps its result; a type without a template is not converted.
        {kFieldMergeField, u" MERGEFIELD \"Name\" ", false, u"", u""},
        {88, u" HYPERLINK \"http://example.org\" ", false, u"", u""},
        {kFieldPage, u" PAGE 3 ", false, u"", u""},
    };
    const std::shared_ptr<TWord97FieldLists> lists = ModuleLists();
    const std::vector<TWordField> noTable;
    const TWord97FieldConverter converter(*lists, noTable, nullptr);
    for (const TConversion& c : cases) {
        SCOPED_TRACE(std::string(c.code.begin(), c.code.end()));
        // Convert may change the properties it is handed, as a symbol's font and size switches do,
        // so each row starts from fresh ones.
        TWordCharProps props;
        props.Reset();
        // The picture starts with a text no row expects. A row with an empty expected picture
        // therefore also checks that Convert clears what the caller passed in.
        std::u16string formula, picture = u"before";
        const bool converted = converter.Convert(c.type, 0, c.code, props, &formula, &picture);
        EXPECT_EQ(converted, c.converted);
        // A wrong outcome has been reported by the line above. The outputs are compared only when
        // both sides say the code was converted.
        if (!converted || !c.converted) continue;
        EXPECT_EQ(formula, c.formula);
        EXPECT_EQ(picture, c.picture);
    }
}

// Checks that the separator and the quote are taken from the lists and not fixed in the converter.
// The decimal point does not follow them: 1,5 still becomes 1.5 when parameters are separated by
// semicolons.
TEST_F(Word97FieldConversionTest, FunctionsSeparateTheirParametersAsTheCompiledFormulasDo) {
    const std::shared_ptr<TWord97FieldLists> lists = ModuleLists();
    lists->listSeparator = u';';
    lists->textQuote = u'\'';
    const std::vector<TWordField> noTable;
    const TWord97FieldConverter converter(*lists, noTable, nullptr);
    const struct {
        int type;
        std::u16string code, formula;
    } cases[] = {
        // Texts take the notation's quotes, a quote inside doubled.
        {kFieldIf, u" IF 1 = 2 \"a,b\" \"it's \\\"x\\\"\" ", u"IF(1=2;'a,b';'it''s \"x\"')"},
        {kFieldPage, u" PAGE \\# \"#,##0 'pp'\" \\* Upper",
         u"UPPER(FIXED(VLPAGE();'?,??0'' pp'''))"},
        {kFieldFormula, u" = 1,5 * 2 ", u"1.5*2"},
    };
    for (const auto& c : cases) {
        TWordCharProps props;
        props.Reset();
        std::u16string formula, picture;
        ASSERT_TRUE(converter.Convert(c.type, 0, c.code, props, &formula, &picture));
        EXPECT_EQ(formula, c.formula);
    }
}

TEST_F(Word97FieldConversionTest, PicturesTakeTheLanguagesLettersAndQuoteTheirLiterals) {
    // The letters stand in the order day, month, year, hour, minute, second, and bit n of exact
    // makes the letter at position n match by case. 0x02 is 1 << 1, the month: with DMYHmS a small
    // m fails at position 1 and is found at position 4 as the minute. The other letters match in
    // either case, so dd is found by D.
    const struct {
        std::u16string picture, letters;
        uint16_t exact;
        std::u16string expected;
    } dates[] = {
        {u"dd.MM.yyyy", u"DMYhms", 0, u"DD'.'MM'.'YYYY"},
        {u"TT.MM.JJJJ", u"TMJHmS", 0x02, u"DD'.'MM'.'YYYY"},
        {u"mm", u"DMYHmS", 0x02, u"mm"}, // the month letter matches only as written
        {u"MM", u"DMYHmS", 0x02, u"MM"},
        {u"HH:mm 'Uhr'", u"TMJHmS", 0x02, u"hh':'mm' Uhr'"},
        {u"''", u"DMYhms", 0, u""},
        // A backslash makes the next character literal.
        {u"dd\\.MM\\.yyyy", u"DMYHmS", 0x02, u"DD'.'MM'.'YYYY"},
    };
    for (const auto& d : dates)
        EXPECT_EQ(ConvertDatePicture(d.picture, d.letters, d.exact), d.expected)
            << std::string(d.picture.begin(), d.picture.end());
    // A comma as the system's decimal separator.
    EXPECT_EQ(ConvertNumberPicture(u"#.##0,00;-x", u',', u'.'), u"?,??0.00;-?");
    // The separators are the other way round from the call above. The space and the percent sign
    // are both literals and share one pair of quotes.
    EXPECT_EQ(ConvertNumberPicture(u"0 %", u'.', u','), u"0' %'");
}

TEST_F(Word97FieldConversionTest, TheGermanKeywordsAndDateLettersAreTheirLanguages) {
    // With the German lists T, M and J are the day, month and year letters, so the picture below
    // would not be understood through the English ones.
    const std::shared_ptr<TWord97FieldLists> lists = ModuleLists(0x407);
    const std::vector<TWordField> noTable;
    TWordCharProps props;
    props.Reset();
    std::u16string formula, picture;
    ASSERT_TRUE(TWord97FieldConverter(*lists, noTable, nullptr)
                    .Convert(kFieldDate, 0, u" DATE \\@ \"TT.MM.JJ\" \\* upper", props, &formula,
                             &picture));
    // The date field is not one whose text is wrapped.
    EXPECT_EQ(formula, u"NOW()");
    // The number of letters carries over: two J give YY, where JJJJ gives YYYY.
    EXPECT_EQ(picture, u"DD'.'MM'.'YY");
}

// A symbol's code ends up in the formula, but its font and size go into the character properties
// passed in, so both outputs have to be checked. The \j switch changes only the second argument of
// CHAR here.
TEST_F(Word97FieldConversionTest, ASymbolTakesItsCodeFontSizeAndEncoding) {
    const std::shared_ptr<TWord97FieldLists> lists = ModuleLists();
    const std::vector<TWordField> noTable;
    // The size switch is in points and hps in half points, so \s 9 gives 18. A size of 0 is not
    // taken as it stands and does not keep the run's 24 either: it gives 20. Code 0 and a second
    // number make the conversion fail.
    const struct {
        std::u16string code;
        bool converted;
        std::u16string formula;
        bool named;
        uint16_t hps;
    } cases[] = {
        {u" SYMBOL 65 ", true, u"CHAR(65,-32768)", false, 24},
        {u" SYMBOL 0x41 \\j ", true, u"CHAR(65,-24319)", false, 24},
        {u" SYMBOL 65 \\f \"Wingdings\" \\s 9", true, u"CHAR(321,-32768)", true, 18},
        {u" SYMBOL 65 \\s 0", true, u"CHAR(65,-32768)", false, 20},
        {u" SYMBOL 0 ", false, u"", false, 24},
        {u" SYMBOL 65 66 ", false, u"", false, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code.begin(), c.code.end()));
        FakeFonts fonts;
        TWordCharProps props;
        props.Reset();
        // Differs from both sizes the switches produce, 18 and 20, so a row expecting 24 shows
        // that the run's own size was left alone.
        props.hps = 24;
        // Remembered before the conversion, because Convert overwrites it when the code names a
        // font.
        const uint16_t runFont = props.ftcAscii;
        std::u16string formula, picture;
        const bool converted = TWord97FieldConverter(*lists, noTable, &fonts)
                                   .Convert(kFieldSymbol, 0, c.code, props, &formula, &picture);
        EXPECT_EQ(converted, c.converted);
        if (!converted) continue;
        EXPECT_EQ(formula, c.formula);
        EXPECT_EQ(props.ftcAscii, c.named ? 5 : runFont);
        // The name stays empty without a \f switch, which shows that no font was looked up under a
        // name.
        EXPECT_EQ(fonts.named, c.named ? u"Wingdings" : u"");
        EXPECT_EQ(props.hps, c.hps);
    }
}

TEST_F(Word97FieldConversionTest, ANestedFieldIsConvertedByItsOwnEntry) {
    const std::shared_ptr<TWord97FieldLists> lists = ModuleLists();
    // At CP 10: "\x13= 2 * \x13 PAGE \x14" "7\x15\x14" ... the nested field begins at 17.
    const std::u16string code = u"= 2 * \x13 PAGE \x14"
                                u"7\x15";
    // The code begins one character after the outer field's begin at 10, and "= 2 * " takes six
    // characters, CPs 11 to 16. The nested begin is therefore at 17, its separator at 24 and its
    // end at 26. The table must agree with these positions, since nested fields are looked up by
    // CP.
    const int32_t outer = 10, nested = outer + 1 + 6;
    const std::vector<TWordField> table = {
        {outer, kFieldChBegin, uint8_t(kFieldFormula)},
        {nested, kFieldChBegin, uint8_t(kFieldPage)},
        {nested + 7, kFieldChSeparator, 0},
        {nested + 9, kFieldChEnd, 0},
        {nested + 10, kFieldChSeparator, 0},
        {nested + 12, kFieldChEnd, 0},
    };
    TWordCharProps props;
    props.Reset();
    std::u16string formula, picture;
    ASSERT_TRUE(TWord97FieldConverter(*lists, table, nullptr)
                    .Convert(kFieldFormula, outer, code, props, &formula, &picture));
    // The nested field's stored result, 7, is dropped in favour of its formula. The parentheses
    // keep that formula together as one operand of the multiplication.
    EXPECT_EQ(formula, u"2*(VLPAGE())");
    // A nested field the table does not hold makes the whole conversion fail.
    const std::vector<TWordField> without(table.begin(), table.begin() + 1);
    EXPECT_FALSE(TWord97FieldConverter(*lists, without, nullptr)
                     .Convert(kFieldFormula, outer, code, props, &formula, &picture));
}

// ---- fields in the main text ----

struct TReader {
    // Holds the reference that new gives and releases it at the end of the scope. Blocks releases
    // its own objects before it returns, so they are gone before the reader is.
    explicit TReader(const TWord97Streams& s) : reader(new TWord97HeaderHandler(s)) {}
    ~TReader() { reader->Release(); }
    TWord97HeaderHandler* reader;
};

// What one run of the text access delivers. Formula and picture stay empty for plain text and when
// no formula ranges were asked for.
struct TBlock {
    std::u16string text, formula, picture;
};

// Every block of the main text with the formula made for it, the formula ranges asked for
// when `formulas`.
std::vector<TBlock> Blocks(TWord97HeaderHandler* reader, bool formulas) {
    auto* access = new XWord97MainTextAccess(reader);
    // Without formulas no iterator is created, and the null pointer makes the loop below skip the
    // formula part. The request itself matters: a reader not asked for formula ranges delivers
    // field results as plain text.
    ISorvexTextRangeIterator* iterator =
        formulas ? access->AcquireRangeIterator(kFormulaRangeKind, IID_ISorvexTextRangeIterator)
                 : nullptr;
    std::vector<TBlock> out;
    while (access->NextRun()) {
        TBlock b;
        char16_t buffer[256];
        // A run may be longer than the buffer, so it is read in pieces until nothing more comes.
        for (int32_t got; (got = access->GetCharacters(buffer, 256)) > 0;)
            b.text.append(buffer, size_t(got));
        // The iterator is advanced once per run, in step with NextRun. Skipping a call would
        // attach later formulas to the wrong blocks.
        if (ISorvexTextRange* range = iterator ? iterator->AcquireNext() : nullptr) {
            // The offset counts from the start of the run, so a range must end exactly where the
            // text collected for this block ends.
            EXPECT_EQ(range->RunEndOffset(), int32_t(b.text.size()));
            auto* formula = static_cast<IVLTextFormulaAccess*>(
                range->AcquireInterface(IID_IVLTextFormulaAccess));
            CStr text;
            formula->GetFormulaText(&text);
            b.formula = text.ToUTF16();
            // The picture comes from the access, not from the range, and belongs to the current
            // run, so it is read before NextRun moves on.
            b.picture = access->FormatPicture();
            formula->Release();
            range->Release();
        }
        out.push_back(b);
    }
    // The iterator came from the access and is released before it.
    if (iterator) iterator->Release();
    access->Release();
    return out;
}

// Lets a test compare the delivered text without depending on how it is divided into runs.
std::u16string Joined(const std::vector<TBlock>& blocks) {
    std::u16string out;
    for (const TBlock& b : blocks)
        out += b.text;
    return out;
}

void ExpectBlock(const TBlock& b, const std::u16string& text, const std::u16string& formula,
                 const std::u16string& picture) {
    EXPECT_EQ(b.text, text);
    EXPECT_EQ(b.formula, formula);
    EXPECT_EQ(b.picture, picture);
}

class Word97FieldTextTest : public KernelTest {};

TEST_F(Word97FieldTextTest, AConvertedFieldDeliversItsResultUnderItsFormula) {
    TDoc doc;
    // The literal is split wherever a hex digit follows an escape: \x14 directly before 2469, or
    // \x15 before b, would be read as one longer escape.
    doc.main = u"a\x13 = 1.234,5 * 2 \x14"
               u"2469\x15"
               u"b\x13 DATE \x14"
               u"1.1.\x07\x15\x13 PAGE \x15\r";
    doc.fields = true;
    // The types go to the begin characters in order of appearance. Build finds the positions
    // itself by scanning the text for characters 0x13 to 0x15.
    doc.fieldTypes = {kFieldFormula, kFieldDate, kFieldPage};
    TReader r(Build(doc));
    r.reader->SetFieldLists(ModuleLists());
    const std::vector<TBlock> blocks = Blocks(r.reader, true);
    // Three plain pieces and three fields. The page field follows the date field directly, and no
    // empty block appears between them.
    ASSERT_EQ(blocks.size(), 6u);
    ExpectBlock(blocks[0], u"a", u"", u"");
    ExpectBlock(blocks[1], u"2469", u"1234.5*2", u"");
    ExpectBlock(blocks[2], u"b", u"", u"");
    // Control characters of the result become spaces.
    ExpectBlock(blocks[3], u"1.1. ", u"NOW()", u"SYSSHORTDATE");
    // A field without a result delivers one space.
    ExpectBlock(blocks[4], u" ", u"VLPAGE()", u"");
    ExpectBlock(blocks[5], u"\r", u"", u"");
}

TEST_F(Word97FieldTextTest, AFieldThatIsNotConvertedKeepsItsResultAsText) {
    struct TCase {
        std::u16string main;
        std::vector<uint8_t> types;
        bool formulas, lists;
        // Extra bytes after the field table. Three entries take 4 * 4 bytes of CPs and 3 * 2 of
        // descriptions, 22 in all; with one more byte the length fits no whole number of entries
        // and the table is not used.
        size_t pad;
        std::u16string expected;
    };
    const TCase cases[] = {
        // IF with three arguments; a type without a template; no formula ranges asked (a
        // table cell's text); no lists in the module.
        {u"a\x13 IF 1 = 2 \x14no\x15!\r", {kFieldIf}, true, true, 0, u"ano!\r"},
        {u"a\x13 = 0x123456789 \x14r\x15!\r", {kFieldFormula}, true, true, 0, u"ar!\r"},
        {u"a\x13 TOC \\o \x14toc\x15!\r", {13}, true, true, 0, u"atoc!\r"},
        {u"a\x13 PAGE \x14"
         u"3\x15!\r",
         {kFieldPage},
         false,
         true,
         0,
         u"a3!\r"},
        {u"a\x13 PAGE \x14"
         u"3\x15!\r",
         {kFieldPage},
         true,
         false,
         0,
         u"a3!\r"},
        // A damaged field table: the field's text goes up to its end character; with no end
        // only the begin character goes.
        {u"a\x13 PAGE \x14"
         u"3\x15!\r",
         {kFieldPage},
         true,
         true,
         1,
         u"a!\r"},
        {u"a\x13 PAGE 3!\r", {kFieldPage}, true, true, 1, u"a PAGE 3!\r"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.main.begin(), c.main.end()));
        TDoc doc;
        doc.main = c.main;
        doc.fields = true;
        doc.fieldTypes = c.types;
        doc.fieldTablePad = c.pad;
        TReader r(Build(doc));
        if (c.lists) r.reader->SetFieldLists(ModuleLists());
        const std::vector<TBlock> blocks = Blocks(r.reader, c.formulas);
        // Only the joined text is compared, as a kept result need not form a block of its own.
        EXPECT_EQ(Joined(blocks), c.expected);
        for (const TBlock& b : blocks)
            EXPECT_EQ(b.formula, u"");
    }
}

TEST_F(Word97FieldTextTest, FieldEntriesOutsideTheirStoryAreLeftOut) {
    TDoc doc;
    doc.main = u"a\x13 PAGE \x14"
               u"3\x15!\r";
    doc.fields = true;
    doc.fieldTypes = {kFieldPage};
    const TWord97Streams built = Build(doc);
    // Reads where the field table starts in the table stream from the FIB. The low two bytes are
    // enough, because this document's table stream is far below 64 KB.
    const uint32_t fc = uint32_t(built.word[0x11A]) | uint32_t(built.word[0x11B]) << 8;
    // The end entry's CP (the third) points past the main text: the field is damaged and its
    // text goes. A separator before its begin is out of order: the code runs to the end.
    const struct {
        // The index of a CP in the table, which begins with 4-byte CPs. For this text they are 1,
        // 8, 10 and the limit 13: the first case moves the end from 10 to 5000, the second the
        // separator from 8 to 0.
        uint32_t entry;
        uint32_t cp;
    } cases[] = {{2, 5000}, {1, 0}};
    for (const auto& c : cases) {
        // Each case damages its own copy, so the changes do not add up.
        TWord97Streams s = built;
        Set32(s.table0, fc + 4 * c.entry, c.cp);
        TReader r(s);
        // Only the misplaced entry is dropped; the other two of the three stay.
        EXPECT_EQ(r.reader->Fields(kStoryMain).size(), 2u);
        r.reader->SetFieldLists(ModuleLists());
        EXPECT_EQ(Joined(Blocks(r.reader, true)), u"a!\r");
    }
}

TEST_F(Word97FieldTextTest, ADocumentLibreOfficeWroteHasItsPageAndDateFieldsAsFormulas) {
    std::shared_ptr<HostCompound::TStorage> root;
    ASSERT_EQ(HostCompound::OpenFile(VORLANO_WORDIO97_DATA_DIR "/fields.doc", &root),
              HostCompound::TResult::kOk);
    TReader r(ReadWord97Streams(*root));
    // The lists follow the language recorded in the document, so the reader has to exist before
    // they can be chosen.
    r.reader->SetFieldLists(ModuleLists(r.reader->Lid()));
    std::vector<TBlock> formulas;
    const std::vector<TBlock> blocks = Blocks(r.reader, true);
    for (const TBlock& b : blocks)
        if (!b.formula.empty()) formulas.push_back(b);
    ASSERT_EQ(formulas.size(), 2u);
    ExpectBlock(formulas[0], u"1", u"VLPAGE()", u"");
    // The text is the result stored in the file. NOW() is only delivered as a formula and not
    // computed here, so the expectation does not depend on the day the test runs.
    ExpectBlock(formulas[1], u"30.12.2026", u"NOW()", u"DD'.'MM'.'YYYY");
    EXPECT_EQ(Joined(blocks), u"Page 1 of the fields.\rDated 30.12.2026 here.\r");
}

} // namespace word97_fields_test

// Printing stored formulas: texts that compile back to the same tokens, quotes, operators,
// qualified references, SYLK's functions and dates, and stored tokens that do not hold
// together.
#include "calc/formula/formula_printer.h"
#include "calc/tests/formula/formula_fixture.h"
#include "core/kernel/exception.h"
#include "core/number_text/date_time.h"
#include "core/tests/exception_expect.h"
#include "core/strings/str.h"
#include "storage/item_addresses/address.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// 2 March 2004, and 10:05:09 as a part of a day.
double SecondOfMarch2004() {
    TDateStruct day;
    day.year = 2004;
    day.month = 3;
    day.day = 2;
    return day.GetDate(kGetDateStrict);
}
constexpr double kTimeOfDay = (10 * 3600 + 5 * 60 + 9) / 86400.0;

struct TPrintCase {
    const char16_t* source;
    const char16_t* printed;
};

class FormulaPrinterTest : public FormulaTest {
protected:
    // The status that printing the tokens throws (0 for none).
    int32_t PrintStatus(const TCompiled& c) {
        return ErrorStatusOf([&] { Print(c); });
    }
    // Each source compiles, prints as given and compiles back to the same tokens and code
    // (with the notation's flags); answers what was printed, one after the other.
    std::u16string ExpectPrintsBack(const std::vector<TPrintCase>& cases, uint16_t parseFlags,
                                    uint16_t printFlags) {
        std::u16string all;
        for (const TPrintCase& k : cases) {
            SCOPED_TRACE(CStr(k.source).ToUTF8());
            const TCompiled c = Compile(k.source, parseFlags);
            EXPECT_EQ(c.status, 0);
            const std::u16string printed = Print(c, printFlags);
            EXPECT_EQ(printed, k.printed);
            const TCompiled again = Compile(printed, parseFlags);
            EXPECT_EQ(again.status, 0) << CStr(printed.c_str()).ToUTF8();
            EXPECT_EQ(again.tokens, c.tokens);
            EXPECT_EQ(again.code, c.code);
            EXPECT_EQ(Print(again, printFlags), printed);
            all += printed;
        }
        return all;
    }
};

TEST_F(FormulaPrinterTest, FormulasPrintBackAndCompileToTheSameTokens) {
    const std::vector<TPrintCase> cases = {
        {u"1+2*3", u"1+2*3"},
        {u"=(1+300)/-70000", u"(1+300)/-70000"},
        {u"1.5*2", u"1.5*2"},
        {u"'it''s'&'x'", u"'it''s'&'x'"},
        {u"\"it\"\"s\"&'x'", u"'it\"s'&'x'"},
        {u"\"\u00e4'\"", u"'\u00e4'''"},
        {u"1 AND 2", u"1 AND 2"},
        {u"SUM(1;2;3)+PI", u"SUM(1;2;3)+PI"},
        {u"IF(1;2;)", u"IF(1;2;)"},
        {u"B2+B2*C3", u"B2+B2*C3"},
        {u"Other!C3+B2", u"Other!C3+B2"},
        {u"REF(@C3)", u"REF(@C3)"},
    };
    ExpectPrintsBack(cases, 0, 0);
}

TEST_F(FormulaPrinterTest, WordOperatorsGetSpacesAndSignsNone) {
    const TCompiled c = Compile(u"-1 AND +2");
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(Print(c), u"-1 AND +2");
}

TEST_F(FormulaPrinterTest, NamesAreQuotedAsTheFlagsAsk) {
    struct TNameCase {
        const char16_t* name;
        uint16_t flags;
        const char16_t* wrapped;
    };
    const std::vector<TNameCase> cases = {
        {u"Other", kPrintQuoteIfNeeded, u"Other!"},
        {u"Other", kPrintQuoteNames, u"'Other'!"},
        {u"Two words", kPrintQuoteIfNeeded, u"Two words!"},
        {u"It's here", kPrintQuoteIfNeeded, u"'It''s here'!"},
        {u"2nd", kPrintQuoteIfNeeded, u"'2nd'!"},
        {u"a  b", kPrintQuoteIfNeeded, u"'a  b'!"},
        {u"x+y", 0, u"x+y!"},
    };
    for (const TNameCase& k : cases) {
        SCOPED_TRACE(CStr(k.name).ToUTF8());
        CStr name(k.name);
        CFormulaParser::WrapObjectName(&name, k.flags);
        EXPECT_EQ(name.ToUTF16(), k.wrapped);
    }
}

TEST_F(FormulaPrinterTest, AReferenceIntoAnotherComponentCarriesItsName) {
    const TCompiled c = Compile(u"Other!C3");
    ASSERT_EQ(c.status, 0);
    other->name = u"Q'1 2";
    EXPECT_EQ(Print(c), u"'Q''1 2'!C3");
    EXPECT_EQ(Print(c, kPrintQuoteNames), u"'Q''1 2'!C3");
    other->name = u"Other";
    EXPECT_EQ(Print(c, kPrintQuoteNames), u"'Other'!C3") << "flag 0x0010 quotes every name";
    // A name that is a path prints each of its parts.
    other->name = std::u16string(u"Top") + kPathSeparator + u"Inner";
    CStr text;
    ASSERT_TRUE(CFormulaParser::ObjNameToText(other, 0, &text, kPrintQuoteIfNeeded));
    EXPECT_EQ(text.ToUTF16(), u"Top!Inner!");
    other->name.clear();
    EXPECT_FALSE(CFormulaParser::ObjNameToText(other, 0, &text, 0));
}

TEST_F(FormulaPrinterTest, SylkPrintsItsOwnOperatorsFunctionsAndDates) {
    TCompiled c = Compile(u"PI*2+PI", kParseSylk);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(Print(c, kPrintSylk), u"PI()*2+PI()");
    c = Compile(u"SUM(1,2)", kParseSylk);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(Print(c, kPrintSylk), u"SUM(1,2)");
    // In the language's notation the same tokens print with its separator.
    EXPECT_EQ(Print(c), u"SUM(1;2)");
    // Dates print through the string list in SYLK's day, month and year order.
    const double date = SecondOfMarch2004();
    struct TDateCase {
        double value;
        const char16_t* printed;
    };
    for (const TDateCase& k :
         {TDateCase{date, u"2/3/2004+1"}, TDateCase{date + kTimeOfDay, u"2/3/2004 10:05:09+1"}}) {
        c = Compile(u"1+1");
        ASSERT_EQ(c.status, 0);
        c.tokens = Join({{TokenByte(kTokenNumber, kNumberDate)},
                         Bytes(8),
                         {TokenByte(36, 0)},
                         {TokenByte(kTokenInteger, 0)}});
        std::memcpy(c.tokens.data() + 1, &k.value, 8);
        EXPECT_EQ(Print(c, kPrintSylk), k.printed);
        EXPECT_FALSE(Print(c).empty()) << "the language's date form";
    }
}

TEST_F(FormulaPrinterTest, EveryFunctionPrintedInSylkReadsBackToTheSameTokens) {
    // One call of each function there is; what SYLK printing writes, SYLK reading takes back
    // to the same tokens and code, and prints the same again.
    const std::vector<TPrintCase> cases = {
        {u"SUM(1,2)", u"SUM(1,2)"},
        {u"PI", u"PI()"},
        {u"PI()", u"PI()"},
        {u"PI()*2+PI()", u"PI()*2+PI()"},
        {u"SUM(PI(),PI)", u"SUM(PI(),PI())"},
        {u"IF(1,2,3)", u"IF(1,2,3)"},
        {u"IF(1,PI,)", u"IF(1,PI(),)"},
        {u"AND(1,2)", u"AND(1,2)"},
        {u"OPT(1)", u"OPT(1)"},
        {u"OPT(1,2)", u"OPT(1,2)"},
        {u"REF(B2)", u"REF(B2)"},
        {u"RANGE(1+2)", u"RANGE(1+2)"},
        {u"SPECIAL(7)", u"SPECIAL(7)"},
        {u"TWO(1,2)", u"TWO(1,2)"},
        {u"A1()", u"A1()"},
        {u"PLAIN(1)", u"PLAIN(1)"},
    };
    std::u16string printedAll = ExpectPrintsBack(cases, kParseSylk, kPrintSylk);
    // The checked function, read where a special parameter accepts it.
    const auto runChecked = [&](const std::u16string& text) {
        CFormulaParser* parser = CFormulaParser::GetTextParser(kParseSylk, 0);
        parser->SetupForSpecialFunction(group, 7);
        parser->SetReceiver(TAddress(receiver, 0));
        std::vector<uint8_t> input(text.size() * 2);
        std::memcpy(input.data(), text.data(), input.size());
        return Run(parser, input, true);
    };
    const TCompiled checked = runChecked(u"CHECKED()");
    ASSERT_EQ(checked.status, 0);
    const std::u16string checkedText = Print(checked, kPrintSylk);
    EXPECT_EQ(checkedText, u"CHECKED()");
    const TCompiled checkedAgain = runChecked(checkedText);
    ASSERT_EQ(checkedAgain.status, 0);
    EXPECT_EQ(checkedAgain.tokens, checked.tokens);
    printedAll += checkedText;
    for (const auto& [id, name] : group->names)
        EXPECT_NE(printedAll.find(name + u"("), std::u16string::npos)
            << "no case prints " << CStr(name.c_str()).ToUTF8();
    // Only an empty pair belongs to the name: anything in it is still refused.
    EXPECT_NE(Compile(u"PI(1)", kParseSylk).status, 0);
    EXPECT_NE(Compile(u"PI()()", kParseSylk).status, 0);
    // Outside SYLK the language's own form stays: no parentheses after such a function.
    EXPECT_NE(Compile(u"PI()").status, 0);
}

TEST_F(FormulaPrinterTest, DatesPrintedInEitherNotationReadBackAsTheSameDate) {
    const double date = SecondOfMarch2004();
    for (const double value : {date, date + kTimeOfDay}) {
        TCompiled c = Compile(u"1+1");
        ASSERT_EQ(c.status, 0);
        c.tokens = Join({{TokenByte(kTokenInteger, 0), TokenByte(36, 0)},
                         {TokenByte(kTokenNumber, kNumberDate)},
                         Bytes(8)});
        std::memcpy(c.tokens.data() + 3, &value, 8);
        for (const uint16_t flags : {uint16_t{0}, kPrintSylk}) {
            const std::u16string printed = Print(c, flags);
            SCOPED_TRACE(CStr(printed.c_str()).ToUTF8());
            const TCompiled again = Compile(printed, flags & kPrintSylk ? kParseSylk : 0);
            ASSERT_EQ(again.status, 0);
            EXPECT_EQ(again.tokens, c.tokens);
        }
    }
}

TEST_F(FormulaPrinterTest, TextsUseTheQuoteVariantTheFlagsChoose) {
    const TCompiled c = Compile(u"'a\"b'");
    ASSERT_EQ(c.status, 0);
    const std::u16string variant1 = Print(c, kPrintQuoteVariant1);
    EXPECT_EQ(Compile(variant1).tokens, c.tokens) << CStr(variant1.c_str()).ToUTF8();
}

TEST_F(FormulaPrinterTest, TokensThatDoNotHoldTogetherFailClearly) {
    const TCompiled good = Compile(u"'abc'+B2+SUM(1)");
    ASSERT_EQ(good.status, 0);
    // Every cut of the token stream either prints or fails with the stored-form status.
    for (size_t n = 0; n < good.tokens.size(); ++n) {
        TCompiled cut = good;
        cut.tokens.resize(n);
        const int32_t status = PrintStatus(cut);
        EXPECT_TRUE(status == 0 || status == kStatusInvalidReference) << n;
    }
    TCompiled badIndex = good;
    badIndex.tokens = {TokenByte(kTokenReference, 0), 9};
    EXPECT_EQ(PrintStatus(badIndex), kStatusInvalidReference);
    badIndex.tokens = {TokenByte(kTokenFunction, 0), 0};
    EXPECT_EQ(PrintStatus(badIndex), kStatusInvalidReference);
    TCompiled text16 = good;
    text16.tokens = {TokenByte(kTokenText16, 0), 0xFF, 0xFF, u'a', 0};
    EXPECT_EQ(PrintStatus(text16), kStatusInvalidReference);
}

} // namespace

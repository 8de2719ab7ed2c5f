// The formula compiler: code and tokens of constants, operators, calls and references, the
// names it binds, its errors, and the token parser compiling stored tokens to the same code.
#include "calc/tests/formula/formula_fixture.h"
#include "calc/functions/function_aliases.h"
#include "calc/functions/function_name_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/parser/scanner_operator_table.h"
#include "core/kernel/memory.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/number_text/arithmetic.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// A token byte holds its kind in the upper six bits and a form in the lower two, so TokenByte(36,
// 0) is 36 * 4 = 144. Shifting a token right by two gives its kind back.
constexpr uint8_t kPlusToken = TokenByte(36, 0);
constexpr uint8_t kTimesToken = TokenByte(33, 0);

// One compilation gives two results in different orders: the code is postfix, operands before
// their operator, while the tokens keep the order in which the formula was typed, so that it can
// be printed or compiled again.
TEST_F(FormulaTest, ArithmeticCompilesToCodeFollowedByItsTokens) {
    const TCompiled c = Compile(u"1+2*3");
    ASSERT_EQ(c.status, 0);
    // 43 pushes a one-byte integer. After 1, 2 and 3 are pushed, 2 multiplies (2*3 = 6), 0 adds
    // (1+6 = 7) and 50 ends the formula. Precedence shows only in the order of the operators.
    EXPECT_EQ(c.code, (Bytes{43, 1, 43, 2, 43, 3, 2, 0, 50}));
    // The constant 1 has a token of its own, 0x00, with no operand. The other small constants are
    // 0x01 and a byte.
    EXPECT_EQ(c.tokens, (Bytes{0x00, kPlusToken, 0x01, 2, kTimesToken, 0x01, 3}));
}

TEST_F(FormulaTest, ALeadingEqualsSignIsSkippedOnce) {
    EXPECT_EQ(Compile(u"=1").code, (Bytes{43, 1, 50}));
    const TCompiled c = Compile(u"=1=1");
    ASSERT_EQ(c.status, 0);
    // 10 is the comparison. Had both signs been skipped, or neither, this code could not come out.
    EXPECT_EQ(c.code, (Bytes{43, 1, 43, 1, 10, 50})) << "a later one compares";
}

// Code and tokens choose their widths separately. The byte operand of the code is signed and ends
// at 127, the byte of the token is unsigned, so 128 is a 16-bit operand in the code but still one
// byte in the tokens. A minus sign is no part of the constant: -128 is 128 followed by the
// negation 7.
TEST_F(FormulaTest, IntegerConstantsTakeTheShortestForm) {
    struct {
        std::u16string text;
        Bytes code;
        Bytes token;
    } cases[] = {
        {u"127", {43, 127, 50}, {0x01, 127}},
        {u"128", Join({{44}, Word(128), {50}}), {0x01, 128}},
        {u"-128", Join({{44}, Word(128), {7, 50}}), {TokenByte(37, 0), 0x01, 128}},
        {u"300", Join({{44}, Word(300), {50}}), Join({{0x02}, Word(300)})},
        {u"0", {43, 0, 50}, {0x01, 0}},
    };
    for (const auto& k : cases) {
        const TCompiled c = Compile(k.text);
        EXPECT_EQ(c.code, k.code) << std::string(k.text.begin(), k.text.end());
        EXPECT_EQ(c.tokens, k.token) << std::string(k.text.begin(), k.text.end());
    }
}

TEST_F(FormulaTest, AConstantAloneEndsWithEndAndItsTextOperandPointsIntoTheTokens) {
    const TCompiled c = Compile(u"'ab'");
    ASSERT_EQ(c.status, 0);
    // Opcode, 16-bit offset and end make four bytes. The characters are not in the code at all,
    // only in the tokens.
    ASSERT_EQ(c.code.size(), 4u);
    EXPECT_EQ(c.code[0], 46);
    EXPECT_EQ(c.code[3], 50);
    int16_t offset = 0;
    std::memcpy(&offset, c.code.data() + 1, 2);
    // Code and tokens stored together: the operand counts from its own position.
    Bytes stored = c.code;
    stored.insert(stored.end(), c.tokens.begin(), c.tokens.end());
    // The offset is counted from byte 1, where the operand itself stands. With four bytes of code
    // in front, the text token is at 4 and its length byte at 5, so the offset is 4 and the
    // characters follow at 6 and 7. This holds only while the tokens directly follow the code.
    const size_t text = 1 + static_cast<size_t>(offset);
    ASSERT_LT(text + 2, stored.size());
    EXPECT_EQ(stored[text], 2);
    EXPECT_EQ(stored[text + 1], 'a');
    EXPECT_EQ(stored[text + 2], 'b');
    EXPECT_EQ(stored[text - 1], TokenByte(kTokenText8, 0));
}

// The longest text of the first case still has a length that fits one byte, and U+00E9 still fits
// eight bits. In the second case a single character above 0xFF moves the whole text to the 16-bit
// form, however short it is.
TEST_F(FormulaTest, TextsTakeTheEightBitFormsWhileTheyFit) {
    struct {
        std::u16string body;
        uint8_t opcode;
        uint8_t tokenKind;
    } cases[] = {
        {std::u16string(255, u'\u00E9'), 46, kTokenText8},
        {std::u16string(10, u'x') + u"\u0100", 47, kTokenText16},
    };
    for (const auto& k : cases) {
        const TCompiled c = Compile(u"'" + k.body + u"'");
        ASSERT_EQ(c.status, 0);
        EXPECT_EQ(c.code[0], k.opcode);
        EXPECT_EQ(c.tokens[0] >> 2, k.tokenKind);
    }
    // A doubled quote inside keeps one.
    const TCompiled q = Compile(u"'it''s'");
    ASSERT_EQ(q.status, 0);
    // The length byte counts the characters kept, so the five characters typed between the outer
    // quotes are stored as 4.
    EXPECT_EQ(q.tokens, (Bytes{TokenByte(kTokenText8, 0), 4, 'i', 't', '\'', 's'}));
}

TEST_F(FormulaTest, AQuotedTextBeyondWhatTheScannerKeepsIsRefusedNotCut) {
    // The text with its two quotes is 258 characters long and begins behind "1+", which gives the
    // range 2 to 260. The whole formula is refused, so no shortened text can reach the tokens.
    const TCompiled c = Compile(u"1+'" + std::u16string(256, u'x') + u"'");
    EXPECT_EQ(c.status, kStatusParseSyntax);
    EXPECT_EQ(c.start, 2) << "characters, not bytes";
    EXPECT_EQ(c.end, 2 + 258);
}

TEST_F(FormulaTest, PercentageChangeMultipliesByTheChangedHundred) {
    // The percentage is applied to the left operand: 10+100 = 110, 110/100 = 1.1, 5*1.1 = 5.5.
    EXPECT_EQ(Compile(u"5+10%").code, (Bytes{43, 5, 43, 10, 43, 100, 0, 43, 100, 3, 2, 50}));
    // Here the hundred is subtracted from the percentage and the divisor is negative, which keeps
    // the operand order: 10-100 = -90, -90/-100 = 0.9, 5*0.9 = 4.5.
    EXPECT_EQ(Compile(u"5-10%").code,
              (Bytes{43, 5, 43, 10, 43, 100, 1, 43, static_cast<uint8_t>(-100), 3, 2, 50}));
    // With other operators the percentage is a plain fraction: 10/100 = 0.1 and 5*0.1 = 0.5.
    EXPECT_EQ(Compile(u"5*10%").code, (Bytes{43, 5, 43, 10, 43, 100, 3, 2, 50}));
}

TEST_F(FormulaTest, NumbersCarryTheirDouble) {
    const TCompiled c = Compile(u"1.5");
    ASSERT_EQ(c.status, 0);
    double d = 1.5;
    Bytes bytes(8);
    std::memcpy(bytes.data(), &d, 8);
    EXPECT_EQ(c.code, Join({{41}, bytes, {50}}));
    // Form 1 of the number token is an eight-byte double, stored with the same bytes as in the
    // code. Form 0 is the 80-bit real of older tokens.
    EXPECT_EQ(c.tokens, Join({{TokenByte(kTokenNumber, 1)}, bytes}));
}

TEST_F(FormulaTest, DatesCompileToDateConstants) {
    // A date once read as no number at all: the parse failed without a status and left no code.
    const TCompiled date = Compile(u"2/3/2004");
    ASSERT_EQ(date.status, 0);
    // One opcode byte, eight bytes of double and the end byte.
    ASSERT_EQ(date.code.size(), 10u);
    EXPECT_EQ(date.code[0], kOpcodeDate);
    EXPECT_EQ(date.code[9], kOpcodeEnd);
    double d = 0;
    std::memcpy(&d, date.code.data() + 1, 8);
    EXPECT_GT(d, 1) << "a day, not a time of day";
    // The expected bytes are taken from the first result, so the later checks compare the forms of
    // the same date and do not depend on how a day is numbered.
    const Bytes stored(date.code.begin() + 1, date.code.begin() + 9);
    EXPECT_EQ(date.tokens, Join({{TokenByte(kTokenNumber, kNumberDate)}, stored}));
    const TCompiled sum = Compile(u"1+2/3/2004");
    ASSERT_EQ(sum.status, 0);
    EXPECT_EQ(sum.code, Join({{kOpcodeInt8, 1, kOpcodeDate}, stored, {kOpcodeAdd, kOpcodeEnd}}));
    // A date value given to the value parser is a date constant, not the end of the input.
    TValue value;
    value.Set(kTypeDateTime, &d, sizeof d, false);
    CFormulaParser* parser = CFormulaParser::GetTValueParser(0);
    parser->SetReceiver(TAddress(receiver, 0));
    // The value parser reads a stream of items. A zero byte says that the address of a TValue
    // follows, other bytes are separators and brackets. The vector starts out zeroed, so only the
    // address is copied in. The stream holds no value itself, hence `value` must live until the
    // parse is over.
    Bytes input(1 + sizeof(uintptr_t));
    const uintptr_t pointer = reinterpret_cast<uintptr_t>(&value);
    std::memcpy(input.data() + 1, &pointer, sizeof pointer);
    const TCompiled fromValue = Run(parser, input, false);
    ASSERT_EQ(fromValue.status, 0);
    EXPECT_EQ(fromValue.code, date.code);
    EXPECT_EQ(fromValue.tokens, date.tokens);
}

TEST_F(FormulaTest, CallsWithListsOmittedAndDeferredParameters) {
    // A list parameter: the first argument starts the list, the others are appended.
    TCompiled c = Compile(u"SUM(1;2;3)");
    ASSERT_EQ(c.status, 0);
    // 31 turns the value on the stack into a list and 32 appends to it, so the call sees one
    // parameter. The operands of 52 are the number of parameters and then the position in the
    // function list, counted from 1.
    EXPECT_EQ(c.code, (Bytes{43, 1, 31, 43, 2, 32, 43, 3, 32, 52, 1, 1, 50}));
    EXPECT_EQ(c.functions.size(), 1u);
    EXPECT_EQ(c.resultFlags, kResultFunctionFlag1);
    // An omitted parameter is an empty value.
    c = Compile(u"OPT(1;)");
    ASSERT_EQ(c.status, 0);
    // 39 pushes the empty value, so the call still counts two parameters.
    EXPECT_EQ(c.code, (Bytes{43, 1, 39, 52, 2, 1, 50}));
    // f(a; b; c) with b first deferred: a, 51 over the rest, b, 50, c, 50, 53.
    c = Compile(u"IF(1;2;3)");
    ASSERT_EQ(c.status, 0);
    // The 8 behind 51 is counted from its own position, byte 3, and leads to the 53 at byte 11.
    // The two offsets at the end are both counted from where the first of them stands, byte 16:
    // 16-11 = 5 is the start of b and 16-8 = 8 the start of c.
    EXPECT_EQ(c.code, Join({{43, 1, 51},
                            Word(8),
                            {43, 2, 50, 43, 3, 50, 53, 1, 1},
                            Word(2),
                            Word(-11),
                            Word(-8),
                            {50}}));
    // An omitted deferred parameter stores offset 0.
    c = Compile(u"IF(1;2;)");
    ASSERT_EQ(c.status, 0);
    // The empty parameter still leaves its end byte 50, so the 53 moves to byte 9 = 3+6. The first
    // offset stands at 14, and 14-9 = 5 is again the start of b. An offset of 0 can mean "omitted"
    // because it would point at the offsets themselves.
    EXPECT_EQ(
        c.code,
        Join({{43, 1, 51}, Word(6), {43, 2, 50, 50, 53, 1, 1}, Word(2), Word(-9), Word(0), {50}}));
    // A function without parameter list.
    c = Compile(u"PI*2");
    ASSERT_EQ(c.status, 0);
    // No parameters, function 1 of the list. The bytes are the same as for a call with empty
    // parentheses.
    EXPECT_EQ(c.code, (Bytes{52, 0, 1, 43, 2, 2, 50}));
    EXPECT_EQ(c.resultFlags, kResultFunctionFlag8);
    EXPECT_EQ(c.tokens[0], TokenByte(kTokenFunction, 0));
}

TEST_F(FormulaTest, ParameterRangesReferencesAndSpecialParameters) {
    TCompiled c = Compile(u"RANGE(1+2)");
    ASSERT_EQ(c.status, 0);
    // 57 with the token range of the parameter: behind the function token and the "(".
    EXPECT_EQ(c.code, Join({{57}, Word(3), Word(7), {43, 1, 43, 2, 0, 52, 1, 1, 50}}));
    c = Compile(u"REF(B2)");
    ASSERT_EQ(c.status, 0);
    // As a reference parameter B2 takes opcode 55 instead of 48: the function gets the reference,
    // not the value behind it.
    EXPECT_EQ(c.code, (Bytes{55, 1, 52, 1, 1, 50}));
    // `lastFlags` is overwritten by each reference described, so it has to be read before the next
    // compilation.
    EXPECT_EQ(receiver->calc.lastFlags, kRefDescReferenceParameter);
    ASSERT_EQ(Compile(u"B2", kParseReferenceFlag4000).status, 0);
    EXPECT_EQ(receiver->calc.lastFlags, kRefDescFlag4000);
    // `c` is still the result for REF(B2). The test cells number their parts as column * 1000 +
    // row, which makes B2 2002.
    EXPECT_EQ(c.parts, (std::vector<uint32_t>{2002}));
    EXPECT_EQ(Compile(u"REF(B2+1)").status, kStatusFormulaReferenceParameter);
    EXPECT_EQ(Compile(u"REF(1)").status, kStatusFormulaReferenceParameter);
    // A special function checked by the special parameters on the stack.
    CFormulaParser* parser = CFormulaParser::GetTextParser(0, 0);
    // The group and the number 7 are given to the parser before it runs; they are the special
    // parameters against which CHECKED is tested. The next compilation makes the same call as a
    // parameter of SPECIAL and is refused.
    parser->SetupForSpecialFunction(group, 7);
    parser->SetReceiver(TAddress(receiver, 0));
    const std::u16string text = u"CHECKED()";
    Bytes input(text.size() * 2);
    std::memcpy(input.data(), text.data(), input.size());
    EXPECT_EQ(Run(parser, input, true).status, 0);
    EXPECT_EQ(Compile(u"SPECIAL(CHECKED())").status, kStatusFormulaSpecial);
    // Both the accepted and the refused call went through the group.
    EXPECT_GT(group->checks, 1);
}

TEST_F(FormulaTest, CallErrors) {
    struct {
        std::u16string text;
        int32_t status;
    } cases[] = {
        {u"TWO(1)", kStatusFormulaTooFew},           {u"TWO(1;2;3)", kStatusFormulaTooMany},
        {u"SUM(1;;2)", kStatusFormulaOmittedInList}, {u"TWO(;2)", kStatusFormulaNotOmittable},
        {u"1)", kStatusFormulaCloseParen},           {u"nothing", kStatusFormulaUnknownName},
        {u"SUM", kStatusFormulaFunctionValue},       {u"1+", kStatusParseSyntax},
    };
    // Only the status is compared. Each text breaks one rule, so a change in the order of the
    // checks shows up as another status here.
    for (const auto& k : cases)
        EXPECT_EQ(Compile(k.text).status, k.status) << std::string(k.text.begin(), k.text.end());
}

TEST_F(FormulaTest, ReferencesAreBoundOnceEach) {
    TCompiled c = Compile(u"B2+B2");
    ASSERT_EQ(c.status, 0);
    // The operand of 48 is a position in the reference list, counted from 1. The second B2 finds
    // the entry of the first and uses 1 again, in the code and in the tokens.
    EXPECT_EQ(c.code, (Bytes{48, 1, 48, 1, 0, 50}));
    EXPECT_EQ(c.tokens, (Bytes{TokenByte(kTokenReference, 0), 1, kPlusToken,
                               TokenByte(kTokenReference, 0), 1}));
    EXPECT_EQ(c.parts, (std::vector<uint32_t>{2002}));
    EXPECT_TRUE(c.addresses.empty()) << "all in the receiver: parts only";
    // A qualified name leaves the receiver.
    c = Compile(u"Other!C3+B2");
    ASSERT_EQ(c.status, 0);
    // One reference outside the receiver is enough for the list to hold full addresses, also for
    // B2, which lies in the receiver. A reader has to handle both shapes of the list.
    ASSERT_EQ(c.addresses.size(), 2u);
    EXPECT_EQ(c.addresses[0].Object(), other);
    EXPECT_EQ(c.addresses[0].Part(), 3003u);
    EXPECT_EQ(c.addresses[1].Object(), receiver);
    // A quoted one too; an object that does not exist is an error.
    EXPECT_EQ(Compile(u"'Other'!C3").status, 0);
    EXPECT_EQ(Compile(u"Missing!C3").status, kStatusFormulaNameNotFound);
    // A name that is a function and a reference of the same length.
    c = Compile(u"A1");
    ASSERT_EQ(c.status, 0);
    // Without parentheses the reference wins the tie; the parentheses in the next formula turn the
    // same name into a call.
    EXPECT_EQ(c.code, (Bytes{48, 1, 50}));
    c = Compile(u"A1()");
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.code, (Bytes{52, 0, 1, 50}));
}

// Names the user gave to parts of "Other": "Total" and "Net Sum" read as its cells 1 and 2,
// "PI" and "AND" tie with a function and an operator, "Broken" reads as an invalid reference.
class UserNameTest : public FormulaTest {
protected:
    // The base class has to run first, because it makes `world` and `other`.
    void SetUp() override {
        FormulaTest::SetUp();
        // What the component reads is keyed in capitals, while the document's list below keeps the
        // names as the user wrote them. Formulas may use either case. A name has to be in both
        // places: the list makes the parser ask the component, and the component supplies the
        // part. Part 0 stands for an invalid reference.
        other->calc.named = {
            {u"TOTAL", 1}, {u"NET SUM", 2}, {u"PI", 3}, {u"AND", 4}, {u"BROKEN", 0}};
        world->document->UserNames(true)->Add(other,
                                              {u"Total", u"Net Sum", u"pi", u"And", u"Broken"});
    }
};

TEST_F(UserNameTest, UserNamesBindToTheComponentThatReadsThem) {
    const Bytes reference = {48, 1};
    const struct {
        const char16_t* text;
        Bytes code;
        uint32_t part; // of the first reference, on "Other"
        uint16_t descFlags;
    } cases[] = {
        {u"Total", Join({reference, {50}}), 1, 0},
        {u"total*2", Join({reference, {43, 2, 2, 50}}), 1, 0},
        {u"Net Sum", Join({reference, {50}}), 2, 0},
        // Same length as the function PI: the name, recorded as both, is a reference here.
        {u"PI", Join({reference, {50}}), 3, 0},
        // Same length as the operator AND: the operator is dropped.
        {u"AND", Join({reference, {50}}), 4, 0},
        // Behind the with-formats prefix.
        {u"@Total", Bytes{58, 1, 50}, 1 | TCellInterface::kWithFormatsPart, kRefDescWithFormats},
    };
    // The receiver has no such names, so each reference lands on `other` and comes back as a full
    // address, even though the formula does not name the object.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::u16string_view(c.text).size());
        const TCompiled r = Compile(c.text);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.code, c.code);
        ASSERT_EQ(r.addresses.size(), 1u);
        EXPECT_EQ(r.addresses[0].Object(), other);
        EXPECT_EQ(r.addresses[0].Part(), c.part);
        // Only the with-formats bit is compared; other bits of the description are left open.
        EXPECT_EQ(other->calc.lastFlags & kRefDescWithFormats, c.descFlags);
    }
    // Names run on over single spaces: "AND 2" is no user name, and the operator stays.
    const TCompiled both = Compile(u"1 AND 2");
    ASSERT_EQ(both.status, 0);
    EXPECT_EQ(both.code, (Bytes{43, 1, 43, 2, 20, 50}));
}

TEST_F(FormulaTest, TheUserNameListIsADocumentProperty) {
    CMivoDocument* document = world->document;
    TValue value;
    // No list yet: answered, empty, and nothing is made for the asking.
    ASSERT_EQ(document->GetDocuProperty(kDocuPropUserNames, &value), 0);
    EXPECT_EQ(value.typeId, kTypeEmpty);
    EXPECT_EQ(CMivoDocument::UserNamesOf(value), nullptr);
    EXPECT_EQ(document->UserNames(false), nullptr);
    CUserNameList* names = document->UserNames(true);
    ASSERT_EQ(document->GetDocuProperty(kDocuPropUserNames, &value), 0);
    // The property hands out the document's own list, not a copy.
    EXPECT_EQ(CMivoDocument::UserNamesOf(value), names);
    // Other properties are not the document's; a value of another type names no list.
    TValue other(kTypeInt32, 7);
    // An id that is not handled must also leave the value as it was, so it goes in holding 7 and
    // is checked for 7 afterwards.
    EXPECT_EQ(document->GetDocuProperty(kDocuPropUserNames + 0x10, &other), kStatusNotHandled);
    EXPECT_EQ(other.GetInt32(), 7);
    EXPECT_EQ(CMivoDocument::UserNamesOf(other), nullptr);
}

TEST_F(UserNameTest, AUserNameThatReadsAsAnInvalidReferenceIsABadName) {
    const TCompiled c = Compile(u"1+Broken");
    EXPECT_EQ(c.status, kStatusFormulaBadName);
    // "Broken" takes the characters 2 to 7, and the end is exclusive. The range covers the name
    // alone, not the operator before it.
    EXPECT_EQ(c.start, 2);
    EXPECT_EQ(c.end, 8);
    // Names that are no user name stay names; documents of no program kind have none.
    EXPECT_EQ(Compile(u"Totals").status, Compile(u"Unknown").status);
}

TEST_F(UserNameTest, TheTokensOfUserNamesAndPrefixedReferencesCompileAgainToTheSameCode) {
    for (const char16_t* text : {u"Total+B2", u"@B2+@Total"}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(text).size()));
        const TCompiled c = Compile(text);
        ASSERT_EQ(c.status, 0);
        // The stored tokens refer to the lists by position, so the second compilation gets the
        // lists of the first and has to build the same ones in the same order.
        const TCompiled again = Recompile(c);
        ASSERT_EQ(again.status, 0);
        EXPECT_EQ(again.code, c.code);
        EXPECT_EQ(again.tokens, c.tokens);
    }
}

TEST_F(FormulaTest, EncodedSpecialFunctionsResolveThroughTheirGroup) {
    // "§" name; group; function; then tag; data; pairs ended by the tag 0.
    TCompiled c = Compile(u"\u00A7Sum it;54455354;1;10;0A0b;20;;0;(1;2)");
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.code, Compile(u"SUM(1;2)").code);
    EXPECT_EQ(group->lastName, u"Sum it");
    // The digits may be of either case: "0A0b" gives 0x0A and 0x0B.
    EXPECT_EQ(group->lastData, (Bytes{0x0A, 0x0B}));
    // The group may choose another function from the data.
    c = Compile(u"\u00A7X;54455354;1;10;FF;0;+1");
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.code, Compile(u"PI+1").code);
    // Anything malformed is no special function: the prefix stands alone.
    const char16_t* malformed[] = {
        u"\u00A7X;54455354;1;0;(1)",         // no pair
        u"\u00A7X;0;1;10;AB;0;(1)",          // group 0
        u"\u00A7X;54455354;0;10;AB;0;(1)",   // function 0
        u"\u00A7X;154455354;1;10;AB;0;(1)",  // nine digits
        u"\u00A7X;54455354;1;10;ABC;0;(1)",  // odd digits
        u"\u00A7X;54455354;1;10;ZZ;0;(1)",   // no hex
        u"\u00A7X;54455354;1;10;AB;(1)",     // no end tag
        u"\u00A7X;5445535G;1;10;AB;0;(1)",   // group not hex
        u"\u00A7X;1;1;10;AB;0;(1)",          // no such group
        u"\u00A7X;54455354;3E7;10;AB;0;(1)", // no such function
    };
    for (const char16_t* text : malformed) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(text).size()));
        EXPECT_EQ(Compile(text).status, kStatusParseSyntax);
    }
    // A name of more than 256 characters (built by appending: GCC 12 warns wrongly about
    // concatenating the temporaries).
    auto withName = [](size_t length) {
        // The length counts only the name, without the prefix character and the semicolon, so 256
        // is the last one accepted.
        std::u16string text(1, u'\u00A7');
        text.append(length, u'n');
        text.append(u";54455354;1;10;AB;0;(1)");
        return text;
    };
    EXPECT_EQ(Compile(withName(257)).status, kStatusParseSyntax);
    EXPECT_EQ(Compile(withName(256)).status, 0);
}

TEST_F(FormulaTest, InSylkAnObjectNotYetThereGoesThroughTheVirtualList) {
    // The setting is global. The former value is kept and put back at the end, otherwise later
    // tests would run with this one.
    IReferenceListUses* uses = SetReferenceListUses(CCalcModule::ListUses());
    auto* application = new CApplication;
    auto* module = new CCellModule;
    // Without a module that reads the reference there is none.
    EXPECT_NE(Compile(u"Ghost!B7", kParseSylk).status, 0);
    application->AddModule(module);
    EXPECT_EQ(Compile(u"Ghost!B7").status, kStatusFormulaNameNotFound) << "outside SYLK";

    CFormulaParser* parser = CFormulaParser::GetTextParser(kParseSylk, 0);
    parser->SetReceiver(TAddress(receiver, 0));
    const std::u16string text = u"Ghost!B7+ghost!C3";
    TCompiled c = Run(parser,
                      Bytes(reinterpret_cast<const uint8_t*>(text.data()),
                            reinterpret_cast<const uint8_t*>(text.data() + text.size())),
                      true);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(module->lastFlags & kParseAllModules, kParseAllModules);
    CCalcModuleDocument* moduleDoc = CCalcModule::ModuleDoc(receiver, false);
    ASSERT_NE(moduleDoc, nullptr);
    CCalcVirtualList* list = moduleDoc->VirtualList(false);
    ASSERT_NE(list, nullptr);
    // One name, written either way; one element per reference, each the name's.
    ASSERT_EQ(c.addresses.size(), 2u);
    // The references do not point at the missing object but at elements of the receiver's virtual
    // list. The parts 1 and 2 are element numbers, not cells.
    EXPECT_EQ(c.addresses[0].Object(), list);
    EXPECT_EQ(c.addresses[0].Part(), 1u);
    EXPECT_EQ(c.addresses[1].Part(), 2u);
    // The name keeps the spelling of its first use; "ghost" finds the same entry.
    EXPECT_EQ(moduleDoc->ComponentName(1), u"Ghost");
    EXPECT_EQ(list->ElementName(2), 1);
    // The description is a copy that belongs to the caller, hence the Free below. Its data starts
    // with the part that the module read: B7 is 2 * 1000 + 7 = 2007.
    TReferenceDesc* stored = list->CopyElementDesc(1);
    ASSERT_NE(stored, nullptr);
    uint32_t part = 0;
    std::memcpy(&part, stored->GetDataPtr(), sizeof part);
    Free(stored);
    EXPECT_EQ(part, 2007u);
    // The element describes itself as a reference of the list, with its name.
    TObjAndRefDesc described;
    ASSERT_TRUE(CCalculator::CalcInterface(list)->DataPartToDesc(2, &described));
    EXPECT_EQ(described.object, list);
    // The index is that of the name, not of the element: element 2 belongs to name 1.
    EXPECT_EQ(described.virtualIndex, 1);
    described.Release();
    // Giving the references back frees the elements and, with the last, the name.
    CCalcInterface* calc = CCalculator::CalcInterface(list);
    // The name is shared by both elements, so it must survive this first call and go only with the
    // second.
    calc->FreeReference(1);
    calc->FreeReference(2);
    EXPECT_EQ(list->ElementName(1), 0);
    EXPECT_EQ(moduleDoc->ComponentName(1), u"");

    // The module leaves the application before the test gives up its own references to the two.
    application->RemoveModule(module);
    module->Release();
    application->Release();
    SetReferenceListUses(uses);
}

TEST_F(FormulaTest, ScanComponentFindsTheComponentNamedBeforeTheSeparator) {
    struct TNames final : IObjectNames {
        // The caller gets a reference of its own to the object found, so AddRef comes before the
        // return.
        CObject* AcquireNamedObject(CDocument*, const CStr* name) override {
            const std::u16string n = name->ToUTF16();
            // "Other" does resolve here, to the cells object, and is turned down by ScanComponent
            // all the same. The case shows that being found by name is not enough.
            CObject* o = n == u"Chart 1" ? chart : n == u"Other" ? other : nullptr;
            if (o) o->AddRef();
            return o;
        }
        CObject* chart = nullptr;
        CObject* other = nullptr;
    } names;
    auto* chart = new CActor;
    names.chart = chart;
    names.other = other;
    IObjectNames* before = SetObjectNames(&names);
    struct TCase {
        std::u16string text;
        bool found;
        // The position behind the separator: "Chart 1!" is 8 characters and the quoted form 10. It
        // is 0 when nothing was found.
        int32_t behind; // characters
    };
    const TCase cases[] = {
        {u"Chart 1!A1", true, 8}, {u"'Chart 1'!A1", true, 10}, {u"Chart 1 A1", false, 0},
        {u"Other!A1", false, 0},  {u"Nobody!A1", false, 0},    {u"'Chart 1!A1", false, 0},
        {u"", false, 0},
    };
    CFormulaParser* parser = CFormulaParser::GetTextParser(0, 0);
    for (const TCase& c : cases) {
        TempRef<TTempStream> in(new TTempStream);
        in->MarkText(kEncodingUnicode);
        // For the empty text nothing is written, so the parser meets a stream that is at its end
        // from the start.
        if (!c.text.empty()) in->Write(static_cast<int32_t>(c.text.size() * 2), c.text.data());
        in->SetPos(0);
        CActor* found = parser->ScanComponent(in.Get(), world->document);
        EXPECT_EQ(found, c.found ? chart : nullptr) << std::string(c.text.begin(), c.text.end());
        // Stream positions are bytes and each character takes two. After a failure the stream must
        // be back where it was, so that the text can still be read as something else.
        EXPECT_EQ(in->GetPos(), c.behind * 2) << std::string(c.text.begin(), c.text.end());
        // ScanComponent passes on the reference from AcquireNamedObject, and the caller has to
        // release it.
        if (found) found->Release();
    }
    // `names` is a local object, so the global pointer must be put back before the function
    // returns.
    SetObjectNames(before);
    chart->Release();
}

TEST_F(FormulaTest, PrefixesOfReferencesAndTheNullReference) {
    // With formats: its own opcodes, refused where the parameter says so (in SYLK dropped).
    TCompiled c = Compile(u"@B2+REF(@C3)");
    ASSERT_EQ(c.status, 0);
    // 58 is the with-formats form of 48, and 59 that of 55 for a reference parameter. Both keep
    // the list position as their operand.
    EXPECT_EQ(c.code, (Bytes{58, 1, 59, 2, 52, 1, 1, 0, 50}));
    EXPECT_EQ(Compile(u"PLAIN(@B2)").status, kStatusFormulaWithFormats);
    c = Compile(u"PLAIN(@B2)", kParseSylk);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.code, (Bytes{48, 1, 52, 1, 1, 50}));
    // SYLK's null reference is the receiver itself; elsewhere the receiver must describe it.
    c = Compile(u"#NULL+1", kParseSylk);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.code, (Bytes{48, 1, 43, 1, 0, 50}));
    // Part 0 of the receiver stands for the object as a whole, and it still takes an entry in the
    // list.
    EXPECT_EQ(c.parts, (std::vector<uint32_t>{0}));
    EXPECT_EQ(Compile(u"#NULL").status, kStatusFormulaNoDataPart);
}

TEST_F(FormulaTest, TheOperatorTablesAndParsersAreKeptPerLanguage) {
    TScannerOperatorTable* language = CFormulaParser::GetOperatorTable(0, 0);
    TScannerOperatorTable* sylk = CFormulaParser::GetOperatorTable(kParseSylk, 0);
    EXPECT_NE(language, sylk);
    EXPECT_EQ(CFormulaParser::GetOperatorTable(0, 0), language);
    CFormulaParser* text = CFormulaParser::GetTextParser(0, 0);
    // There is one text parser per language, whatever the flags. Asking for it again changes the
    // parser already handed out, so two users cannot hold it with different flags at the same
    // time.
    EXPECT_EQ(CFormulaParser::GetTextParser(kParseSylk, 0), text);
    EXPECT_EQ(text->Flags(), kParseSylk) << "the flags are replaced";
    EXPECT_EQ(CFormulaParser::GetTokenParser(0, 0)->Flags() & kParseTokens, kParseTokens);
    // Another language makes new ones; SYLK's table stays.
    CFormulaParser::InitForLanguage(1);
    // SYLK's table does not depend on the language, so asking with language 1 returns the same
    // object.
    EXPECT_EQ(CFormulaParser::GetOperatorTable(kParseSylk, 1), sylk);
    EXPECT_EQ(Compile(u"1+1").status, 0) << "language 0 again";
}

TEST_F(FormulaTest, ExtendedNumbersOfOlderTokensReadPortably) {
    // The compilation only supplies a result with valid lists; its tokens are then replaced. The
    // words go from the lowest to the highest, with the exponent last. A mantissa of
    // 0xC000000000000000 is 1.5 with the point behind the top bit, and 16383 is the bias, so the
    // factor is 2^0.
    TCompiled from = Compile(u"1");
    // 1.5 as an 80-bit real: mantissa 0xC000000000000000, exponent 16383.
    from.tokens = Join({{TokenByte(kTokenNumber, 0)},
                        Word(0),
                        Word(0),
                        Word(0),
                        Word(static_cast<int16_t>(0xC000)),
                        Word(16383)});
    const TCompiled c = Recompile(from);
    ASSERT_EQ(c.status, 0);
    const double d = 1.5;
    Bytes bytes(8);
    std::memcpy(bytes.data(), &d, 8);
    EXPECT_EQ(c.code, Join({{41}, bytes, {50}}));
}

TEST_F(FormulaTest, OperatorWordsThatAreFunctionNamesServeAsBoth) {
    TCompiled c = Compile(u"AND(1;2)");
    ASSERT_EQ(c.status, 0);
    // With "(" behind it AND is a function with a list parameter (31, 32, 52). Between two
    // operands the same word is the operator 20.
    EXPECT_EQ(c.code, (Bytes{43, 1, 31, 43, 2, 32, 52, 1, 1, 50}));
    c = Compile(u"1 AND 2");
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.code, (Bytes{43, 1, 43, 2, 20, 50}));
}

// An alias compiles to the function it stands for, whatever its letter case; SYLK aliases
// (which may hold dots) serve SYLK formulas only.
TEST_F(FormulaTest, AnAliasCompilesToTheFunctionItStandsFor) {
    CFunctionNameList* names = CFunctionNameList::Complete();
    names->FillAliasLists();
    TFunctionAliases typed;
    typed.pairs = {{u"SUMME", u"SUM"}, {u"L\u00C4NGE", u"SUM"}};
    names->AddAliases(typed);
    TFunctionAliases sylk;
    sylk.sylk = true;
    sylk.pairs = {{u"SUM.ALL", u"SUM"}};
    names->AddAliases(sylk);
    const TCompiled own = Compile(u"SUM(1;2)");
    ASSERT_EQ(own.status, 0);
    // The last text differs from its alias in the case of a letter outside ASCII, so folding only
    // a to z would not find it.
    for (const char16_t* text : {u"SUMME(1;2)", u"summe(1;2)", u"l\u00E4nge(1;2)"}) {
        const TCompiled c = Compile(text);
        ASSERT_EQ(c.status, 0);
        EXPECT_EQ(c.code, own.code);
        EXPECT_EQ(Print(c), u"SUM(1;2)") << "written with the function's own name";
    }
    // In SYLK the parameters are separated by commas, so the expected code has to come from a SYLK
    // formula too.
    const TCompiled ownSylk = Compile(u"SUM(1,2)", kParseSylk);
    ASSERT_EQ(ownSylk.status, 0);
    const TCompiled fromSylk = Compile(u"SUM.ALL(1,2)", kParseSylk);
    ASSERT_EQ(fromSylk.status, 0);
    EXPECT_EQ(fromSylk.code, ownSylk.code);
    EXPECT_NE(Compile(u"SUMME(1,2)", kParseSylk).status, 0) << "no typed alias in SYLK";
    EXPECT_NE(Compile(u"SUM.ALL(1;2)").status, 0) << "no SYLK alias typed";
}

TEST_F(FormulaTest, ErrorsInSixteenBitTextCarryCharacterPositions) {
    const TCompiled c = Compile(u"1+A0");
    EXPECT_EQ(c.status, kStatusFormulaNoDataPart);
    // A0 takes the characters 2 and 3. Counted in bytes of the 16-bit text the range would be 4 to
    // 8.
    EXPECT_EQ(c.start, 2);
    EXPECT_EQ(c.end, 4);
}

TEST_F(FormulaTest, TooManyReferencesOrFunctions) {
    std::u16string text = u"1";
    for (int i = 0; i < 256; ++i) {
        // Each step gives another cell, since a repeated one would share an entry and not fill the
        // list: i = 0 is A01, 98 is A99, 99 is B01 and 255 is C58. That makes 256 entries, one
        // more than a one-byte position counted from 1 can reach.
        const int column = i / 99, row = i % 99 + 1;
        text += u"+";
        text += static_cast<char16_t>(u'A' + column);
        text += static_cast<char16_t>(u'0' + row / 10 % 10);
        text += static_cast<char16_t>(u'0' + row % 10);
    }
    EXPECT_EQ(Compile(text).status, kStatusFormulaTooManyReferences);
    for (const auto& [part, uses] : receiver->calc.uses)
        EXPECT_EQ(uses, 0) << part << ": every use given back, the refused one too";
    // Functions without parameter list: at most 255 in one formula.
    CFunctionNameList* names = CFunctionNameList::Complete();
    std::u16string calls = u"1";
    for (int i = 0; i < 256; ++i) {
        // The name is "F" with the digits of i to base 26, the lowest first: 0 gives "F", 1 "FB",
        // 26 "FAB". No two numbers share a name, and each gets an id of its own, so every call
        // takes a new place in the function list.
        std::u16string name = u"F";
        for (int n = i; n; n /= 26)
            name += static_cast<char16_t>(u'A' + n % 26);
        names->Add(name, name, group, kTestFnMany + i);
        calls += u"+" + name;
    }
    EXPECT_EQ(Compile(calls).status, kStatusFormulaTooManyFunctions);
}

TEST_F(FormulaTest, StoredTokensCompileAgainToTheSameCode) {
    const std::u16string texts[] = {
        u"1+2*3",   u"'it''s'&'x'", u"SUM(1;B2;3)", u"IF(1;2;)", u"PI*2",  u"5-10%",
        u"1.5+300", u"REF(B2)",     u"RANGE(1+2)",  u"-(1+2)^2", u"{1;2}", u"1<=2",
    };
    for (const auto& text : texts) {
        const TCompiled c = Compile(text);
        ASSERT_EQ(c.status, 0) << std::string(text.begin(), text.end());
        const TCompiled again = Recompile(c);
        EXPECT_EQ(again.status, 0) << std::string(text.begin(), text.end());
        EXPECT_EQ(again.code, c.code) << std::string(text.begin(), text.end());
        // The tokens must also come out unchanged, or a formula compiled repeatedly from its
        // tokens would drift.
        EXPECT_EQ(again.tokens, c.tokens) << std::string(text.begin(), text.end());
    }
}

TEST_F(FormulaTest, TheTokenParserRefusesWhatIsNoToken) {
    const TCompiled c = Compile(u"1+SUM(2)");
    ASSERT_EQ(c.status, 0);
    struct {
        Bytes tokens;
        int32_t status;
    } cases[] = {
        {{0x08}, kStatusParseSyntax},    // kind 2
        {{0x03, 1}, kStatusParseSyntax}, // integer past the end
        {{TokenByte(kTokenText16, 0), 5, 0, 'a'}, kStatusParseSyntax},
        {{TokenByte(kTokenFunction, 0), 9}, kStatusFormulaNoFunction},
        {{TokenByte(20, 0)}, kStatusParseSyntax}, // operator id without terminal
        {{0xFF}, kStatusParseSyntax},
    };
    for (const auto& k : cases) {
        // The lists of the good formula are kept and only the tokens replaced. It has a single
        // function, so position 9 is outside its list, while the other cases fail on the token
        // bytes.
        TCompiled bad = c;
        bad.tokens = k.tokens;
        EXPECT_EQ(Recompile(bad).status, k.status);
    }
    // Without a reference context a reference token fails.
    CFormulaParser* parser = CFormulaParser::GetTokenParser(0, 0);
    // A receiver alone is not enough for stored tokens: position 1 means nothing without the list
    // that it points into.
    parser->SetReceiver(TAddress(receiver, 0));
    EXPECT_EQ(Run(parser, {TokenByte(kTokenReference, 0), 1}, false).status,
              kStatusInvalidReference);
}

TEST_F(FormulaTest, IntegersOfTokensAndValuesTakeTheWidestForms) {
    TCompiled from = Compile(u"1");
    // 40000 is above 32767, the largest signed 16-bit value, so the code needs the four-byte
    // operand of 45.
    from.tokens = Join({{0x03}, Long(40000)});
    TCompiled c = Recompile(from);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.code, Join({{45}, Long(40000), {50}}));
    // The value parser: values and separators.
    TValue a(kTypeInt32, static_cast<uintptr_t>(40000));
    CFormulaParser* parser = CFormulaParser::GetTValueParser(0);
    parser->SetReceiver(TAddress(receiver, 0));
    Bytes input(1 + sizeof(uintptr_t));
    const uintptr_t pointer = reinterpret_cast<uintptr_t>(&a);
    std::memcpy(input.data() + 1, &pointer, sizeof pointer);
    c = Run(parser, input, false);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.code, Join({{45}, Long(40000), {50}}));
    // A list of a number and a text, between the list's kinds and separated.
    CStr* word = new CStr(u"x");
    TValue text(word, kCStrClassTag);
    // The value holds its own reference to the string, so the one from creation can go while
    // `text` is still in use.
    word->Release();
    // The stream reads: 22 opens the list, 0 and an address give the number, 18 separates, 0 and
    // an address give the text, 23 closes. The same kinds 22, 18 and 23 come back as tokens below.
    Bytes list = {22, 0};
    const uintptr_t first = reinterpret_cast<uintptr_t>(&a);
    const uintptr_t second = reinterpret_cast<uintptr_t>(&text);
    list.insert(list.end(), reinterpret_cast<const uint8_t*>(&first),
                reinterpret_cast<const uint8_t*>(&first) + sizeof first);
    list.insert(list.end(), {18, 0});
    list.insert(list.end(), reinterpret_cast<const uint8_t*>(&second),
                reinterpret_cast<const uint8_t*>(&second) + sizeof second);
    list.push_back(23);
    parser->SetReceiver(TAddress(receiver, 0));
    c = Run(parser, list, false);
    ASSERT_EQ(c.status, 0);
    // Five bytes for the integer, one for the list start, three for the text with its offset, one
    // for the append and one for the end.
    ASSERT_EQ(c.code.size(), 11u);
    EXPECT_EQ(c.code[0], kOpcodeInt32);
    EXPECT_EQ(c.code[5], kOpcodeListStart);
    EXPECT_EQ(c.code[6], kOpcodeText8);
    EXPECT_EQ(c.code[9], kOpcodeListAppend);
    EXPECT_EQ(c.code[10], kOpcodeEnd);
    // The tokens: "{", 40000, ";", the text, "}".
    EXPECT_EQ(c.tokens,
              Join({{TokenByte(22, 0), 0x03},
                    Long(40000),
                    {TokenByte(18, 0), TokenByte(kTokenText8, 0), 1, 'x', TokenByte(23, 0)}}));
}

TEST_F(FormulaTest, TheAddressParserMakesAReference) {
    CFormulaParser* parser = CFormulaParser::GetTAddressParser(0);
    parser->SetReceiver(TAddress(receiver, 0));
    const TAddress target(other, 5005);
    // Unlike the value parser's input there is no leading byte: the address of the item comes
    // first, then four bytes for the part. `target` has to live through the run, as the stream
    // holds only the bare address.
    Bytes input(sizeof(uintptr_t) + 4);
    const uintptr_t item = reinterpret_cast<uintptr_t>(target.Item());
    const uint32_t part = 5005;
    std::memcpy(input.data(), &item, sizeof item);
    std::memcpy(input.data() + sizeof item, &part, 4);
    const TCompiled c = Run(parser, input, false);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.code, (Bytes{48, 1, 50}));
    ASSERT_EQ(c.addresses.size(), 1u);
    EXPECT_EQ(c.addresses[0].Part(), 5005u);
}

TEST_F(FormulaTest, CleanupGivesTheReferencesBack) {
    CFormulaParser* parser = CFormulaParser::GetTextParser(0, 0);
    parser->SetReceiver(TAddress(receiver, 0));
    const std::u16string text = u"B2+C3+B2";
    Bytes input(text.size() * 2);
    std::memcpy(input.data(), text.data(), input.size());
    TempRef<TTempStream> in(new TTempStream);
    in->MarkText(kEncodingUnicode);
    in->Write(static_cast<int32_t>(input.size()), input.data());
    TempRef<TTempStream> code(new TTempStream);
    parser->Parse(in.Get(), code.Get());
    // The parser is called directly here, so that the uses can be counted between the parse and
    // the cleanup. Until Cleanup(true) the references belong to the parser's result.
    EXPECT_EQ(receiver->calc.uses[2002], 1) << "one use for the one list entry of B2";
    parser->Cleanup(true);
    EXPECT_EQ(receiver->calc.uses[2002], 0);
    EXPECT_EQ(receiver->calc.uses[3003], 0);
}

TEST_F(FormulaTest, AParseWithoutReceiverFails) {
    CFormulaParser* parser = CFormulaParser::GetTextParser(0, 0);
    // The parser is shared between callers and may still have a receiver from earlier, so it is
    // cleared first.
    parser->Cleanup(false);
    EXPECT_EQ(Run(parser, {'1', 0}, true).status, kStatusParseNoReceiver);
}

} // namespace

// Converting old documents' formulas: formulas compiled now are written back in the old stored
// form (references by item and part or by part of the owner, functions by number, code that
// reaches its references through offsets to their tokens), and the conversion must give the
// very code and tokens the compiler writes; reused references, the components met, the 256th
// reference, and old code and tokens that do not hold together.
#include "calc/formula/formula_conversion.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/old_formula_list.h"
#include "calc/functions/runtime_function.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/tests/formula/formula_fixture.h"
#include "calc/tests/recalc/recalc_world.h"
#include "storage/item_containers/task_progress.h"
#include "storage/testing/memory_cluster_store.h"
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/tests/exception_expect.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Code and tokens are kept apart here, but the offsets in the code count as if the tokens followed
// directly behind its last byte. A change in the code's length therefore shifts the offsets that
// lead to tokens.
struct TOldForm {
    Bytes code;
    Bytes tokens;
};

// Copied bytewise because an operand may stand at an odd address. The caller must know that two
// bytes are there.
uint16_t Get16(const Bytes& b, size_t at) {
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// Takes a wide number so that differences of positions can be passed directly. It is cut to 16
// bits, and a negative distance keeps its two's complement form.
void Put16(Bytes* b, int32_t v) {
    const Bytes w = Word(static_cast<int16_t>(v));
    b->insert(b->end(), w.begin(), w.end());
}

// The size of an instruction of current code.
size_t NewSize(const Bytes& code, size_t at) {
    // Sizes include the opcode byte. Age walks the code by them, so a wrong size would make it
    // take an operand for the next opcode.
    switch (code[at]) {
    case kOpcodeDate:
    case kOpcodeTime:
    case kOpcodeNumber:
        return 9;
    case kOpcodeInt8:
    case kOpcodeReferenceValue:
    case kOpcodeReference:
    case kOpcodeReferenceValueFormats:
    case kOpcodeReferenceFormats:
        return 2;
    case kOpcodeInt32:
        return 5;
    case kOpcodeInt16:
    case kOpcodeText8:
    case kOpcodeText16:
    case kOpcodeJump:
    case kOpcodeCall:
        return 3;
    case kOpcodeCallDeferred:
        // Opcode, parameter count, function index and a word with the number of offsets make five
        // bytes, then each offset takes two: two deferred parameters give 9 bytes.
        return 5 + 2u * Get16(code, at + 3);
    case kOpcodeTokenRange:
        return 5;
    default:
        return 1;
    }
}

// Age turns a compiled formula back into the old form and Convert runs the conversion on it, so a
// round trip can be compared with what the compiler wrote.
class FormulaConversionTest : public FormulaTest {
protected:
    // The stored reference by which the receiver's cluster names the object's item.
    uint32_t StoredReference(CObject* object) {
        return TAddress(receiver, 0).Item()->SaveReferred(TAddress(object, 0).Item(), 0);
    }

    // The formula in the old stored form. References into the receiver become owner parts
    // (kind 13), others storage items (kind 8), both with the flag byte (variant 1);
    // `longForms` writes the reference opcodes 48 and 55 as 49 and 56.
    TOldForm Age(const TCompiled& c, bool longForms, uint8_t flagByte = 0) {
        // Works in three passes. The tokens are rewritten first, noting where each one lands; then
        // the place of each instruction in the old code is worked out, because jumps and deferred
        // offsets may point forward; the old code is written last, with these two maps.
        TOldForm old;
        std::map<size_t, size_t> tokenAt; // new token position -> old
        std::vector<size_t> referenceTokens;
        for (size_t at = 0; at < c.tokens.size();) {
            int size = 0, kind = 0, variant = 0;
            CFormulaParser::ExamineToken(c.tokens.data() + at, &size, &kind, &variant);
            tokenAt[at] = old.tokens.size();
            if (kind == kTokenReference) {
                const size_t n = c.tokens[at + 1];
                // When the compiled formula lists parts, its references all belong to the receiver
                // and need no object. Otherwise the addresses give object and part. The index in
                // the token counts from 1.
                CObject* object = c.parts.empty() ? c.addresses[n - 1].Object() : receiver;
                const uint32_t part = c.parts.empty() ? c.addresses[n - 1].Part() : c.parts[n - 1];
                referenceTokens.push_back(old.tokens.size());
                // An owner's reference takes 1 + 4 + 1 = 6 bytes and one to another component 1 +
                // 4 + 4 + 1 = 10, so the positions of later tokens move.
                if (object == receiver) {
                    old.tokens.push_back(TokenByte(kTokenOldReference, 1));
                } else {
                    old.tokens.push_back(TokenByte(kTokenReference, 1));
                    const Bytes item = Long(static_cast<int32_t>(StoredReference(object)));
                    old.tokens.insert(old.tokens.end(), item.begin(), item.end());
                }
                const Bytes p = Long(static_cast<int32_t>(part));
                old.tokens.insert(old.tokens.end(), p.begin(), p.end());
                old.tokens.push_back(flagByte);
            } else if (kind == kTokenFunction) {
                // The old form has no function list beside it, so the token carries the function's
                // number itself as a word instead of an index into the list.
                old.tokens.push_back(TokenByte(kTokenFunction, 0));
                Put16(&old.tokens, c.functions[c.tokens[at + 1] - 1]);
            } else {
                old.tokens.insert(old.tokens.end(), c.tokens.begin() + static_cast<long>(at),
                                  c.tokens.begin() + static_cast<long>(at) + size);
            }
            at += static_cast<size_t>(size);
        }
        // The end is entered as well, because a token range may end behind the last token and the
        // lookup below throws for an unknown position.
        tokenAt[c.tokens.size()] = old.tokens.size();
        // Where each instruction lands in the old code.
        std::map<size_t, size_t> codeAt;
        size_t oldLength = 0;
        for (size_t at = 0; at < c.code.size(); at += NewSize(c.code, at)) {
            codeAt[at] = oldLength;
            const uint8_t op = c.code[at];
            // These instructions grow by one byte. A reference's one-byte index becomes a two-byte
            // offset, and a call's one-byte function index becomes a two-byte number. Two
            // references, an addition and the end thus grow from 6 bytes to 8.
            const bool longer = op == kOpcodeReferenceValue || op == kOpcodeReference ||
                                op == kOpcodeReferenceValueFormats ||
                                op == kOpcodeReferenceFormats || op == kOpcodeCall ||
                                op == kOpcodeCallDeferred;
            oldLength += NewSize(c.code, at) + (longer ? 1 : 0);
        }
        // Lets a target at the very end of the code be looked up like the start of an instruction.
        codeAt[c.code.size()] = oldLength;
        // Pairs the reference instructions with the reference tokens by order: the third
        // instruction gets the third token. This holds as long as the code uses references in the
        // order in which they are written.
        size_t nextReference = 0;
        for (size_t at = 0; at < c.code.size(); at += NewSize(c.code, at)) {
            const uint8_t op = c.code[at];
            // Offsets count from the operand word, one byte behind the opcode, and not from the
            // instruction's start.
            const size_t word = old.code.size() + 1;
            switch (op) {
            case kOpcodeReferenceValue:
            case kOpcodeReference:
            case kOpcodeReferenceValueFormats:
            case kOpcodeReferenceFormats: {
                uint8_t oldOp = op;
                if (longForms && op == kOpcodeReferenceValue) oldOp = kOpcodeOldReferenceValue;
                if (longForms && op == kOpcodeReference) oldOp = kOpcodeOldReference;
                old.code.push_back(oldOp);
                const size_t token = referenceTokens.at(nextReference++);
                // With 8 bytes of code, the token at 6 and the operand word at 4, the offset is 8
                // + 6 - 4 = 10.
                Put16(&old.code, static_cast<int32_t>(oldLength + token - word));
                break;
            }
            case kOpcodeCall:
            case kOpcodeCallDeferred: {
                old.code.push_back(op);
                old.code.push_back(c.code[at + 1]);
                Put16(&old.code, c.functions[c.code[at + 2] - 1]);
                // A plain call ends with its function number; a deferred one goes on with the
                // count and the offsets of its parameters.
                if (op == kOpcodeCall) break;
                const uint16_t k = Get16(c.code, at + 3);
                Put16(&old.code, k);
                const size_t newFirst = at + 5;
                // The offsets of deferred parameters count from the first entry of their table,
                // not from their own word, so one base serves the whole table.
                const size_t oldFirst = old.code.size();
                for (size_t i = 0; i < k; ++i) {
                    const auto offset = static_cast<int16_t>(Get16(c.code, newFirst + 2 * i));
                    // A zero offset is a mark and not a distance, so it is carried over as it is.
                    Put16(&old.code, offset == 0
                                         ? 0
                                         : static_cast<int32_t>(codeAt.at(newFirst + offset)) -
                                               static_cast<int32_t>(oldFirst));
                }
                break;
            }
            case kOpcodeText8:
            case kOpcodeText16: {
                old.code.push_back(op);
                // The operand points one byte behind the text token's first byte. That byte is
                // taken off to find the token's start in the map and added again for its old
                // position.
                const size_t target = at + 1 + static_cast<int16_t>(Get16(c.code, at + 1));
                const size_t token = tokenAt.at(target - c.code.size() - 1) + 1;
                Put16(&old.code, static_cast<int32_t>(oldLength + token - word));
                break;
            }
            case kOpcodeJump: {
                old.code.push_back(op);
                // A jump stays within the code and counts from its operand word. Its target must
                // be the start of an instruction, or the lookup throws.
                const size_t target = at + 1 + static_cast<int16_t>(Get16(c.code, at + 1));
                Put16(&old.code, static_cast<int32_t>(codeAt.at(target) - word));
                break;
            }
            case kOpcodeTokenRange:
                old.code.push_back(op);
                // Token ranges hold plain positions within the tokens, start and end, so the
                // length of the code does not enter here.
                Put16(&old.code, static_cast<int32_t>(tokenAt.at(Get16(c.code, at + 1))));
                Put16(&old.code, static_cast<int32_t>(tokenAt.at(Get16(c.code, at + 3))));
                break;
            default:
                old.code.insert(old.code.end(), c.code.begin() + static_cast<long>(at),
                                c.code.begin() + static_cast<long>(at + NewSize(c.code, at)));
                break;
            }
        }
        // The token offsets were calculated with the length from the second pass. If the third
        // pass wrote another length, they would all point to wrong places.
        EXPECT_EQ(old.code.size(), oldLength);
        return old;
    }

    // Converts tokens, then code, for the receiver; the results, or the status thrown.
    TCompiled Convert(TFormulaConversion* conversion, const TOldForm& old) {
        TCompiled result;
        result.status = ErrorStatusOf([&] {
            // The tokens go first because operands of the code lead to them. An exception skips
            // the remaining steps, so after a failure in the tokens the code and the lists of the
            // result stay empty.
            conversion->SetOwner(TAddress(receiver, 0));
            conversion->ConvertTokens(old.tokens.data(), static_cast<int32_t>(old.tokens.size()),
                                      &result.tokens);
            conversion->ConvertCode(old.code.data(), static_cast<int32_t>(old.code.size()),
                                    &result.code);
            conversion->GetReferenceList(&result.addresses, &result.parts);
            conversion->GetFunctionList(&result.functions);
        });
        return result;
    }
    TCompiled Convert(const TOldForm& old) {
        // A fresh conversion has met no component yet; tests that depend on what an earlier
        // formula left behind pass their own to the other overload.
        TFormulaConversion conversion;
        return Convert(&conversion, old);
    }
};

TEST_F(FormulaConversionTest, OldFormulasConvertToTheCodeAndTokensOfTheCompiler) {
    // Between them the formulas bring in a repeated reference, a reference to another component,
    // texts with and without a character beyond Latin-1, deferred parameters, references with
    // formats and a token range.
    const std::vector<const char16_t*> formulas = {
        u"1+2*3",         u"'it''s'&'x'&'\u20AC'", u"B2+B2*C3",           u"Other!C3+B2",
        u"SUM(1;2;3)+PI", u"IF(1;'a';'b')&'c'",    u"IF(B2;C3;)+IF(0;1)", u"REF(@C3)+REF(B2)",
        u"RANGE(B2+1)",   u"1+2/3/2004",
    };
    for (const char16_t* text : formulas) {
        for (const bool longForms : {false, true}) {
            SCOPED_TRACE(CStr(text).ToUTF8() + (longForms ? " (long forms)" : ""));
            const TCompiled c = Compile(text);
            ASSERT_EQ(c.status, 0);
            const TCompiled converted = Convert(Age(c, longForms));
            ASSERT_EQ(converted.status, 0);
            EXPECT_EQ(converted.tokens, c.tokens);
            EXPECT_EQ(converted.code, c.code);
            // Both lists are compared because the compiler fills one or the other: parts when the
            // references are all the receiver's, addresses when one lies outside.
            EXPECT_EQ(converted.parts, c.parts);
            EXPECT_EQ(converted.addresses, c.addresses);
            EXPECT_EQ(converted.functions, c.functions);
        }
    }
}

// The owner's token takes 5 bytes and the operator one, which puts the second reference at 6. The
// operand words stand at 1 and 4 in the code, so the offsets are 8 + 0 - 1 = 7 and 8 + 6 - 4 = 10.
TEST_F(FormulaConversionTest, AHandMadeOldFormulaConverts) {
    // B2 + Other!C3, the owner's part first (kind 13 without flag byte), the other component's
    // by item (kind 8 with flag byte); the first reference by the long form 49.
    const Bytes tokens = Join({{TokenByte(kTokenOldReference, 0)},
                               Long(2002),
                               {TokenByte(36, 0), TokenByte(kTokenReference, 1)},
                               Long(static_cast<int32_t>(StoredReference(other))),
                               Long(3003),
                               {0x05}});
    // 49 @0 -> token 0, 48 @3 -> token 6; the code is 8 bytes long.
    const Bytes code = Join({{kOpcodeOldReferenceValue},
                             Word(8 + 0 - 1),
                             {kOpcodeReferenceValue},
                             Word(8 + 6 - 4),
                             {kOpcodeAdd, kOpcodeEnd}});
    const TCompiled converted = Convert({code, tokens});
    ASSERT_EQ(converted.status, 0);
    // Opcodes 49 and 48 both come out as 48, each with a one-byte index in place of its offset, so
    // 8 bytes shrink to 6.
    EXPECT_EQ(converted.code, (Bytes{48, 1, 48, 2, 0, 50}));
    EXPECT_EQ(converted.tokens, (Bytes{TokenByte(kTokenReference, 0), 1, TokenByte(36, 0),
                                       TokenByte(kTokenReference, 0), 2}));
    // One reference to another component is enough for the whole list to hold addresses, so the
    // owner's part is given with its object too.
    ASSERT_EQ(converted.addresses.size(), 2u);
    EXPECT_EQ(converted.addresses[0], TAddress(receiver, 2002));
    EXPECT_EQ(converted.addresses[1], TAddress(other, 3003));
    // The flag byte gives the mode (its top bits) and the kind; variant 1 adds nothing.
    ASSERT_EQ(other->calc.conversions.size(), 1u);
    EXPECT_EQ(other->calc.conversions[0].mode, 0);
    EXPECT_EQ(other->calc.conversions[0].kind, 5);
    EXPECT_EQ(Compile(u"B2+Other!C3").tokens, converted.tokens);
}

TEST_F(FormulaConversionTest, ReferencesMetAgainReuseTheirIndexAndComponentsAreMetOnce) {
    struct TFlagCase {
        int variant;
        uint8_t flagByte;
        uint16_t mode;
        int kind;
    };
    // Variants 1 and 3 carry a flag byte, and 2 and 3 add 0x2000 to the mode. 0xC5 gives mode
    // 0xC000 and kind 5; 0x47 with variant 3 gives 0x4000 + 0x2000 = 0x6000 and kind 7. Without a
    // flag byte the kind is 0.
    for (const TFlagCase& k : {TFlagCase{0, 0, 0, 0}, TFlagCase{1, 0xC5, 0xC000, 5},
                               TFlagCase{2, 0, 0x2000, 0}, TFlagCase{3, 0x47, 0x6000, 7}}) {
        SCOPED_TRACE(k.variant);
        // The receiver lives through the whole loop, and exact counts are expected below, so each
        // round starts from empty records.
        receiver->calc.conversions.clear();
        receiver->calc.oldFreed.clear();
        receiver->calc.forgotten = 0;
        receiver->calc.depListFlags.clear();
        Bytes reference = Join({{TokenByte(kTokenOldReference, k.variant)}, Long(2002)});
        if (k.variant == 1 || k.variant == 3) reference.push_back(k.flagByte);
        const Bytes tokens = Join({reference, {TokenByte(36, 0)}, reference});
        // The first reference is 5 bytes long, or 6 with a flag byte, and the operator takes one
        // more. The second token is thus at 6 or 7, and its operand is 10 or 11.
        const int32_t second = static_cast<int32_t>(reference.size()) + 1;
        // Each operand points at its own token: both become index 1.
        const Bytes code = Join({{kOpcodeReferenceValue},
                                 Word(static_cast<int16_t>(8 - 1)),
                                 {kOpcodeReferenceValue},
                                 Word(static_cast<int16_t>(8 + second - 4)),
                                 {kOpcodeAdd, kOpcodeEnd}});
        TFormulaConversion conversion;
        const TCompiled converted = Convert(&conversion, {code, tokens});
        ASSERT_EQ(converted.status, 0);
        EXPECT_EQ(converted.code, (Bytes{48, 1, 48, 1, 0, 50}));
        EXPECT_EQ(converted.parts, (std::vector<uint32_t>{2002}));
        // The part is converted at its first meeting alone. The second meeting takes over index 1
        // and gives its old reference back, which keeps the counts even.
        ASSERT_EQ(receiver->calc.conversions.size(), 1u);
        EXPECT_EQ(receiver->calc.conversions[0].mode, k.mode);
        EXPECT_EQ(receiver->calc.conversions[0].kind, k.kind);
        EXPECT_EQ(receiver->calc.oldFreed[2002], 1) << "the second old reference is released";
        // A second formula of the same conversion meets the receiver no more.
        EXPECT_EQ(Convert(&conversion, {code, tokens}).status, 0);
        // Both runs share one conversion object, so the receiver's dependencies were forgotten and
        // its list was made at the first meeting and not again. A fresh conversion would have done
        // both a second time.
        EXPECT_EQ(receiver->calc.forgotten, 1);
        EXPECT_EQ(receiver->calc.depListFlags, (std::vector<uint16_t>{6}));
    }
}

// A token holds its reference's index in one byte that counts from 1, so 255 references fit and
// the next one has no index left.
TEST_F(FormulaConversionTest, TheTwoHundredFiftySixthReferenceFailsAndTheOthersAreGivenBack) {
    for (const int count : {255, 256}) {
        SCOPED_TRACE(count);
        receiver->calc.uses.clear();
        Bytes tokens;
        for (int i = 0; i < count; ++i) {
            if (i > 0) tokens.push_back(TokenByte(36, 0));
            // The parts 1001, 1002 and so on are all different; a repeated part would reuse its
            // index and the limit would not be reached.
            const Bytes r = Join({{TokenByte(kTokenOldReference, 0)}, Long(1001 + i)});
            tokens.insert(tokens.end(), r.begin(), r.end());
        }
        TFormulaConversion conversion;
        conversion.SetOwner(TAddress(receiver, 0));
        Bytes out;
        const int32_t status = ErrorStatusOf([&] {
            conversion.ConvertTokens(tokens.data(), static_cast<int32_t>(tokens.size()), &out);
        });
        int uses = 0;
        // Each converted reference adds a use and each one given back takes it away, so the sum
        // shows how many are still held.
        for (const auto& [part, n] : receiver->calc.uses)
            uses += n;
        if (count == 255) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(uses, 255);
            // Without lists to fill, the call just answers the number of references.
            EXPECT_EQ(conversion.GetReferenceList(nullptr, nullptr), 255);
        } else {
            EXPECT_EQ(status, kStatusFormulaTooManyReferences);
            EXPECT_EQ(uses, 0) << "the formula's conversion is dropped with its references";
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST_F(FormulaConversionTest, OldFormsThatDoNotHoldTogetherFailClearly) {
    const TCompiled c = Compile(u"IF(B2;'yes';Other!C3)+SUM(1;RANGE(2))");
    ASSERT_EQ(c.status, 0);
    // The formula joins a deferred call, a text, references to both components and a nested token
    // range, so cuts and changes strike many kinds of operand. The flag byte 0x41 gives mode
    // 0x4000 and kind 1.
    const TOldForm good = Age(c, true, 0x41);
    ASSERT_EQ(Convert(good).status, 0);
    // Every cut of the tokens, and of the code, fails with its status or converts.
    for (size_t n = 0; n < good.tokens.size(); ++n) {
        TOldForm cut = good;
        cut.tokens.resize(n);
        // The code is whole here, so its offsets may now lead past the shortened tokens. Either
        // step can fail: the tokens with an invalid reference, the code with its own status.
        const int32_t status = Convert(cut).status;
        EXPECT_TRUE(status == 0 || status == kStatusInvalidReference ||
                    status == kStatusCalcNotImplemented)
            << n;
    }
    for (size_t n = 0; n < good.code.size(); ++n) {
        TOldForm cut = good;
        // Tokens are found from the end of the code, so a cut also makes the remaining token
        // offsets wrong. The tokens themselves are whole, which is why an invalid reference is not
        // accepted as a result here.
        cut.code.resize(n);
        // A cut behind a deferred parameter's end may still hold together.
        const int32_t status = Convert(cut).status;
        EXPECT_TRUE(status == 0 || status == kStatusCalcNotImplemented) << n;
    }
    // Every single byte changed: a status or a conversion, never a read past the buffers.
    for (size_t n = 0; n < good.code.size() + good.tokens.size(); ++n) {
        // In the high byte of an offset these values give a short distance, one far forward and a
        // negative one.
        for (const uint8_t value : {uint8_t{0}, uint8_t{0x7F}, uint8_t{0xFF}}) {
            TOldForm changed = good;
            // The count runs through the code first and then on into the tokens. The change is
            // made in a copy, so each run differs from the good form in one byte at most.
            uint8_t& byte =
                n < good.code.size() ? changed.code[n] : changed.tokens[n - good.code.size()];
            byte = value;
            const int32_t status = Convert(changed).status;
            EXPECT_TRUE(status == 0 || status == kStatusInvalidReference ||
                        status == kStatusCalcNotImplemented ||
                        status == kStatusFormulaTooManyFunctions)
                << n << " " << int{value} << " " << std::hex << status;
        }
    }
    struct TBadCase {
        const char* what;
        TOldForm old;
        int32_t status;
    };
    // One complete token without operands, so that in the cases using it the tokens convert and
    // the failure comes from the code.
    const Bytes one = {TokenByte(kTokenInteger, 0)};
    // Targets worked out: the jump of 40 leads from word 1 to 41, in 4 bytes of code. The jump of
    // 3 leads to 4, the operand of the instruction at 3. The deferred table starts at 6, so its
    // offset 3 leads to 9, the operand of the instruction at 8. The token range runs from 1 to 2
    // inside a single token of 3 bytes.
    const std::vector<TBadCase> cases = {
        {"no end", {{43, 1}, one}, kStatusCalcNotImplemented},
        {"no opcode", {{60, 50}, one}, kStatusCalcNotImplemented},
        {"a jump past the code", {Join({{51}, Word(40), {50}}), one}, kStatusCalcNotImplemented},
        {"a jump into an instruction",
         {Join({{51}, Word(3), {44}, Word(7), {50}}), one},
         kStatusCalcNotImplemented},
        {"a text without texts", {Join({{46}, Word(3), {50}}), one}, kStatusCalcNotImplemented},
        {"a reference without references",
         {Join({{48}, Word(3), {50}}), one},
         kStatusCalcNotImplemented},
        {"a token range inside a token",
         {Join({{57}, Word(1), Word(2), {43, 1, 50}}), {TokenByte(kTokenInteger, 2), 0, 1}},
         kStatusCalcNotImplemented},
        {"a deferred parameter inside an instruction",
         {Join({{53, 0, 1, 0}, Word(1), Word(3), {43, 1, 50}}), one},
         kStatusCalcNotImplemented},
        {"no token kind", {{50}, {TokenByte(5, 0)}}, kStatusInvalidReference},
        {"an item that is none",
         {{50}, Join({{TokenByte(kTokenReference, 0)}, Long(0x7F000000), Long(1)})},
         kStatusInvalidReference},
    };
    // These cases demand one exact status each, where the cuts and changes above accept several.
    for (const TBadCase& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Convert(k.old).status, k.status);
    }
}

// ---- whole lists ----

class OldFormulaListTest : public FormulaConversionTest {
protected:
    void SetUp() override {
        FormulaConversionTest::SetUp();
        scope = std::make_unique<TRecalcServiceScope>();
        // Components find the calculation service when they are made.
        world.reset();
        // The former world has to be gone before this one is made. Its destructor closes the
        // program-wide function lists and restores the namer of objects, which would undo the
        // entries of a world already standing.
        world = std::make_unique<TFormulaWorld>();
        // The base class set these pointers into the world that was just destroyed, so they are
        // taken anew.
        receiver = world->receiver;
        other = world->other;
        group = world->group;
        module = CCalcModule::ModuleDoc(world->document);
        module->SetStore(world->container);
    }
    void TearDown() override {
        // The lists go before the world: one has the receiver as its owner and the other sits in a
        // cluster of the world's store.
        if (old) old->Release();
        oldCluster.DisposeClusterObjects();
        oldCluster = RClusterItem();
        CInterpreter::CloseStacks();
        // The world goes before the service scope, the reverse of the set-up, so its components
        // are taken down while the service they found is still there.
        world.reset();
        scope.reset();
        FormulaConversionTest::TearDown();
    }

    struct TSteps final : ITaskProgress {
        void SetTask(const CStr*) override {}
        void StartProgress(int32_t) override {}
        // Adds up the steps, so a test can see that free and failing slots were counted as well.
        void Step(int32_t count) override { stepped += count; }
        int32_t stepped = 0;
    };

    // The old record of the compiled formula for the receiver's part.
    Bytes OldRecord(const TCompiled& c, bool documentList, uint32_t receiverId, uint32_t part,
                    bool formatted = false, int16_t format = 0) {
        const TOldForm aged = Age(c, false);
        return COldFormulaList::BuildRecord(documentList, receiverId, part, formatted, format,
                                            aged.code, aged.tokens);
    }
    // The converted record's code and tokens, as the compiler would have them.
    static void Pieces(const Bytes& record, const TFormulaRecord& layout, Bytes* code,
                       Bytes* tokens) {
        // The code lies between the header and the start of the text, and the tokens follow
        // without a gap. The layout must come from this very record, as nothing is checked here.
        code->assign(record.begin() + layout.headerSize, record.begin() + layout.textStart);
        tokens->assign(record.begin() + layout.textStart,
                       record.begin() + layout.textStart + layout.textLength);
    }

    std::unique_ptr<TRecalcServiceScope> scope;
    CCalcModuleDocument* module = nullptr;
    COldFormulaList* old = nullptr; // an object's list, not in a cluster
    RClusterItem oldCluster;        // the document's list
};

TEST_F(OldFormulaListTest, AnObjectsOldListConvertsRecordByRecordAtItsNumbers) {
    // Ten slots, three of them free; one record names an item that is none, one a format.
    const std::vector<const char16_t*> texts = {
        u"B2+B2*C3", nullptr, u"Other!C3+B2", u"SUM(1;2;3)+PI", nullptr,
        u"1+2*3",    u"bad",  u"IF(B2;C3;)",  nullptr,          u"RANGE(B2+1)"};
    old = new COldFormulaList(nullptr, receiver);
    // Holds the formulas by record number and serves below as the list of records that must
    // convert: a free slot or the bad record has no entry.
    std::map<int32_t, TCompiled> compiled;
    for (size_t k = 0; k < texts.size(); ++k) {
        // Records are numbered from 1, while the texts count from 0.
        const auto i = static_cast<int32_t>(k + 1);
        Bytes record;
        if (texts[k] && std::u16string(texts[k]) == u"bad") {
            record = COldFormulaList::BuildRecord(
                false, 0, 1000 + i, false, 0, {50},
                Join({{TokenByte(kTokenReference, 0)}, Long(0x7F000000), Long(1)}));
        } else if (texts[k]) {
            compiled[i] = Compile(texts[k]);
            ASSERT_EQ(compiled[i].status, 0);
            // Record 1 alone is formatted, with format 7, so the check of the formatted bit below
            // has both cases.
            record = OldRecord(compiled[i], false, 0, 1000 + i, i == 1, 7);
        }
        // A free slot is entered with no data and size 0. It still takes a number, so the records
        // behind it keep theirs.
        old->InsertBefore(i, record.empty() ? nullptr : record.data(),
                          static_cast<uint32_t>(record.size()), true);
    }
    ASSERT_EQ(old->Count(), 10);
    TFormulaConversion conversion;
    TSteps steps;
    CFormulaList::ConvertOldList(old, module, &conversion, &steps);
    // Ten steps for six converted formulas: the three free slots and the failing record count too.
    EXPECT_EQ(steps.stepped, 10);
    CCalcInterface* calc = CCalculator::CalcInterface(receiver);
    ASSERT_NE(calc, nullptr);
    CFormulaList* list = calc->FormulaListField();
    // The field may also hold a marker that says no list was looked up yet, so a test for null
    // alone would not do.
    ASSERT_TRUE(list && list != CCalcInterface::kFormulaListNotLookedUp);
    ASSERT_TRUE(list->BelongsToObject());
    EXPECT_EQ(list->Count(), 10);
    for (int32_t i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        // The slots that give no formula must stay in the new list as invalid entries; left out,
        // they would shift the numbers of those behind.
        const bool converts = compiled.count(i) != 0;
        ASSERT_EQ(list->ElementValid(i), converts);
        if (!converts) continue;
        TFormulaRecord layout;
        Bytes bytes;
        ASSERT_TRUE(list->Record(i, &layout, &bytes));
        EXPECT_EQ(layout.receiverPart, static_cast<uint32_t>(1000 + i));
        Bytes code, tokens;
        Pieces(bytes, layout, &code, &tokens);
        EXPECT_EQ(code, compiled[i].code);
        EXPECT_EQ(tokens, compiled[i].tokens);
        std::vector<TAddress> references;
        std::vector<uint32_t> parts;
        std::vector<int16_t> functions;
        ASSERT_TRUE(list->RecordReferences(i, &references, &parts, &functions));
        EXPECT_EQ(functions, compiled[i].functions);
        // A formula without addresses has the receiver's parts, or no references at all; then both
        // part lists are empty and still compare equal.
        if (compiled[i].addresses.empty()) {
            EXPECT_EQ(parts, compiled[i].parts);
        } else {
            EXPECT_EQ(references, compiled[i].addresses);
        }
        // A formatted record stays formatted; its format is looked up again (word 3 is 0).
        uint16_t w0 = 0, w3 = 0;
        // Word 0 holds the formatted bit and word 3 starts at byte 6. The old format number 7 must
        // not be carried over, so 0 is expected even for record 1.
        std::memcpy(&w0, bytes.data(), 2);
        std::memcpy(&w3, bytes.data() + 6, 2);
        EXPECT_EQ((w0 & kFormulaFormatted) != 0, i == 1);
        EXPECT_EQ(w3, 0);
    }
    // The record that failed gave back what it had converted.
    for (const auto& [part, uses] : receiver->calc.uses)
        EXPECT_GE(uses, 0) << part;
}

TEST_F(OldFormulaListTest, TheDocumentsOldListGoesToTheMainList) {
    CObject* placeholder = nullptr;
    // The document's list is the head of a cluster because its records name their receivers by
    // references stored for that cluster.
    oldCluster.New(world->container, &placeholder, 0x6F6C6466, 1); // 'oldf'
    auto* head = new COldFormulaList(placeholder, nullptr);
    oldCluster.SetClusterHead(head, &placeholder);
    head->Release(); // the cluster holds its head
    // This id is stored from the list's own cluster, while the reference to the other component
    // inside the tokens is stored from the receiver's cluster. The conversion has to resolve each
    // from its own side.
    const uint32_t receiverId = head->ClusterItem()->SaveReferred(TAddress(receiver, 0).Item(), 0);
    ASSERT_NE(receiverId, 0u);
    const TCompiled c = Compile(u"B2+Other!C3");
    ASSERT_EQ(c.status, 0);
    const Bytes record = OldRecord(c, true, receiverId, 4242);
    // A record cut inside its header is left out.
    head->InsertBefore(1, record.data(), 5, true);
    // The record before this one has 5 of its 10 header bytes (one word and two longs), so its
    // receiver's part cannot be read.
    head->InsertBefore(2, record.data(), static_cast<uint32_t>(record.size()), true);
    ASSERT_EQ(module->FormulaList(1), nullptr);
    TFormulaConversion conversion;
    TSteps steps;
    // The main list did not exist before, as checked above, so the conversion has to make it.
    CFormulaList::ConvertOldList(head, module, &conversion, &steps);
    EXPECT_EQ(steps.stepped, 2);
    CFormulaList* main = module->FormulaList(1);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->BelongsToObject());
    // The unreadable first record keeps its place as an invalid entry, and the good one is still
    // number 2.
    ASSERT_EQ(main->Count(), 2);
    EXPECT_FALSE(main->ElementValid(1));
    TAddress at;
    ASSERT_TRUE(main->RecordReceiver(2, &at));
    // The record's stored id must have led back to the receiver, and its part must have come
    // through unchanged.
    EXPECT_EQ(at, TAddress(receiver, 4242));
    std::vector<TAddress> references;
    std::vector<uint32_t> parts;
    std::vector<int16_t> functions;
    ASSERT_TRUE(main->RecordReferences(2, &references, &parts, &functions));
    EXPECT_EQ(references, c.addresses);
}

TEST_F(OldFormulaListTest, OldRecordsOfTheOtherByteOrderAreTurned) {
    // "1+2" has byte-wide operands and tokens only: its code and tokens read the same in
    // both orders, so the header alone shows the turning.
    const TCompiled c = Compile(u"1+2");
    ASSERT_EQ(c.status, 0);
    for (const bool documentList : {false, true}) {
        SCOPED_TRACE(documentList);
        // The bytes within each number differ, so a field that was not turned, or was turned
        // twice, shows in the comparison.
        const Bytes native = COldFormulaList::BuildRecord(documentList, 0x01020304, 0x0A0B0C0D,
                                                          true, 0x0102, c.code, c.tokens);
        Bytes swapped = native;
        std::reverse(swapped.begin(), swapped.begin() + 2);
        // The part follows word 0 directly in an object's record, at 2, and stands behind the
        // receiver's id in a document's record, at 6; the format comes 4 bytes later. The id is
        // not turned here, and as the result must equal the native record, the conversion has to
        // leave it alone too.
        const size_t partAt = documentList ? 6 : 2;
        std::reverse(swapped.begin() + static_cast<long>(partAt),
                     swapped.begin() + static_cast<long>(partAt + 4));
        std::reverse(swapped.begin() + static_cast<long>(partAt + 4),
                     swapped.begin() + static_cast<long>(partAt + 6));
        ASSERT_TRUE(COldFormulaList::ConvertStoredRecord(&swapped, documentList));
        EXPECT_EQ(swapped, native);
        // A word 0 that does not hold together leaves the record as it was.
        Bytes bad = {0x7F, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        // Read in either byte order, word 0 puts the text start far past these 12 bytes: 0x7FFF is
        // 32767, and 0xFF7F without its top bit is 32639.
        const Bytes before = bad;
        EXPECT_FALSE(COldFormulaList::ConvertStoredRecord(&bad, documentList));
        EXPECT_EQ(bad, before);
    }
}

TEST_F(OldFormulaListTest, OldRecordsAreCheckedAgainstTheirSize) {
    struct TCase {
        const char* what;
        Bytes record;
        bool documentList;
        bool holds;
        int32_t codeLength, textLength;
    };
    // Word 0 holds the start of the text, with the top bit marking a format. The header takes 6
    // bytes, 4 more with a receiver id and 2 more with a format. In the first case the text starts
    // at 8, which leaves 2 bytes of code, and the 11 bytes of the record leave 3 of text. Starts
    // of 4 and 40 fall before the header's end and past the record's end.
    const std::vector<TCase> cases = {
        {"object list", Join({Word(6 + 2), Long(77), {1, 50}, {9, 9, 9}}), false, true, 2, 3},
        {"document list", Join({Word(10 + 1), Long(5), Long(77), {50}}), true, true, 1, 0},
        {"formatted", Join({Word(static_cast<int16_t>(0x8000 | 8)), Long(77), Word(3)}), false,
         true, 0, 0},
        {"text before the header", Join({Word(4), Long(77), {50}}), false, false, 0, 0},
        {"text past the end", Join({Word(40), Long(77), {50}}), false, false, 0, 0},
        {"header cut", Join({Word(6), {1, 2}}), false, false, 0, 0},
        {"formatted header cut", Join({Word(static_cast<int16_t>(0x8000 | 6)), Long(77)}), false,
         false, 0, 0},
        {"empty", {}, false, false, 0, 0},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TOldFormulaRecord layout;
        // For the empty record the data pointer may be null, so the size has to be looked at
        // before a byte is read.
        const bool holds = COldFormulaList::RecordLayout(
            k.record.data(), static_cast<uint32_t>(k.record.size()), k.documentList, &layout);
        ASSERT_EQ(holds, k.holds);
        // When the record does not hold together the layout has no meaning, so its fields are
        // compared for the good cases alone.
        if (!holds) continue;
        EXPECT_EQ(layout.receiverPart, 77u);
        EXPECT_EQ(layout.codeLength, k.codeLength);
        EXPECT_EQ(layout.textLength, k.textLength);
    }
}

} // namespace

// The stored token stream and code: sizes of tokens, the walk over a stored token stream, and
// the byte-order conversion of both.
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"

#include <cstring>

namespace {

// The first byte of an older stored reference token's data counts as its variant's own.
constexpr int kLegacyPlainVariant = 0;

// Each check in the walks below ends here, so damaged stored data leaves as an exception and not
// as a return value.
[[noreturn]] void BadStoredForm() {
    ThrowError(kStatusInvalidReference);
}

// Copies through the conversion block, each field in the machine's order.
class TConverter {
public:
    // The block is shared and not copied: the source position, target pointer and remaining count
    // move on together, and the caller sees them where the last field ended.
    explicit TConverter(TVListEleConvPB* pb) : pb(pb) {}
    // Runs before each read, so a field that would pass the end throws with nothing of it read or
    // written. The negative test keeps a bad count from passing as a small one.
    void Need(int32_t n) const {
        if (n < 0 || pb->left < n) BadStoredForm();
    }
    uint8_t Byte() {
        Need(1);
        const uint8_t b = pb->source->ReadByte();
        *pb->target++ = b;
        --pb->left;
        return b;
    }
    void Bytes(int32_t n) {
        Need(n);
        pb->source->Read(n, pb->target);
        pb->target += n;
        pb->left -= n;
    }
    // A 16- or 32-bit field read in the source's order; answers its value.
    template <class T>
    T Number() {
        // The value comes back in the machine's order because callers use it as a count. The copy
        // goes through memcpy since the target position can be unaligned after single bytes.
        Need(sizeof(T));
        T v = 0;
        *pb->source >> v;
        std::memcpy(pb->target, &v, sizeof v);
        pb->target += sizeof v;
        pb->left -= static_cast<int32_t>(sizeof v);
        return v;
    }
    uint16_t Field16() { return Number<uint16_t>(); }
    uint32_t Field32() { return Number<uint32_t>(); }
    // One field of `size` bytes, reversed when the source is in the other order.
    void Field(int size) {
        // Unlike Number, the field is moved as one unit and its value is not looked at, which
        // suits eight-byte numbers.
        Need(size);
        pb->source->ReadSexed(1, size, pb->target);
        pb->target += size;
        pb->left -= size;
    }
    // An extended real: four 16-bit mantissa words and the sign and exponent word.
    void Extended() {
        // Each of the five words is converted on its own, ten bytes in all. Reversing the ten
        // bytes as one field would also reverse the order of the words.
        for (int i = 0; i < 5; ++i)
            Field16();
    }

private:
    TVListEleConvPB* pb;
};

} // namespace

// Tells a token's full size from its first bytes, lead byte included: the low two bits are the
// variant, the rest the kind. The caller must supply the bytes that hold the length, up to ten for
// an old token. Each output pointer may be null.
int CFormulaParser::ExamineToken(const uint8_t* token, int* size, int* kind, int* variant) {
    const uint8_t byte = token[0];
    const int k = byte >> kTokenVariantBits;
    const int v = byte & 3;
    int n = 1;
    switch (k) {
    case kTokenInteger:
        // Variant 0 has no operand; variants 1, 2 and 3 are followed by 1, 2 and 4 bytes.
        n = v == 0 ? 1 : v == 1 ? 2 : v == 2 ? 3 : 5;
        break;
    case kTokenNumber:
        n = v == kNumberExtended ? 11 : 9;
        break;
    case kTokenText8:
        n = token[1] + 2;
        break;
    case kTokenText16: {
        uint16_t length = 0;
        std::memcpy(&length, token + 1, 2);
        // The length counts 16-bit units and is read in the machine's order, so the bytes must
        // already be converted. A text of 3 units takes 2 * 3 + 3 = 9 bytes.
        n = 2 * length + 3;
        break;
    }
    case kTokenReference:
    case kTokenFunction:
        n = 2;
        break;
    case kTokenLegacy:
        // The plain variant has its count right after the lead byte. The others put eight bytes
        // before it, so a count of 6 at offset 9 gives 16 bytes.
        n = v == kLegacyPlainVariant ? token[1] + 2 : token[9] + 10;
        break;
    default:
        n = 1;
        break;
    }
    if (size) *size = n;
    if (kind) *kind = k;
    if (variant) *variant = v;
    return n;
}

// Walks the tokens without converting them. A length of zero or more must be filled exactly by
// whole tokens. A negative one is a limit: the walk measures up to that many bytes and stores the
// length of the whole tokens found, even when it answers false. The two maxima are only raised, so
// the caller sets their start values.
bool CFormulaParser::GetSizeInfo(TStream* stream, int32_t* length, int* maxFunction,
                                 int* maxReference) {
    const int32_t start = stream->GetPos();
    const int32_t available = stream->EoF() - start;
    const bool measure = *length < 0;
    // With -20 asked and 12 bytes left in the stream, the walk stops at 12.
    const int32_t limit = measure ? std::min(-*length, available) : *length;
    if (!measure && limit > available) return false;
    int32_t at = 0;
    // The longest token: a 16-bit text of 65535 units, or an old token of 8 + 255 bytes.
    uint8_t head[10];
    bool valid = true;
    while (at < limit) {
        // The previous read took up to ten bytes whatever the token's size, so the position is set
        // anew for each token.
        stream->SetPos(start + at);
        const int32_t got = stream->ReadMax(std::min<int32_t>(10, limit - at), head);
        if (got < 1 || !IsTokenByte(head[0])) {
            valid = false;
            break;
        }
        const int kind = head[0] >> kTokenVariantBits;
        const int v = head[0] & 3;
        // The bytes the token needs to tell its size.
        const int32_t headNeeded =
            kind == kTokenText8 || kind == kTokenReference || kind == kTokenFunction ? 2
            : kind == kTokenText16                                                   ? 3
            : kind == kTokenLegacy && v != kLegacyPlainVariant                       ? 10
            : kind == kTokenLegacy                                                   ? 2
                                                                                     : 1;
        // Near the end fewer bytes may arrive than the size depends on; without this test
        // ExamineToken would read parts of head that were never filled.
        if (got < headNeeded) {
            valid = false;
            break;
        }
        int size = 0;
        ExamineToken(head, &size, nullptr, nullptr);
        if (size > limit - at) {
            valid = false;
            break;
        }
        if (kind == kTokenFunction && head[1] > *maxFunction) *maxFunction = head[1];
        if (kind == kTokenReference && head[1] > *maxReference) *maxReference = head[1];
        at += size;
    }
    // The stream is left behind the last whole token, also after a failure.
    stream->SetPos(start + at);
    if (measure) {
        *length = at;
        return valid;
    }
    return valid && at == limit;
}

// Converts one token stream of the given length from source to target. Fields change byte order
// but never width, so the target receives as many bytes as are read. An old format differs in the
// operands of references and functions, and the flag must match the data, or the walk loses its
// place.
void CFormulaParser::EleConv(TVListEleConvPB* pb, int32_t length, bool oldFormat) {
    if (length < 0 || length > pb->left) BadStoredForm();
    // Counts down to what must remain: with 50 bytes left and a length of 20, the walk ends at 30.
    const int32_t stop = pb->left - length;
    TConverter c(pb);
    while (pb->left > stop) {
        const uint8_t byte = c.Byte();
        const int kind = byte >> kTokenVariantBits;
        const int v = byte & 3;
        if (byte > kHighestTokenByte) BadStoredForm();
        switch (kind) {
        case kTokenInteger:
            if (v == 1)
                c.Byte();
            else if (v == 2)
                c.Field16();
            else if (v == 3)
                c.Field32();
            break;
        case kTokenNumber:
            if (v == kNumberExtended)
                c.Extended();
            else
                c.Field(8);
            break;
        case kTokenText8:
            // The count byte is itself copied, then says how many text bytes follow.
            c.Bytes(c.Byte());
            break;
        case kTokenText16: {
            const uint16_t n = c.Field16();
            for (uint32_t i = 0; i < n; ++i)
                c.Field16();
            break;
        }
        case kTokenReference:
            if (oldFormat) {
                // An old reference holds four bytes kept in their order, a 32-bit field and, for
                // variants 1 and 3, one byte more; the newer form is a single index byte.
                c.Bytes(4);
                c.Field32();
                if (v == 1 || v == 3) c.Byte();
            } else {
                c.Byte();
            }
            break;
        case kTokenFunction:
            if (oldFormat)
                c.Field16();
            else
                c.Byte();
            break;
        case kTokenLegacy:
            if (v != kLegacyPlainVariant) {
                c.Bytes(4);
                c.Field32();
            }
            c.Bytes(c.Byte());
            break;
        case kTokenOldReference:
            c.Field32();
            if (v == 1 || v == 3) c.Byte();
            break;
        default:
            if (kind < kTokenFirstOperator) BadStoredForm();
            break;
        }
        // Fields are checked against the whole block, not against this stream's end, so a last
        // token that runs into the data behind it is caught here.
        if (pb->left < stop) BadStoredForm();
    }
}

// The same walk for compiled code, where the opcode alone decides which operands follow. Unknown
// opcodes throw, since their operand size could not be known and all that follows would be
// misread.
void CInterpreter::EleConv(TVListEleConvPB* pb, int32_t length, bool oldFormat) {
    if (length < 0 || length > pb->left) BadStoredForm();
    const int32_t stop = pb->left - length;
    TConverter c(pb);
    while (pb->left > stop) {
        const uint8_t opcode = c.Byte();
        switch (opcode) {
        case kOpcodeDate:
        case kOpcodeTime:
        case kOpcodeNumber:
            c.Field(8);
            break;
        case kOpcodeExtended:
            c.Extended();
            break;
        case kOpcodeInt8:
            c.Byte();
            break;
        case kOpcodeInt32:
            c.Field32();
            break;
        case kOpcodeReferenceValue:
        case kOpcodeReference:
        case kOpcodeReferenceValueFormats:
        case kOpcodeReferenceFormats:
            if (oldFormat)
                c.Field16();
            else
                c.Byte();
            break;
        case kOpcodeCall:
        case kOpcodeCallDeferred:
            c.Byte();
            if (oldFormat)
                c.Field16();
            else
                c.Byte();
            // A deferred call carries a 16-bit count and that many 16-bit words after its
            // function. With a count of 3 the newer form takes 1 + 1 + 1 + 2 + 6 = 11 bytes, the
            // old one 12.
            if (opcode == kOpcodeCallDeferred) {
                const uint16_t k = c.Field16();
                for (uint32_t i = 0; i < k; ++i)
                    c.Field16();
            }
            break;
        case kOpcodeTokenRange:
            c.Field16();
            c.Field16();
            break;
        case kOpcodeOmitted:
        case 40:
        case kOpcodeEnd:
        case kOpcodeFail:
            break;
        case kOpcodeInt16:
        case kOpcodeText8:
        case kOpcodeText16:
        case kOpcodeOldReferenceValue:
        case kOpcodeJump:
        case kOpcodeOldReference:
            c.Field16();
            break;
        default:
            // Opcodes with operands were taken by the cases above, so only lone operators may pass
            // from here.
            if (opcode >= kOpcodeDate) BadStoredForm(); // 60 and above: no opcode
            // Below 37: operators without operands; the gaps are no opcodes.
            if ((opcode > kOpcodePower + 2 && opcode < kOpcodeEqual) ||
                (opcode > 15 && opcode < kOpcodeAnd) || (opcode > kOpcodeNot && opcode < 29) ||
                (opcode > kOpcodeListAppend))
                BadStoredForm();
            break;
        }
        if (pb->left < stop) BadStoredForm();
    }
}

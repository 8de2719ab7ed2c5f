/*
 * Reads a CFF font table and runs its glyph programs. Parse walks the table once, when XCFFAccess
 * is made: it steps through the INDEXes at the front, reads the top DICT and follows its offsets
 * to the charstrings, private data, font DICTs and charset. Later calls look up glyphs and
 * subroutines in those INDEXes and hand their bytes to a decoder. In a CID-keyed font the private
 * data depends on the glyph and is parsed on first use by FontDictFor. The INDEX objects point
 * into the table's bytes, so the table reference is held until the access object dies.
 */
#include "extensions/TPX/cff/cff_access.h"

#include "core/kernel/exception.h"
#include "extensions/TPX/cff/cff_charset.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/tt_table_access.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "print/postscript/ps_focus_interfaces.h"

#include <algorithm>
#include <cstring>
#include <cfloat>
#include <cmath>
#include <string>

namespace TPX {

namespace {

// DICT operators and escaped operators that the records keep.
constexpr int32_t kOpVersion = 0;
constexpr int32_t kOpNotice = 1;
constexpr int32_t kOpFullName = 2;
constexpr int32_t kOpFamilyName = 3;
constexpr int32_t kOpWeight = 4;
constexpr int32_t kOpEscape = 12;
constexpr int32_t kOpCharset = 15;
constexpr int32_t kOpEncoding = 16;
constexpr int32_t kOpCharStrings = 17;
constexpr int32_t kOpPrivate = 18;
constexpr int32_t kOpSubrs = 19;
constexpr int32_t kOpDefaultWidthX = 20;
constexpr int32_t kOpNominalWidthX = 21;
constexpr int32_t kEscCopyright = 0;
constexpr int32_t kEscIsFixedPitch = 1;
constexpr int32_t kEscCharstringType = 6;
constexpr int32_t kEscROS = 30;
constexpr int32_t kEscCIDFontType = 33;
constexpr int32_t kEscCIDCount = 34;
constexpr int32_t kEscFDArray = 36;
constexpr int32_t kEscFDSelect = 37;
constexpr int32_t kEscFontName = 38;
// Operand encodings.
constexpr uint8_t kShortInt = 28;
constexpr uint8_t kLongInt = 29;
constexpr uint8_t kRealNumber = 30;
constexpr uint8_t kReserved31 = 31;
constexpr uint8_t kReserved255 = 255;
// Real-number nibbles.
constexpr int kNibblePoint = 10;
constexpr int kNibbleExponent = 11;
constexpr int kNibbleNegExponent = 12;
constexpr int kNibbleMinus = 14;
constexpr int kNibbleEnd = 15;
// An exponent larger than this already makes every value 0 or infinite.
constexpr int32_t kLargestExponent = 100000;
constexpr uint8_t kFDSelectFormat0 = 0;
constexpr uint8_t kFDSelectFormat3 = 3;
constexpr int32_t kType1Charstrings = 1;
constexpr uint32_t kSmallBiasLimit = 1240;
constexpr uint32_t kMediumBiasLimit = 33900;
constexpr int32_t kSmallBias = 107;
constexpr int32_t kMediumBias = 1131;
constexpr int32_t kLargeBias = 32768;

uint32_t ReadOffset(const uint8_t* p, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | p[i];
    return value;
}

// An INDEX with offsets of `Size` bytes. The offsets are checked once, when it is made.
template <int Size>
class TCFFIndexOfSize final : public TCFFIndex {
public:
    TCFFIndexOfSize(uint16_t n, const uint8_t* offsetArray, const uint8_t* limit)
        : offsets(offsetArray) {
        count = n;
        // One offset more than there are elements is stored, the last marking the end. Offsets
        // count from 1, so base lies one byte before the data. With two elements and one-byte
        // offsets 1, 4, 6, base is offsetArray + 2; element 0 is the three bytes at offsetArray +
        // 3 and element 1 the two bytes after them.
        const uint64_t arrayBytes = (uint64_t(n) + 1) * Size;
        if (offsetArray > limit || uint64_t(limit - offsetArray) < arrayBytes)
            ThrowError(kStatusCFFMalformed);
        base = offsetArray + arrayBytes - 1;
        uint32_t last = 0;
        for (uint32_t i = 0; i <= n; ++i) {
            const uint32_t offset = ReadOffset(offsetArray + i * Size, Size);
            // The first offset must be at least 1, none may be smaller than the one before, and
            // none may pass the limit. Element and End rely on this and do not check offsets
            // again; it also keeps next - start from wrapping.
            if (offset < (i == 0 ? 1u : last) || offset > uint64_t(limit - base))
                ThrowError(kStatusCFFMalformed);
            last = offset;
        }
    }
    const uint8_t* Element(uint32_t i, uint32_t* length) const override {
        // Null means there is no such element; one that exists but is empty gives a non-null
        // pointer and length 0.
        if (i >= count) {
            if (length) *length = 0;
            return nullptr;
        }
        const uint32_t start = ReadOffset(offsets + i * Size, Size);
        const uint32_t next = ReadOffset(offsets + (i + 1) * Size, Size);
        if (length) *length = next - start;
        return base + start;
    }
    const uint8_t* End() const override {
        return base + ReadOffset(offsets + uint32_t(count) * Size, Size);
    }

private:
    const uint8_t* offsets;
    const uint8_t* base = nullptr;
};

float ToFloat(double value) {
    if (value != value) return 0.0f;
    if (value > FLT_MAX) return HUGE_VALF;
    if (value < -FLT_MAX) return -HUGE_VALF;
    return float(value);
}

// The real number whose nibbles start at `p`; moves `p` past the byte with the last nibble.
float ReadReal(const uint8_t*& p, const uint8_t* end) {
    // Nibbles are read high half first. The bytes 3A 5B 2F are 3, point, 5, exponent, 2, end:
    // value grows to 3.5, and the end nibble scales it by 10 to the power 2, giving 350.
    double value = 0;
    double scale = 1;
    bool negative = false;
    bool fraction = false;
    int exponentSign = 0;
    int32_t exponent = 0;
    bool first = true;
    for (;;) {
        // Data that runs out before an end nibble is an error, thrown as a PostScript exception.
        // During Parse the XCFFAccess constructor catches it and turns it into a system error.
        if (p >= end) MiniPS::ThrowPS(MiniPS::kInvalidFont);
        const uint8_t byte = *p++;
        for (int half = 0; half < 2; ++half) {
            const int nibble = half == 0 ? byte >> 4 : byte & 0x0F;
            if (nibble <= 9) {
                if (exponentSign) {
                    // The cap keeps a long string of digits from overflowing: the largest
                    // intermediate value is 100000 * 10 + 9.
                    exponent = std::min(exponent * 10 + nibble, kLargestExponent);
                } else if (fraction) {
                    scale *= 0.1;
                    value += nibble * scale;
                } else {
                    value = value * 10 + nibble;
                }
            } else if (nibble == kNibblePoint && !fraction && !exponentSign) {
                fraction = true;
            } else if ((nibble == kNibbleExponent || nibble == kNibbleNegExponent) &&
                       !exponentSign) {
                exponentSign = nibble == kNibbleExponent ? 1 : -1;
            } else if (nibble == kNibbleMinus && first) {
                negative = true;
            } else if (nibble == kNibbleEnd) {
                // The whole byte is already consumed, so an end nibble in the high half leaves the
                // low one unread and p still stands at the next operand.
                if (exponentSign) value *= std::pow(10.0, double(exponentSign * exponent));
                return ToFloat(negative ? -value : value);
            } else {
                MiniPS::ThrowPS(MiniPS::kInvalidFont);
            }
            first = false;
        }
    }
}

uint16_t SIDOf(const TCFFOperand& operand) {
    return static_cast<uint16_t>(operand.AsInteger());
}

} // namespace

std::unique_ptr<TCFFIndex> MakeCFFIndex(const uint8_t* at, const uint8_t* limit) {
    if (at > limit || limit - at < 2) ThrowError(kStatusCFFMalformed);
    const uint16_t count = static_cast<uint16_t>(at[0] << 8 | at[1]);
    // An INDEX without elements is the count alone, two bytes long, with no offset size or offsets
    // after it.
    if (count == 0) return std::make_unique<TCFFEmptyIndex>(at + 2);
    if (limit - at < 3) ThrowError(kStatusCFFMalformed);
    switch (at[2]) {
    case 0:
        // An offset size of 0 is taken as empty too, even with a non-zero count, and the INDEX
        // then ends after its third byte.
        return std::make_unique<TCFFEmptyIndex>(at + 3);
    case 1:
        return std::make_unique<TCFFIndexOfSize<1>>(count, at + 3, limit);
    case 2:
        return std::make_unique<TCFFIndexOfSize<2>>(count, at + 3, limit);
    case 3:
        return std::make_unique<TCFFIndexOfSize<3>>(count, at + 3, limit);
    case 4:
        return std::make_unique<TCFFIndexOfSize<4>>(count, at + 3, limit);
    default:
        ThrowError(kStatusCFFBadData);
    }
}

int32_t TCFFOperand::AsInteger() const {
    if (!isReal) return integer;
    // Halves round up: 2.5 gives 3 and -2.5 gives -2. The bounds are tested before the cast, which
    // is undefined for values outside int32_t.
    const double rounded = std::floor(double(real) + 0.5);
    if (rounded != rounded) return 0;
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return int32_t(rounded);
}

void ParseCFFDict(const uint8_t* bytes, uint32_t length, TCFFDict* dict) {
    // Operands gather on the stack until an operator takes them; any left when the bytes end are
    // dropped.
    TCFFOperand stack[kCFFDictStackSize];
    int32_t count = 0;
    const uint8_t* p = bytes;
    const uint8_t* const end = bytes + length;
    auto need = [&](uint32_t n) {
        if (uint64_t(end - p) < n) ThrowError(kStatusCFFBadData);
    };
    auto push = [&](const TCFFOperand& operand) {
        if (count >= kCFFDictStackSize) ThrowError(kStatusCFFBadData);
        stack[count++] = operand;
    };
    while (p < end) {
        const uint8_t b0 = *p++;
        TCFFOperand operand;
        if (b0 <= 27) {
            int32_t op = b0;
            bool escaped = false;
            if (b0 == kOpEscape) {
                need(1);
                op = *p++;
                escaped = true;
            }
            dict->HandleOperator(op, escaped, stack, count);
            // The stack is emptied also after an operator that the handler ignores, so its
            // operands cannot be taken for those of the next one.
            count = 0;
            continue;
        }
        if (b0 == kShortInt) {
            need(2);
            operand.integer = int16_t(uint16_t(p[0] << 8 | p[1]));
            p += 2;
        } else if (b0 == kLongInt) {
            need(4);
            operand.integer = int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 |
                                      uint32_t(p[2]) << 8 | uint32_t(p[3]));
            p += 4;
        } else if (b0 == kRealNumber) {
            operand.real = ReadReal(p, end);
            operand.isReal = true;
        } else if (b0 == kReserved31 || b0 == kReserved255) {
            ThrowError(kStatusCFFBadData);
        } else if (b0 <= 246) {
            // One byte covers -107 to 107, so 139 itself stands for 0.
            operand.integer = int32_t(b0) - 139;
        } else if (b0 <= 250) {
            need(1);
            // Two bytes continue where one stops, from 108 up to 1131: 250 followed by 255 is 3 *
            // 256 + 255 + 108. The branch below mirrors this for -108 down to -1131.
            operand.integer = (int32_t(b0) - 247) * 256 + *p++ + 108;
        } else {
            need(1);
            operand.integer = -(int32_t(b0) - 251) * 256 - *p++ - 108;
        }
        push(operand);
    }
}

void TCFFTopDict::HandleOperator(int32_t op, bool escaped, const TCFFOperand* operands,
                                 int32_t count) {
    // An operator without operands changes nothing, so the field keeps its earlier value. Operands
    // are taken from the bottom of the stack, and extra ones are ignored.
    if (count < 1) return;
    const TCFFOperand& first = operands[0];
    if (!escaped) {
        switch (op) {
        case kOpVersion:
            versionSID = SIDOf(first), hasVersion = true;
            break;
        case kOpNotice:
            noticeSID = SIDOf(first), hasNotice = true;
            break;
        case kOpFullName:
            fullNameSID = SIDOf(first), hasFullName = true;
            break;
        case kOpFamilyName:
            familyNameSID = SIDOf(first), hasFamilyName = true;
            break;
        case kOpWeight:
            weightSID = SIDOf(first), hasWeight = true;
            break;
        case kOpCharset:
            charsetOffset = uint32_t(first.AsInteger());
            break;
        case kOpEncoding:
            encodingOffset = uint32_t(first.AsInteger());
            break;
        case kOpCharStrings:
            // A negative offset wraps to a huge unsigned one, which At refuses.
            charStringsOffset = uint32_t(first.AsInteger());
            break;
        case kOpPrivate:
            // Private needs two numbers, the size and then the offset. With just one, neither
            // field changes, so a size is not paired with a stale offset.
            if (count < 2) return;
            privateSize = uint32_t(first.AsInteger());
            privateOffset = uint32_t(operands[1].AsInteger());
            break;
        default:
            break;
        }
        return;
    }
    switch (op) {
    case kEscCopyright:
        copyrightSID = SIDOf(first), hasCopyright = true;
        break;
    case kEscIsFixedPitch:
        isFixedPitch = first.AsReal() != 0;
        break;
    case kEscCharstringType:
        charstringType = static_cast<uint16_t>(first.AsInteger());
        break;
    case kEscROS:
        if (count < 3) return;
        registrySID = SIDOf(first);
        orderingSID = SIDOf(operands[1]);
        supplement = operands[2];
        // A complete set of operands here is what makes the font CID-keyed: XCFFAccess then takes
        // private data and local subroutines from the glyph's font DICT.
        isCID = true;
        break;
    case kEscCIDFontType:
        cidFontType = first.AsInteger();
        break;
    case kEscCIDCount:
        cidCount = first.AsInteger();
        break;
    case kEscFDArray:
        fdArrayOffset = uint32_t(first.AsInteger());
        break;
    case kEscFDSelect:
        fdSelectOffset = uint32_t(first.AsInteger());
        break;
    case kEscFontName:
        fontNameSID = SIDOf(first), hasFontName = true;
        break;
    default:
        break;
    }
}

void TCFFPrivateDict::HandleOperator(int32_t op, bool escaped, const TCFFOperand* operands,
                                     int32_t count) {
    if (escaped || count < 1) return;
    switch (op) {
    case kOpSubrs:
        // This offset counts from the start of the private DICT, not of the table, so whoever uses
        // it must add privateOffset.
        subrsOffset = uint32_t(operands[0].AsInteger());
        break;
    case kOpDefaultWidthX:
        defaultWidthX = operands[0].AsReal();
        break;
    case kOpNominalWidthX:
        nominalWidthX = operands[0].AsReal();
        break;
    default:
        break;
    }
}

uint8_t TCFFFDSelect0Impl::FDForGlyph(uint16_t glyph) const {
    // There is one byte per glyph, and Parse has checked that glyphCount of them are present.
    if (glyph >= glyphCount) ThrowError(kStatusCFFMalformed);
    return bytes[glyph];
}

TCFFFDSelect3Impl::TCFFFDSelect3Impl(const uint8_t* bytes, uint32_t available) {
    if (available < 2) ThrowError(kStatusCFFMalformed);
    const uint16_t n = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    // The layout is a two-byte count, three bytes per range and a two-byte sentinel, so two ranges
    // take 2 + 6 + 2 = 10 bytes. At least one range is required because FDForGlyph reads the
    // first.
    if (n == 0 || uint64_t(n) * 3 + 4 > available) ThrowError(kStatusCFFMalformed);
    ranges.reserve(size_t(n) + 1);
    uint16_t previous = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = bytes + 2 + 3 * i;
        const uint16_t firstGlyph = static_cast<uint16_t>(r[0] << 8 | r[1]);
        // The binary search in FDForGlyph needs the starts in ascending order. Equal ones pass,
        // and the later range then wins.
        if (i > 0 && firstGlyph < previous) ThrowError(kStatusCFFMalformed);
        previous = firstGlyph;
        ranges.emplace_back(firstGlyph, r[2]);
    }
    const uint8_t* sentinel = bytes + 2 + 3 * uint32_t(n);
    // The sentinel pair repeats the last range's font DICT, so glyphs at or past the sentinel
    // still get that answer.
    ranges.emplace_back(static_cast<uint16_t>(sentinel[0] << 8 | sentinel[1]),
                        ranges.back().second);
}

uint8_t TCFFFDSelect3Impl::FDForGlyph(uint16_t glyph) const {
    if (glyph < ranges.front().first) ThrowError(kStatusCFFMalformed);
    const auto real = ranges.end() - 1; // the sentinel pair
    if (glyph >= real->first) return real->second;
    // Finds the first range that starts after the glyph and steps back one. With starts 0, 10 and
    // 20, glyph 15 finds 20 and uses the range from 10. The check against the first range
    // guarantees that there is one to step back to.
    auto after = std::upper_bound(ranges.begin(), real, glyph,
                                  [](uint16_t g, const auto& range) { return g < range.first; });
    return (after - 1)->second;
}

XCFFAccess::XCFFAccess(ITTTableData* t, TGlyphNameRegistry* names, CDomain* resources)
    : table(t), registry(names), domain(resources) {
    if (!table) ThrowError(static_cast<int32_t>(0x80041018));
    table->AddRef();
    try {
        // A constructor that throws gets no destructor call, so both handlers below release the
        // charset and the table by hand; members held by smart pointers free themselves.
        Parse();
    } catch (const MiniPS::PSException& failure) {
        // A PostScript error leaves the font code as the system's error, its code as text.
        if (charset) charset->Release();
        table->Release();
        ThrowCharstringFailure(failure);
    } catch (...) {
        if (charset) charset->Release();
        table->Release();
        throw;
    }
}

XCFFAccess::~XCFFAccess() {
    if (charset) charset->Release();
    table->Release();
}

IVLUnknown* XCFFAccess::AcquireInterface(const TGUID& iid) {
    if (iid != IID_IVLUnknown) return nullptr;
    AddRef();
    return this;
}

int32_t XCFFAccess::Release() {
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

const uint8_t* XCFFAccess::At(uint64_t offset) const {
    // Offsets arrive in 64 bits so that the sum of two 32-bit ones cannot wrap before this test.
    // An offset equal to the length is refused too, so the caller can read at least one byte.
    if (offset >= length) ThrowError(kStatusCFFMalformed);
    return data + offset;
}

void XCFFAccess::Parse() {
    int32_t size = 0;
    data = table->GetData(&size);
    if (!data || size < 4) ThrowError(kStatusCFFMalformed);
    length = uint32_t(size);
    const uint8_t* const limit = data + length;
    // The third byte of the table tells where the first INDEX begins. The four INDEXes have no
    // stored positions: each later one starts where the one before it ends, so they must be made
    // in this order.
    names = MakeCFFIndex(At(data[2]), limit);
    topDicts = MakeCFFIndex(names->End(), limit);
    strings = MakeCFFIndex(topDicts->End(), limit);
    globalSubrs = MakeCFFIndex(strings->End(), limit);
    const uint8_t* const afterGlobals = globalSubrs->End();
    uint32_t topLength = 0;
    const uint8_t* top = topDicts->Element(0, &topLength);
    if (!top) ThrowError(kStatusCFFMalformed);
    ParseCFFDict(top, topLength, &topDict);

    const uint8_t* charStringsAt = At(topDict.charStringsOffset);
    // Data reached by offset must lie after the four leading INDEXes. This also refuses an offset
    // of 0, which points at the header.
    if (charStringsAt < afterGlobals) ThrowError(kStatusCFFMalformed);
    charStrings = MakeCFFIndex(charStringsAt, limit);

    if (topDict.privateSize > 0) {
        // Added in 64 bits, since a large offset plus the size could otherwise wrap to a small
        // number and pass.
        if (uint64_t(topDict.privateOffset) + topDict.privateSize > length)
            ThrowError(kStatusCFFMalformed);
        privateDict = std::make_unique<TCFFPrivateDict>();
        ParseCFFDict(data + topDict.privateOffset, topDict.privateSize, privateDict.get());
        if (privateDict->subrsOffset != 0) {
            const uint8_t* subrsAt = At(uint64_t(topDict.privateOffset) + privateDict->subrsOffset);
            if (subrsAt < afterGlobals) ThrowError(kStatusCFFMalformed);
            localSubrs = MakeCFFIndex(subrsAt, limit);
        }
    }

    if (topDict.isCID) {
        if (topDict.fdArrayOffset == 0) ThrowError(kStatusCFFMalformed);
        const uint8_t* fdArrayAt = At(topDict.fdArrayOffset);
        if (fdArrayAt < afterGlobals) ThrowError(kStatusCFFMalformed);
        fdArray = MakeCFFIndex(fdArrayAt, limit);
        if (topDict.fdSelectOffset == 0) ThrowError(kStatusCFFMalformed);
        const uint8_t* fdSelectAt = At(topDict.fdSelectOffset);
        // Leaves out the format byte. At has proved that this byte exists, so the subtraction
        // cannot go below 0.
        const uint32_t available = uint32_t(limit - fdSelectAt) - 1;
        if (*fdSelectAt == kFDSelectFormat0) {
            if (available < charStrings->Count()) ThrowError(kStatusCFFMalformed);
            fdSelect = std::make_unique<TCFFFDSelect0Impl>(fdSelectAt + 1, charStrings->Count());
        } else if (*fdSelectAt == kFDSelectFormat3) {
            fdSelect = std::make_unique<TCFFFDSelect3Impl>(fdSelectAt + 1, available);
        } else {
            ThrowError(kStatusCFFMalformed);
        }
        // One empty slot per font DICT, to be filled by FontDictFor. The vector must keep its size
        // from here on, because references to its entries are handed out.
        fdCache.resize(fdArray->Count());
    }

    // This comes after the charstrings because it needs their count, which is the number of
    // glyphs.
    charset = MakeCFFCharset(topDict.charsetOffset, data, length, charStrings->Count(), domain);
}

int32_t XCFFAccess::SubrBias(uint32_t count) const {
    // Subroutine numbers are stored shifted, so that short operands reach more of them. With 500
    // subroutines the bias is 107 and the operand -107 calls number 0; from 1240 subroutines on
    // the bias is 1131. Type 1 charstrings use plain numbers.
    if (topDict.charstringType == kType1Charstrings) return 0;
    if (count < kSmallBiasLimit) return kSmallBias;
    if (count < kMediumBiasLimit) return kMediumBias;
    return kLargeBias;
}

void XCFFAccess::RunElement(const TCFFIndex* index, int32_t element, TCharStringDecoder* decoder) {
    uint32_t size = 0;
    const uint8_t* bytes = index->Element(uint32_t(element), &size);
    static const uint8_t kNothing = 0;
    if (!bytes) bytes = &kNothing;
    if (topDict.charstringType == kType1Charstrings)
        decoder->ParseType1(bytes, int32_t(size));
    else
        decoder->ParseType2(bytes, int32_t(size));
}

void XCFFAccess::RunCharstring(uint16_t glyph, TCharStringDecoder* decoder) {
    if (glyph >= charStrings->Count()) MiniPS::ThrowPS(MiniPS::kRangeCheck);
    decoder->SetGlyph(glyph);
    RunElement(charStrings.get(), glyph, decoder);
}

void XCFFAccess::RunSubr(uint16_t glyph, int32_t index, TCharStringDecoder* decoder) {
    // In a CID-keyed font the local subroutines depend on the glyph, so the caller must pass the
    // glyph whose charstring is running.
    const TCFFIndex* subrs = topDict.isCID ? FontDictFor(glyph).subrs.get() : localSubrs.get();
    if (!subrs) MiniPS::ThrowPS(MiniPS::kInvalidFont);
    // Added in 64 bits, so an extreme index from a charstring cannot overflow before the range
    // check.
    const int64_t biased = int64_t(index) + SubrBias(subrs->Count());
    if (biased < 0 || biased >= subrs->Count()) MiniPS::ThrowPS(MiniPS::kRangeCheck);
    RunElement(subrs, int32_t(biased), decoder);
}

uint16_t XCFFAccess::GlyphIndexForName(uint32_t nameId) {
    // A CID-keyed font's charset holds CIDs, not strings.
    if (topDict.isCID) return 0;
    const uint16_t sid = SIDForName(nameId);
    return sid == kCFFNoSID ? 0 : charset->GlyphForSID(sid);
}

void XCFFAccess::RunGlobalSubr(int32_t index, TCharStringDecoder* decoder) {
    const int64_t biased = int64_t(index) + SubrBias(globalSubrs->Count());
    if (biased < 0 || biased >= globalSubrs->Count()) MiniPS::ThrowPS(MiniPS::kRangeCheck);
    RunElement(globalSubrs.get(), int32_t(biased), decoder);
}

const TCFFPrivateDict* XCFFAccess::PrivateFor(uint16_t glyph) {
    const TCFFPrivateDict* found =
        topDict.isCID ? FontDictFor(glyph).privateDict.get() : privateDict.get();
    if (!found) MiniPS::ThrowPS(MiniPS::kInvalidFont);
    return found;
}

float XCFFAccess::DefaultWidthX(uint16_t glyph) {
    return PrivateFor(glyph)->defaultWidthX;
}

float XCFFAccess::NominalWidthX(uint16_t glyph) {
    return PrivateFor(glyph)->nominalWidthX;
}

const TCFFFDEntry& XCFFAccess::FontDictFor(uint16_t glyph) {
    if (!fdSelect) ThrowError(kStatusCFFMalformed);
    const uint8_t fd = fdSelect->FDForGlyph(glyph);
    if (fd >= fdCache.size()) ThrowError(kStatusCFFMalformed);
    TCFFFDEntry& entry = fdCache[fd];
    // A stored fontDict marks the entry as parsed. It is set below once everything has succeeded,
    // so a throw halfway leaves the slot empty and a later call starts over.
    if (entry.fontDict) return entry;
    const uint8_t* const limit = data + length;
    uint32_t size = 0;
    const uint8_t* bytes = fdArray->Element(fd, &size);
    auto fontDict = std::make_unique<TCFFTopDict>();
    ParseCFFDict(bytes, size, fontDict.get());
    std::unique_ptr<TCFFPrivateDict> priv;
    std::unique_ptr<TCFFIndex> subrs;
    if (fontDict->privateSize > 0) {
        if (uint64_t(fontDict->privateOffset) + fontDict->privateSize > length)
            ThrowError(kStatusCFFMalformed);
        priv = std::make_unique<TCFFPrivateDict>();
        ParseCFFDict(data + fontDict->privateOffset, fontDict->privateSize, priv.get());
        if (priv->subrsOffset != 0)
            subrs = MakeCFFIndex(At(uint64_t(fontDict->privateOffset) + priv->subrsOffset), limit);
    }
    entry.fontDict = std::move(fontDict);
    entry.privateDict = std::move(priv);
    entry.subrs = std::move(subrs);
    ++parsedFontDicts;
    return entry;
}

uint32_t XCFFAccess::NameIdForSID(uint16_t sid, bool sanitize, uint16_t glyph) {
    if (!registry) registry = XPSStandardEncoding::Instance();
    // The standard strings are the first names of the registry's list.
    if (sid < kCFFStandardStringCount) return registry->NameOfNumber(uint32_t(sid) + 1);
    uint32_t size = 0;
    // Numbers past the standard strings index the font's own strings from 0; one beyond their end
    // gives the name 0.
    const uint8_t* bytes = strings->Element(uint32_t(sid - kCFFStandardStringCount), &size);
    if (!bytes) return 0;
    std::string text(reinterpret_cast<const char*>(bytes), size);
    if (sanitize) SanitizeGlyphName(text, glyph);
    return registry->Intern(text);
}

uint16_t XCFFAccess::SIDForName(uint32_t nameId) {
    if (!registry) registry = XPSStandardEncoding::Instance();
    if (!registry || !nameId) return kCFFNoSID;
    // Standard names are compared by id. The font's own strings are compared by their bytes
    // further down, so they need not have been entered in the registry.
    for (uint16_t sid = 0; sid < kCFFStandardStringCount; ++sid)
        if (registry->NameOfNumber(uint32_t(sid) + 1) == nameId) return sid;
    std::string text;
    if (registry->Atoms()) registry->Atoms()->GetName(&text, nameId);
    if (text.empty()) return kCFFNoSID;
    // The second condition stops before a number that would equal the value meaning no SID.
    for (uint32_t i = 0; i < strings->Count() && i + kCFFStandardStringCount < kCFFNoSID; ++i) {
        uint32_t size = 0;
        const uint8_t* bytes = strings->Element(i, &size);
        if (bytes && size == text.size() && std::memcmp(bytes, text.data(), size) == 0)
            return uint16_t(i + kCFFStandardStringCount);
    }
    return kCFFNoSID;
}

void XCFFAccess::CollectGlyphMetrics(uint16_t glyph, int16_t* width, int16_t* lsb,
                                     int16_t bounds[4]) {
    TCharStringMetricCollector collector(this);
    RunCharstringReporting(this, glyph, &collector);
    collector.GetMetrics(width, lsb, bounds);
}

void XCFFAccess::WriteFontSet(Sorvex::IPSFocus* writer, uint32_t fontNameId) {
    using Sorvex::kPSArgInt;
    using Sorvex::kPSArgStr;
    std::string name;
    registry->Atoms()->GetName(&name, fontNameId);
    const std::string startData = "/" + name + " " + std::to_string(length) + " StartData ";
    CStr nameText, startText;
    nameText.Set(name.data(), static_cast<int32_t>(name.size()), kStrEncoding8Bit);
    startText.Set(startData.data(), static_cast<int32_t>(startData.size()), kStrEncoding8Bit);
    // The announced byte count covers the StartData text as well as the table. For a font named
    // Foo with a table of 1000 bytes that text is 20 characters long, so the count is 1020.
    const auto byteCount = static_cast<int32_t>(startData.size() + length);
    // The font set is always sent inside a document: the header and the end of its resource
    // file stay as plain comments ("% %EOF"), which no reader of the document's structure
    // takes for the document's own; the resource and its data stay bracketed.
    writer->WriteFormatted("% !PS-Adobe-3.0 Resource-FontSet\n"
                           "% %DocumentNeededResources: ProcSet (FontSetInit)\n% %EndComments\n"
                           "%%IncludeResource: ProcSet (FontSetInit)\n"
                           "%%BeginResource: FontSet (^0)\n% %Title: (FontSet/^0)\n"
                           "% %Version: <realversion> [<intrevision>]\n"
                           "/FontSetInit/ProcSet findresource begin\n"
                           "%%BeginData: ^1 Binary Bytes\n^2",
                           kPSArgStr, &nameText, kPSArgInt, byteCount, kPSArgStr, &startText, 0u);
    // Sent by length and not as text, since the table may hold any byte, zero included. The
    // newline that follows is outside the announced count.
    writer->WriteBytes(reinterpret_cast<const char*>(data), static_cast<int32_t>(length));
    writer->WriteText("\n%%EndData\n%%EndResource\n% %EOF\n");
}

} // namespace TPX

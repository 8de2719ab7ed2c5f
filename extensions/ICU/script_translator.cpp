// Script translators over the library's converters, for the encodings that the script
// manager's own tables do not serve. Every translation resets the converter first, so no state
// passes from one call to the next.
#include "extensions/ICU/icu_service.h"

#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "text/encodings/script_manager.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Sorvex {

namespace {

// The one encoding code that Init lets through with a fixed two-byte or multi-byte converter; with
// other codes those kinds are refused.
constexpr uint16_t kEncodingUTF8Code = 5;
// Init sets these bits in the encoding of a double-byte translator, so Encoding() can answer
// another code than the one asked for: 0x0001 becomes 0xA001.
constexpr uint16_t kDoubleByteBits = 0xA000;
// U+FFFF is not a character, so it can mark bytes that are none by themselves, such as a lead byte
// without its trail. IsWholeCharacter and SniffScore test for it.
constexpr char16_t kNoCharacter = 0xFFFF;
constexpr char16_t kIllegalCharacter = 0xFFFD;
constexpr int32_t kSniffBytes = 512;
constexpr int32_t kSniffCharacters = 256;
// Large against the other terms of SniffScore, which move by a few points a character, so that one
// undecodable character outweighs the gains of many good ones.
constexpr int32_t kUnknownCost = 1000;

// Chosen by Init from the converter's smallest and largest character size: largest 1 is
// single-byte, above 2 multi-byte, exactly 2 is fixed when the smallest is 2 as well and
// double-byte when one-byte characters are mixed in. Only kDoubleByte has a lead byte table.
enum TKind : int8_t { kSingleByte = 1, kDoubleByte = 2, kFixedTwoBytes = 3, kMultiByte = 4 };

// Separates statuses about the text's bytes, which some callers tolerate, from failures such as a
// full buffer or a bad argument, which end in Fail.
bool IsBadBytes(UErrorCode status) {
    return status == U_INVALID_CHAR_FOUND || status == U_TRUNCATED_CHAR_FOUND ||
           status == U_ILLEGAL_CHAR_FOUND;
}

[[noreturn]] void Fail() {
    ThrowError(kStatusBadParameter);
}

// The encoding's bytes of faked double-byte cells: both bytes of a cell with a lead byte, the
// second alone otherwise.
std::vector<uint8_t> Unfake(const uint8_t* cells, int32_t cellCount) {
    std::vector<uint8_t> bytes;
    // Two bytes a cell is the most that can come out. The cells 00 41 82 A0 give the three bytes
    // 41 82 A0.
    bytes.reserve(static_cast<size_t>(cellCount) * 2);
    for (int32_t i = 0; i < cellCount; ++i) {
        if (cells[2 * i] != 0) bytes.push_back(cells[2 * i]);
        bytes.push_back(cells[2 * i + 1]);
    }
    return bytes;
}

} // namespace

// A translator owns one converter and uses it in every conversion, so calls on one object must not
// overlap. Init has to run once before any other method, because the kind, the byte width, the
// lead byte table and the substitution bytes that steer them are set there. Text runs go through
// Decode and the plain TranslateFromUnicode; single units go through DecodeOne, EncodeUnit and
// UnitBytes.
class XScriptTranslator final : public XBase<TInterfaceList<IScriptTranslator>> {
public:
    // The object takes over the converter: its destructor closes it, so the creator must not close
    // it once construction is done.
    XScriptTranslator(uint16_t code, UConverter* c) : encoding(code), converter(c) {}
    ~XScriptTranslator() override { ucnv_close(converter); }

    // Reads the substitution bytes, the missing character and the kind; throws when the
    // converter cannot serve as a translator of `code`.
    void Init(uint16_t code) {
        UErrorCode status = U_ZERO_ERROR;
        // In and out: the library reads the room from it and writes back the length.
        substitutionCount = static_cast<int8_t>(sizeof substitution);
        ucnv_getSubstChars(converter, reinterpret_cast<char*>(substitution), &substitutionCount,
                           &status);
        if (U_FAILURE(status)) Fail();
        // Decodes the substitution bytes to learn which unit they stand for. If they are the byte
        // 0x3F, missing becomes '?', and a '?' in the source can later be told from a character
        // that was replaced. Without substitution bytes missing stays 0.
        if (substitutionCount > 0) {
            UChar unit = 0;
            UChar* target = &unit;
            const char* source = reinterpret_cast<const char*>(substitution);
            ucnv_reset(converter);
            ucnv_toUnicode(converter, &target, &unit + 1, &source, source + substitutionCount,
                           nullptr, true, &status);
            if (U_FAILURE(status)) Fail(); // more than one unit: the room is full
            missing = unit;
        }
        // Has to be in place before anything is encoded: a soft hyphen the encoding lacks then
        // yields the substitution bytes, so it takes up room and can be counted as missing,
        // instead of yielding no bytes at all.
        ucnv_setFromUCallBack(converter, SubstituteEvenIgnorable, nullptr, nullptr, nullptr,
                              &status);
        if (U_FAILURE(status)) Fail();
        // The most bytes the library writes for one UTF-16 unit. Destination buffers are taken to
        // hold count times this many bytes.
        mostBytes = ucnv_getMaxCharSize(converter);
        if (mostBytes <= 1) {
            kind = kSingleByte;
        } else if (mostBytes > 2) {
            kind = kMultiByte;
        } else if (ucnv_getMinCharSize(converter) == 2) {
            kind = kFixedTwoBytes;
        } else {
            kind = kDoubleByte;
            // Fills one flag for each of the 256 byte values; the flag is set when the byte opens
            // a two-byte character.
            ucnv_getStarters(converter, leadBytes, &status);
            if (U_FAILURE(status)) Fail();
            encoding |= kDoubleByteBits;
        }
        if (code != kEncodingUTF8Code && (kind == kFixedTwoBytes || kind == kMultiByte))
            ThrowError(kStatusNotAvailable);
        // The callback below goes with the turning back and is set only when the table needs it;
        // for other converters the to-Unicode callback stays as it was.
        rotatedControls = kind != kMultiByte && RotatesPCControls(converter);
        if (rotatedControls)
            ucnv_setToUCallBack(converter, SubstituteReplacementCharacter, nullptr, nullptr,
                                nullptr, &status);
        if (U_FAILURE(status)) Fail();
        // The substitution bytes were decoded before rotatedControls was known, so the unit is
        // turned back only now. A substitution byte 0x7F, read by such a table as U+001A, ends up
        // as U+007F, the form in which callers pass and receive it.
        missing = Decoded(missing);
    }

    uint16_t Encoding() override { return encoding; }
    bool SingleByte() override { return kind == kSingleByte; }

    // Two bytes are packed with the first one high: FC FC gives 0xFCFC. Other lengths do not fit
    // this form and answer 0.
    uint16_t SubstituteCode() override {
        if (substitutionCount == 1) return substitution[0];
        if (substitutionCount == 2)
            return static_cast<uint16_t>(substitution[0] * 256 + substitution[1]);
        return 0;
    }

    char16_t TranslateByteToUnicode(uint8_t byte) override {
        if (kind == kFixedTwoBytes || kind == kMultiByte) return missing;
        // A lead byte means nothing without its trail, so it is answered from the table without
        // asking the converter.
        if (kind == kDoubleByte && leadBytes[byte]) return kNoCharacter;
        return DecodeOne(&byte, 1, nullptr);
    }

    char16_t TranslateDoubleByteToUnicode(uint8_t lead, uint8_t trail) override {
        if (kind == kSingleByte || kind == kMultiByte) return missing;
        if (kind == kDoubleByte && !leadBytes[lead]) return kNoCharacter;
        const uint8_t bytes[2] = {lead, trail};
        int32_t used = 0;
        const char16_t c = DecodeOne(bytes, 2, &used);
        // The converter may take only the first byte when the second cannot follow it; then the
        // pair is not one character, whatever was decoded.
        return used == 2 ? c : kNoCharacter;
    }

    // The two maps link units and bytes, and each has one closing entry past its end. For 'A' and
    // U+3042 in Shift-JIS (41 82 A0), sourceToDestination is 0, 1, 3 and destinationToSource is 0,
    // 1, -1, 2, where -1 marks a byte inside a character. The maps therefore need room for count +
    // 1 entries and for the written bytes + 1.
    int32_t TranslateFromUnicode(THandle* source, uint8_t* destination, int32_t count,
                                 int16_t* sourceToDestination, int16_t* destinationToSource,
                                 int32_t* missingCount) override {
        const auto* units = reinterpret_cast<const char16_t*>(source->Lock());
        if (!sourceToDestination && !destinationToSource)
            return TranslateFromUnicode(units, destination, count, missingCount);
        if (missingCount) *missingCount = 0;
        int32_t total = 0;
        // Each unit is converted by itself so that its byte offset is known. The two halves of a
        // surrogate pair therefore reach the converter separately.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t n =
                EncodeUnit(units[i], destination + total, count * mostBytes - total, missingCount);
            if (sourceToDestination) sourceToDestination[i] = static_cast<int16_t>(total);
            if (destinationToSource)
                for (int32_t b = 0; b < n; ++b)
                    destinationToSource[total + b] = static_cast<int16_t>(b == 0 ? i : -1);
            total += n;
        }
        if (sourceToDestination) sourceToDestination[count] = static_cast<int16_t>(total);
        if (destinationToSource) destinationToSource[total] = static_cast<int16_t>(count);
        return total;
    }

    // A null source handle means that the units come from the stream, which is then read on by
    // count * 2 bytes.
    int32_t TranslateFromUnicode(THandle* source, TStream* stream, THandle* destination,
                                 int32_t count, int32_t* missingCount) override {
        if (source) {
            return TranslateFromUnicode(reinterpret_cast<const char16_t*>(source->Lock()),
                                        destination->Lock(), count, missingCount);
        }
        std::vector<char16_t> units(static_cast<size_t>(std::max(count, 0)));
        stream->Read(count * 2, units.data());
        return TranslateFromUnicode(units.data(), destination->Lock(), count, missingCount);
    }

    // With missingCount the units are encoded one by one, since only then can each result be
    // compared with the substitution bytes. Without it the whole run goes through the converter at
    // once, which also keeps surrogate pairs together. Both ways take the destination to have
    // count * mostBytes bytes.
    int32_t TranslateFromUnicode(const char16_t* source, uint8_t* destination, int32_t count,
                                 int32_t* missingCount) override {
        if (count <= 0) {
            if (missingCount) *missingCount = 0;
            return 0;
        }
        if (missingCount) {
            *missingCount = 0;
            int32_t total = 0;
            for (int32_t i = 0; i < count; ++i)
                total += EncodeUnit(source[i], destination + total, count * mostBytes - total,
                                    missingCount);
            return total;
        }
        // The source is const, so the controls are exchanged in a copy, which has to live until
        // the conversion below is done.
        std::vector<char16_t> rotated;
        if (rotatedControls) {
            rotated.assign(source, source + count);
            for (char16_t& u : rotated)
                u = RotateForEncoding(u);
            source = rotated.data();
        }
        ucnv_reset(converter);
        UErrorCode status = U_ZERO_ERROR;
        char* target = reinterpret_cast<char*>(destination);
        const UChar* from = reinterpret_cast<const UChar*>(source);
        ucnv_fromUnicode(converter, &target, target + count * mostBytes, &from, from + count,
                         nullptr, true, &status);
        if (U_FAILURE(status)) Fail();
        return static_cast<int32_t>(target - reinterpret_cast<char*>(destination));
    }

    // Moves the handle or the stream past the bytes really converted, so that a lead byte cut off
    // at the end is read again by the next call. With 5 bytes from stream position 100, the last
    // of them a lone lead byte, 4 are consumed and the stream is set to 104.
    int32_t TranslateToUnicode(uint16_t flags, THandle* source, TStream* stream,
                               THandle* destination, int32_t byteCount, int32_t* used) override {
        std::vector<uint8_t> buffer;
        const uint8_t* bytes;
        int32_t noted = 0;
        if (source) {
            bytes = source->Lock();
        } else {
            noted = stream->GetPos();
            buffer.resize(static_cast<size_t>(std::max(byteCount, 0)));
            stream->Read(byteCount, buffer.data());
            bytes = buffer.data();
        }
        int32_t consumed = 0;
        const int32_t n = TranslateToUnicode(
            flags, bytes, reinterpret_cast<char16_t*>(destination->Lock()), byteCount, &consumed);
        if (source)
            *source += consumed;
        else
            stream->SetPos(noted + consumed);
        if (used) *used = byteCount;
        return n;
    }

    // Allows one unit for each source byte, so the destination needs room for byteCount units.
    // More output than that throws, because a full buffer is not accepted here.
    int32_t TranslateToUnicode(uint16_t flags, const uint8_t* source, char16_t* destination,
                               int32_t byteCount, int32_t* used) override {
        if (used) *used = 0;
        if (byteCount <= 0) return 0;
        return Decode(flags, source, byteCount, destination, byteCount, used, false);
    }

    char16_t TranslateToUnicode(uint16_t flags, const uint8_t* source, int32_t byteCount,
                                int32_t* used) override {
        // The source is one two-byte cell. Cell 00 41 is decoded from its second byte alone, cell
        // 82 A0 from both, and either way the caller moves on by the 2 bytes of the cell.
        if (flags & kTranslateFakedDouble) {
            const bool two = source[0] != 0;
            const uint8_t* bytes = two ? source : source + 1;
            int32_t n = 0;
            const char16_t c = TranslateToUnicode(
                static_cast<uint16_t>(flags & ~kTranslateFakedDouble), bytes, two ? 2 : 1, &n);
            if (used) *used = 2;
            return c;
        }
        // Needs at least one byte: with no input the library reports a failure that is neither
        // truncated nor illegal, and this throws.
        ucnv_reset(converter);
        UErrorCode status = U_ZERO_ERROR;
        const char* at = reinterpret_cast<const char*>(source);
        const UChar32 c = ucnv_getNextUChar(converter, &at, at + std::max(byteCount, 0), &status);
        const int32_t consumed = static_cast<int32_t>(at - reinterpret_cast<const char*>(source));
        if (status == U_TRUNCATED_CHAR_FOUND) {
            // Answering 1 rather than 0 lets a caller that loops over bytes move on past the
            // truncated one.
            if (used) *used = 1;
            return kNoCharacter;
        }
        if (used) *used = consumed;
        if (status == U_ILLEGAL_CHAR_FOUND) return kIllegalCharacter;
        if (U_FAILURE(status)) Fail();
        // A character beyond U+FFFF needs two units and the result holds one, so the missing
        // character stands for it; used still covers all its bytes.
        return c > 0xFFFF ? missing : Decoded(static_cast<char16_t>(c));
    }

    // Takes a source length and a limit of units, and stops at whichever is reached first.
    int32_t TranslateToUnicode(uint16_t flags, const uint8_t** source, TStream* stream,
                               int32_t byteCount, char16_t* destination,
                               int32_t mostUnits) override {
        std::vector<uint8_t> buffer;
        const auto bytesOf = [&](int32_t n) -> const uint8_t* {
            if (source && *source) return *source;
            buffer.resize(static_cast<size_t>(std::max(n, 0)));
            stream->Read(n, buffer.data());
            return buffer.data();
        };
        if (kind == kSingleByte) {
            // One byte gives one unit here, so the smaller of the two limits serves for both and
            // no more than that is read from the stream.
            const int32_t n = std::min(byteCount, mostUnits);
            return TranslateToUnicode(flags, bytesOf(n), destination, n, nullptr);
        }
        if (flags & kTranslateFakedDouble) byteCount = std::min(byteCount, 2 * mostUnits);
        const uint8_t* bytes = bytesOf(byteCount);
        // There is a unit of room for each byte, so the call with the strict room check will do.
        // Otherwise the destination may fill before the bytes run out, and the last argument of
        // Decode makes that a normal end.
        if (mostUnits >= byteCount)
            return TranslateToUnicode(flags, bytes, destination, byteCount, nullptr);
        return Decode(flags, bytes, byteCount, destination, mostUnits, nullptr, true);
    }

    // Writes a two-byte cell for each character, the reverse of Unfake, and answers the number of
    // cells: 41 82 A0 becomes 00 41 82 A0 and gives 2. The destination needs up to 2 * byteCount
    // bytes.
    int32_t TranslateToFakedDouble(THandle* source, TStream* stream, THandle* destination,
                                   int32_t byteCount, int32_t* used) override {
        const uint8_t* text = source ? source->Lock() : nullptr;
        uint8_t* cells = destination->Lock();
        int32_t consumed = 0;
        int32_t written = 0;
        const auto next = [&]() { return text ? text[consumed] : stream->ReadByte(); };
        while (consumed < byteCount) {
            const uint8_t b = next();
            if (kind == kDoubleByte && leadBytes[b]) {
                if (consumed + 1 >= byteCount) break; // a lead byte without its trail
                // Must come before the trail is fetched, because next() reads the handle's text at
                // the index consumed.
                ++consumed;
                cells[2 * written] = b;
                cells[2 * written + 1] = next();
            } else {
                cells[2 * written] = 0;
                cells[2 * written + 1] = b;
            }
            ++consumed;
            ++written;
        }
        if (source) *source += consumed;
        if (used) *used = consumed;
        return written;
    }

    int32_t CountFromUnicode(const char16_t* source, int32_t count,
                             int32_t* missingCount) override {
        if (missingCount) *missingCount = 0;
        if (count <= 0) return 0;
        // A single-byte converter writes one byte a unit, so the count needs no conversion unless
        // missing characters are to be counted too.
        if (kind == kSingleByte && !missingCount) return count;
        int32_t total = 0;
        for (int32_t i = 0; i < count; ++i)
            total += UnitBytes(source[i], missingCount);
        return total;
    }

    // Where the width is fixed the answer is plain arithmetic: one byte a unit for single-byte
    // kinds, two bytes a cell for faked text, so a limit of 7 bytes holds 3 cells. Otherwise the
    // sizes are added up unit by unit, and a stream stays behind the units read from it.
    int32_t FitFromUnicode(uint16_t flags, THandle* source, TStream* stream, int32_t count,
                           int32_t byteLimit) override {
        if (count <= 0) return 0;
        if (kind == kSingleByte) return std::min(count, byteLimit);
        if (flags & kTranslateFakedDouble) return std::min(count, byteLimit / 2);
        if (byteLimit >= 2 * count) return count;
        const auto* units = source ? reinterpret_cast<const char16_t*>(source->Lock()) : nullptr;
        int32_t sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            uint16_t u = 0;
            if (units)
                u = units[i];
            else
                *stream >> u;
            sum += UnitBytes(u, nullptr);
            if (sum >= byteLimit) return i;
        }
        return count;
    }

    int32_t CountCharacters(int32_t mostUnits, uint16_t flags, TStream* stream, int32_t byteCount,
                            int32_t* used) override {
        // These two cases are settled from the lengths alone, so CountToUnicode never touches the
        // null source and the stream is not read.
        if (kind == kSingleByte || (flags & kTranslateFakedDouble))
            return CountToUnicode(mostUnits, flags, nullptr, byteCount, used);
        const int32_t at = stream->GetPos();
        std::vector<uint8_t> buffer(static_cast<size_t>(std::max(byteCount, 0)));
        const int32_t read = stream->ReadMax(byteCount, buffer.data());
        // Counting only looks ahead: the position is put back so that the caller can still read
        // the same bytes.
        stream->SetPos(at);
        return CountToUnicode(mostUnits, flags, buffer.data(), read, used);
    }

    int32_t CountCharacters(int32_t mostUnits, uint16_t flags, THandle* source, int32_t byteCount,
                            int32_t* used) override {
        return CountToUnicode(mostUnits, flags, source->Lock(), byteCount, used);
    }

    int32_t CountToUnicode(int32_t mostUnits, uint16_t flags, const uint8_t* source,
                           int32_t byteCount, int32_t* used) override {
        if (kind == kSingleByte) {
            const int32_t n = std::min(byteCount, mostUnits);
            if (used) *used = n;
            return n;
        }
        if (flags & kTranslateFakedDouble) {
            // Two bytes a cell: 10 bytes with mostUnits 3 use 6 bytes and count 3.
            const int32_t c = std::min(byteCount, 2 * mostUnits);
            if (used) *used = c;
            return c / 2;
        }
        ucnv_reset(converter);
        const char* at = reinterpret_cast<const char*>(source);
        const char* limit = at + std::max(byteCount, 0);
        int32_t count = 0;
        // Follows at, but only past characters that were counted. With mostUnits 3 and 2 units
        // counted, a character that needs two more ends the loop, and used leaves its bytes out
        // although the converter has read them.
        const char* counted = at;
        while (at < limit) {
            UErrorCode status = U_ZERO_ERROR;
            const UChar32 c = ucnv_getNextUChar(converter, &at, limit, &status);
            if (U_FAILURE(status)) Fail();
            if (c > 0xFFFF) {
                if (mostUnits <= 0 || count + 2 > mostUnits) break;
                count += 2;
            } else {
                count += 1;
            }
            counted = at;
            if (mostUnits > 0 && count >= mostUnits) break;
        }
        if (used) *used = static_cast<int32_t>(counted - reinterpret_cast<const char*>(source));
        return count;
    }

    // Answers the index of the first unit the encoding lacks, or count when it has them all.
    int32_t CodesAvailable(const char16_t* source, int32_t count) override {
        ucnv_reset(converter);
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int32_t>(mostBytes, 4)));
        for (int32_t i = 0; i < count; ++i) {
            const int32_t n =
                EncodeAlone(source[i], bytes.data(), static_cast<int32_t>(bytes.size()), true);
            // The missing character itself encodes to the substitution bytes quite properly, so it
            // does not count as lacking.
            if (source[i] != missing && IsSubstitution(bytes.data(), n)) return i;
        }
        return count;
    }

    // Rates how well the bytes read as text in this encoding; higher is better. Native letters
    // add, foreign letters and characters of some other classes subtract, undecodable ones cost
    // kUnknownCost, and typical word lengths add at the end. With a stream, at most kSniffBytes
    // are read, and a byteCount of 0 means all of them.
    int32_t SniffScore(const uint8_t* source, TStream* stream, int32_t byteCount) override {
        std::vector<uint8_t> buffer;
        if (stream) {
            buffer.resize(kSniffBytes);
            const int32_t read = stream->ReadMax(kSniffBytes, buffer.data());
            if (byteCount == 0 || byteCount > read) byteCount = read;
            source = buffer.data();
        }
        int32_t score = 0, native = 0, foreign = 0, classZero = 0, other = 0, words = 0;
        int32_t wordLetters = 0, wordForeign = 0;
        const auto endWord = [&]() {
            if (wordLetters > 0) {
                ++words;
                // A third of the word's letters, rounded up, may be foreign without a penalty. In
                // a word of 7 letters n is 3, so 3 foreign letters cost nothing and 5 cost 5 / 3 =
                // 1.
                const int32_t n = (wordLetters + 2) / 3;
                if (wordForeign > n) score -= wordForeign / n;
            }
            wordLetters = wordForeign = 0;
        };
        int32_t remaining = byteCount;
        int32_t budget = kSniffCharacters;
        const uint8_t* at = source;
        for (;;) {
            int32_t used = 0;
            // The check on remaining keeps an empty range from the converter, which would throw.
            // It leaves used at 0 instead, and that ends the loop.
            const char16_t c =
                remaining > 0 ? TranslateToUnicode(encoding, at, remaining, &used) : kNoCharacter;
            remaining -= used;
            --budget;
            const bool last = used <= 0 || remaining < 0 || budget < 0;
            at += std::max(used, 0);
            // An undecodable character neither ends the current word nor counts as a letter; the
            // loop goes on with the next bytes.
            if (!last && (c == kNoCharacter || c == missing)) {
                score -= kUnknownCost;
                continue;
            }
            const int32_t type = CScriptManager::CharType(c);
            if (type == 4) {
                // Native means A to Z in either case for a single-byte encoding, and U+3041 to
                // U+84FF for the other kinds.
                const bool isNative = kind == kSingleByte
                                          ? ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
                                          : (c >= 0x3041 && c <= 0x84FF);
                ++wordLetters;
                if (isNative) {
                    ++native;
                } else {
                    ++foreign;
                    ++wordForeign;
                }
            } else {
                if (type == 0 && !last) ++classZero;
                if (type >= 6) ++other;
                endWord();
            }
            if (last) break;
        }
        // Closes a word that was still open when the loop ended; after a word that was already
        // closed it does nothing.
        endWord();
        score += native - 2 * classZero - other - foreign;
        if (words > 0) {
            const int32_t average = (native + foreign) / words;
            int32_t factor = average;
            // For single-byte text the factor peaks at an average word length of 7 letters: 3
            // gives 0, 5 gives 2, 7 gives 4, 11 gives 0, and longer words turn negative. 40
            // letters in 8 words average 5 and add 40 * 2 / 10 = 8.
            if (kind == kSingleByte) factor = average >= 7 ? 11 - average : average - 3;
            score += (native + foreign) * factor / 10;
        }
        return score;
    }

    bool IsWholeCharacter(uint8_t byte) override {
        return TranslateByteToUnicode(byte) != kNoCharacter;
    }

    // Ten units are added for bytes beyond the text itself, as the library's own sizing macro
    // does: 20 units at 2 bytes each give 60.
    int32_t MaxDestBytesForString(int32_t count) override { return mostBytes * (count + 10); }

private:
    // A unit as the converter decoded it, and a unit as the converter is to encode it.
    char16_t Decoded(char16_t u) const { return rotatedControls ? UnrotateDecoded(u) : u; }
    char16_t Encoded(char16_t u) const { return rotatedControls ? RotateForEncoding(u) : u; }

    // Decodes one character of the bytes; 0xFFFF for invalid or truncated bytes.
    char16_t DecodeOne(const uint8_t* bytes, int32_t count, int32_t* used) {
        ucnv_reset(converter);
        UErrorCode status = U_ZERO_ERROR;
        const char* at = reinterpret_cast<const char*>(bytes);
        const UChar32 c = ucnv_getNextUChar(converter, &at, at + count, &status);
        // Set before the status is looked at, so the caller learns the length even when the answer
        // is U+FFFF.
        if (used) *used = static_cast<int32_t>(at - reinterpret_cast<const char*>(bytes));
        if (status == U_INVALID_CHAR_FOUND || status == U_TRUNCATED_CHAR_FOUND) return kNoCharacter;
        if (U_FAILURE(status)) Fail();
        return c > 0xFFFF ? missing : Decoded(static_cast<char16_t>(c));
    }

    // Decodes bytes (faked cells unfaked first) into at most `room` units; bad bytes pass as
    // the library handles them.
    int32_t Decode(uint16_t flags, const uint8_t* source, int32_t byteCount, char16_t* destination,
                   int32_t room, int32_t* used, bool fullIsFine) {
        // Declared out here because bytes may point into it until the conversion is over.
        std::vector<uint8_t> unfaked;
        const uint8_t* bytes = source;
        int32_t count = byteCount;
        if (flags & kTranslateFakedDouble) {
            unfaked = Unfake(source, byteCount / 2);
            bytes = unfaked.data();
            count = static_cast<int32_t>(unfaked.size());
        }
        ucnv_reset(converter);
        UErrorCode status = U_ZERO_ERROR;
        UChar* target = reinterpret_cast<UChar*>(destination);
        const char* at = reinterpret_cast<const char*>(bytes);
        // Not flushed: a lead byte at the end stays unconverted, for the caller to pass again
        // with its trail byte.
        ucnv_toUnicode(converter, &target, target + room, &at, at + count, nullptr, false, &status);
        // Bad bytes end the conversion without an exception, and what was decoded before them is
        // kept. A full destination is accepted only when the caller asked for that.
        if (U_FAILURE(status) && !IsBadBytes(status) &&
            !(fullIsFine && status == U_BUFFER_OVERFLOW_ERROR))
            Fail();
        // A separate status, because the library does nothing when handed one that already holds a
        // failure, and bad bytes may have left one in status.
        UErrorCode pendingStatus = U_ZERO_ERROR;
        const int32_t pending = std::max(ucnv_toUCountPending(converter, &pendingStatus), 0);
        // Bytes the converter has taken in but not yet turned into a character are subtracted: for
        // 41 82 with 82 a lead byte, at has moved by 2, 1 is pending and used is 1. For faked
        // cells the offset counts unfaked bytes, which mean nothing to the caller, so the whole
        // byteCount is reported.
        if (used)
            *used = (flags & kTranslateFakedDouble)
                        ? byteCount
                        : static_cast<int32_t>(at - reinterpret_cast<const char*>(bytes)) - pending;
        const int32_t written =
            static_cast<int32_t>(target - reinterpret_cast<UChar*>(destination));
        if (rotatedControls)
            for (int32_t i = 0; i < written; ++i)
                destination[i] = UnrotateDecoded(destination[i]);
        return written;
    }

    // One unit alone into bytes (end of input set); answers the bytes written.
    int32_t EncodeAlone(char16_t unit, uint8_t* destination, int32_t room, bool reset) {
        if (reset) ucnv_reset(converter);
        UErrorCode status = U_ZERO_ERROR;
        char* target = reinterpret_cast<char*>(destination);
        const char16_t given = Encoded(unit);
        const UChar* from = reinterpret_cast<const UChar*>(&given);
        // Flushing makes the converter finish with this unit rather than hold back a leading
        // surrogate for a partner that never comes.
        ucnv_fromUnicode(converter, &target, target + room, &from, from + 1, nullptr, true,
                         &status);
        if (U_FAILURE(status)) Fail();
        return static_cast<int32_t>(target - reinterpret_cast<char*>(destination));
    }

    bool IsSubstitution(const uint8_t* bytes, int32_t n) const {
        return n == substitutionCount &&
               std::memcmp(bytes, substitution, static_cast<size_t>(n)) == 0;
    }

    // Encodes one unit, counting it as missing when it came out as the substitution bytes.
    int32_t EncodeUnit(char16_t unit, uint8_t* destination, int32_t room, int32_t* missingCount) {
        const int32_t n = EncodeAlone(unit, destination, room, true);
        // A unit that is itself the missing character is no loss. If the substitution is '?', then
        // 'A', '?' and a character the encoding lacks give 41 3F 3F but add only 1. The count is
        // added to, so callers set it to 0 first.
        if (missingCount && unit != missing && IsSubstitution(destination, n)) ++*missingCount;
        return n;
    }

    // The bytes of one unit alone, for counting.
    int32_t UnitBytes(char16_t unit, int32_t* missingCount) {
        if (kind == kSingleByte) {
            uint8_t byte[4];
            const int32_t n = EncodeAlone(unit, byte, 4, true);
            if (missingCount && unit != missing && substitutionCount > 0 && n > 0 &&
                byte[0] == substitution[0])
                ++*missingCount;
            return n;
        }
        ucnv_reset(converter);
        char bytes[2];
        UErrorCode status = U_ZERO_ERROR;
        const UChar u = Encoded(unit);
        int32_t n = ucnv_fromUChars(converter, bytes, 2, &u, 1, &status);
        if (IsBadBytes(status)) {
            if (missingCount) ++*missingCount;
            // The unit would be written as the substitution, so its length is what counts.
            return substitutionCount;
        }
        // A two-byte result fills the buffer and leaves no room for the closing zero that the
        // library likes to add. That is only a warning; the length is right.
        if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
        if (U_FAILURE(status)) Fail();
        if (missingCount && unit != missing &&
            IsSubstitution(reinterpret_cast<const uint8_t*>(bytes), n))
            ++*missingCount;
        return n;
    }

    uint16_t encoding;
    UConverter* converter;
    // The unit that the substitution bytes decode to, with controls already turned back; also the
    // answer where a translation has no single unit to give.
    char16_t missing = 0;
    uint8_t substitution[4] = {};
    int8_t substitutionCount = 0;
    TKind kind = kSingleByte;
    // Filled only for kDoubleByte and zero for the other kinds, so it is to be read together with
    // kind.
    UBool leadBytes[256] = {};
    int8_t mostBytes = 1;
    bool rotatedControls = false; // the table keeps 0x1A, 0x1C and 0x7F at each other's code
};

// Answers null when the encoding has no converter name, the converter does not open or Init
// refuses it: the CException is released here and goes no further. Exceptions from later calls on
// the translator do reach the caller.
IScriptTranslator* XICUService::MakeScriptTranslator(uint16_t code) {
    try {
        TempRef<CStr> name(EncodingToConverterName(code));
        if (!name) ThrowError(kStatusNotAvailable);
        const std::string text = name->ToUTF8();
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(text.c_str(), &status);
        if (U_FAILURE(status) || !converter) {
            // Until the translator is constructed nobody owns the converter, so it has to be
            // closed by hand on this way out.
            if (converter) ucnv_close(converter);
            ThrowError(kStatusBadParameter);
        }
        TempRef<XScriptTranslator> translator(new XScriptTranslator(code, converter));
        translator->Init(code);
        return static_cast<IScriptTranslator*>(translator->AcquireInterface(IID_IScriptTranslator));
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

} // namespace Sorvex

// The script manager's handle and stream forms: translations, counts and fits of texts that lie
// in a handle's block or come from a stream, and the character services over handles. UTF-16
// (0x8000) is copied and counted here; every other encoding goes through its translator.
#include "text/encodings/script_manager.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/character.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Has two meanings in ReadUnicode: as its result, that no character could be read, and as a
// translator's answer, that the byte is a lead byte needing a trail byte.
constexpr char16_t kNothingLeft = 0xFFFF;
constexpr char16_t kBackslash = 0x5C;
constexpr char16_t kPlainByteLimit = 126; // bytes up to here are their own character

// Bytes taken one at a time from a handle (its offset moving) or from a stream.
class TByteSource {
public:
    // Both pointers are borrowed, and the caller's own handle or stream is what moves. The handle
    // wins when both are given; with neither, the constructor throws, so the other methods need no
    // check.
    TByteSource(THandle* h, TStream* s) : handle(h), stream(s) {
        if (!handle && !stream) ThrowError(kStatusMissing);
    }
    uint8_t Next() {
        if (!handle) return stream->ReadByte();
        // The byte is fetched before the offset moves, because Lock points at the current offset.
        const uint8_t b = *handle->Lock();
        *handle += 1;
        return b;
    }
    // A count of zero or less reads nothing and leaves the position alone. The handle branch does
    // no bounds check, so the caller must know that count bytes follow the offset.
    void Read(int32_t count, void* into) {
        if (count <= 0) return;
        if (!handle) {
            stream->Read(count, into);
            return;
        }
        std::memcpy(into, handle->Lock(), static_cast<size_t>(count));
        *handle += count;
    }
    // Steps back exactly one byte, undoing one Next. For the stream, the second argument 1 makes
    // the move relative to the current position.
    void PutBack() {
        if (handle)
            *handle += -1;
        else
            stream->SetPos(-1, 1);
    }

private:
    THandle* handle;
    TStream* stream;
};

} // namespace

// Pointer form with a stream as fallback: the stream is read only if src or the pointer it refers
// to is null. Returns the number of UTF-16 units written to dst.
int32_t CScriptManager::TranslateToUnicode(uint16_t encoding, const void** src, TStream* stream,
                                           int32_t byteCount, char16_t* dst,
                                           int32_t dstCount) const {
    if (byteCount < 1 || dstCount < 1 || !dst) return 0;
    const bool fromPointer = src && *src;
    if (!fromPointer && !stream) ThrowError(kStatusMissing);
    if (encoding == kEncodingUnicode) {
        // Limits the copy to whole units and to the room in dst. With byteCount 7 and dstCount 2
        // this is min(6, 4), so 4 bytes are copied and 2 units returned.
        const int32_t bytes = std::min(byteCount & ~1, 2 * dstCount);
        if (fromPointer)
            std::memcpy(dst, *src, static_cast<size_t>(bytes));
        else
            stream->Read(bytes, dst);
        return bytes / 2;
    }
    const auto** bytes = reinterpret_cast<const uint8_t**>(src);
    return SlowGetScriptTranslator(encoding)->TranslateToUnicode(encoding, bytes, stream, byteCount,
                                                                 dst, dstCount);
}

// Handle form: dst receives units from its offset on, and src or the stream ends up just behind
// the bytes consumed. No size of dst is passed, so it must have room for as many units as the
// translation of byteCount bytes can give.
int32_t CScriptManager::TranslateToUnicode(uint16_t encoding, THandle* src, TStream* stream,
                                           const THandle& dst, int32_t byteCount,
                                           int32_t* consumed) const {
    int32_t used = 0;
    // Pointing consumed at a local gives the code below a valid count even when the caller wants
    // none, as the source is moved by it.
    if (!consumed) consumed = &used;
    *consumed = 0;
    if (byteCount < 1) return 0;
    TByteSource source(src, stream);
    if (encoding == kEncodingUnicode) {
        // An odd last byte is half a unit and stays unread: of 7 bytes, 6 are taken and 3 units
        // returned.
        const int32_t bytes = byteCount & ~1;
        source.Read(bytes, dst.Lock());
        *consumed = bytes;
        return bytes / 2;
    }
    // Through the pointer form (the translator, or the built-in tables without the Unicode
    // service); the source moves on by what was consumed.
    auto* units = reinterpret_cast<char16_t*>(dst.Lock());
    if (src) {
        const int32_t n = TranslateToUnicode(encoding, src->Lock(), units, byteCount, consumed);
        *src += *consumed;
        return n;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(byteCount));
    // The stream may hold fewer bytes than asked for, so everything after this works with read,
    // not byteCount.
    const int32_t read = stream->ReadMax(byteCount, bytes.data());
    const int32_t n = TranslateToUnicode(encoding, bytes.data(), units, read, consumed);
    // Gives back the bytes read but not translated, such as a character cut off at the end. With
    // 10 read and 9 consumed the move is -1, and the next call starts at that byte.
    stream->SetPos(*consumed - read, 1);
    return n;
}

// Widens through unsigned short, so no sign is carried into the unit. A negative count copies
// nothing and returns 0.
int32_t CScriptManager::TranslateToUnicode(const TChar* chars, char16_t* dst, int32_t count) {
    if (!chars || !dst) return 0;
    for (int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<unsigned short>(chars[i]);
    return std::max(count, 0);
}

int32_t CScriptManager::TranslateFromUnicode(uint16_t encoding, const THandle& src, uint8_t* dst,
                                             int32_t count, int16_t* sourceToDestination,
                                             int16_t* destinationToSource, int32_t* lost) const {
    if (lost) *lost = 0;
    if (count < 1 || !dst) return 0;
    // The translator takes a handle it may change; working on a copy keeps the offset of the
    // caller's const handle where it was.
    THandle source(src);
    if (encoding == kEncodingUnicode) {
        std::memcpy(dst, source.Lock(), static_cast<size_t>(count) * 2);
        // The offset maps are optional and include the end position, so they need count + 1 and 2
        // * count + 1 entries. For 2 units the first is 0, 2, 4 and the second 0, -1, 1, -1, 2,
        // where -1 marks a byte in the middle of a unit.
        for (int32_t i = 0; sourceToDestination && i <= count; ++i)
            sourceToDestination[i] = static_cast<int16_t>(2 * i);
        for (int32_t b = 0; destinationToSource && b <= 2 * count; ++b)
            destinationToSource[b] = static_cast<int16_t>(b % 2 && b < 2 * count ? -1 : b / 2);
        return count * 2;
    }
    return SlowGetScriptTranslator(encoding)->TranslateFromUnicode(
        &source, dst, count, sourceToDestination, destinationToSource, lost);
}

// Here count is in units, while the result is in bytes. In the UTF-16 case the source moves on by
// count * 2 bytes and dst must have room for as many.
int32_t CScriptManager::TranslateFromUnicode(uint16_t encoding, THandle* src, TStream* stream,
                                             const THandle& dst, int32_t count,
                                             int32_t* lost) const {
    if (lost) *lost = 0;
    if (count < 1) return 0;
    if (!src && !stream) ThrowError(kStatusMissing);
    if (encoding == kEncodingUnicode) {
        TByteSource(src, stream).Read(count * 2, dst.Lock());
        return count * 2;
    }
    THandle target(dst);
    return SlowGetScriptTranslator(encoding)->TranslateFromUnicode(src, stream, &target, count,
                                                                   lost);
}

// Tells how many of count units fit into byteLimit bytes. The source is needed only for the
// translator, so the earlier answers come even without one. For UTF-16 a limit of 7 bytes and 5
// units gives 7 / 2 = 3, and a negative limit gives 0.
int32_t CScriptManager::FitFromUnicode(uint16_t encoding, THandle* src, TStream* stream,
                                       int32_t count, int32_t byteLimit) const {
    if (count < 1) return 0;
    if (byteLimit >= 2 * count) return count;
    if (encoding == kEncodingUnicode) return std::max(byteLimit, 0) / 2;
    if (!src && !stream) ThrowError(kStatusMissing);
    return SlowGetScriptTranslator(encoding)->FitFromUnicode(encoding, src, stream, count,
                                                             byteLimit);
}

int32_t CScriptManager::TranslateToFakedDouble(uint16_t encoding, THandle* src, TStream* stream,
                                               const THandle& dst, int32_t byteCount,
                                               int32_t* consumed) const {
    if (consumed) *consumed = 0;
    if (byteCount < 1) return 0;
    if (!src && !stream) ThrowError(kStatusMissing);
    THandle target(dst);
    return SlowGetScriptTranslator(encoding)->TranslateToFakedDouble(src, stream, &target,
                                                                     byteCount, consumed);
}

// Turns pairs of bytes back into ordinary mixed-width text. Here count is the number of pairs, so
// src must hold 2 * count bytes. A zero first byte marks a single-byte character and is dropped:
// the pairs 00 41 and 82 A0 are written as 41 82 A0, and 3 is returned.
int32_t CScriptManager::TranslateFromFakedDouble(const uint8_t* src, int32_t count, TStream* dst) {
    if (!src || !dst || count <= 0) return 0;
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t first = src[2 * i], second = src[2 * i + 1];
        if (first) {
            dst->Write(1, &first);
            ++written;
        }
        dst->Write(1, &second);
        ++written;
    }
    return written;
}

// Reads one character and lowers remaining by the bytes taken. An incomplete character at the end
// takes nothing and leaves remaining at 1, so a loop must stop on 0xFFFF and not wait for
// remaining to reach 0.
char16_t CScriptManager::ReadUnicode(uint16_t encoding, THandle* src, TStream* stream,
                                     int32_t* remaining) const {
    if (!remaining || *remaining < 1 || (!src && !stream)) return kNothingLeft;
    TByteSource source(src, stream);
    if (encoding == kEncodingUnicode) {
        if (*remaining < 2) return kNothingLeft;
        char16_t u;
        source.Read(2, &u);
        *remaining -= 2;
        return u;
    }
    const uint8_t b = source.Next();
    *remaining -= 1;
    // Plain bytes skip the translator lookup. The backslash does not, because some encodings, such
    // as variants of Shift-JIS, have another character at that byte.
    if (b <= kPlainByteLimit && b != kBackslash) return b;
    Sorvex::IScriptTranslator* translator = SlowGetScriptTranslator(encoding);
    const char16_t u = translator->TranslateByteToUnicode(b);
    if (u != kNothingLeft) return u; // -1: a lead byte
    if (*remaining < 1) {
        // The lead byte is the last one available. It is put back and counted again, so the caller
        // can add more bytes and read the whole character later.
        source.PutBack();
        *remaining = 1;
        return kNothingLeft;
    }
    const uint8_t trail = source.Next();
    *remaining -= 1;
    return translator->TranslateDoubleByteToUnicode(b, trail);
}

char16_t CScriptManager::ReadUnicode(uint16_t encoding, TStream* stream, int32_t* remaining) const {
    return ReadUnicode(encoding, nullptr, stream, remaining);
}

// Counts at most maxChars characters in byteCount bytes and reports the bytes they cover. Only the
// double-byte case looks at the text; the other two are plain arithmetic and leave the source
// unread.
int32_t CScriptManager::CountCharacters(int32_t maxChars, uint16_t encoding, THandle* src,
                                        TStream* stream, int32_t byteCount,
                                        int32_t* bytesUsed) const {
    int32_t used = 0;
    if (!bytesUsed) bytesUsed = &used;
    *bytesUsed = 0;
    if (byteCount < 1 || maxChars < 1) return 0;
    if (encoding & kEncodingDoubleByteBit) {
        // Unlike SlowGetScriptTranslator's result elsewhere, this one is tested for null, and a
        // missing translator gives a count of 0.
        Sorvex::IScriptTranslator* translator = MakeScriptTranslator(encoding, false);
        if (!translator || (!src && !stream)) return 0;
        return src ? translator->CountCharacters(maxChars, encoding, src, byteCount, bytesUsed)
                   : translator->CountCharacters(maxChars, encoding, stream, byteCount, bytesUsed);
    }
    // Two bytes make a character here. With 7 bytes and maxChars 5 this is min(7, 10) rounded down
    // to 6, so 3 characters.
    if (encoding & kEncodingMultiByteBit) {
        *bytesUsed = std::min(byteCount, 2 * maxChars) & ~1;
        return *bytesUsed / 2;
    }
    *bytesUsed = std::min(maxChars, byteCount);
    return *bytesUsed;
}

int32_t CScriptManager::CountCharacters(uint16_t encoding, THandle* src, TStream* stream,
                                        int32_t byteCount, int32_t* bytesUsed) const {
    // A character takes at least one byte, so byteCount as the character limit never cuts the
    // count short.
    return CountCharacters(byteCount, encoding, src, stream, byteCount, bytesUsed);
}

int32_t CScriptManager::CountFromUnicode(uint16_t encoding, const char16_t* src, int32_t count,
                                         int32_t* lost) const {
    if (lost) *lost = 0;
    if (!src || count < 1) return 0;
    // The program's own forms hold every character.
    if (encoding == kEncodingUnicode || encoding == kEncodingUTF8)
        return CountFromUnicode(encoding, src, count);
    return SlowGetScriptTranslator(encoding)->CountFromUnicode(src, count, lost);
}

int32_t CScriptManager::CountToUnicode(uint16_t encoding, const uint8_t* src, int32_t byteCount,
                                       int32_t* consumed) const {
    if (consumed) *consumed = 0;
    if (!src || byteCount < 1) return 0;
    if (encoding == kEncodingUnicode) {
        // Rounding down keeps both answers in step: 7 bytes give 6 consumed and 3 units, with the
        // odd byte left over.
        if (consumed) *consumed = byteCount & ~1;
        return byteCount / 2;
    }
    return SlowGetScriptTranslator(encoding)->CountToUnicode(byteCount, encoding, src, byteCount,
                                                             consumed);
}

int32_t CScriptManager::CodesAvailable(uint16_t encoding, const char16_t* src,
                                       int32_t count) const {
    if (!src || count < 1) return 0;
    if (encoding == kEncodingUnicode || encoding == kEncodingUTF8) return count;
    return SlowGetScriptTranslator(encoding)->CodesAvailable(src, count);
}

// Returns a length in bytes, although the visible part is measured in UTF-16 units by the other
// overload. A null text or a length below 1 comes back unchanged.
int32_t CScriptManager::VisibleLength(uint16_t encoding, const void* text,
                                      int32_t byteLength) const {
    if (byteLength < 1 || !text) return byteLength;
    if (encoding == kEncodingUnicode) {
        // The copy gives aligned units, which the caller's pointer need not be. An odd last byte
        // is dropped, so 7 bytes give a result of at most 6.
        std::vector<char16_t> units(static_cast<size_t>(byteLength / 2));
        std::memcpy(units.data(), text, units.size() * 2);
        return 2 * VisibleLength(units.data(), static_cast<int32_t>(units.size()));
    }
    TempRef<Sorvex::IUnicodeConversion> conversion(
        AcquireUnicodeInterface<Sorvex::IUnicodeConversion>());
    if (!conversion) ThrowError(kStatusMissing);
    TempRef<CStr> name(conversion->EncodingToConverterName(encoding));
    if (!name) ThrowError(kStatusBadParameter);
    // Other encodings are decoded, measured as UTF-16, and the visible units then counted back
    // into bytes of the same encoding.
    TempRef<CStr> decoded(DecodeBytes(conversion.Get(), text, byteLength, name.Get()));
    const std::u16string units = decoded->ToUTF16();
    const int32_t visible = VisibleLength(units.data(), static_cast<int32_t>(units.size()));
    // Bytes that are no character come back as a substitution that may be longer.
    return std::min(CountFromUnicode(encoding, units.data(), visible, nullptr), byteLength);
}

bool CScriptManager::SingleByte(uint16_t encoding) const {
    // These two are answered directly, without looking up a translator.
    if (encoding == kEncodingUnicode || encoding == kEncodingUTF8) return false;
    return SlowGetScriptTranslator(encoding)->SingleByte();
}

// ---- characters over handles ----

namespace {

// The unit at a handle's offset, which need not be aligned.
char16_t UnitAt(const THandle& text) {
    char16_t u;
    std::memcpy(&u, text.Lock(), 2);
    return u;
}

// Copies the units into aligned storage that the pointer overloads can use. Here count is in
// units, not bytes, and a negative one gives an empty vector.
std::vector<char16_t> UnitsOf(const THandle& text, int32_t count) {
    std::vector<char16_t> units(static_cast<size_t>(std::max(count, 0)));
    if (!units.empty()) std::memcpy(units.data(), text.Lock(), units.size() * 2);
    return units;
}

// Turns an empty handle into a null pointer instead of locking it; otherwise the pointer starts at
// the handle's offset.
const uint8_t* BytesOf(const THandle& text) {
    return text.IsEmpty() ? nullptr : text.Lock();
}

} // namespace

void CScriptManager::CharType(const THandle& text, uint8_t* types, int32_t count) {
    if (text.IsEmpty() || !types || count < 1) return;
    const std::vector<char16_t> units = UnitsOf(text, count);
    CharType(units.data(), types, count);
}

// Moves the caller's handle to the first unit that is not white space and returns true. Here end
// is a byte offset in the block, not a length: from offset 10 with end 15 the units at 10 and 12
// are tested. On false the handle is left where no whole unit remains before end.
bool CScriptManager::SkipWhiteSpace(THandle* text, int32_t end) const {
    if (!text || text->IsEmpty()) return false;
    for (; text->offset + 2 <= end; *text += 2)
        if (!IsWhiteSpace(UnitAt(*text))) return true;
    return false;
}

bool CScriptManager::SkipWhiteSpaceNoTab(THandle* text, int32_t end) const {
    if (!text || text->IsEmpty()) return false;
    for (; text->offset + 2 <= end; *text += 2)
        if (!IsWhiteSpaceNoTab(UnitAt(*text))) return true;
    return false;
}

// Only the low 16 bits of options reach the pointer form.
uint16_t CScriptManager::Compare(const THandle& a, int32_t aBytes, uint16_t aEncoding,
                                 const THandle& b, int32_t bBytes, uint16_t bEncoding,
                                 int32_t options) const {
    return Compare(BytesOf(a), aBytes, aEncoding, BytesOf(b), bBytes, bEncoding,
                   static_cast<uint16_t>(options));
}

bool CScriptManager::Equal(const THandle& a, int32_t aBytes, uint16_t aEncoding, const THandle& b,
                           int32_t bBytes, uint16_t bEncoding, uint16_t options) const {
    return Equal(BytesOf(a), aBytes, aEncoding, BytesOf(b), bBytes, bEncoding, options);
}

uint16_t CScriptManager::HashValue(const THandle& text, int32_t bytes, uint16_t encoding,
                                   uint16_t options) const {
    return HashValue(BytesOf(text), bytes, encoding, options);
}

// Both lengths are in UTF-16 units, and an empty handle counts as a text of length 0 whatever
// length is passed. The unnamed parameter has no effect on the search.
bool CScriptManager::Find(const THandle& pattern, int32_t patternLength, const THandle& text,
                          int32_t textLength, int32_t, uint16_t options, int32_t* position,
                          int32_t* length) const {
    const std::vector<char16_t> p = UnitsOf(pattern, pattern.IsEmpty() ? 0 : patternLength);
    const std::vector<char16_t> t = UnitsOf(text, text.IsEmpty() ? 0 : textLength);
    return Find(p.data(), static_cast<int32_t>(p.size()), t.data(), static_cast<int32_t>(t.size()),
                options, position, length);
}

/*
 * Stores a text as bytes with an encoding number and edits, searches, compares and converts it.
 * The bytes live in inlineBuffer or in a heap block, and data points at whichever is in use. Most
 * edits end in MungerSelf, which replaces a byte range and keeps length, storage and encoding in
 * step, with Reserve and Shrink moving the text between the two places. Callers count characters
 * from 1, while length and capacity count bytes, so positions are shifted left by one for two-byte
 * encodings. Texts in different encodings are usually brought together in UTF-16 through
 * gScriptMngr.
 */
#include "core/strings/str.h"

#include "core/strings/character.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/strings/unicode_conversion.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kSpareBytes = 2;             // room for a terminator after the text
constexpr int32_t kLargestLength = 0x3EFFFFFF; // what the packed length prefix can carry

bool IsTwoByte(uint16_t encoding) {
    return (encoding & kEncodingTwoByteBit) != 0;
}

int32_t CharShift(uint16_t encoding) {
    return IsTwoByte(encoding) ? 1 : 0;
}

// The result is in bytes without the terminator. Two-byte text ends only at a pair of zero bytes,
// read in steps of two, so the zero half of a unit such as 0x0041 does not end it.
int32_t ZeroTerminatedLength(const void* bytes, int16_t encoding) {
    if (IsTwoByte(static_cast<uint16_t>(encoding))) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        int32_t n = 0;
        while (p[n] || p[n + 1])
            n += 2;
        return n;
    }
    return static_cast<int32_t>(std::strlen(static_cast<const char*>(bytes)));
}

} // namespace

TClass CStr::sClass(kCStrClassTag, kCObjectClassTag, 0, &CStr::RegisterClass);

void CStr::RegisterClass() {
    // The factory lets the class list build a CStr from a stored item; the two fields below are
    // described to it by their offsets in the object.
    const int32_t index = gClassList->RegisterClass(
        &sClass, 0, sizeof(CStr), [](const RItem& item, TClassInstanceSize size) -> CObject* {
            return new CStr(item, size);
        });
    gClassList->AddField(index, kCStrFieldEncoding, 0x3B880, kFieldPlain,
                         VL_FIELD_OFFSET(CStr, encoding));
    gClassList->AddField(index, kCStrFieldSecondWord, 0x3B880, kFieldPlain,
                         VL_FIELD_OFFSET(CStr, secondWord));
}

// Resolves the two placeholder encodings to the current globals at the time of the call; any other
// number, 0 included, passes through unchanged.
int16_t EffectiveEncoding(int16_t encoding) {
    if (encoding == kStrEncodingDefault) return static_cast<int16_t>(gDefaultEncoding);
    if (encoding == kStrEncodingSystem) return static_cast<int16_t>(gSystemEncoding);
    return encoding;
}

// ---- construction ----

void CStr::InitEmpty() {
    // Each constructor calls this before it stores text, because Reserve, Shrink and the
    // destructor compare data with inlineBuffer to tell inline text from a heap block.
    data = inlineBuffer;
}

CStr::CStr() {
    InitEmpty();
}

CStr::CStr(const CObject* owner) : CObject(owner) {
    InitEmpty();
}

CStr::CStr(const CStr& other) : CObject(other) {
    InitEmpty();
    ReplaceAll(other.data, other.length, static_cast<int16_t>(other.encoding));
    secondWord = other.secondWord;
}

CStr::CStr(const char* text) {
    InitEmpty();
    Set(text, kStrZeroTerminated, kStrEncoding8Bit);
}

CStr::CStr(const char16_t* text) {
    InitEmpty();
    Set(text, kStrZeroTerminated, kStrEncodingUTF16);
}

CStr::CStr(const unsigned char* text) {
    InitEmpty();
    // The first byte counts the bytes after it: 3, 'C', 'u', 't' gives "Cut". A null pointer
    // leaves the string empty.
    if (text) Set(text + 1, text[0], kStrEncoding8Bit);
}

CStr::CStr(int32_t number) {
    InitEmpty();
    *this = number;
}

CStr::CStr(const RItem& item, TClassInstanceSize size) : CObject(item, size) {
    // The item goes to the base class only; no text is read from it here.
    InitEmpty();
}

CStr::~CStr() {
    if (data != inlineBuffer) Free(data);
}

CStr* CStr::Create(const CObject* owner, int16_t) {
    return new CStr(owner);
}

CStr* CStr::Create(const void* bytes, int32_t n, int16_t enc, const CObject* owner) {
    auto* s = new CStr(owner);
    try {
        s->Set(bytes, n, enc);
    } catch (...) {
        // The new object has no other holder yet, so it is released before the exception travels
        // on.
        s->Release();
        throw;
    }
    return s;
}

CStr* CStr::Create(const CStr& source) {
    return new CStr(source);
}

CStr* CStr::Create(const char* text) {
    return new CStr(text);
}

CStr* CStr::Create(const CObject* owner, THandle* block, int32_t available, int16_t enc,
                   uint16_t flags) {
    auto* s = new CStr(owner);
    try {
        s->Unflatten(block, available, enc, flags);
    } catch (...) {
        s->Release();
        throw;
    }
    return s;
}

CStr& CStr::operator=(const CStr& other) {
    if (this != &other) {
        ReplaceAll(other.data, other.length, static_cast<int16_t>(other.encoding));
        secondWord = other.secondWord;
    }
    return *this;
}

CStr& CStr::operator=(const char* text) {
    Set(text, kStrZeroTerminated, kStrEncoding8Bit);
    return *this;
}

CStr& CStr::operator=(const char16_t* text) {
    Set(text, kStrZeroTerminated, kStrEncodingUTF16);
    return *this;
}

CStr& CStr::operator=(const unsigned char* text) {
    if (text)
        Set(text + 1, text[0], kStrEncoding8Bit);
    else
        Set(nullptr, 0, 0);
    return *this;
}

CStr& CStr::operator=(int32_t number) {
    // The longest result, "-2147483648", takes 11 characters and a terminator.
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", number);
    Set(digits, n, kStrEncoding8Bit);
    return *this;
}

// ---- storage ----

void CStr::MarkChanged() {
    // MungerSelf calls this for ordinary edits. Methods that write into data directly, such as
    // CaseMap and ConvertSpecWhite, have to call it themselves.
    SetClusterDirty();
    extraFlag = 0;
}

// Makes room for that many bytes of text and keeps the present ones; it never gives room back. The
// spare bytes are not counted in capacity: a heap request for 1000 allocates 1002 and sets
// capacity to 1000. Sizes out of range throw before anything has changed.
void CStr::Reserve(int32_t bytes) {
    if (bytes < 0 || bytes > kLargestLength) ThrowMemoryException();
    if (bytes <= kStrInlineBytes && data == inlineBuffer) return;
    if (data != inlineBuffer && bytes <= capacity) return;
    if (data == inlineBuffer) {
        auto* block = static_cast<uint8_t*>(SiMalloc(static_cast<uint32_t>(bytes + kSpareBytes)));
        if (length) std::memcpy(block, inlineBuffer, static_cast<size_t>(length));
        data = block;
    } else {
        data = static_cast<uint8_t*>(SiReAlloc(data, static_cast<uint32_t>(bytes + kSpareBytes)));
    }
    capacity = bytes;
}

// Moves a text that fits back into inlineBuffer, and otherwise trims a block that is less than
// three quarters used. With capacity 1000 the limit is 750: a heap text of 700 bytes gets a
// smaller block, one of 800 keeps the block it has.
void CStr::Shrink() {
    if (data == inlineBuffer) return;
    if (length <= kStrInlineBytes) {
        // The old block is remembered because data is redirected before the block is freed.
        uint8_t* block = data;
        if (length) std::memcpy(inlineBuffer, block, static_cast<size_t>(length));
        data = inlineBuffer;
        capacity = 0;
        Free(block);
    } else if (length < capacity / 4 * 3) {
        // Blocks never move on failure: a failed shrink keeps the larger block.
        if (void* smaller = ReAlloc(data, static_cast<uint32_t>(length + kSpareBytes), 0)) {
            data = static_cast<uint8_t*>(smaller);
            capacity = length;
        }
    }
}

void CStr::Allocate(int32_t bytes) {
    // Only room is made; length stays the same. A later edit that removes bytes may give the room
    // back through Shrink.
    if (bytes > length) Reserve(bytes);
}

// Replaces count bytes at byte offset at with n bytes from source and returns the offset just
// after them. Offsets and counts out of range are cut to the text. On "Hello" with at 1, count 3
// and n 1, the tail is 1 byte, the "o" moves from offset 4 to 2, length becomes 3 and the result
// is 2.
int32_t CStr::MungerSelf(const uint8_t* source, int32_t n, int16_t enc, int32_t at, int32_t count) {
    MarkChanged();
    // Only the label changes here; bytes that stay are not converted. A caller that keeps part of
    // the text must bring both sides to one encoding first, as MungerChars does.
    if (enc != 0) encoding = static_cast<uint16_t>(enc);
    if (at < 0) at = 0;
    if (at > length) at = length;
    if (count < 0) count = 0;
    if (count > length - at) count = length - at;
    if (n < 0) n = 0;
    const int32_t tail = length - at - count;
    if (n > count) {
        // The sum is taken in 64 bits so that it cannot overflow before the limit is tested.
        const int64_t newLength = int64_t{length} + (n - count);
        if (newLength > kLargestLength) ThrowMemoryException();
        // This may move the buffer, so source must not point into this string's own bytes.
        // ReplaceAll and InsertBytes make a copy first for that reason.
        Reserve(static_cast<int32_t>(newLength));
    }
    // The tail moves before the new bytes are written, since a longer replacement would overwrite
    // it. The ranges can overlap, hence memmove.
    if (n != count && tail > 0)
        std::memmove(data + at + n, data + at + count, static_cast<size_t>(tail));
    if (source && n > 0) std::memmove(data + at, source, static_cast<size_t>(n));
    length = length - count + n;
    // Must follow the update of length, which decides how much Shrink keeps.
    if (n < count) Shrink();
    // An empty text has no encoding, so whatever is inserted next brings its own.
    if (length == 0) encoding = 0;
    return at + n;
}

void CStr::ReplaceAll(const uint8_t* bytes, int32_t n, int16_t enc) {
    // Replacing the whole text by itself under the same encoding is no change, so the string is
    // not marked as changed either.
    if (bytes == data && n == length && static_cast<uint16_t>(enc) == encoding) return;
    if (bytes >= data && bytes < data + length) {
        // The source lies in this string's own buffer: copy it first.
        std::vector<uint8_t> copy(bytes, bytes + n);
        MungerSelf(copy.data(), n, enc, 0, length);
    } else {
        MungerSelf(bytes, n, enc, 0, length);
    }
}

void CStr::Set(const void* bytes, int32_t n, int16_t enc) {
    // New text starts with a clear secondWord; the copy constructor and assignment from a CStr set
    // it from their source instead.
    secondWord = 0;
    if (!bytes || n == 0) {
        MungerSelf(nullptr, 0, 0, 0, length);
        return;
    }
    enc = EffectiveEncoding(enc);
    // The placeholder encoding has to be resolved first, because the width of the terminator
    // depends on it.
    if (n == kStrZeroTerminated) n = ZeroTerminatedLength(bytes, enc);
    if (n < 0) n = 0;
    // Drops an odd last byte, which cannot form a unit: 7 bytes become 6. If that leaves nothing,
    // encoding 0 is passed on below.
    if (IsTwoByte(static_cast<uint16_t>(enc))) n &= ~1;
    ReplaceAll(static_cast<const uint8_t*>(bytes), n, n ? enc : 0);
}

void CStr::Set(const RItem& item, int16_t enc) {
    if (item.IsEmpty()) {
        Set(nullptr, 0, 0);
        return;
    }
    // For an item the default stands for the system encoding, unlike the byte version of Set,
    // which resolves it to gDefaultEncoding.
    if (enc == kStrEncodingDefault) enc = static_cast<int16_t>(gSystemEncoding);
    THandle h;
    item.Lock(&h, false);
    try {
        const int32_t size = item.Size();
        Set(size > 0 && !h.IsEmpty() ? h.Lock() : nullptr, size > 0 ? size : 0, enc);
    } catch (...) {
        // The lock is given back on the failing path too, then the exception goes on to the
        // caller.
        item.Unlock(&h);
        throw;
    }
    item.Unlock(&h);
}

// Works like MungerSelf, but at and count are in characters of this string, with at counted from
// 1, while n stays in bytes. The result is the number of characters up to the end of the new text.
int32_t CStr::MungerChars(const uint8_t* source, int32_t n, int16_t sourceEnc, int32_t at,
                          int32_t count) {
    // When the whole text is replaced, its old encoding no longer matters and the source bytes can
    // go in as they are.
    const bool whole = at <= 1 && count >= Len();
    const auto se = static_cast<uint16_t>(sourceEnc);
    if (length == 0 || whole || (se & 0x0FFF) == (encoding & 0x0FFF)) {
        const int32_t shift = whole || length == 0 ? CharShift(se) : CharShift(encoding);
        const int32_t end = MungerSelf(source, n, sourceEnc, (at - 1) << shift, count << shift);
        return end >> shift;
    }
    // Different encodings: both sides become UTF-16.
    ConvertToUnicode();
    std::vector<char16_t> units(static_cast<size_t>(n) + 1);
    int32_t m = 0;
    if (IsTwoByte(se)) {
        m = n / 2;
        if (m) std::memcpy(units.data(), source, static_cast<size_t>(m) * 2);
    } else {
        m = gScriptMngr->TranslateToUnicode(se, source, units.data(), n);
    }
    // The string is in UTF-16 by now, so the character positions are doubled to get byte offsets.
    const int32_t end = MungerSelf(reinterpret_cast<const uint8_t*>(units.data()), m * 2,
                                   kStrEncodingUTF16, (at - 1) * 2, count * 2);
    return end / 2;
}

// ---- getting ----

int32_t CStr::Get(THandle* out, int16_t* enc) const {
    // Passes on the live buffer and not a copy, so the address holds only until an edit moves or
    // frees it.
    out->SetPointer(const_cast<uint8_t*>(data));
    if (enc) *enc = static_cast<int16_t>(encoding);
    return length;
}

void CStr::Get(RItem* item, int16_t* enc) const {
    if (!item || item->IsEmpty()) ThrowError(kStatusMissing);
    // An item kind that cannot take the bytes gets none written.
    if (!item->SetSize(length, kAllocThrow) || item->Size() < length) ThrowMemoryException();
    if (length > 0) {
        THandle h;
        item->Lock(&h, true);
        const bool locked = !h.IsEmpty();
        if (locked) std::memcpy(h.Lock(), data, static_cast<size_t>(length));
        // Unlock is called even if the lock gave no memory, and its second argument tells whether
        // bytes were written. Only then does the failure throw.
        item->Unlock(&h, locked);
        if (!locked) ThrowMemoryException();
    }
    if (enc) *enc = static_cast<int16_t>(encoding);
}

// Copies as much as fits, converted to the target encoding, and returns the bytes written. No
// terminator is added; the overloads below reserve room for one and add it.
int32_t CStr::Get(void* buffer, int32_t size, int16_t target) const {
    if (size <= 0 || length == 0 || !buffer) return 0;
    auto tenc = static_cast<uint16_t>(EffectiveEncoding(target));
    auto* out = static_cast<uint8_t*>(buffer);
    if (tenc == encoding) {
        int32_t n = size < length ? size : length;
        if (IsTwoByte(tenc)) n &= ~1;
        std::memcpy(out, data, static_cast<size_t>(n));
        return n;
    }
    const std::u16string units = ToUTF16();
    const auto count = static_cast<int32_t>(units.size());
    if (IsTwoByte(tenc)) {
        // The room is counted in whole units: a size of 5 takes 2 units, 4 bytes.
        const int32_t n = (size / 2 < count ? size / 2 : count);
        std::memcpy(out, units.data(), static_cast<size_t>(n) * 2);
        return n * 2;
    }
    // Translate as many whole characters as fit.
    const int32_t needed = gScriptMngr->CountFromUnicode(tenc, units.data(), count);
    if (needed <= size) return gScriptMngr->TranslateFromUnicode(tenc, units.data(), out, count);
    std::vector<uint8_t> all(
        static_cast<size_t>(gScriptMngr->MaxDestBytesForString(tenc, count) + 4));
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t one[8];
        const int32_t k = gScriptMngr->TranslateFromUnicode(tenc, &units[i], one, 1);
        // Stops at the first character that does not fit instead of cutting it. Two characters of
        // 2 bytes each in UTF-8 with size 3 give one character and the result 2.
        if (written + k > size) break;
        std::memcpy(out + written, one, static_cast<size_t>(k));
        written += k;
    }
    return written;
}

// The size is in bytes, and the result includes the 2 bytes of the terminator: "Cut" in a large
// enough buffer answers 8. The char version answers without its terminator.
int32_t CStr::Get(char16_t* buffer, int32_t size) const {
    if (size < 2 || !buffer) return 0;
    const int32_t n = Get(static_cast<void*>(buffer), size - 2, kStrEncodingUTF16);
    buffer[n / 2] = 0;
    return n + 2;
}

int32_t CStr::Get(char* buffer, int32_t size, int16_t enc) const {
    if (!buffer || size <= 0) return 0;
    // The terminator is as wide as a unit of the target encoding, so a placeholder has to be
    // resolved before its room is set aside.
    const int32_t zero = IsTwoByte(static_cast<uint16_t>(EffectiveEncoding(enc))) ? 2 : 1;
    if (size < zero) return 0;
    const int32_t n = Get(static_cast<void*>(buffer), size - zero, enc);
    std::memset(buffer + n, 0, static_cast<size_t>(zero));
    return n;
}

int32_t CStr::Get(TLengthPrefixed prefixed, int32_t size, int16_t enc) const {
    unsigned char* buffer = prefixed.bytes;
    if (!buffer || size <= 0) return 0;
    // The count must fit the one byte in front of the text, so longer texts are cut to at most 255
    // bytes.
    const int32_t room = size - 1 < 255 ? size - 1 : 255;
    const int32_t n = Get(static_cast<void*>(buffer + 1), room, enc);
    buffer[0] = static_cast<unsigned char>(n);
    return n;
}

// The handle must already have room for the whole text at 2 bytes a unit, as no size is checked
// here. The result counts units, not bytes.
int32_t CStr::GetAsUnicode(const THandle& out) const {
    const std::u16string units = ToUTF16();
    if (!units.empty()) std::memcpy(out.Lock(), units.data(), units.size() * 2);
    return static_cast<int32_t>(units.size());
}

int32_t CStr::GetWithEncoding(const THandle& out, int16_t enc) const {
    return Get(static_cast<void*>(out.Lock()), EncodedSize(enc), enc);
}

std::u16string CStr::ToUTF16() const {
    std::u16string units;
    if (IsTwoByte(encoding)) {
        units.resize(static_cast<size_t>(length / 2));
        if (length) std::memcpy(units.data(), data, static_cast<size_t>(length / 2) * 2);
    } else if (length) {
        // Starts with one unit for each byte, the most a one-byte encoding or UTF-8 can need, and
        // is then cut to the number really produced.
        units.resize(static_cast<size_t>(length));
        units.resize(static_cast<size_t>(
            gScriptMngr->TranslateToUnicode(encoding, data, units.data(), length)));
    }
    return units;
}

std::string CStr::ToUTF8() const {
    const std::u16string units = ToUTF16();
    const auto count = static_cast<int32_t>(units.size());
    std::string out(static_cast<size_t>(gScriptMngr->MaxDestBytesForString(kEncodingUTF8, count)),
                    '\0');
    out.resize(static_cast<size_t>(gScriptMngr->TranslateFromUnicode(
        kEncodingUTF8, units.data(), reinterpret_cast<uint8_t*>(out.data()), count)));
    return out;
}

bool CStr::IsEmptyOrWhite() const {
    // An empty text has nothing to read and answers true.
    for (TTextUnitReader r(data, length, encoding); !r.AtEnd();)
        if (!gScriptMngr->IsWhiteSpace(r.Next())) return false;
    return true;
}

bool CStr::IsWhiteSpace(int32_t position) const {
    // A position outside the text reads as 0xFFFF and answers false, so callers need not check the
    // range; Trim relies on this when nothing is left.
    const char16_t c = (*this)[position];
    return c != 0xFFFF && gScriptMngr->IsWhiteSpace(c);
}

char16_t CStr::operator[](int32_t position) const {
    if (position < 1 || position > Len()) return 0xFFFF;
    if (IsTwoByte(encoding)) {
        char16_t u;
        std::memcpy(&u, data + (position - 1) * 2, 2);
        return u;
    }
    int32_t used = 0;
    return gScriptMngr->TranslateToUnicode(encoding, data + position - 1, 1, &used);
}

// Gives the bytes the text takes in the target encoding. UTF-8 on either side needs a real count,
// because its characters differ in size; otherwise the size follows from Len(), so "Cut" from
// Latin-1 to UTF-16 takes 6.
int32_t CStr::EncodedSize(int16_t target) const {
    if (length == 0) return 0;
    const auto t = static_cast<uint16_t>(EffectiveEncoding(target));
    if (t == encoding) return length;
    if (t == kEncodingUTF8 || encoding == kEncodingUTF8) {
        const std::u16string units = ToUTF16();
        return gScriptMngr->CountFromUnicode(t, units.data(), static_cast<int32_t>(units.size()));
    }
    if (!IsTwoByte(t)) return Len();
    return Len() * 2;
}

// ---- editing ----

void CStr::Copy(const CStr& source, int32_t start, int32_t count) {
    if (&source == this) {
        // The source would change while it is being read, so a string copied onto itself goes
        // through a temporary.
        CStr copy(source);
        Copy(copy, start, count);
        return;
    }
    const int32_t shift = CharShift(source.encoding);
    const int32_t len = source.Len();
    if (start < 1) start = 1;
    // One past the end is allowed and yields an empty result.
    if (start > len + 1) start = len + 1;
    if (count < 0) count = 0;
    // Cuts the count to what follows start: "Window" from 5 with count 10 leaves 2 characters,
    // "ow".
    if (count > len - start + 1) count = len - start + 1;
    secondWord = source.secondWord;
    MungerSelf(source.data + ((start - 1) << shift), count << shift,
               count ? static_cast<int16_t>(source.encoding) : 0, 0, length);
}

void CStr::Delete(int32_t start, int32_t count) {
    if (start < 1) start = 1;
    if (count <= 0) return;
    // Positions and counts are doubled below for two-byte text; these limits keep the shift within
    // int32_t. MungerSelf then cuts the count to the text that is there.
    if (IsTwoByte(encoding)) {
        if (start > 0x3FFFFFFF) return;
        if (count >= 0x40000000) count = 0x3FFFFFFF;
    }
    const int32_t shift = CharShift(encoding);
    MungerSelf(nullptr, 0, 0, (start - 1) << shift, count << shift);
}

void CStr::InsertBytes(const CStr& text, int32_t position, bool) {
    if (text.length == 0) return;
    // An empty string takes over the inserted text together with its encoding, but keeps its own
    // secondWord, which the assignment would replace.
    if (length == 0) {
        const uint16_t keep = secondWord;
        *this = text;
        secondWord = keep;
        return;
    }
    if (&text == this) {
        CStr copy(text);
        InsertBytes(copy, position, false);
        return;
    }
    if (position < 1) position = 1;
    if (position > Len() + 1) position = Len() + 1;
    MungerChars(text.data, text.length, static_cast<int16_t>(text.encoding), position, 0);
}

void CStr::Insert(const CStr& text, int32_t position) {
    InsertBytes(text, position, false);
}

void CStr::Insert(char16_t c, int32_t position) {
    if (position < 1) position = 1;
    if (position > Len() + 1) position = Len() + 1;
    // A character that fits the present one-byte encoding as a single byte goes in without
    // converting the text. Otherwise the text turns to UTF-16 first: inserting U+03B1 into Latin-1
    // text does that.
    if (length != 0 && !IsTwoByte(encoding)) {
        uint8_t code[4];
        int32_t n = 0;
        if (gScriptMngr->TranslateFromOneUnicode(encoding, c, code, &n) && n == 1) {
            MungerSelf(code, 1, 0, position - 1, 0);
            return;
        }
        ConvertToUnicode();
    }
    MungerSelf(reinterpret_cast<const uint8_t*>(&c), 2, kStrEncodingUTF16, (position - 1) * 2, 0);
}

void CStr::Insert(TChar c, int32_t position) {
    Insert(static_cast<char16_t>(static_cast<unsigned short>(c)), position);
}

void CStr::Concat(const CStr& text) {
    Insert(text, Len() + 1);
}

void CStr::Concat(const char* text) {
    CStr t(text);
    Concat(t);
}

void CStr::Concat(const char16_t* text) {
    CStr t(text);
    Concat(t);
}

void CStr::Concat(TChar c) {
    Insert(c, Len() + 1);
}

void CStr::Concat(char16_t c) {
    Insert(c, Len() + 1);
}

// ---- searching ----

int32_t CStr::Pos(char16_t c, int32_t start, uint16_t flags) const {
    // A start of 0 means the beginning, or the end with kPosLast; the answer 0 means not found.
    if (start < 0) return 0;
    const bool fold = (flags & kPosIgnoreCase) != 0;
    if (fold) c = gScriptMngr->Upper(c);
    const int32_t len = Len();
    auto at = [&](int32_t i) {
        const char16_t u = (*this)[i];
        return fold ? gScriptMngr->Upper(u) : u;
    };
    if (flags & kPosLast) {
        for (int32_t i = (start == 0 || start > len) ? len : start; i >= 1; --i)
            if (at(i) == c) return i;
        return 0;
    }
    for (int32_t i = start == 0 ? 1 : start; i <= len; ++i)
        if (at(i) == c) return i;
    return 0;
}

int32_t CStr::Pos(const CStr& pattern, int32_t start, uint16_t flags) const {
    if (flags & kPosLast) {
        int32_t last = 0;
        for (int32_t p = Pos(pattern, start, 0); p; p = Pos(pattern, p + 1, 0))
            last = p;
        return last;
    }
    // An empty pattern is found right where the search starts.
    if (pattern.IsEmpty()) return start == 0 ? 1 : start;
    const int32_t plen = pattern.Len();
    if (plen == 1) return Pos(pattern[1], start, flags);
    const int32_t len = Len();
    const int32_t shift = CharShift(encoding);
    // The first character picks the candidates, and the search ends once the pattern no longer
    // fits. "nan" in "banana" has its first candidate at 3, and 3 + 3 - 1 = 5 is within 6, so the
    // bytes are compared and 3 is answered.
    for (int32_t p = Pos(pattern[1], start, flags); p && p + plen - 1 <= len;
         p = Pos(pattern[1], p + 1, flags)) {
        if (gScriptMngr->Equal(data + ((p - 1) << shift), plen << shift, encoding, pattern.data,
                               pattern.length, pattern.encoding, flags & kEqualIgnoreCase))
            return p;
    }
    return 0;
}

// ---- comparison ----

uint16_t CStr::Compare(const CStr& other) const {
    // Each side goes along with its own encoding number, so neither text is converted in place and
    // the string stays as it was.
    return gScriptMngr->Compare(data, length, encoding, other.data, other.length, other.encoding,
                                0);
}

uint16_t CStr::Compare(const uint8_t* bytes, int32_t n, int16_t enc) const {
    return gScriptMngr->Compare(data, length, encoding, bytes, n, static_cast<uint16_t>(enc), 0);
}

uint16_t CStr::Compare(const uint8_t* b1, const uint8_t* b2, int32_t n1, int32_t n2, int16_t e1,
                       int16_t e2) {
    return gScriptMngr->Compare(b1, n1, static_cast<uint16_t>(e1), b2, n2,
                                static_cast<uint16_t>(e2), 0);
}

bool CStr::Equal(const CStr& other, uint16_t options) const {
    return gScriptMngr->Equal(data, length, encoding, other.data, other.length, other.encoding,
                              options);
}

bool CStr::Equal(const uint8_t* bytes, int32_t n, int16_t enc, uint16_t options) const {
    return gScriptMngr->Equal(data, length, encoding, bytes, n, static_cast<uint16_t>(enc),
                              options);
}

uint16_t CStr::HashValue(uint16_t options) const {
    return gScriptMngr->HashValue(data, length, encoding, options);
}

uint32_t CStr::HashWholeText(uint16_t options) const {
    return gScriptMngr->HashWholeText(data, length, encoding, options);
}

// ---- case, white space and conversions ----

void CStr::CaseMap(int kind) {
    // Kind 0 is upper case, 1 lower and 2 title case. A text that is not empty is converted to
    // UTF-16 first unless its encoding is two-byte already, and the mapping works in place on the
    // same number of units.
    if (length == 0) return;
    ConvertToUnicode();
    // Taken after the conversion, which can move the text to another block.
    auto* units = reinterpret_cast<char16_t*>(data);
    const int32_t count = length / 2;
    MarkChanged();
    TempRef<Sorvex::IUnicodeCompatibilityCaseMapping> service(
        AcquireUnicodeInterface<Sorvex::IUnicodeCompatibilityCaseMapping>());
    if (service) {
        if (kind == 0)
            service->UpperInPlace(units, count);
        else if (kind == 1)
            service->LowerInPlace(units, count);
        else
            service->TitleInPlace(units, count, true);
        return;
    }
    // Without the Unicode service: the script manager's simple mappings.
    bool wordStart = true;
    for (int32_t i = 0; i < count; ++i) {
        char16_t u;
        std::memcpy(&u, units + i, 2);
        // Title case raises the first unit of the text and each one after white space, and lowers
        // the rest: "new YORK" becomes "New York".
        if (kind == 0 || (kind == 2 && wordStart))
            u = gScriptMngr->Upper(u);
        else
            u = gScriptMngr->Lower(u);
        wordStart = gScriptMngr->IsWhiteSpace(u);
        std::memcpy(units + i, &u, 2);
    }
}

void CStr::Upper() {
    CaseMap(0);
}

void CStr::Lower() {
    CaseMap(1);
}

void CStr::Proper() {
    CaseMap(2);
}

void CStr::ComposeUnicodes() {
    if (length == 0) return;
    std::u16string units = ToUTF16();
    // Counted before the buffer doubles, since composing needs the length of the real text.
    const auto count = static_cast<int32_t>(units.size());
    // Room for two units a character: composing may also undo a decomposition it excludes.
    units.resize(units.size() * 2);
    const int32_t composed = gScriptMngr->ComposeUnicodes(units.data(), count, 2 * count);
    units.resize(static_cast<size_t>(composed));
    // A text that composing leaves as it was keeps its encoding.
    if (units == ToUTF16()) return;
    Set(units.data(), composed * 2, kStrEncodingUTF16);
}

int16_t CStr::DisplayEncoding(bool exact) const {
    return static_cast<int16_t>(
        gScriptMngr->WhichEncoding(data, length, Encoding() ? encoding : 0, exact));
}

// Removes white space at both ends and reduces each inner run to its last character: "a  b "
// becomes "a b". Walking backwards keeps the positions still to be visited valid after a deletion.
void CStr::Trim() {
    bool afterIsWhite = true; // the end counts as white space
    for (int32_t i = Len(); i >= 1; --i) {
        const bool white = IsWhiteSpace(i);
        if (white && afterIsWhite) Delete(i, 1);
        afterIsWhite = white;
    }
    // A run at the start keeps one character in the loop, because text follows it; that one goes
    // here.
    if (IsWhiteSpace(1)) Delete(1, 1);
}

void CStr::Clean() {
    for (int32_t i = Len(); i >= 1; --i) {
        const char16_t c = (*this)[i];
        // Tabs and returns lie below 0x20 and are removed as well.
        if (c < 0x20 || c == 0x7F) Delete(i, 1);
    }
}

void CStr::ConvertSpecWhite(bool toSpecial) {
    if (toSpecial) ConvertToUnicode();
    // The special units exist only in two-byte text, so on the way back a one-byte text is left
    // alone.
    if (!IsTwoByte(encoding) || length == 0) return;
    MarkChanged();
    for (int32_t i = 0; i < length; i += 2) {
        char16_t u;
        std::memcpy(&u, data + i, 2);
        // The tests read u and write v, so a unit is mapped at most once and a replacement is not
        // mapped back.
        char16_t v = u;
        if (toSpecial) {
            if (u == 0x0D) v = kSpecialReturn;
            if (u == 0x0B) v = kSpecialVerticalTab;
            if (u == 0x09) v = kSpecialTab;
            if (u == kSpecialE836) v = kSpecialE837;
        } else {
            if (u == kSpecialReturn) v = 0x0D;
            if (u == kSpecialVerticalTab) v = 0x0B;
            if (u == kSpecialTab) v = 0x09;
            if (u == kSpecialE837) v = kSpecialE836;
        }
        std::memcpy(data + i, &v, 2);
    }
}

void CStr::ConvertToUnicode() {
    if (length == 0 || IsTwoByte(encoding)) return;
    if (encoding == kEncodingUTF8) {
        TempRef<Sorvex::IUnicodeConversion> service(
            AcquireUnicodeInterface<Sorvex::IUnicodeConversion>());
        // Without the service, UTF-8 takes the same way through the script manager as the other
        // encodings.
        if (service) {
            CStr name("UTF-8");
            TempRef<CStr> text(DecodeBytes(service.Get(), data, length, &name));
            // The assignment brings the secondWord of the decoded text, so this string's own value
            // is saved and put back.
            const uint16_t keep = secondWord;
            *this = *text.Get();
            secondWord = keep;
            return;
        }
    }
    const int64_t bytes = int64_t{length} * 2;
    // Short results go through MungerSelf, which can keep them in the inline buffer without a new
    // block.
    if (bytes <= kStrInlineBytes) {
        const std::u16string units = ToUTF16();
        MungerSelf(reinterpret_cast<const uint8_t*>(units.data()),
                   static_cast<int32_t>(units.size() * 2), kStrEncodingUTF16, 0, length);
        return;
    }
    // Longer texts convert straight into their new block: a temporary copy in between would
    // double the heap traffic of every call.
    if (bytes > kLargestLength) ThrowMemoryException();
    auto* block = static_cast<uint8_t*>(SiMalloc(static_cast<uint32_t>(bytes + kSpareBytes)));
    int32_t units = 0;
    try {
        // The string itself is untouched until the translation has succeeded; on an exception only
        // the new block is freed.
        units = gScriptMngr->TranslateToUnicode(encoding, data, reinterpret_cast<char16_t*>(block),
                                                length);
    } catch (...) {
        Free(block);
        throw;
    }
    MarkChanged();
    // The old block was the source of the translation, so it can be freed only now.
    if (data != inlineBuffer) Free(data);
    data = block;
    capacity = static_cast<int32_t>(bytes);
    length = units * 2;
    encoding = length ? static_cast<uint16_t>(kStrEncodingUTF16) : 0;
    // The block was sized for one unit per byte; if fewer came out, the surplus can be given back.
    Shrink();
}

void CStr::ConvertToEncoding(int16_t target) {
    const auto t = static_cast<uint16_t>(EffectiveEncoding(target));
    if (length == 0 || t == encoding) return;
    // UTF-16 is the middle step between any two encodings, so the count below has to be taken
    // after it.
    ConvertToUnicode();
    if (t == kEncodingUnicode) return;
    const int32_t count = length / 2;
    std::vector<uint8_t> bytes(static_cast<size_t>(gScriptMngr->MaxDestBytesForString(t, count)));
    const int32_t n = gScriptMngr->TranslateFromUnicode(t, reinterpret_cast<const char16_t*>(data),
                                                        bytes.data(), count);
    MungerSelf(bytes.data(), n, static_cast<int16_t>(t), 0, length);
}

// ---- paths ----

bool CStr::IsPath() const {
    return length != 0 && Pos(kPathSeparator, 1, 0) != 0;
}

// Parts are counted from 1 and may be empty. Writing "|" for the separator, part 2 of "ab|cd"
// begins at 4; no separator follows, so the end is 6 and "cd" is copied. With too few parts the
// answer is false and out stays as it was.
bool CStr::GetPartFromPath(int32_t n, CStr* out) const {
    if (!out || n < 1) return false;
    int32_t begin = 1;
    for (int32_t k = 1; k < n; ++k) {
        const int32_t sep = Pos(kPathSeparator, begin, 0);
        if (!sep) return false;
        begin = sep + 1;
    }
    const int32_t sep = Pos(kPathSeparator, begin, 0);
    const int32_t end = sep ? sep : Len() + 1;
    out->Copy(*this, begin, end - begin);
    return true;
}

void CStr::AddStrToPath(const CStr* part) {
    ConvertToUnicode();
    if (!part || part->IsEmpty()) return;
    // The separator goes only between parts, so the first part of an empty path gets none in
    // front.
    if (!IsEmpty()) Concat(kPathSeparator);
    if (part->encoding == kEncodingUnicode) {
        Concat(*part);
    } else {
        // The part belongs to the caller and is const, so a copy is converted in its place.
        CStr copy(*part);
        copy.ConvertToUnicode();
        Concat(copy);
    }
}

// ---- cloning ----

CObject* CStr::Clone(TClonePB* pb) {
    // Only kind 0 copies the text here. An object already in pb->result is filled and reused;
    // otherwise a new string is made and stored there.
    if (pb->kind != 0) return CObject::Clone(pb);
    auto* target = static_cast<CStr*>(pb->result);
    if (!target) target = new CStr(pb->destination);
    *target = *this;
    pb->result = target;
    return target;
}

/*
 * Adds one key byte to a CStr and carries it through copying, flattening and cloning. The byte
 * holds a 1-based position up to 253, 0 for none, or one of the reserved values 254 and 255; with
 * 255 the text has to pass through ConvertToNormal before there is a position to read. The
 * flattened form is a length prefix where the flags ask for one, the key byte, then the CStr data,
 * and the Flatten, FlattenSize and Unflatten methods must agree on that layout.
 */
#include "core/strings/access_key_str.h"
#include "core/kernel/value.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"

#include <cstring>

TClass CAccessKeyStr::sClass(kCAccessKeyStrClassTag, kCStrClassTag, 0,
                             &CAccessKeyStr::RegisterClass);

namespace {

// The dynamic cast finds the key also when the source arrives as a plain CStr reference; other
// strings yield 0.
uint8_t KeyOf(const CStr& s) {
    const auto* a = dynamic_cast<const CAccessKeyStr*>(&s);
    return a ? a->KeyByte() : 0;
}

} // namespace

CAccessKeyStr::CAccessKeyStr(const CStr& source) : CStr(source), key(KeyOf(source)) {}

CAccessKeyStr::CAccessKeyStr(const CAccessKeyStr& source) : CStr(source), key(source.key) {}

CAccessKeyStr& CAccessKeyStr::operator=(const CStr& source) {
    CStr::operator=(source);
    key = KeyOf(source);
    return *this;
}

int32_t CAccessKeyStr::AccessKeyPos() const {
    int32_t k = (key == kAccessKeyUnused || key == kAccessKeyMarkers) ? 0 : key;
    // A position past the text falls back to the last character: key 9 on a text of 4 answers 4.
    // An empty text keeps its key as it is.
    if (!IsEmpty() && k > Len()) k = Len();
    return k;
}

void CAccessKeyStr::ConvertToNormal() {
    if (key != kAccessKeyMarkers) return;
    int32_t position = 0;
    for (int32_t i = 1; i <= Len();) {
        if ((*this)[i] != '&') {
            ++i;
            continue;
        }
        // Reading past the last character gives 0xFFFF, so a marker at the very end takes the
        // single-marker path below.
        if ((*this)[i + 1] == '&') {
            Delete(i, 1); // the pair stands for one "&"
            ++i;
            continue;
        }
        // Each single marker is removed, but only the first sets the position. "Save &As" becomes
        // "Save As" with key 6; "Cut&" becomes "Cut" and sets none, because i is then past the
        // end.
        Delete(i, 1);
        if (!position && i <= Len()) position = i;
        ++i; // the character that followed is passed over
    }
    // 254 and 255 are reserved values, and larger positions would not fit the byte.
    key = static_cast<uint8_t>(position > 253 ? 0 : position);
}

int32_t CAccessKeyStr::FlattenSize(uint16_t flags) const {
    if (flags & kFlattenPlainStr) return CStr::FlattenSize(flags);
    const int32_t total = 1 + CStr::FlattenSize(flags | kFlattenNoLength);
    return total + FlattenPrefixSize(static_cast<uint32_t>(total), flags);
}

int32_t CAccessKeyStr::Flatten(THandle* block, int32_t room, uint16_t flags) const {
    if (flags & kFlattenPlainStr) return CStr::Flatten(block, room, flags);
    const int32_t total = 1 + CStr::FlattenSize(flags | kFlattenNoLength);
    uint8_t head[8];
    int32_t h = WriteFlattenPrefix(head, static_cast<uint32_t>(total), flags);
    head[h++] = key;
    const int32_t k = h < room ? h : (room > 0 ? room : 0);
    if (k) std::memcpy(block->Lock(), head, static_cast<size_t>(k));
    *block += k;
    if (k < h) return k;
    return k + CStr::Flatten(block, room - k, static_cast<uint16_t>(flags | kFlattenNoLength));
}

void CAccessKeyStr::Unflatten(THandle* block, int32_t available, int16_t encoding, uint16_t flags) {
    int32_t length = available;
    if (!(flags & kFlattenNoLength)) {
        if (available < 1) ThrowError(kStatusPastEnd);
        const uint8_t b = *block->Lock();
        // The first byte tells the size of the prefix, so the room can be checked before the
        // prefix is read: 0x05 takes 1 byte, 0x85 takes 2 and 0xC5 takes 4.
        const int32_t size = (b < 0x80 || b == 0xFF) ? 1 : (b & 0xC0) == 0x80 ? 2 : 4;
        if (size > available) ThrowError(kStatusPastEnd);
        const uint32_t total = block->ReadPackedUInt32();
        if (total > static_cast<uint32_t>(available - size)) ThrowError(kStatusPastEnd);
        length = static_cast<int32_t>(total);
    }
    uint8_t k = 0;
    if (!(flags & kFlattenPlainStr)) {
        if (length < 1) ThrowError(kStatusPastEnd);
        k = *block->Lock();
        *block += 1;
        --length;
    }
    CStr::Unflatten(block, length, encoding, static_cast<uint16_t>(flags | kFlattenNoLength));
    // Stored last, so the old key stays if CStr::Unflatten throws.
    key = k;
}

int32_t CAccessKeyStr::Flatten(TStream* stream, uint16_t flags) const {
    if (flags & kFlattenPlainStr) return CStr::Flatten(stream, flags);
    const int32_t start = stream->GetPos();
    const int32_t total = 1 + CStr::FlattenSize(flags | kFlattenNoLength);
    uint8_t prefix[4];
    stream->Write(WriteFlattenPrefix(prefix, static_cast<uint32_t>(total), flags), prefix);
    stream->Write(1, &key);
    CStr::Flatten(stream, static_cast<uint16_t>(flags | kFlattenNoLength));
    return stream->GetPos() - start;
}

void CAccessKeyStr::Unflatten(TStream* stream, int32_t length, int16_t encoding, uint16_t flags) {
    if (!(flags & kFlattenNoLength)) {
        const uint32_t total = stream->ReadPackedUInt32();
        // The upper bound is tested first because the cast to int32_t would turn a larger total
        // negative.
        if (total > 0x7FFFFFFF || !stream->BytesAvailable(static_cast<int32_t>(total)))
            ThrowError(kStatusPastEnd);
        length = static_cast<int32_t>(total);
    }
    uint8_t k = 0;
    if (!(flags & kFlattenPlainStr)) {
        if (length < 1) ThrowError(kStatusPastEnd);
        stream->Read(1, &k);
        --length;
    }
    CStr::Unflatten(stream, length, encoding, static_cast<uint16_t>(flags | kFlattenNoLength));
    key = k;
}

CObject* CAccessKeyStr::Clone(TClonePB* pb) {
    if (pb->kind != 0) return CObject::Clone(pb);
    auto* target = dynamic_cast<CAccessKeyStr*>(pb->result);
    if (!target) {
        target = new CAccessKeyStr(pb->destination);
        pb->result = target;
    }
    *target = *this;
    return target;
}

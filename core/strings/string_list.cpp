#include "core/strings/string_list.h"

#include "core/strings/access_key_str.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"

#include <cstring>

namespace {

constexpr int32_t kHeaderSize = 4;    // flags word and count word
constexpr int32_t kEncodingSize = 2;  // the encoding word of 8-bit lists and of UTF-16 strings
constexpr int32_t kValueTypeSize = 4; // the type id that starts a value block
constexpr int32_t kIconIdSize = 2;

int32_t Even(int32_t n) {
    return n + (n & 1);
}

int16_t ReadInt16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The size of the packed unsigned number that starts at p (1, 2 or 4 bytes).
int32_t PackedSize(uint8_t first) {
    return (first < 0x80 || first == 0xFF) ? 1 : (first & 0xC0) == 0x80 ? 2 : 4;
}

} // namespace

TStringList::TStringList(int16_t id, CDomain* domain) : item(kResTypeStringList, id, domain) {
    Init();
}

TStringList::TStringList(const TResSpec& spec) {
    item.New(kResTypeStringList, spec);
    Init();
}

TStringList::TStringList(const RItem& i) : item(i) {
    Init();
}

TStringList::~TStringList() {
    if (locked) item.Unlock(&data, false);
}

void TStringList::Init() {
    if (locked) item.Unlock(&data, false);
    locked = false;
    listFlags = 0;
    count = 0;
    encoding = 0;
    dataSize = 0;
    cachedIndex = 0;
    cachedOffset = 0;
    if (item.IsEmpty()) return;
    const int32_t size = item.Size();
    item.Lock(&data, false);
    locked = true;
    const uint8_t* p = data.Lock();
    if (size < kHeaderSize || !p) return;
    uint16_t flags, n;
    std::memcpy(&flags, p, 2);
    std::memcpy(&n, p + 2, 2);
    int32_t header = kHeaderSize;
    if (!(flags & kStrListUnicode)) {
        if (size < header + kEncodingSize) return;
        encoding = ReadInt16(p + header);
        header += kEncodingSize;
    }
    listFlags = flags;
    count = n;
    data += header;
    dataSize = size - header;
    cachedIndex = 1;
    cachedOffset = 0;
}

int32_t TStringList::ReadEntry(int32_t offset, TEntry* entry) const {
    if (offset < 0 || offset >= dataSize) return -1;
    const uint8_t* base = data.Lock();
    const uint8_t* p = base + offset;
    const int32_t left = dataSize - offset;
    // The string part: a one-byte length below 0x80, else a two-byte 15-bit length.
    int32_t prefix = 1;
    int32_t length = p[0];
    if (length >= 0x80) {
        if (left < 2) return -1;
        prefix = 2;
        length = ((p[0] & 0x7F) << 8) | p[1];
    }
    int32_t at = Even(prefix + length);
    if (at > left) return -1;
    const uint8_t* text = p + prefix;
    if (listFlags & kStrListHeaderAccessKeys) {
        if (length < 1) return -1;
        entry->marker = *text++;
        --length;
    }
    if (listFlags & kStrListUnicode) {
        if (length < kEncodingSize || ((length - kEncodingSize) & 1)) return -1;
        text += kEncodingSize;
        length -= kEncodingSize;
    }
    entry->text = text;
    entry->textLength = length;
    if (listFlags & kStrListValues) {
        // A flattened value: type id, packed length, data; padded to even.
        if (left - at < kValueTypeSize + 1) return -1;
        const uint8_t* v = p + at;
        const int32_t packed = PackedSize(v[kValueTypeSize]);
        if (left - at < kValueTypeSize + packed) return -1;
        void* cursor = const_cast<uint8_t*>(v + kValueTypeSize);
        const uint32_t dataLength = ReadPackedUInt32(&cursor);
        const int64_t block = int64_t{kValueTypeSize} + packed + dataLength;
        if (dataLength == kPackedNone || block > left - at) return -1;
        entry->value = v;
        entry->valueLength = static_cast<int32_t>(block);
        at += Even(static_cast<int32_t>(block));
        if (at > left) return -1;
    }
    if (listFlags & kStrListIcons) {
        if (left - at < kIconIdSize) return -1;
        entry->icon = ReadInt16(p + at);
        at += kIconIdSize;
    }
    return at;
}

bool TStringList::SetPos(int32_t index) {
    if (index < 1 || index > count) return false;
    if (index < cachedIndex) {
        cachedIndex = 1;
        cachedOffset = 0;
    }
    while (cachedIndex < index) {
        TEntry skipped;
        const int32_t size = ReadEntry(cachedOffset, &skipped);
        if (size < 0) return false;
        cachedOffset += size;
        ++cachedIndex;
    }
    return true;
}

bool TStringList::Entry(int32_t index, TEntry* entry) {
    return SetPos(index) && ReadEntry(cachedOffset, entry) >= 0;
}

CStr* TStringList::GetString(int32_t index, CStr* str) {
    TEntry entry;
    const bool found = Entry(index, &entry);
    if (!str) str = (listFlags & kStrListHeaderAccessKeys) ? new CAccessKeyStr : new CStr;
    if (!found || entry.textLength == 0) {
        str->Set(nullptr, 0, 0);
    } else {
        const int16_t textEncoding = (listFlags & kStrListUnicode) ? kStrEncodingUTF16 : encoding;
        str->Set(entry.text, entry.textLength, textEncoding);
    }
    if ((listFlags & kStrListHeaderAccessKeys) && str->IsA(kCAccessKeyStrClassTag)) {
        auto* keyed = static_cast<CAccessKeyStr*>(str);
        keyed->SetAccessKeyPos(found ? entry.marker : 0);
        keyed->ConvertToNormal();
    }
    return str;
}

CStr* TStringList::GetNonEmptyString(int32_t index, CStr* str) {
    if (IsEmptyString(index)) return nullptr;
    return GetString(index, str);
}

bool TStringList::IsEmptyString(int32_t index) {
    TEntry entry;
    return !Entry(index, &entry) || entry.textLength == 0;
}

TValue* TStringList::GetValue(int32_t index, TValue* value) {
    TEntry entry;
    if (!(listFlags & kStrListValues) || !Entry(index, &entry) || !entry.value) {
        value->Dispose();
        return value;
    }
    THandle at(const_cast<uint8_t*>(entry.value));
    value->Unflatten(&at, 0, entry.valueLength, 0);
    return value;
}

TResSpec* TStringList::GetIcon(int32_t index, TResSpec* spec) {
    TEntry entry;
    item.GetResourceAccess(spec);
    spec->id = ((listFlags & kStrListIcons) && Entry(index, &entry)) ? entry.icon : 0;
    return spec;
}

CStr* ResGetString(int32_t index, int16_t listId, CDomain* domain, CStr* str) {
    return TStringList(listId, domain).GetString(index, str);
}

CStr* ResGetString(int16_t listId, int32_t index, CStr* str, CDomain* domain) {
    return TStringList(listId, domain).GetString(index, str);
}

CStr* ResGetString(RItem& list, int32_t index, CStr* str) {
    return TStringList(list).GetString(index, str);
}

CStr* NewResGetVarString(int16_t listId, int32_t index, CDomain* domain) {
    return TStringList(listId, domain).GetString(index, nullptr);
}

CStr* NewResGetConstString(int16_t listId, int32_t index, CDomain* domain) {
    return NewResGetVarString(listId, index, domain);
}

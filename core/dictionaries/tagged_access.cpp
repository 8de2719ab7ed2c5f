/*
 * Reads and edits a run of tagged elements laid end to end in one block: four bytes of tag, a
 * packed length, then the data, which may begin with a four-byte type id. Lookups walk the run
 * from a cursor and leave it on the element they find; resizing and removal then act at that
 * cursor. An edit first opens the block for change and has its length altered through GrowBlock,
 * which differs for borrowed memory, a list element and a heap buffer. Both steps may move the
 * memory, so a pointer answered earlier must not be used after an edit.
 */
#include "core/dictionaries/tagged_access.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/strings/str.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/lists/var_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kTagBytes = 4;
// A type id lies inside the element's data and counts in its length: six bytes of typed data are
// stored with length 10.
constexpr int32_t kTypeBytes = 4;
// The largest element: its size and header must stay within a signed 32-bit block.
constexpr uint32_t kLargestElement = 0x3EFFFFFF;
constexpr uint16_t kTaggedUntyped = 0x0001; // strings without a type id

// Elements follow one another without padding, so a tag can lie at any address; copying the bytes
// avoids an unaligned read.
uint32_t LoadMachine32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void StoreMachine32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

void CheckElementSize(uint32_t size) {
    if (size > kLargestElement) ThrowError(kStatusBadParameterForm);
}

} // namespace

// ---- XTaggedAccess ----

XTaggedAccess::XTaggedAccess(const THandle& block, int32_t b, int32_t e)
    : cursor(block), begin(b), end(e < b ? b : e) {
    cursor.offset = begin;
}

// A successful answer carries a new reference, which the caller gives back with Release.
IVLUnknown* XTaggedAccess::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ITaggedAccess) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XTaggedAccess::Release() {
    if (useCount == 1) {
        delete this;
        return 0;
    }
    return --useCount;
}

// Parses the header at the offset without throwing, and fills the result only when the whole
// element fits before the end. With 10 bytes left and a one-byte length, 5 bytes remain for data:
// a length of 5 passes, 6 is refused.
bool XTaggedAccess::TryElementAt(int32_t offset, TElement* out) const {
    if (offset < begin || end - offset < kTagBytes + 1) return false;
    const uint8_t* p = Base() + offset;
    const uint8_t first = p[kTagBytes];
    // The first length byte tells how many bytes the length takes, so that the check below can
    // refuse a cut-off length before ReadPackedUInt32 reads it.
    const int32_t width = (first < 0x80 || first == 0xFF) ? 1 : (first & 0xC0) == 0x80 ? 2 : 4;
    if (end - offset - kTagBytes < width) return false;
    void* at = const_cast<uint8_t*>(p + kTagBytes);
    const uint32_t size = ReadPackedUInt32(&at);
    // Counted in 64 bits because the stored length is unsigned and may exceed what a signed 32-bit
    // number holds.
    const int64_t left = int64_t{end} - offset - kTagBytes - width;
    if (size == kPackedNone || int64_t{size} > left) return false;
    out->tag = LoadMachine32(p);
    out->header = kTagBytes + width;
    out->size = static_cast<int32_t>(size);
    return true;
}

XTaggedAccess::TElement XTaggedAccess::ElementAt(int32_t offset) const {
    TElement e;
    if (!TryElementAt(offset, &e)) ThrowError(kStatusStreamPastEnd);
    return e;
}

// True when the elements fill the range exactly, with no bytes left over; an empty range passes.
// Unlike the lookups, this reports a damaged element without throwing.
bool XTaggedAccess::IsWellFormed() const {
    TElement e;
    for (int32_t o = begin; o < end; o += e.Total())
        if (!TryElementAt(o, &e)) return false;
    return true;
}

// Builds the answer from the cursor's position, so the cursor must already stand on this element.
// When the type is asked for, it is split off: a length of 10 is answered as size 6, with the
// pointer four bytes further on. Without that request the type bytes count as data.
void* XTaggedAccess::Answer(const TElement& e, int32_t* size, uint32_t* type) const {
    uint8_t* data = Base() + cursor.offset + e.header;
    int32_t n = e.size;
    if (type) {
        if (n >= kTypeBytes) {
            *type = LoadMachine32(data);
            data += kTypeBytes;
            n -= kTypeBytes;
        } else {
            *type = 0; // too short to carry a type id
            n = 0;
        }
    }
    if (size) *size = n;
    return data;
}

// Searches from the cursor to the end, then from the beginning up to the cursor, so that looking
// up tags in stored order need not start over each time. Among equal tags it therefore finds the
// first at or after the cursor, not necessarily the first in the block. A miss leaves the cursor
// where it was.
void* XTaggedAccess::Find(uint32_t tag, int32_t* size, uint32_t* type, bool forChange) {
    if (forChange && !opened) OpenForChange();
    // Read after opening, which may have moved the block and changed the offsets.
    const int32_t start = cursor.offset;
    for (int pass = 0; pass < 2; ++pass) {
        const int32_t from = pass == 0 ? start : begin;
        const int32_t to = pass == 0 ? end : start;
        for (int32_t o = from; o < to;) {
            const TElement e = ElementAt(o);
            if (e.tag == tag) {
                cursor.offset = o;
                return Answer(e, size, type);
            }
            o += e.Total();
        }
    }
    return nullptr;
}

// Type 0 accepts whatever element Find meets first. Otherwise the walk goes on through neighbours
// of the same tag and stops at the first other tag, having moved the cursor along.
void* XTaggedAccess::FindTyped(uint32_t tag, uint32_t type, int32_t* size, bool forChange) {
    uint32_t found = 0;
    void* data = Find(tag, size, &found, forChange);
    if (!data || type == 0 || found == type) return data;
    // Further elements of the same tag follow it in tag order.
    for (uint32_t nextTag = 0; (data = Next(&nextTag, size, &found)) != nullptr;) {
        if (nextTag != tag) return nullptr;
        if (found == type) return data;
    }
    return nullptr;
}

void XTaggedAccess::PrepareChange() {
    if (!opened) OpenForChange();
}

// Starts a walk that Next continues. Both answer null at the end of the range, and the cursor then
// stands at the end, so calling Next again still answers null.
void* XTaggedAccess::First(uint32_t* tag, int32_t* size, uint32_t* type) {
    cursor.offset = begin;
    if (begin >= end) return nullptr;
    const TElement e = ElementAt(begin);
    if (tag) *tag = e.tag;
    return Answer(e, size, type);
}

void* XTaggedAccess::Next(uint32_t* tag, int32_t* size, uint32_t* type) {
    if (cursor.offset >= end) return nullptr;
    cursor.offset += ElementAt(cursor.offset).Total();
    if (cursor.offset >= end) return nullptr;
    const TElement e = ElementAt(cursor.offset);
    if (tag) *tag = e.tag;
    return Answer(e, size, type);
}

// A missing or empty element empties the given string and answers null, so a null answer does not
// mean that the string kept its old text.
CStr* XTaggedAccess::GetString(uint32_t tag, CStr* string, int16_t encoding, uint16_t flags) {
    int32_t size = 0;
    void* data = (flags & kTaggedUntyped) ? Find(tag, &size, nullptr, false)
                                          : FindTyped(tag, kCStrClassTag, &size, false);
    if (!data || size <= 0) {
        if (string) string->Set(nullptr, 0, 0);
        return nullptr;
    }
    THandle at(data);
    // The element's header already gives the length, so the text is stored without one of its own.
    const auto stored = static_cast<uint16_t>(flags | kFlattenNoLength);
    if (!string) return CStr::Create(nullptr, &at, size, encoding, stored);
    string->Unflatten(&at, size, encoding, stored);
    return string;
}

int32_t XTaggedAccess::SetString(uint32_t tag, const CStr* string, uint16_t flags) {
    const auto stored = static_cast<uint16_t>(flags | kFlattenNoLength);
    const int32_t size = string->FlattenSize(stored);
    // At least one byte, so that an empty string still has a valid buffer to be flattened into.
    std::vector<uint8_t> flat(static_cast<size_t>(std::max(size, 1)));
    THandle at(flat.data());
    string->Flatten(&at, size, stored);
    const uint32_t type = kCStrClassTag;
    SetElement(tag, (flags & kTaggedUntyped) ? nullptr : &type, flat.data(),
               static_cast<uint32_t>(size));
    return kStatusChanged;
}

// An element without data counts as missing: the answer is false and the output value is left as
// it was.
bool XTaggedAccess::GetValue(uint32_t tag, TValue* out, uint32_t type, uint16_t flags) {
    int32_t size = 0;
    const void* data = Find(tag, &size, nullptr, false);
    if (!data || size <= 0) return false;
    TPtrStream stream(data, size);
    out->Unflatten(&stream, type, size, static_cast<uint16_t>(flags | kFlattenNoLength));
    return true;
}

int32_t XTaggedAccess::SetValue(const TSimpleValue* value, uint32_t tag, uint16_t flags) {
    // Without a tag of its own, the value is filed under its type.
    if (tag == 0) tag = value->Type();
    // The element's length is the value's: no length of its own, as GetValue reads it.
    const auto stored = static_cast<uint16_t>(flags | kFlattenNoLength);
    const int32_t size = value->FlattenSize(stored);
    std::vector<uint8_t> flat(static_cast<size_t>(std::max(size, 1)));
    {
        TPtrStream stream(flat.data(), size, true);
        value->Flatten(&stream, stored);
    }
    SetElement(tag, nullptr, flat.data(), static_cast<uint32_t>(size));
    return kStatusChanged;
}

// Answers the number of bytes copied, -1 when the tag is missing, or -2 when the element found has
// another type; it does not look on through further elements of the tag as FindTyped does. A
// maximum of 0 means no limit, so the buffer must then hold all the data.
int32_t XTaggedAccess::GetTypedData(uint32_t tag, uint32_t type, void* buffer, int32_t maximum) {
    int32_t size = 0;
    uint32_t found = 0;
    const void* data = Find(tag, &size, &found, false);
    if (!data) return -1;
    if (found != type) return -2;
    const int32_t n = maximum != 0 ? std::min(size, maximum) : size;
    if (n > 0) std::memcpy(buffer, data, static_cast<size_t>(n));
    return n;
}

// Here a maximum of 0 copies nothing and answers 0, unlike in GetTypedData. Type bytes, if there
// are any, are copied as part of the data.
int32_t XTaggedAccess::GetData(uint32_t tag, void* buffer, int32_t maximum) {
    int32_t size = 0;
    const void* data = Find(tag, &size, nullptr, false);
    if (!data) return -1;
    const int32_t n = std::max(0, std::min(size, maximum));
    if (n > 0) std::memcpy(buffer, data, static_cast<size_t>(n));
    return n;
}

// Replaces the element of the tag that Find meets, or inserts one in tag order when there is none.
// Null data asks for an element of that size without giving its contents: a present element of the
// same size and type stays untouched.
int32_t XTaggedAccess::SetElement(uint32_t tag, const uint32_t* type, const void* data,
                                  uint32_t size) {
    CheckElementSize(size);
    const uint32_t total = size + (type ? kTypeBytes : 0);
    int32_t status = 0;
    int32_t present = 0;
    uint32_t oldType = 0;
    // Looked for before the data is opened for a change (which would mark a stored list's
    // cluster): the element as it is already changes nothing. Opening may move the data, so a
    // found element is found again (at the cursor, where the look left it).
    uint8_t* at = static_cast<uint8_t*>(Find(tag, &present, type ? &oldType : nullptr, false));
    if (at && present == static_cast<int32_t>(size) && (!type || oldType == *type) &&
        (!data || size == 0 || std::memcmp(at, data, size) == 0))
        return 0;
    if (at && !opened)
        at = static_cast<uint8_t*>(Find(tag, &present, type ? &oldType : nullptr, true));
    if (!at) {
        at = static_cast<uint8_t*>(Insert(tag, total, false));
        std::memset(at, 0, total); // never store what happened to be in memory
        status = kStatusChanged;
    } else {
        // Find answered the address behind the type id; step back so that the type and the data
        // are written as one piece.
        if (type) at -= kTypeBytes;
        if (present != static_cast<int32_t>(size)) {
            bool changed = false;
            at = static_cast<uint8_t*>(Resize(total, &changed));
            if (changed) status = kStatusChanged;
        }
    }
    if (type) {
        StoreMachine32(at, *type);
        at += kTypeBytes;
    }
    // Comparing first keeps bytes that are already equal from being reported as a change.
    if (data && size > 0 && std::memcmp(at, data, size) != 0) {
        std::memmove(at, data, size);
        status = kStatusChanged;
    }
    return status;
}

int32_t XTaggedAccess::SetTypedData(uint32_t tag, uint32_t type, const void* data, uint32_t size) {
    return SetElement(tag, &type, data, size);
}

int32_t XTaggedAccess::SetData(uint32_t tag, const void* data, uint32_t size) {
    return SetElement(tag, nullptr, data, size);
}

// Makes room for an element and answers the address of its data, which the caller must fill, since
// the bytes are not cleared. With atCursor the caller answers for the cursor standing on an
// element boundary and for the tag order.
void* XTaggedAccess::Insert(uint32_t tag, uint32_t size, bool atCursor) {
    CheckElementSize(size);
    if (!opened) OpenForChange();
    if (!atCursor) {
        cursor.offset = begin;
        while (cursor.offset < end) {
            const TElement e = ElementAt(cursor.offset);
            // Stopping at the first greater tag puts a new element behind those with the same tag:
            // a 5 added to 3, 5, 5, 9 goes before the 9.
            if (e.tag > tag) break;
            cursor.offset += e.Total();
        }
    }
    const int32_t header = kTagBytes + PackedUInt32Size(size);
    const int32_t grow = header + static_cast<int32_t>(size);
    // GrowBlock changes the end, but the bytes to shift are those up to the old one.
    const int32_t oldEnd = end;
    GrowBlock(grow);
    uint8_t* p = Base() + cursor.offset;
    std::memmove(p + grow, p, static_cast<size_t>(oldEnd - cursor.offset));
    StoreMachine32(p, tag);
    THandle length(p + kTagBytes);
    length.WritePackedUInt32(size);
    return p + header;
}

// Resizes the element at the cursor, keeping as much of its data as fits; bytes added by growing
// are not cleared. The header can change width too: going from 100 to 200 bytes with a length that
// widens from one byte to two takes the total from 105 to 206.
void* XTaggedAccess::Resize(uint32_t size, bool* changed) {
    CheckElementSize(size);
    if (!opened) OpenForChange();
    const TElement e = ElementAt(cursor.offset);
    if (changed) *changed = false;
    if (static_cast<int32_t>(size) == e.size) return Base() + cursor.offset + e.header;
    const int32_t header = kTagBytes + PackedUInt32Size(size);
    const int32_t total = header + static_cast<int32_t>(size);
    const int32_t delta = total - e.Total();
    const int32_t rest = end - (cursor.offset + e.Total());
    const int32_t kept = std::min(e.size, static_cast<int32_t>(size));
    if (delta > 0) {
        GrowBlock(delta);
        uint8_t* p = Base() + cursor.offset;
        // The following elements must move first. In the 100 to 200 case the data shifts up by one
        // byte, and its last byte would land on the first byte of the next element.
        std::memmove(p + total, p + e.Total(), static_cast<size_t>(rest));
        std::memmove(p + header, p + e.header, static_cast<size_t>(kept));
    } else {
        uint8_t* p = Base() + cursor.offset;
        // Shrinking runs the other way round: the kept data moves forward before the following
        // elements close in over its old place, and the block is cut last, while its tail still
        // holds bytes to be moved.
        std::memmove(p + header, p + e.header, static_cast<size_t>(kept));
        std::memmove(p + total, p + e.Total(), static_cast<size_t>(rest));
        GrowBlock(delta);
    }
    uint8_t* p = Base() + cursor.offset;
    THandle length(p + kTagBytes);
    // Written after the moves, because a wider length covers what was the first byte of the data.
    length.WritePackedUInt32(size);
    if (changed) *changed = true;
    return p + header;
}

// Tag 0 removes the element at the cursor; another tag removes one element that Find meets, even
// if more share the tag. The cursor then stands on the element that followed. A miss answers false
// before the block is opened for change.
bool XTaggedAccess::Remove(uint32_t tag) {
    if (tag != 0) {
        if (!Find(tag, nullptr, nullptr, false)) return false;
    } else if (cursor.offset >= end) {
        return false;
    }
    if (!opened) OpenForChange();
    const TElement e = ElementAt(cursor.offset);
    uint8_t* p = Base() + cursor.offset;
    std::memmove(p, p + e.Total(), static_cast<size_t>(end - cursor.offset - e.Total()));
    GrowBlock(-e.Total());
    return true;
}

void XTaggedAccess::GrowBlock(int32_t delta) {
    // A block of someone else's memory can give bytes back but not take more.
    if (delta > 0) ThrowMemoryException();
    end += delta;
}

// ---- TTaggedListAccess ----

TTaggedListAccess::TTaggedListAccess(CVarList* l, int32_t i, int o) : list(l), index(i), offset(o) {
    Attach(false, 0, -1);
}

TTaggedListAccess::~TTaggedListAccess() {
    // The address is released in the mode it was taken in, which opened records.
    if (!Detached()) list->ReleaseAddress(index, &cursor, opened);
}

// Takes the element's address and sets the range behind the first offset bytes. With a start of
// 100, a size of 50 and an offset of 8 the range is 108 to 150, and a relative cursor of 20
// becomes 128. A negative block length takes all the rest of the element; an element shorter than
// the offset gives an empty range.
void TTaggedListAccess::Attach(bool forChange, int32_t relative, int32_t blockLength) {
    cursor = THandle();
    list->ComputeAddress(index, &cursor, forChange);
    const int32_t start = cursor.offset;
    const auto size = static_cast<int32_t>(list->ElementSize(index));
    begin = start + std::min(offset, size);
    end = blockLength < 0 ? start + size : begin + blockLength;
    cursor.offset = begin + std::clamp(relative, 0, end - begin);
    opened = forChange;
}

void TTaggedListAccess::OpenForChange() {
    if (Detached()) return;
    // The new address may start elsewhere, so the cursor and the length are carried over relative
    // to the beginning.
    const int32_t relative = cursor.offset - begin;
    const int32_t blockLength = end - begin;
    list->ReleaseAddress(index, &cursor, opened);
    Attach(true, relative, blockLength);
}

void TTaggedListAccess::GrowBlock(int32_t delta) {
    const int32_t relative = cursor.offset - begin;
    const int32_t blockLength = end - begin;
    // The address must be given back before the list resizes the element, and taken again even on
    // failure, as the destructor releases it once more.
    list->ReleaseAddress(index, &cursor, opened);
    try {
        // The element's size includes the bytes before the range: offset 8, a range of 20 and a
        // growth of 15 make 43.
        list->SetElementSize(index, static_cast<uint32_t>(offset + blockLength + delta));
    } catch (...) {
        Attach(true, relative, blockLength); // the block is unchanged
        throw;
    }
    Attach(true, relative, blockLength + delta);
}

// Gives the list element's address back for a while, or takes it again. While detached, begin
// holds the marker and end keeps the relative cursor. The answer tells whether the access is
// attached afterwards.
bool TTaggedListAccess::Detach(bool detach) {
    if (detach) {
        if (!Detached()) {
            const int32_t relative = cursor.offset - begin;
            list->ReleaseAddress(index, &cursor, opened);
            begin = kDetached;
            end = relative;
        }
        return false;
    }
    // The length is read from the list again, since the element may have changed size meanwhile;
    // the cursor is clamped to the new range.
    if (Detached()) Attach(opened, end, -1);
    return true;
}

// ---- TTaggedMallocAccess ----

TTaggedMallocAccess::TTaggedMallocAccess(int headerSize) {
    // The handle is given the address of the buffer pointer, not of the bytes, so replacing the
    // buffer later needs no new handle.
    cursor = THandle(&buffer, 0);
    Clear(headerSize);
}

TTaggedMallocAccess::~TTaggedMallocAccess() {
    Free(buffer);
}

// Starts an empty run behind a zeroed header of that many bytes.
void TTaggedMallocAccess::Clear(int headerSize) {
    if (headerSize < 0) headerSize = 0;
    // Allocated before the old buffer is freed, so that an exception here leaves the old contents
    // in place.
    void* fresh = SiClearAlloc(static_cast<uint32_t>(std::max(headerSize, 1)));
    Free(buffer);
    buffer = fresh;
    begin = end = cursor.offset = headerSize;
    opened = true;
}

// Takes a copy of the bytes as the whole run, with no header before it. The copy is made before
// the old buffer is freed, so the bytes may even come from that buffer.
void TTaggedMallocAccess::ReadBytes(const void* bytes, int32_t length) {
    if (length < 0) length = 0;
    void* copy = SiMalloc(static_cast<uint32_t>(std::max(length, 1)));
    if (length > 0) std::memcpy(copy, bytes, static_cast<size_t>(length));
    Free(buffer);
    buffer = copy;
    begin = cursor.offset = 0;
    end = length;
    opened = true;
}

void TTaggedMallocAccess::ReadData(CVarList* list, int32_t index, int offset) {
    THandle element;
    list->ComputeAddress(index, &element, false);
    const auto size = static_cast<int32_t>(list->ElementSize(index));
    const int32_t from = std::clamp(offset, 0, size);
    try {
        ReadBytes(element.Lock() + from, size - from);
    } catch (...) {
        // The list's address has to be released on this path too, or it would stay taken after a
        // failed copy.
        list->ReleaseAddress(index, &element, false);
        throw;
    }
    list->ReleaseAddress(index, &element, false);
}

// Offsets count from the start of the buffer, so the new end is also the size needed, header
// included: an end of 8 grown by 15 asks for 23 bytes. Shrinking only moves the end and keeps the
// memory.
void TTaggedMallocAccess::GrowBlock(int32_t delta) {
    const int32_t newEnd = end + delta;
    if (delta > 0) buffer = SiReAlloc(buffer, static_cast<uint32_t>(newEnd));
    end = newEnd;
}

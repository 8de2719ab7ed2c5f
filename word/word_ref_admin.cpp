/*
 * Keeps the formula references into one text as a 1-based, use-counted list of packed 10-byte
 * records, and holds a counted reference to that text. AddReference packs a record and hands it to
 * the base list, while EntryAt and SetEntry unpack and repack one by index. Clone makes the
 * administrator for the destination text before the base class continues.
 */
#include "word/word_ref_admin.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"

#include <cstring>

TClass CWordRefAdmin::sClass(kCWordRefAdminClassTag, kCUseFixedListClassTag, 0,
                             &CWordRefAdmin::RegisterClass);

namespace {
constexpr uint32_t kFieldRefAdminText = 0x160F015;
constexpr uint32_t kTypeTextRef = 0x15E0852;
} // namespace

void CWordRefAdmin::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CWordRefAdmin), &Make);
    gClassList->AddField(c, kFieldRefAdminText, kTypeTextRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CWordRefAdmin, text));
}

CObject* CWordRefAdmin::Make(const RItem& item, TClassInstanceSize size) {
    return new CWordRefAdmin(item, size);
}

CWordRefAdmin::CWordRefAdmin(CObject* owner)
    : CUseFixedList(owner, kRefElementBytes, 0, 0, 0, kRecordTypeRefElement), text(owner) {
    if (text) text->AddRef();
}

// Leaves text null through its member default, which the destructor's check allows for.
CWordRefAdmin::CWordRefAdmin(const RItem& item, TClassInstanceSize size)
    : CUseFixedList(item, size) {}

CWordRefAdmin::~CWordRefAdmin() {
    if (text) text->Release();
}

CObject* CWordRefAdmin::Clone(TClonePB* pb) {
    if (pb->phase == kClonePassMake && !pb->result) {
        if (pb->value1 != 0 && pb->value1 != kClonePurposePiece)
            ThrowError(kStatusCloneRequestRefused);
        pb->result = new CWordRefAdmin(pb->destination);
    }
    return CUseFixedList::Clone(pb);
}

CWordRefAdmin::TEntry CWordRefAdmin::EntryAt(int32_t index) {
    TEntry entry;
    // Indexes start at 1; outside the list the caller gets an entry of zeros, not an error.
    if (index < 1 || index > Count()) return entry;
    uint8_t bytes[kRefElementBytes];
    GetAt(index, bytes);
    // Copied field by field because the record has no padding: flags at byte 0, marker at 2, key
    // at 6. TEntry itself has an alignment gap after flags.
    std::memcpy(&entry.flags, bytes, 2);
    std::memcpy(&entry.marker, bytes + 2, 4);
    std::memcpy(&entry.key, bytes + 6, 4);
    return entry;
}

void CWordRefAdmin::SetEntry(int32_t index, const TEntry& entry) {
    if (index < 1 || index > Count()) return;
    uint8_t bytes[kRefElementBytes];
    std::memcpy(bytes, &entry.flags, 2);
    std::memcpy(bytes + 2, &entry.marker, 4);
    std::memcpy(bytes + 6, &entry.key, 4);
    ReplaceAt(index, bytes);
}

int32_t CWordRefAdmin::AddReference(uint16_t flags, uint32_t marker, uint32_t key) {
    uint8_t bytes[kRefElementBytes];
    std::memcpy(bytes, &flags, 2);
    std::memcpy(bytes + 2, &marker, 4);
    std::memcpy(bytes + 6, &key, 4);
    return InsertIfNotThere(bytes);
}

/*
 * Turns the bytes of a method record into a table entry, manages the references an entry holds,
 * and orders the table. ReadMethodRecord parses into locals and writes to the entry at the end, so
 * a failed read leaves it as it was. Copies of an entry share the method object by reference but
 * have a name string of their own.
 */
#include "extensions/pdfwriter/service/method_record.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/strings/str.h"
#include "extensions/pdfwriter/conversion/conversion_interfaces.h"

#include <algorithm>
#include <cstring>

namespace Pdfwriter {

namespace {

// The low byte comes first: the bytes 0x01 0x80 give 0x8001, which as a signed number is -32767.
int16_t RecordGet16(const uint8_t* at) {
    return static_cast<int16_t>(at[0] | (at[1] << 8));
}

} // namespace

TMethodEntry::TMethodEntry(const TMethodEntry& other)
    : method(other.method), classId(other.classId), valueA(other.valueA), orderKey(other.orderKey) {
    if (method) method->AddRef();
    if (other.name) name = CStr::Create(*other.name);
}

TMethodEntry& TMethodEntry::operator=(const TMethodEntry& other) {
    if (this == &other) return *this;
    // The copy takes its references first; after the swaps its destructor releases what this entry
    // held before.
    TMethodEntry copy(other);
    std::swap(method, copy.method);
    std::swap(name, copy.name);
    classId = other.classId;
    valueA = other.valueA;
    orderKey = other.orderKey;
    return *this;
}

TMethodEntry::~TMethodEntry() {
    if (method) method->Release();
    if (name) name->Release();
}

void TMethodEntry::SetMethod(IConversionMethod* made) {
    IConversionMethod* old = method;
    method = made;
    if (old) old->Release();
}

bool ReadMethodRecord(const uint8_t* bytes, int32_t size, TMethodEntry* entry) {
    if (!bytes || !entry || size < kMethodRecordNameOffset || size > kMethodRecordMaxSize)
        return false;
    // The text is copied out and closed, so that parsing never looks past the 38 characters.
    char text[kMethodRecordClassIdSize + 1];
    std::memcpy(text, bytes, kMethodRecordClassIdSize);
    text[kMethodRecordClassIdSize] = 0;
    TGUID id{};
    // Declared outside the try, so that the handler can release it when unflattening throws.
    CStr* name = nullptr;
    try {
        id = text;
        name = CStr::Create(static_cast<const CObject*>(nullptr), kStrEncoding8Bit);
        // A copy of exactly the name's bytes, so that the reader cannot run past the record.
        std::vector<uint8_t> flat(bytes + kMethodRecordNameOffset, bytes + size);
        THandle block(flat.data());
        name->Unflatten(&block, static_cast<int32_t>(flat.size()), kStrEncoding8Bit, 0);
    } catch (CException* e) {
        e->Release();
        if (name) name->Release();
        return false;
    }
    entry->classId = id;
    entry->valueA = RecordGet16(bytes + kMethodRecordValueAOffset);
    entry->orderKey = RecordGet16(bytes + kMethodRecordOrderKeyOffset);
    if (entry->name) entry->name->Release();
    entry->name = name;
    return true;
}

void SortMethodTable(std::vector<TMethodEntry>& table) {
    // Keys 5, 9, 5 become 9, 5, 5, with the two fives in the order they came.
    std::stable_sort(table.begin(), table.end(), [](const TMethodEntry& a, const TMethodEntry& b) {
        return a.orderKey > b.orderKey;
    });
}

} // namespace Pdfwriter

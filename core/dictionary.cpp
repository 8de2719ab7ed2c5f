/*
 * Maps keys (32-bit tags, strings, references to strings in another list, or byte runs) to the
 * element indexes of a CList, with keys and values held in parallel lists under the same index. A
 * separate hash table stores those indexes; a lookup hashes the key, follows a probe path and
 * compares through ViewKey, which gives a key in one form whatever list holds it. Set looks first
 * and adds an element only on a miss, while DeleteAt and UpdateKey take the old hash before they
 * overwrite the key. When a second kind of key arrives, the key list is rewritten in a general
 * form.
 */
#include "core/dictionary.h"

#include "core/class_list.h"
#include "core/exception.h"
#include "core/fixed_list.h"
#include "core/handle.h"
#include "core/list32.h"
#include "core/object_list.h"
#include "core/str.h"
#include "core/str_list.h"
#include "core/stream.h"
#include "core/value.h"
#include "core/var_list.h"
#include "text/text_compare.h"

#include <cstring>
#include <string>
#include <vector>

TClass CUDict::sClass(kCUDictClassTag, kCListClassTag, 0, &CUDict::RegisterClass);
TClass CObjectDict::sClass(kCObjectDictClassTag, kCUDictClassTag, 0, &CObjectDict::RegisterClass);

namespace {

constexpr uint16_t kRelaxed = kEqualRelaxed; // the relaxed equality of dictionaries
constexpr uint16_t kExact = 0;
constexpr uint16_t kStrEncodingFindByList = 0x1000; // the name asks for the list's own search
constexpr uint16_t kFindEqualForName = 0x8003;
// Passed as sizeHint, this leaves valueList null; CObjectDict::Clone uses it because CUDict::Clone
// puts in the value list of the source.
constexpr int kNoValueListHint = -16;
constexpr int32_t kLoadPercent = 8; // tables grow when count >= slots * 8 / 10
constexpr int32_t kGrowthNumerator = 10;
constexpr int32_t kGrowthDenominator = 7;
constexpr int32_t kLeastTableSize = 3;
constexpr char16_t kNameSpace = u' ';

// A string-reference key in memory: the list and the index of the string in it.
struct TStrRefKey {
    // Neither pointer nor string is copied or reference-counted here; the key is only as good as
    // the list it points to.
    CStrList* list;
    int32_t index;
};

// Adds up the run as little-endian 32-bit words, then a 16-bit word and a byte from what is left,
// wrapping on overflow. The bytes 01 00 00 00 02 00 03 give 1 + 2 + 3 = 6, and an empty run gives
// 0. Building the words from bytes makes the sum independent of alignment and machine order.
uint32_t ByteRunHash(const uint8_t* p, int32_t length) {
    uint32_t sum = 0;
    int32_t i = 0;
    for (; i + 4 <= length; i += 4)
        sum += uint32_t{p[i]} | (uint32_t{p[i + 1]} << 8) | (uint32_t{p[i + 2]} << 16) |
               (uint32_t{p[i + 3]} << 24);
    if (i + 2 <= length) {
        sum += uint32_t{p[i]} | (uint32_t{p[i + 1]} << 8);
        i += 2;
    }
    if (i < length) sum += p[i];
    return sum;
}

// Trial division by odd numbers only, so n must be odd; 1 passes as well, which is why callers ask
// for at least kLeastTableSize.
bool IsPrimeOdd(int32_t n) {
    for (int32_t d = 3; d * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}

int32_t OddPrimeAtLeast(int32_t n) {
    // Makes an even n odd, so that steps of 2 reach only odd candidates: 28 becomes 29, which is
    // prime; 15 stays, fails on 3, and 17 is answered.
    n |= 1;
    while (!IsPrimeOdd(n))
        n += 2;
    return n;
}

// The probe sequence of a table of n slots for a hash: slots numbered from 0.
class TProbe {
public:
    // With n prime, any step from 1 to n - 1 visits every slot once in n tries. For hash 10 and n
    // 7 the slot is 3 and the step 4, giving 3, 6, 2, 5, 1, 4, 0. A table size with a factor in
    // common with the step would leave slots unvisited.
    TProbe(uint32_t hash, int32_t n) : n(n), slot(static_cast<int32_t>(hash % uint32_t(n))) {
        // Slot 0 needs its own step: n - 0 would lead back to slot 0 each time.
        step = slot == 0 ? 1 : n - slot;
    }
    int32_t Slot() const { return slot; }
    void Next() {
        slot -= step;
        // One addition is enough, since the step is less than n and the slot was not negative.
        if (slot < 0) slot += n;
    }

private:
    int32_t n;
    int32_t slot;
    int32_t step;
};

// Decides where words of a name end. In ASCII only digits and letters count (setting bit 0x20
// folds upper case to lower), so a space, a hyphen or an underscore ends a word. Above that, 0x80
// to 0xBF, the multiplication and division signs, white space and 0x2000 to 0x206F are left out.
bool IsNameCharacter(char16_t c) {
    if (c < 0x80) return (c >= u'0' && c <= u'9') || ((c | 0x20) >= u'a' && (c | 0x20) <= u'z');
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
    return !IsWhiteSpaceUnit(c) && !(c >= 0x2000 && c < 0x2070);
}

// Appends the next word of a name read from the stream to `name`, after one space when it is
// not the first; answers the new length, or -1 when no word follows (the stream is then left
// where it was).
int32_t ReadNamePart(TStream* stream, std::u16string* name) {
    const int32_t start = stream->GetPos();
    char16_t c;
    for (;;) {
        const int32_t at = stream->GetPos();
        c = stream->ReadUnicode();
        // The end character alone does not prove the end of the stream, as the same unit could be
        // data; only when the position has not moved was nothing read.
        if (c == kStreamEndCharacter && stream->GetPos() == at) {
            stream->SetPos(start, 0);
            return -1;
        }
        if (c != kNameSpace) break;
        if (name->empty()) { // a name does not begin with a space
            stream->SetPos(start, 0);
            return -1;
        }
    }
    if (!IsNameCharacter(c)) {
        stream->SetPos(start, 0);
        return -1;
    }
    // However many spaces the stream has between two words, the name gets one, so it can match a
    // key written with single spaces.
    if (!name->empty()) *name += kNameSpace;
    *name += c;
    for (;;) {
        const int32_t at = stream->GetPos();
        c = stream->ReadUnicode();
        if (c == kStreamEndCharacter && stream->GetPos() == at) break;
        if (!IsNameCharacter(c)) {
            // Steps back before the unit that ended the word, so the next call, or the caller,
            // reads it again.
            stream->SetPos(at, 0);
            break;
        }
        *name += c;
    }
    return static_cast<int32_t>(name->size());
}

CObject* MakeUDict(const RItem& item, TClassInstanceSize size) {
    return new CUDict(item, size);
}
CObject* MakeObjectDict(const RItem& item, TClassInstanceSize size) {
    return new CObjectDict(item, size);
}

// Takes the pointer by reference to leave it null, so no member keeps the address of a list it has
// given up. A null list is accepted.
void ReleaseList(CList*& list) {
    if (list) list->Release();
    list = nullptr;
}

} // namespace

// What an element's key is.
struct CUDict::TKeyView {
    // ViewKey resolves an element of a general key list to the kind of key it holds, so
    // kDictKeyGeneral does not occur here.
    int kind = 0; // 0: none (cleared)
    uint32_t tag = 0;
    std::vector<uint8_t> bytes; // a byte run, or a flattened string of the general list
    // Borrowed from the key list or the string reference. A string key from the general list
    // leaves it null and has its flattened form in `bytes`, so code that handles strings tests
    // this pointer first.
    CStrList* list = nullptr;   // a string key held in a string list
    int32_t listIndex = 0;
};

// ---- registration and construction ----

void CUDict::RegisterClass() {
    const int32_t index = gClassList->RegisterClass(&sClass, 0, sizeof(CUDict), &MakeUDict);
    // The component lists are registered as object fields by their offset in CUDict; CObjectDict
    // registers no field of its own.
    gClassList->AddField(index, kFieldDictKeyList, kTypeObject, 0,
                         VL_FIELD_OFFSET(CUDict, keyList));
    gClassList->AddField(index, kFieldDictHashTable, kTypeObject, 0,
                         VL_FIELD_OFFSET(CUDict, hashTable));
    gClassList->AddField(index, kFieldDictValueList, kTypeObject, 0,
                         VL_FIELD_OFFSET(CUDict, valueList));
}

void CObjectDict::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CObjectDict), &MakeObjectDict);
}

CUDict::CUDict() : CList(nullptr, kListReuseSlots, 0) {}

// The integer is ignored, and no value list is made; one can be given later through SetValueList.
CUDict::CUDict(const CObject* owner, int) : CList(owner, kListReuseSlots, 0) {}

CUDict::CUDict(const CObject* owner, uint32_t valueType, uint32_t valueSize, int sizeHint)
    : CList(owner, kListReuseSlots, valueType) {
    if (sizeHint == kNoValueListHint) return;
    constexpr uint32_t kKindNibble = 0xF;
    constexpr uint32_t kObjectKind = 0x2;
    // Size 0 means values of varying length. Values of 4 bytes go to a CObjectList or a CList32
    // depending on their type, except kTypeFlattenedValue, which like other sizes (8, say) goes to
    // a CFixedList. That size is narrowed to int16_t, so it must fit there.
    if (valueSize == 0)
        valueList = new CVarList(this, 0, 0, 0, valueType);
    else if (valueSize == 4 && (valueType & kKindNibble) == kObjectKind)
        valueList = new CObjectList(this, 0, 0, true, 0, valueType);
    else if (valueSize == 4 && valueType != kTypeFlattenedValue)
        valueList = new CList32(this, 0, 0, 0, valueType);
    else
        valueList = new CFixedList(this, static_cast<int16_t>(valueSize), 0, 0, 0, valueType);
}

CUDict::CUDict(const RItem& item, TClassInstanceSize size) : CList(item, size) {}

CUDict::~CUDict() {
    ReleaseList(keyList);
    // ReleaseList needs a reference to a CList pointer, which the CList32 pointer of the table
    // cannot bind to; hence the local variable, here and wherever the table is dropped.
    CList* table = hashTable;
    hashTable = nullptr;
    ReleaseList(table);
    ReleaseList(valueList);
}

void CUDict::SetValueList(CList* list) {
    ReleaseList(valueList);
    // Takes over the caller's reference without adding one, and the destructor releases it. The
    // list is then brought to Count() elements so that value and key share an index.
    valueList = list;
    if (valueList) valueList->SetArrayCount(Count(), 0);
}

// ---- key lists ----

void CUDict::SetKeyListType(int kind, uint16_t flags) {
    if (keyList && keyKind == kind) return;
    if (keyList) {
        GeneralyzeKeyList();
        return;
    }
    switch (kind) {
    case kDictKeyTags:
        keyList = new CList32(this, 0, 0, flags, kTypeTag);
        break;
    case kDictKeyStrings:
        keyList = new CStrList(this, 0, 0, flags);
        break;
    case kDictKeyStrRefs:
        keyList = new CFixedList(this, sizeof(TStrRefKey), 0, 0, flags, kTypeStrRef);
        break;
    case kDictKeyBytes:
        keyList = new CVarList(this, 0, 0, flags, kTypeByteRun);
        break;
    default:
        keyList = new CVarList(this, 0, 0, flags, kTypeGeneralKey);
        kind = kDictKeyGeneral;
        break;
    }
    keyKind = kind;
    // Elements may exist before the first key list does, so it starts with as many, all without a
    // key.
    keyList->SetArrayCount(Count(), 0);
    SetClusterDirty();
}

// The elements of the general key list: the key's type id (machine order), then its bytes: a
// tag, a flattened string, a string reference or the byte run.
void CUDict::GeneralyzeKeyList() {
    if (keyKind == kDictKeyGeneral) return;
    auto* general = new CVarList(this, 0, 0, 0, kTypeGeneralKey);
    general->SetArrayCount(Count(), 0);
    for (int32_t i = 1; i <= Count(); ++i) {
        // Skipped elements stay empty in the new list instead of being left out, so each later key
        // keeps its index.
        if (!ElementValid(i)) continue;
        TKeyView view;
        if (!ViewKey(i, &view) || view.kind == 0) continue;
        std::vector<uint8_t> element(4);
        uint32_t type = 0;
        if (view.kind == kDictKeyTags) {
            type = kTypeTag;
            element.resize(8);
            std::memcpy(element.data() + 4, &view.tag, 4);
        } else if (view.kind == kDictKeyStrRefs) {
            type = kTypeStrRef;
            const TStrRefKey ref{view.list, view.listIndex};
            element.resize(4 + sizeof ref);
            std::memcpy(element.data() + 4, &ref, sizeof ref);
        } else if (view.kind == kDictKeyStrings) {
            type = kTypeCStr;
            CStr text;
            view.list->GetAt(view.listIndex, &text);
            const int32_t size = text.FlattenSize(0);
            element.resize(4 + static_cast<size_t>(size));
            // The element has its full size before its address is taken; resizing it afterwards
            // could move the bytes away from under the handle.
            THandle at(element.data() + 4);
            text.Flatten(&at, size, 0);
        } else {
            type = kTypeByteRun;
            element.insert(element.end(), view.bytes.begin(), view.bytes.end());
        }
        std::memcpy(element.data(), &type, 4);
        general->ReplaceAt(i, element.data(), static_cast<uint32_t>(element.size()));
    }
    // The old list is replaced only now because ViewKey read from it, by the old keyKind, during
    // the whole loop. The hash table stays as it is: indexes have not changed, and KeyHash has to
    // give the same value for a key in either form.
    CList* old = keyList;
    keyList = general;
    keyKind = kDictKeyGeneral;
    ReleaseList(old);
    SetClusterDirty();
}

// False means there is no key list or the index is out of its range. A cleared key answers true
// with kind 0, so callers have to test both.
bool CUDict::ViewKey(int32_t index, TKeyView* view) {
    view->kind = 0;
    if (!keyList || index < 1 || index > keyList->Count()) return false;
    switch (keyKind) {
    case kDictKeyTags:
        view->tag = static_cast<uint32_t>(static_cast<CList32*>(keyList)->At(index));
        // In a tag list 0 stands for a cleared key, which is what ClearKey writes.
        view->kind = view->tag ? kDictKeyTags : 0;
        return true;
    case kDictKeyStrings: {
        auto* strings = static_cast<CStrList*>(keyList);
        if (strings->ElementSize(index) == 0) return true;
        view->list = strings;
        view->listIndex = index;
        view->kind = kDictKeyStrings;
        return true;
    }
    case kDictKeyStrRefs: {
        TStrRefKey ref{};
        static_cast<CFixedList*>(keyList)->GetAt(index, &ref);
        // A null list marks a cleared reference.
        if (!ref.list) return true;
        view->list = ref.list;
        view->listIndex = ref.index;
        view->kind = kDictKeyStrRefs;
        return true;
    }
    default:
        break;
    }
    auto* bytes = static_cast<CVarList*>(keyList);
    const uint32_t size = bytes->ElementSize(index);
    std::vector<uint8_t> data(size);
    uint32_t full = 0;
    if (size > 0) bytes->GetAt(index, data.data(), size, &full);
    if (keyKind == kDictKeyBytes) {
        // A cleared byte run and a key of length 0 look the same here, so callers that walk the
        // elements ask ElementValid first.
        view->bytes = std::move(data);
        view->kind = kDictKeyBytes;
        return true;
    }
    if (size < 4) return true; // a cleared general key
    uint32_t type;
    std::memcpy(&type, data.data(), 4);
    // The size is tested before the key is read, so an element too short for its type is given as
    // having no key.
    if (type == kTypeTag && size >= 8) {
        std::memcpy(&view->tag, data.data() + 4, 4);
        view->kind = kDictKeyTags;
    } else if (type == kTypeStrRef && size >= 4 + sizeof(TStrRefKey)) {
        TStrRefKey ref;
        std::memcpy(&ref, data.data() + 4, sizeof ref);
        view->list = ref.list;
        view->listIndex = ref.index;
        view->kind = kDictKeyStrRefs;
    } else if (type == kTypeCStr) {
        view->bytes.assign(data.begin() + 4, data.end());
        view->kind = kDictKeyStrings; // flattened, without a list
    } else if (type == kTypeByteRun) {
        view->bytes.assign(data.begin() + 4, data.end());
        view->kind = kDictKeyBytes;
    }
    return true;
}

namespace {

// The string of a string key view as an object.
void ViewString(const std::vector<uint8_t>& flattened, CStr* out) {
    if (flattened.empty()) return;
    // The handle needs writable memory, and the view's bytes are const here, so the string is read
    // from a copy. With no bytes, `out` is left as it was.
    std::vector<uint8_t> copy = flattened;
    THandle at(copy.data());
    out->Unflatten(&at, static_cast<int32_t>(copy.size()), kStrEncoding8Bit, 0);
}

} // namespace

// Must give the same number as the Set or UpdateKey that stored the key passed to AddHash: the tag
// itself, the relaxed string hash, or ByteRunHash. Otherwise RemoveHash would search another probe
// path and leave the entry behind.
uint32_t CUDict::KeyHash(int32_t index) {
    TKeyView view;
    if (!ViewKey(index, &view)) return 0;
    switch (view.kind) {
    case kDictKeyTags:
        return view.tag;
    case kDictKeyStrings:
    case kDictKeyStrRefs:
        if (view.list) return view.list->HashValue(view.listIndex, kRelaxed);
        {
            CStr text;
            ViewString(view.bytes, &text);
            return text.HashValue(kRelaxed);
        }
    case kDictKeyBytes:
        return ByteRunHash(view.bytes.data(), static_cast<int32_t>(view.bytes.size()));
    default:
        return 0;
    }
}

// ---- the hash table ----

int32_t CUDict::HashSlots() const {
    return hashTable ? hashTable->Count() : 0;
}

int32_t CUDict::Slot(int32_t s) {
    // Slots count from 0, the elements of a list from 1.
    return hashTable->At(s + 1);
}

void CUDict::SetSlot(int32_t s, int32_t value) {
    hashTable->ReplaceAt(s + 1, value);
}

// Enters an element index, not a key, and does not look for duplicates; the Set methods do that
// before they call it.
void CUDict::AddHash(int32_t index, uint32_t hash) {
    if (!hashTable) {
        hashTable = new CList32(this, kDictFirstTableSize, 0, 0, kTypeIndex);
        hashTable->SetArrayCount(kDictFirstTableSize, 0);
        for (int32_t s = 0; s < kDictFirstTableSize; ++s)
            SetSlot(s, kDictSlotEmpty);
        SetClusterDirty();
    } else if (UsedCount() >= hashTable->Count() * kLoadPercent / 10) {
        // Room is made before the index goes in. With 11 slots the limit is 11 * 8 / 10 = 8 used
        // elements; the new size is 11 * 10 / 7 = 15, raised to the prime 17.
        EnlargeHashTable(0);
    }
    const int32_t n = hashTable->Count();
    TProbe probe(hash, n);
    for (int32_t tries = 0; tries < n; ++tries, probe.Next()) {
        const int32_t v = Slot(probe.Slot());
        // A removed slot may be filled again, since lookups go on past it just as past an occupied
        // one.
        if (v == kDictSlotEmpty || v == kDictSlotRemoved) {
            SetSlot(probe.Slot(), index);
            return;
        }
    }
    // No room on the probe path: place everything anew in a larger table.
    EnlargeHashTable(0);
    // The hash does not depend on the table size, only the slot made from it does, so the same
    // value serves for the new attempt.
    AddHash(index, hash);
}

void CUDict::RemoveHash(int32_t index, uint32_t hash) {
    if (!hashTable) return;
    const int32_t n = hashTable->Count();
    TProbe probe(hash, n);
    for (int32_t tries = 0; tries < n; ++tries, probe.Next()) {
        const int32_t v = Slot(probe.Slot());
        // The entry would have been put in this empty slot or before it, so it is not in the
        // table.
        if (v == kDictSlotEmpty) return;
        if (v == index) {
            // The slot is marked removed, not empty: an empty slot ends a lookup, and entries
            // placed further along the same path could no longer be found.
            SetSlot(probe.Slot(), kDictSlotRemoved);
            return;
        }
    }
}

// Empties the table at the new size and places every occupied entry again, in table order;
// removed entries disappear.
void CUDict::PlaceAll(int32_t size) {
    // The indexes are gathered first because resizing and emptying the table overwrites them.
    // Their hashes are not stored, so each is computed again from its key, which must still be in
    // place.
    std::vector<int32_t> entries;
    for (int32_t s = 0; s < hashTable->Count(); ++s) {
        const int32_t v = Slot(s);
        if (v != kDictSlotEmpty && v != kDictSlotRemoved) entries.push_back(v);
    }
    hashTable->SetArrayCount(size, 0);
    for (int32_t s = 0; s < size; ++s)
        SetSlot(s, kDictSlotEmpty);
    for (int32_t index : entries) {
        // The size must be prime and larger than the number of entries; then each path is sure to
        // reach an empty slot.
        TProbe probe(KeyHash(index), size);
        for (int32_t tries = 0; tries < size; ++tries, probe.Next()) {
            if (Slot(probe.Slot()) == kDictSlotEmpty) {
                SetSlot(probe.Slot(), index);
                break;
            }
        }
    }
    SetClusterDirty();
}

void CUDict::EnlargeHashTable(int32_t size) {
    if (!hashTable) return;
    const int32_t current = hashTable->Count();
    // A size that does not exceed the current one, such as 0, asks for growth by 10/7. Sizes from
    // 3 on gain at least one slot this way: 3 gives 4, then the prime 5.
    int32_t n = size > current
                    ? size
                    : std::max(current * kGrowthNumerator / kGrowthDenominator, kLeastTableSize);
    PlaceAll(OddPrimeAtLeast(n));
}

// Builds the table from the elements instead of its old slots, for the number in use now, so it
// can also shrink. With 20 elements in use the size is 20 * 10 / 7 = 28, raised to 29. Element
// indexes do not change.
void CUDict::ReHash() {
    if (!hashTable) return;
    const int32_t n = OddPrimeAtLeast(
        std::max(UsedCount() * kGrowthNumerator / kGrowthDenominator, kLeastTableSize));
    hashTable->SetArrayCount(n, 0);
    for (int32_t s = 0; s < n; ++s)
        SetSlot(s, kDictSlotEmpty);
    for (int32_t i = 1; i <= Count(); ++i)
        if (ElementValid(i)) {
            TKeyView view;
            if (ViewKey(i, &view) && view.kind != 0) AddHash(i, KeyHash(i));
        }
}

// ---- lookup ----

int32_t CUDict::Lookup(uint32_t tag) {
    if (!hashTable) return 0;
    const int32_t n = hashTable->Count();
    TProbe probe(tag, n);
    for (int32_t tries = 0; tries < n; ++tries, probe.Next()) {
        const int32_t v = Slot(probe.Slot());
        if (v == kDictSlotEmpty) return 0;
        if (v == kDictSlotRemoved) continue;
        TKeyView view;
        if (ViewKey(v, &view) && view.kind == kDictKeyTags && view.tag == tag) return v;
    }
    // The whole path held no empty slot, so occupied and removed slots fill it. Rebuilding drops
    // the removed marks, and later misses can end early again. A lookup may therefore change the
    // table.
    ReHash();
    return 0;
}

namespace {

bool ViewEquals(CStrList* list, int32_t listIndex, const std::vector<uint8_t>& flattened,
                const CStr& name, uint16_t options) {
    // `flattened` counts only without a list; it is copied because the handle needs writable
    // memory.
    if (list) return list->StrEqual(listIndex, name, options);
    std::vector<uint8_t> copy = flattened;
    return name.EqualFlattened(THandle(copy.data()), static_cast<int32_t>(copy.size()), options);
}

} // namespace

int32_t CUDict::LookupString(const CStr& name, TUDictFilter filter, uint32_t userData) {
    if (!hashTable) return 0;
    // This search bypasses the hash table and needs a CStrList. Its answer serves as the element
    // index because both lists run in parallel. With another kind of key list the flag has no
    // effect.
    if ((static_cast<uint16_t>(name.Encoding()) & kStrEncodingFindByList) &&
        keyKind == kDictKeyStrings)
        return static_cast<CStrList*>(keyList)->FindEqual(name, kFindEqualForName, 0);
    const int32_t n = hashTable->Count();
    // The relaxed hash is used even though an exact match is preferred, so that names equal only
    // in the relaxed sense lie on the same path.
    TProbe probe(name.HashValue(kRelaxed), n);
    int32_t relaxed = 0;
    for (int32_t tries = 0; tries < n; ++tries, probe.Next()) {
        const int32_t v = Slot(probe.Slot());
        if (v == kDictSlotEmpty) return relaxed;
        if (v == kDictSlotRemoved) continue;
        TKeyView view;
        if (!ViewKey(v, &view) || (view.kind != kDictKeyStrings && view.kind != kDictKeyStrRefs))
            continue;
        // The filter runs before the comparison and for each string key on the path, whatever its
        // text. An element it refuses does not end the search, so another one with the same name
        // can still be found.
        if (filter && !filter(this, v, userData)) continue;
        if (ViewEquals(view.list, view.listIndex, view.bytes, name, kExact)) return v;
        // The first relaxed match is kept while the search goes on for an exact one, and is
        // answered only if none turns up.
        if (!relaxed && ViewEquals(view.list, view.listIndex, view.bytes, name, kRelaxed))
            relaxed = v;
    }
    ReHash();
    return relaxed;
}

int32_t CUDict::Lookup(const CStr& name) {
    return LookupString(name, nullptr, 0);
}

int32_t CUDict::LookupVis(const CStr& name, TUDictFilter filter, uint32_t userData) {
    return LookupString(name, filter, userData);
}

// Compares by text, not by list and index, so it also finds a plain string key, or a reference
// into another list, with equal text.
int32_t CUDict::Lookup(CStrList* list, int32_t index) {
    CStr text;
    if (!list || !list->GetAt(index, &text)) return 0;
    return Lookup(text);
}

int32_t CUDict::Lookup(const void* data, int32_t length) {
    if (!hashTable || length < 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const int32_t n = hashTable->Count();
    TProbe probe(ByteRunHash(bytes, length), n);
    for (int32_t tries = 0; tries < n; ++tries, probe.Next()) {
        const int32_t v = Slot(probe.Slot());
        if (v == kDictSlotEmpty) return 0;
        if (v == kDictSlotRemoved) continue;
        TKeyView view;
        if (ViewKey(v, &view) && view.kind == kDictKeyBytes &&
            view.bytes.size() == static_cast<size_t>(length) &&
            (length == 0 ||
             std::memcmp(view.bytes.data(), bytes, static_cast<size_t>(length)) == 0))
            return v;
    }
    ReHash();
    return 0;
}

// Finds the longest name at the stream's position. With the keys "New" and "New York" and the text
// "New York Hall", the first two readings match and the third misses, so the answer is the index
// of "New York" and the stream stands right after it. Without a match the answer is 0 and the
// stream is back at its start.
int32_t CUDict::LookupName(TStream* stream) {
    const int32_t start = stream->GetPos();
    int32_t best = 0;
    int32_t bestEnd = start;
    std::u16string name;
    while (ReadNamePart(stream, &name) >= 0) {
        CStr text(name.c_str());
        if (const int32_t found = Lookup(text)) {
            best = found;
            // Reading goes on past this match in search of a longer one, so the place to return to
            // is noted now.
            bestEnd = stream->GetPos();
        } else if (!hashTable) {
            break;
        } else {
            // Every longer name hashes as its first word does: when that word's probe
            // meets an empty slot at once, no name beginning with it is here.
            TProbe probe(text.HashValue(kRelaxed), hashTable->Count());
            if (Slot(probe.Slot()) == kDictSlotEmpty) break;
        }
    }
    stream->SetPos(bestEnd, 0);
    return best;
}

// ---- keys ----

bool CUDict::Key(int32_t index, uint32_t* tag) {
    TKeyView view;
    if (!ElementValid(index) || !ViewKey(index, &view) || view.kind != kDictKeyTags) return false;
    *tag = view.tag;
    return true;
}

bool CUDict::Key(int32_t index, CStr** created, CStr* out) {
    TKeyView view;
    if (!ElementValid(index) || !ViewKey(index, &view) ||
        (view.kind != kDictKeyStrings && view.kind != kDictKeyStrRefs))
        return false;
    // Without `out` a new string is made, handed over through `created`, and belongs to the caller
    // from then on.
    CStr* target = out ? out : new CStr;
    if (view.list)
        view.list->GetAt(view.listIndex, target);
    else
        ViewString(view.bytes, target);
    if (created) *created = target;
    return true;
}

bool CUDict::Key(int32_t index, CStrList** list, int32_t* listIndex) {
    TKeyView view;
    // Only keys stored as references qualify; a string stored as text has no list to name. The
    // list is given without an added reference.
    if (!ElementValid(index) || !ViewKey(index, &view) || view.kind != kDictKeyStrRefs)
        return false;
    *list = view.list;
    *listIndex = view.listIndex;
    return true;
}

bool CUDict::Key(int32_t index, void* buffer, int32_t size, int32_t* length) {
    TKeyView view;
    if (!ElementValid(index) || !ViewKey(index, &view) || view.kind != kDictKeyBytes) return false;
    const auto n = static_cast<int32_t>(view.bytes.size());
    // The full length is given even when fewer bytes are copied: a key of 10 bytes read into a
    // buffer of 4 copies 4 and answers 10. A null buffer asks for the length alone.
    if (length) *length = n;
    if (buffer && size > 0)
        std::memcpy(buffer, view.bytes.data(), static_cast<size_t>(std::min(n, size)));
    return true;
}

// ---- insertion, deletion, renaming ----

int32_t CUDict::NewElement(int kind) {
    // This may leave the key list general instead of `kind`, so callers test keyKind afterwards
    // before they choose a cast.
    SetKeyListType(kind, 0);
    int32_t index = ReUseElement();
    if (index == 0) {
        SetArrayCount(Count() + 1, 0);
        index = Count();
    }
    if (valueList) valueList->NotifyNewAt(index);
    NotifyNewAt(index);
    return index;
}

namespace {

void AppendGeneral(uint32_t type, const void* bytes, size_t n, std::vector<uint8_t>* out) {
    // Sets the size to exactly the type id and the bytes, so anything already in `out` is
    // overwritten.
    out->resize(4 + n);
    std::memcpy(out->data(), &type, 4);
    if (n) std::memcpy(out->data() + 4, bytes, n);
}

} // namespace

int32_t CUDict::Set(uint32_t tag, bool* added) {
    // An existing key is answered as it is, with its value untouched; `added` tells the two cases
    // apart.
    if (const int32_t found = Lookup(tag)) {
        if (added) *added = false;
        return found;
    }
    const int32_t index = NewElement(kDictKeyTags);
    if (keyKind == kDictKeyTags) {
        static_cast<CList32*>(keyList)->ReplaceAt(index, static_cast<int32_t>(tag));
    } else {
        std::vector<uint8_t> element;
        AppendGeneral(kTypeTag, &tag, 4, &element);
        static_cast<CVarList*>(keyList)->ReplaceAt(index, element.data(),
                                                   static_cast<uint32_t>(element.size()));
    }
    AddHash(index, tag);
    if (added) *added = true;
    return index;
}

// The key list must be a string list or the general one, since any other ends in the CVarList
// branch. The caller updates the hash table.
void CUDict::StoreStringKey(int32_t index, const CStr& name) {
    if (keyKind == kDictKeyStrings) {
        static_cast<CStrList*>(keyList)->ReplaceAt(index, name);
        return;
    }
    const int32_t size = name.FlattenSize(0);
    std::vector<uint8_t> flat(static_cast<size_t>(size));
    THandle at(flat.data());
    name.Flatten(&at, size, 0);
    std::vector<uint8_t> element;
    AppendGeneral(kTypeCStr, flat.data(), flat.size(), &element);
    static_cast<CVarList*>(keyList)->ReplaceAt(index, element.data(),
                                               static_cast<uint32_t>(element.size()));
}

int32_t CUDict::Set(const CStr& name, bool* added) {
    if (const int32_t found = Lookup(name)) {
        if (added) *added = false;
        return found;
    }
    const int32_t index = NewElement(kDictKeyStrings);
    StoreStringKey(index, name);
    AddHash(index, name.HashValue(kRelaxed));
    if (added) *added = true;
    return index;
}

int32_t CUDict::Set(CStrList* list, int32_t listIndex, bool* added) {
    if (const int32_t found = Lookup(list, listIndex)) {
        if (added) *added = false;
        return found;
    }
    const int32_t index = NewElement(kDictKeyStrRefs);
    // Only the reference is stored, and later hashing reads the string through it. The list has to
    // stay alive and the string has to keep its hash as long as the key is here.
    const TStrRefKey ref{list, listIndex};
    if (keyKind == kDictKeyStrRefs) {
        static_cast<CFixedList*>(keyList)->ReplaceAt(index, &ref);
    } else {
        std::vector<uint8_t> element;
        AppendGeneral(kTypeStrRef, &ref, sizeof ref, &element);
        static_cast<CVarList*>(keyList)->ReplaceAt(index, element.data(),
                                                   static_cast<uint32_t>(element.size()));
    }
    AddHash(index, list->HashValue(listIndex, kRelaxed));
    if (added) *added = true;
    return index;
}

int32_t CUDict::Set(const void* data, int32_t length, bool* added) {
    // Lookup answers a negative length with 0, which would read as a miss and lead to an
    // insertion, so it is refused first.
    if (length < 0) ThrowError(kStatusBadParameterForm);
    if (const int32_t found = Lookup(data, length)) {
        if (added) *added = false;
        return found;
    }
    const int32_t index = NewElement(kDictKeyBytes);
    if (keyKind == kDictKeyBytes) {
        static_cast<CVarList*>(keyList)->ReplaceAt(index, data, static_cast<uint32_t>(length));
    } else {
        std::vector<uint8_t> element;
        AppendGeneral(kTypeByteRun, data, static_cast<size_t>(length), &element);
        static_cast<CVarList*>(keyList)->ReplaceAt(index, element.data(),
                                                   static_cast<uint32_t>(element.size()));
    }
    AddHash(index, ByteRunHash(static_cast<const uint8_t*>(data), length));
    if (added) *added = true;
    return index;
}

void CUDict::ClearKey(int32_t index) {
    switch (keyKind) {
    case kDictKeyTags:
        static_cast<CList32*>(keyList)->ReplaceAt(index, 0);
        break;
    case kDictKeyStrRefs: {
        const TStrRefKey none{nullptr, 0};
        static_cast<CFixedList*>(keyList)->ReplaceAt(index, &none);
        break;
    }
    default:
        static_cast<CVarList*>(keyList)->ReplaceAt(index, nullptr, 0);
        break;
    }
}

// Overwrites the value in whatever way suits the list: a null object, a length of 0, or zeros of
// the element's size for a CFixedList, whose elements cannot be empty. A list of another class is
// left alone.
void CUDict::EmptyValue(int32_t index) {
    if (!valueList || index > valueList->Count()) return;
    if (valueList->IsA(kCObjectListClassTag)) {
        static_cast<CObjectList*>(valueList)->ReplaceAt(index, nullptr);
    } else if (valueList->IsA(kCVarListClassTag)) {
        static_cast<CVarList*>(valueList)->ReplaceAt(index, nullptr, 0);
    } else if (valueList->IsA(kCList32ClassTag)) {
        static_cast<CList32*>(valueList)->ReplaceAt(index, 0);
    } else if (valueList->IsA(kCFixedListClassTag)) {
        auto* fixed = static_cast<CFixedList*>(valueList);
        const std::vector<uint8_t> zeros(static_cast<size_t>(fixed->ElementSize()));
        fixed->ReplaceAt(index, zeros.data());
    }
}

void CUDict::DeleteAt(int32_t index) {
    // Accepts 0, the answer of a failed lookup, so a lookup's result can be passed on directly.
    if (index == 0 || !ElementValid(index)) return;
    // Taken before ClearKey, because a cleared key no longer leads to the slot.
    const uint32_t hash = KeyHash(index);
    if (keyList) ClearKey(index);
    RemoveHash(index, hash);
    EmptyValue(index);
    MarkElementFree(index);
    if (keyList) keyList->NotifyFreeAt(index);
    if (valueList) valueList->NotifyFreeAt(index);
}

void CUDict::UpdateKey(int32_t index, const CStr& name) {
    TKeyView view;
    if (!ElementValid(index) || !ViewKey(index, &view) ||
        (view.kind != kDictKeyStrings && view.kind != kDictKeyStrRefs))
        return;
    SuspendNotifications();
    // The old entry goes while the old key can still be hashed. Elements keyed by a tag or a byte
    // run were turned away above.
    RemoveHash(index, KeyHash(index));
    // A list of references has no room for text, so it becomes general before the new name is
    // stored.
    if (keyKind == kDictKeyStrRefs) GeneralyzeKeyList();
    StoreStringKey(index, name);
    AddHash(index, name.HashValue(kRelaxed));
    ResumeNotifications();
    // Sent once the key and the table agree again, so a listener can look the element up by its
    // new name.
    NotifyChangeAt(index, kNoticeDictKeyChanged);
}

// ---- the list operations ----

void CUDict::SetArrayCount(int32_t n, uint16_t how) {
    // All parallel lists get the same count, which keeps one index valid for key and value.
    CList::SetArrayCount(n, how);
    if (keyList) keyList->SetArrayCount(n, how);
    if (valueList) valueList->SetArrayCount(n, how);
    // With no elements left no slot can be valid, so the table is dropped; the next AddHash makes
    // a new one.
    if (n == 0 && hashTable) {
        CList* table = hashTable;
        hashTable = nullptr;
        ReleaseList(table);
    }
}

bool CUDict::VReplaceAt(int32_t index, const TValue* value) {
    if (!valueList) return false;
    const bool changed = valueList->VReplaceAt(index, value);
    // Announced only when the value list reports a change; storing an equal value stays silent if
    // that list answers false.
    if (changed) NotifyChangeAt(index, kNoticeDictValueChanged);
    return changed;
}

void CUDict::VGetAt(int32_t index, TValue* out) {
    if (valueList) valueList->VGetAt(index, out);
}

int32_t CUDict::ComputeAddress(int32_t index, THandle* h, bool forChange) {
    return valueList ? valueList->ComputeAddress(index, h, forChange) : 0;
}

void CUDict::ReleaseAddress(int32_t index, THandle* h, bool forChange) {
    if (valueList) valueList->ReleaseAddress(index, h, forChange);
}

int32_t CUDict::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // Asked for by class: the component list itself.
    for (CList* list : {keyList, valueList}) {
        // The key list is asked first, so when both lists are of the class asked for, it is the
        // one answered.
        if (list && list->IsA(tag)) {
            out->Set(list, list->ClassTag());
            return 0;
        }
    }
    int32_t status = CList::GetProperty(tag, out, parameter, flag);
    // Only a refusal passes the request on, to the values first and then to the keys; any other
    // status, errors included, ends the search.
    if (status == kStatusRefused && valueList)
        status = valueList->GetProperty(tag, out, parameter, flag);
    if (status == kStatusRefused && keyList)
        status = keyList->GetProperty(tag, out, parameter, flag);
    return status;
}

namespace {

CList* CloneComponent(CList* list, CObject* owner, const TClonePB* pb) {
    if (!list) return nullptr;
    // Each component gets a parameter block of its own: the phase and result of the dictionary's
    // block must not carry over, only its flags.
    TClonePB part;
    part.destination = owner;
    part.flags = pb->flags;
    return static_cast<CList*>(list->Clone(&part));
}

} // namespace

CObject* CUDict::Clone(TClonePB* pb) {
    // A derived class that has already put its own object in `result`, as CObjectDict does, keeps
    // it.
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CUDict(pb->destination, 0);
    }
    CList::Clone(pb);
    if (pb->phase != 0 || !pb->result) return pb->result;
    auto* copy = static_cast<CUDict*>(pb->result);
    // Whatever lists the copy has by now are dropped first, since the pointers are overwritten
    // below.
    ReleaseList(copy->keyList);
    CList* table = copy->hashTable;
    copy->hashTable = nullptr;
    ReleaseList(table);
    ReleaseList(copy->valueList);
    copy->keyKind = keyKind;
    copy->keyList = CloneComponent(keyList, copy, pb);
    // The slots hold element indexes, which are the same in the copy, so the table can be cloned
    // without hashing anew.
    copy->hashTable = static_cast<CList32*>(CloneComponent(hashTable, copy, pb));
    copy->valueList = CloneComponent(valueList, copy, pb);
    return copy;
}

// ---- CObjectDict ----

CObjectDict::CObjectDict() : CUDict(nullptr, kTypeObject, 4, 0) {}

CObjectDict::CObjectDict(const CObject* owner, int sizeHint)
    : CUDict(owner, kTypeObject, 4, sizeHint) {}

CObjectDict::CObjectDict(const CObject* owner, uint32_t valueType, bool keepReferences,
                         int sizeHint)
    : CUDict(owner, sizeHint) {
    // The base constructor used here makes no value list. Set and Get cast the value list to
    // CObjectList, so it has to be one.
    SetValueList(new CObjectList(this, 0, 0, keepReferences, 0, valueType));
}

CObjectDict::CObjectDict(const RItem& item, TClassInstanceSize size) : CUDict(item, size) {}

int32_t CObjectDict::Set(uint32_t tag, CObject* object, bool* added) {
    const int32_t index = CUDict::Set(tag, added);
    SuspendNotifications();
    // Runs for an existing tag too and replaces its object. Notifications are suspended around it.
    static_cast<CObjectList*>(ValueList())->ReplaceAt(index, object);
    ResumeNotifications();
    return index;
}

bool CObjectDict::Get(int32_t index, CObject** out) {
    *out = nullptr;
    if (!ElementValid(index) || !ValueList()) return false;
    *out = static_cast<CObjectList*>(ValueList())->At(index);
    return true;
}

// Null does not tell an absent tag from one stored with a null object; the index answered by
// Lookup does.
CObject* CObjectDict::LookupObj(uint32_t tag) {
    CObject* object = nullptr;
    Lookup(tag, &object);
    return object;
}

int32_t CObjectDict::Lookup(uint32_t tag, CObject** out) {
    const int32_t index = CUDict::Lookup(tag);
    if (out) Get(index, out);
    return index;
}

CObject* CObjectDict::Clone(TClonePB* pb) {
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        // Made here so that the copy is a CObjectDict and not a plain CUDict.
        pb->result = new CObjectDict(pb->destination, kNoValueListHint);
    }
    return CUDict::Clone(pb);
}

// ---- TUDictIterator ----

TUDictIterator::TUDictIterator(CUDict* dict) : TListIterator(dict), held(dict) {
    // The iterator holds a reference, so the dictionary outlives it even if all other holders let
    // go; the destructor gives it back. A null dictionary is accepted.
    if (held) held->AddRef();
}

TUDictIterator::TUDictIterator(CUDict* dict, int32_t first, int32_t last, bool backwards)
    : TListIterator(dict, first, last, backwards), held(dict) {
    if (held) held->AddRef();
}

TUDictIterator::~TUDictIterator() {
    if (held) held->Release();
}

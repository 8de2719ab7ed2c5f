#include "core/dictionaries/dictionary.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/fixed_list.h"
#include "core/kernel/handle.h"
#include "core/lists/list32.h"
#include "core/lists/list_stream.h"
#include "core/lists/object_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/lists/var_list.h"
#include "core/kernel/script_services.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

TClass CUDict::sClass(kCUDictClassTag, kCListClassTag, 0, &CUDict::RegisterClass);
TClass CObjectDict::sClass(kCObjectDictClassTag, kCUDictClassTag, 0, &CObjectDict::RegisterClass);

namespace {

constexpr uint16_t kRelaxed = kEqualRelaxed; // the relaxed equality of dictionaries
constexpr uint16_t kExact = 0;
constexpr uint16_t kStrEncodingFindByList = 0x1000; // the name asks for the list's own search
constexpr uint16_t kFindEqualForName = 0x8003;
constexpr int32_t kLoadPercent = 8; // tables grow when count >= slots * 8 / 10
constexpr int32_t kGrowthNumerator = 10;
constexpr int32_t kGrowthDenominator = 7;
constexpr int32_t kLeastTableSize = 3;
constexpr char16_t kNameSpace = u' ';
constexpr int32_t kLongestValueRun = 0x7FFF; // bytes a value of the general key list holds
constexpr int32_t kIndexedKeyCount = 8;      // dictionaries this large get a key index
constexpr int32_t kLongWalk = 8;             // probe walks this long are kept in the probe index
// Marks a hash kept in memory as known, above its 32 bits.
constexpr uint64_t kHashKnown = uint64_t{1} << 32;

// A string-reference key in memory: the list and the index of the string in it.
struct TStrRefKey {
    CStrList* list;
    int32_t index;
    // Named, so that the key's every byte is set: keys are compared and copied by their bytes.
    int32_t unused = 0;
};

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

bool IsPrimeOdd(int32_t n) {
    for (int32_t d = 3; d * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}

int32_t OddPrimeAtLeast(int32_t n) {
    n |= 1;
    while (!IsPrimeOdd(n))
        n += 2;
    return n;
}

// The slot at place k (from 0, below n) of the probe path from `start` in a table of n slots:
// each probe steps back by n - start (by 1 from slot 0), so that place k is (k + 1) * start
// modulo n.
int32_t SlotOnPath(int32_t start, int32_t k, int32_t n) {
    if (start == 0) return k == 0 ? 0 : n - k;
    return static_cast<int32_t>((int64_t{k} + 1) * start % n);
}

// Remainders of products below 2^62 by one divisor, by multiplication instead of division: a
// removal asks each known walk where the freed slot lies on its path.
class TRemainder {
public:
    explicit TRemainder(int32_t n)
        : n(static_cast<uint64_t>(n)),
          reciprocal(n > 0 ? ~uint64_t{0} / static_cast<uint64_t>(n) : 0) {}
    int32_t Of(uint64_t x) const {
        const auto q =
            static_cast<uint64_t>((static_cast<unsigned __int128>(x) * reciprocal) >> 64);
        uint64_t r = x - q * n;
        while (r >= n)
            r -= n;
        return static_cast<int32_t>(r);
    }

private:
    uint64_t n;
    uint64_t reciprocal;
};

// The inverse of a modulo n, or 0 when there is none.
int32_t InverseModulo(int32_t a, int32_t n) {
    int64_t r0 = n, r1 = a, t0 = 0, t1 = 1;
    while (r1 != 0) {
        const int64_t q = r0 / r1;
        std::swap(r0, r1);
        r1 -= q * r0;
        std::swap(t0, t1);
        t1 -= q * t0;
    }
    if (r0 != 1) return 0;
    return static_cast<int32_t>(t0 < 0 ? t0 + n : t0);
}

// The probe sequence of a table of n slots for a hash: slots numbered from 0. A stored table
// may have no slots at all: its callers then probe nothing.
class TProbe {
public:
    TProbe(uint32_t hash, int32_t n)
        : n(n), slot(n > 0 ? static_cast<int32_t>(hash % uint32_t(n)) : 0) {
        step = slot == 0 ? 1 : n - slot;
    }
    // The same sequence from its place k on.
    TProbe(uint32_t hash, int32_t n, int32_t k) : TProbe(hash, n) {
        if (k > 0 && n > 0) slot = SlotOnPath(slot, k, n);
    }
    int32_t Slot() const { return slot; }
    void Next() {
        slot -= step;
        if (slot < 0) slot += n;
    }

private:
    int32_t n;
    int32_t slot;
    int32_t step;
};

bool IsNameCharacter(char16_t c) {
    if (c < 0x80) return (c >= u'0' && c <= u'9') || ((c | 0x20) >= u'a' && (c | 0x20) <= u'z');
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
    return !gScriptMngr->IsWhiteSpace(c) && !(c >= 0x2000 && c < 0x2070);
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
    if (!name->empty()) *name += kNameSpace;
    *name += c;
    for (;;) {
        const int32_t at = stream->GetPos();
        c = stream->ReadUnicode();
        if (c == kStreamEndCharacter && stream->GetPos() == at) break;
        if (!IsNameCharacter(c)) {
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

void ReleaseList(CList*& list) {
    if (list) list->Release();
    list = nullptr;
}

} // namespace

// What an element's key is.
struct CUDict::TKeyView {
    int kind = 0; // 0: none (cleared)
    uint32_t tag = 0;
    std::vector<uint8_t> bytes; // a byte run, or a flattened string of the general list
    CStrList* list = nullptr;   // a string key held in a string list
    int32_t listIndex = 0;
};

// ---- registration and construction ----

void CUDict::RegisterClass() {
    // The component lists are object pointers (stored as object indices); the class tag of
    // CObject as the field type would make them embedded objects instead.
    const int32_t index = gClassList->RegisterClass(&sClass, 0, sizeof(CUDict), &MakeUDict);
    gClassList->AddField(index, kFieldDictKeyList, kTypeObjectPtr, 0,
                         VL_FIELD_OFFSET(CUDict, keyList));
    gClassList->AddField(index, kFieldDictHashTable, kTypeObjectPtr, 0,
                         VL_FIELD_OFFSET(CUDict, hashTable));
    gClassList->AddField(index, kFieldDictValueList, kTypeObjectPtr, 0,
                         VL_FIELD_OFFSET(CUDict, valueList));
}

void CObjectDict::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CObjectDict), &MakeObjectDict);
}

CUDict::CUDict() : CList(nullptr, kListReuseSlots, 0) {}

CUDict::CUDict(const CObject* owner, int) : CList(owner, kListReuseSlots, 0) {}

CUDict::CUDict(const CObject* owner, uint32_t valueType, uint32_t valueSize, int sizeHint)
    : CList(owner, kListReuseSlots, valueType) {
    if (sizeHint == kDictNoValueList) return;
    constexpr uint32_t kKindNibble = 0xF;
    constexpr uint32_t kObjectKind = 0x2;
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
    CList* table = hashTable;
    hashTable = nullptr;
    ReleaseList(table);
    ReleaseList(valueList);
}

void CUDict::SetValueList(CList* list) {
    ReleaseList(valueList);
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
    keyList->SetArrayCount(Count(), 0);
    SetClusterDirty();
}

// The general key list keeps each key as a flattened value that carries its own type: a tag,
// a string object, a string reference or a byte run.
void CUDict::GeneralyzeKeyList() {
    if (keyKind == kDictKeyGeneral) return;
    DropKeyIndex();
    auto* general = new CVarList(this, 0, 0, 0, kTypeGeneralKey);
    try {
        general->SetArrayCount(Count(), 0);
        for (int32_t i = 1; i <= Count(); ++i) {
            if (!ElementValid(i)) continue;
            TKeyView view;
            if (!ViewKey(i, &view) || view.kind == 0) continue;
            TValue key;
            KeyValue(view, &key);
            general->VReplaceAt(i, &key);
        }
    } catch (...) {
        general->Release();
        throw;
    }
    CList* old = keyList;
    keyList = general;
    keyKind = kDictKeyGeneral;
    ReleaseList(old);
    SetClusterDirty();
}

// A general key's value as a key view.
void CUDict::ViewGeneralKey(const TValue& key, TKeyView* view) {
    const auto* data = reinterpret_cast<const uint8_t*>(key.payload);
    switch (key.Type()) {
    case kTypeTag:
        view->tag = key.GetTag();
        view->kind = kDictKeyTags;
        break;
    case kTypeStrRef:
        if (data && key.size == static_cast<int16_t>(sizeof(TStrRefKey))) {
            TStrRefKey ref;
            std::memcpy(&ref, data, sizeof ref);
            view->list = ref.list;
            view->listIndex = ref.index;
            view->kind = kDictKeyStrRefs;
        }
        break;
    case kTypeCStr:
        if (auto* text = static_cast<CStr*>(key.ObjectPayload())) {
            const int32_t size = text->FlattenSize(0);
            view->bytes.resize(static_cast<size_t>(size));
            THandle at(view->bytes.data());
            text->Flatten(&at, size, 0);
            view->kind = kDictKeyStrings; // flattened, without a list
        }
        break;
    case kTypeByteRun:
        if (key.size > 0 && data) view->bytes.assign(data, data + key.size);
        view->kind = kDictKeyBytes;
        break;
    default:
        break;
    }
}

bool CUDict::ViewKey(int32_t index, TKeyView* view) {
    view->kind = 0;
    if (!keyList || index < 1 || index > keyList->Count()) return false;
    switch (keyKind) {
    case kDictKeyTags:
        view->tag = static_cast<uint32_t>(static_cast<CList32*>(keyList)->At(index));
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
        if (!ref.list) return true;
        view->list = ref.list;
        view->listIndex = ref.index;
        view->kind = kDictKeyStrRefs;
        return true;
    }
    default:
        break;
    }
    if (keyKind == kDictKeyBytes) {
        auto* bytes = static_cast<CVarList*>(keyList);
        const uint32_t size = bytes->ElementSize(index);
        view->bytes.resize(size);
        uint32_t full = 0;
        if (size > 0) bytes->GetAt(index, view->bytes.data(), size, &full);
        view->kind = kDictKeyBytes;
        return true;
    }
    if (static_cast<CVarList*>(keyList)->ElementSize(index) == 0) return true; // cleared
    TValue key;
    keyList->VGetAt(index, &key);
    ViewGeneralKey(key, view);
    return true;
}

namespace {

// The string of a string key view as an object.
void ViewString(const std::vector<uint8_t>& flattened, CStr* out) {
    if (flattened.empty()) return;
    std::vector<uint8_t> copy = flattened;
    THandle at(copy.data());
    out->Unflatten(&at, static_cast<int32_t>(copy.size()), kStrEncoding8Bit, 0);
}

} // namespace

void CUDict::KeyValue(const TKeyView& view, TValue* out) {
    switch (view.kind) {
    case kDictKeyTags:
        out->Set(kTypeTag, uintptr_t{view.tag});
        break;
    case kDictKeyStrRefs: {
        const TStrRefKey ref{view.list, view.listIndex};
        out->Set(kTypeStrRef, &ref, sizeof ref, false);
        break;
    }
    case kDictKeyStrings: {
        auto* text = new CStr();
        try {
            if (view.list)
                view.list->GetAt(view.listIndex, text);
            else
                ViewString(view.bytes, text);
            out->Set(text, kTypeCStr);
        } catch (...) {
            text->Release();
            throw;
        }
        text->Release();
        break;
    }
    default:
        if (view.bytes.size() > static_cast<size_t>(kLongestValueRun))
            ThrowError(kStatusBadParameterForm);
        out->Set(kTypeByteRun, view.bytes.data(), static_cast<int16_t>(view.bytes.size()), false);
        break;
    }
}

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

int32_t CUDict::HashSlot(int32_t s) {
    if (!hashTable || s < 0 || s >= hashTable->Count()) return kDictSlotEmpty;
    return Slot(s);
}

int32_t CUDict::Slot(int32_t s) {
    return hashTable->At(s + 1);
}

namespace {

// Whether the table is the plain 32-bit list, whose slots lie in one block written in place; a
// sorted list would have to learn that its order changed.
bool PlainTable(CList32* table) {
    return table->ElementWidth() == 4 && typeid(*table) == typeid(CList32) &&
           !(table->ListFlags() & kListKeepSorted);
}

} // namespace

void CUDict::SetSlot(int32_t s, int32_t value) {
    if (!PlainTable(hashTable)) {
        hashTable->ReplaceAt(s + 1, value);
        return;
    }
    THandle h;
    hashTable->ComputeAddress(s + 1, &h, true);
    std::memcpy(h.Lock(), &value, sizeof value);
    hashTable->ReleaseAddress(s + 1, &h, true);
}

void CUDict::WriteTable(const std::vector<int32_t>& image) {
    const auto n = static_cast<int32_t>(image.size());
    hashTable->SetArrayCount(n, 0);
    if (n > 0 && PlainTable(hashTable)) {
        THandle h;
        hashTable->ComputeAddress(1, &h, true);
        std::memcpy(h.Lock(), image.data(), image.size() * sizeof(int32_t));
        hashTable->ReleaseAddress(1, &h, true);
        return;
    }
    for (int32_t s = 0; s < n; ++s)
        hashTable->ReplaceAt(s + 1, image[static_cast<size_t>(s)]);
}

uint32_t CUDict::PlacedHash(int32_t index) {
    if (index >= 1 && static_cast<size_t>(index) <= placed.size())
        if (const TPlaced& at = placed[static_cast<size_t>(index - 1)]; at.slot >= 0)
            return at.hash;
    return KeyHash(index);
}

void CUDict::RecordPlaced(int32_t index, uint32_t hash, int32_t slot) {
    // A table read from outside may name elements the dictionary does not have: they are not
    // kept (and the places are then not whole).
    if (index < 1 || index > Count()) {
        placesWhole = false;
        return;
    }
    if (placed.size() < static_cast<size_t>(index)) placed.resize(static_cast<size_t>(index));
    TPlaced& at = placed[static_cast<size_t>(index - 1)];
    if (at.slot >= 0) placesWhole = false; // in the table twice
    at = TPlaced{hash, slot};
}

void CUDict::ForgetPlaced(int32_t index) {
    if (index >= 1 && static_cast<size_t>(index) <= placed.size())
        placed[static_cast<size_t>(index - 1)] = TPlaced{};
}

void CUDict::ForgetAllPlaced() {
    placed.clear();
    placesWhole = false;
}

// Open probe walks known to be long, the places of the elements they placed and the count of
// empty slots. Every place of a walk before its frontier holds an element, but for the places
// freed since by elements of its own path, which the walk keeps in order: the first of them is
// where the plain walk stops. A place freed by an element of another path cuts the frontier back
// instead (keeping it for every walk would cost each removal a heap push per walk). An
// element's place is trusted only in a table where no element stands twice, which is checked
// when the index is made.
struct CUDict::TProbeIndex {
    struct TWalk {
        int32_t start;
        int32_t inverse;  // of start modulo the table size; 0 when there is none
        int32_t frontier; // places from the start that held elements when last walked
        // Places freed since, smallest first (a heap); those before the frontier count. Some
        // may have been taken by elements of other paths since, and are checked when met.
        std::vector<int32_t> holes;
        int32_t FirstHole() const { return holes.front(); }
        void PushHole(int32_t k) {
            if (holes.size() >= kMostHoles) {
                // All places before the first hole hold elements: the walk starts there again.
                frontier = std::min(frontier, FirstHole());
                holes.clear();
                if (k >= frontier) return;
            }
            holes.push_back(k);
            std::push_heap(holes.begin(), holes.end(), std::greater<>());
        }
        void PopHole() {
            std::pop_heap(holes.begin(), holes.end(), std::greater<>());
            holes.pop_back();
        }
    };
    struct TPlace {
        int32_t slot = -1; // -1: not known
        int32_t probe = 0;
    };
    static constexpr size_t kMostWalks = 64;
    static constexpr size_t kMostHoles = 1024; // per walk

    CList32* table;
    int32_t n;
    bool trusted = false;
    bool prime = false;  // every probe path then meets every slot
    int32_t empties = 0; // slots that never held an element since the table was made
    std::vector<TWalk> walks;
    std::vector<TPlace> places; // by element, from 1

    TRemainder remainder; // modulo n

    TProbeIndex(CList32* table, int32_t n) : table(table), n(n), remainder(n) {}

    TWalk* Find(int32_t start) {
        for (TWalk& w : walks)
            if (w.start == start) return &w;
        return nullptr;
    }
    // The place of a slot on the walk's path, or -1 when it cannot be told.
    int32_t PlaceOf(const TWalk& w, int32_t slot) const {
        if (w.start == 0) return slot == 0 ? 0 : n - slot;
        if (w.inverse == 0) return -1;
        const int32_t q = remainder.Of(uint64_t(slot) * uint64_t(w.inverse));
        return q == 0 ? n - 1 : q - 1;
    }
    // The element was placed at place k of the walk from start: at its first hole, or at the
    // first free place from its frontier on.
    void Placed(int32_t index, int32_t slot, int32_t start, int32_t k) {
        if (TWalk* w = Find(start)) {
            if (k >= w->frontier)
                w->frontier = k + 1; // the walk passed every place before k
            else
                while (!w->holes.empty() && w->FirstHole() == k)
                    w->PopHole();
        } else if (k >= kLongWalk && walks.size() < kMostWalks) {
            walks.push_back(TWalk{start, start == 0 ? 0 : InverseModulo(start, n), k + 1, {}});
        }
        if (!trusted || k < kLongWalk) return;
        if (places.size() < static_cast<size_t>(index)) places.resize(static_cast<size_t>(index));
        places[static_cast<size_t>(index - 1)] = TPlace{slot, k};
    }
    // The slot gave up the element of the path from start: a hole in that walk, and no other
    // walk is known to be occupied past it.
    void Freed(int32_t slot, int32_t start) {
        for (TWalk& w : walks) {
            if (w.frontier == 0) continue; // no place passed
            const int32_t k = PlaceOf(w, slot);
            if (k < 0) {
                w.frontier = 0;
                w.holes.clear();
            } else if (k < w.frontier) {
                if (w.start == start)
                    w.PushHole(k);
                else
                    w.frontier = k;
            }
        }
    }
    // Where the element of the hash stands when it was placed here and is still there.
    TPlace* PlaceOfElement(int32_t index, int32_t start, const CList32::TReader& slots) {
        if (!trusted || index < 1 || static_cast<size_t>(index) > places.size()) return nullptr;
        TPlace& at = places[static_cast<size_t>(index - 1)];
        if (at.slot < 0 || SlotOnPath(start, at.probe, n) != at.slot ||
            slots.At(at.slot + 1) != index)
            return nullptr;
        return &at;
    }
};

// Inline, the index that is there and still fits the table (whose count is the plain list's
// own); otherwise it is dropped and, when asked for, made anew.
inline CUDict::TProbeIndex* CUDict::ProbeIndex(bool make) {
    if (probes && hashTable && probes->table == hashTable && probes->n == hashTable->CList::Count())
        return probes.get();
    return RenewProbeIndex(make);
}

CUDict::TProbeIndex* CUDict::RenewProbeIndex(bool make) {
    if (probes && (!hashTable || probes->table != hashTable || probes->n != hashTable->Count()))
        probes.reset();
    if (probes || !make || !hashTable || hashTable->Count() <= 0) return probes.get();
    auto index = std::make_unique<TProbeIndex>(hashTable, hashTable->Count());
    // Trusted when every slot holds an element of the dictionary at most once.
    std::vector<bool> seen(static_cast<size_t>(Count()) + 1);
    index->trusted = true;
    index->prime = index->n % 2 == 1 && IsPrimeOdd(index->n);
    const CList32::TReader slots(hashTable);
    for (int32_t s = 1; s <= index->n; ++s) {
        const int32_t v = slots.At(s);
        if (v == kDictSlotEmpty) ++index->empties;
        if (v == kDictSlotEmpty || v == kDictSlotRemoved) continue;
        if (v < 1 || v > Count() || !ElementValid(v) || seen[static_cast<size_t>(v)])
            index->trusted = false;
        else
            seen[static_cast<size_t>(v)] = true;
    }
    probes = std::move(index);
    return probes.get();
}

void CUDict::DropProbeIndex() {
    probes.reset();
}

bool CUDict::MissIsSure() {
    const TProbeIndex* index = ProbeIndex(true);
    return index && index->prime && index->empties > 0;
}

int32_t CUDict::FreeSlot(uint32_t hash, int32_t* probe, bool* empty) {
    const int32_t n = hashTable->Count();
    if (n <= 0) return -1;
    int32_t k = 0;
    const CList32::TReader slots(hashTable);
    const auto start = static_cast<int32_t>(hash % uint32_t(n));
    if (TProbeIndex* index = ProbeIndex(false))
        if (TProbeIndex::TWalk* w = index->Find(start)) {
            while (!w->holes.empty()) {
                const int32_t place = w->FirstHole();
                if (place >= w->frontier) { // the frontier was cut back before them all
                    w->holes.clear();
                    break;
                }
                const int32_t slot = SlotOnPath(start, place, n);
                const int32_t v = slots.At(slot + 1);
                if (v == kDictSlotEmpty || v == kDictSlotRemoved) {
                    *probe = place;
                    *empty = v == kDictSlotEmpty;
                    return slot;
                }
                w->PopHole(); // taken since by an element of another path
            }
            k = w->frontier;
        }
    for (TProbe at(hash, n, k); k < n; ++k, at.Next()) {
        const int32_t v = slots.At(at.Slot() + 1);
        if (v == kDictSlotEmpty || v == kDictSlotRemoved) {
            *probe = k;
            *empty = v == kDictSlotEmpty;
            return at.Slot();
        }
    }
    return -1;
}

void CUDict::TakeSlot(int32_t index, int32_t slot, int32_t probe, uint32_t hash, bool empty) {
    TProbeIndex* probeIndex = ProbeIndex(false);
    if (probeIndex && empty) --probeIndex->empties;
    SetSlot(slot, index);
    if (!probeIndex) probeIndex = ProbeIndex(probe >= kLongWalk);
    if (probeIndex)
        probeIndex->Placed(index, slot, static_cast<int32_t>(hash % uint32_t(probeIndex->n)),
                           probe);
}

void CUDict::AddHash(int32_t index, uint32_t hash) {
    if (!hashTable) {
        DropProbeIndex();
        ForgetAllPlaced();
        hashTable = new CList32(this, kDictFirstTableSize, 0, 0, kTypeIndex);
        WriteTable(std::vector<int32_t>(kDictFirstTableSize, kDictSlotEmpty));
        placesWhole = true;
        SetClusterDirty();
    } else if (UsedCount() >= hashTable->Count() * kLoadPercent / 10) {
        EnlargeHashTable(0);
    }
    int32_t probe = 0;
    bool empty = false;
    const int32_t slot = FreeSlot(hash, &probe, &empty);
    if (slot >= 0) {
        TakeSlot(index, slot, probe, hash, empty);
        RecordPlaced(index, hash, slot);
        return;
    }
    // No room on the probe path: place everything anew in a larger table.
    EnlargeHashTable(0);
    AddHash(index, hash);
}

void CUDict::RemoveHash(int32_t index, uint32_t hash) {
    int32_t known = -1; // where the element was placed, when that is known
    if (placesWhole && index >= 1 && static_cast<size_t>(index) <= placed.size())
        if (const TPlaced& at = placed[static_cast<size_t>(index - 1)]; at.hash == hash)
            known = at.slot;
    ForgetPlaced(index);
    if (!hashTable) return;
    const int32_t n = hashTable->Count();
    if (n <= 0) return;
    TProbeIndex* probeIndex = ProbeIndex(false);
    int32_t found = -1;
    {
        const CList32::TReader slots(hashTable);
        if (probeIndex) {
            const auto start = static_cast<int32_t>(hash % uint32_t(n));
            if (TProbeIndex::TPlace* at = probeIndex->PlaceOfElement(index, start, slots)) {
                found = at->slot;
                at->slot = -1;
            }
        }
        if (found < 0 && known >= 0 && known < n && slots.At(known + 1) == index) found = known;
        TProbe probe(hash, n);
        for (int32_t tries = 0; found < 0 && tries < n; ++tries, probe.Next()) {
            const int32_t v = slots.At(probe.Slot() + 1);
            if (v == kDictSlotEmpty) break;
            if (v == index) found = probe.Slot();
        }
    }
    if (found < 0) return;
    SetSlot(found, kDictSlotRemoved);
    if (probeIndex) probeIndex->Freed(found, static_cast<int32_t>(hash % uint32_t(n)));
}

// Empties the table at the new size and places every occupied entry again, in table order;
// removed entries disappear.
void CUDict::PlaceAll(int32_t size) {
    std::vector<int32_t> entries;
    {
        const CList32::TReader slots(hashTable);
        for (int32_t s = 1; s <= hashTable->Count(); ++s) {
            const int32_t v = slots.At(s);
            if (v != kDictSlotEmpty && v != kDictSlotRemoved) entries.push_back(v);
        }
    }
    DropProbeIndex();
    // The entries go into an image of the new table, one after the other as adding them would
    // place them. The image holds only elements and empty slots, so that each takes the first
    // empty slot on its path, and a walk from a start that an earlier one took goes on from
    // where that one stopped: every place before it holds an element.
    std::vector<int32_t> image(static_cast<size_t>(size), kDictSlotEmpty);
    std::vector<int32_t> walked(static_cast<size_t>(size), 0); // places taken, by start
    struct TLongWalk {
        int32_t index, slot, start, probe;
    };
    std::vector<TLongWalk> longWalks;
    bool once = true; // no entry twice: the places are then whole
    std::vector<bool> seen(static_cast<size_t>(Count()) + 1);
    for (int32_t index : entries) {
        if (index < 1 || index > Count() || seen[static_cast<size_t>(index)])
            once = false;
        else
            seen[static_cast<size_t>(index)] = true;
        const uint32_t hash = PlacedHash(index);
        const auto start = static_cast<int32_t>(hash % uint32_t(size));
        int32_t k = walked[static_cast<size_t>(start)];
        int32_t taken = -1;
        for (TProbe at(hash, size, k); k < size; ++k, at.Next()) {
            int32_t& slot = image[static_cast<size_t>(at.Slot())];
            if (slot != kDictSlotEmpty) continue;
            slot = index;
            taken = at.Slot();
            walked[static_cast<size_t>(start)] = k + 1;
            if (k >= kLongWalk) longWalks.push_back(TLongWalk{index, taken, start, k});
            break;
        }
        ForgetPlaced(index);
        if (taken >= 0) RecordPlaced(index, hash, taken);
    }
    WriteTable(image);
    placesWhole = once;
    // The long walks, as placing the entries one by one would have kept them.
    if (!longWalks.empty())
        if (TProbeIndex* probeIndex = ProbeIndex(true))
            for (const TLongWalk& w : longWalks)
                probeIndex->Placed(w.index, w.slot, w.start, w.probe);
    SetClusterDirty();
}

void CUDict::EnlargeHashTable(int32_t size) {
    if (!hashTable) return;
    const int32_t current = hashTable->Count();
    int32_t n = size > current
                    ? size
                    : std::max(current * kGrowthNumerator / kGrowthDenominator, kLeastTableSize);
    PlaceAll(OddPrimeAtLeast(n));
}

void CUDict::ReHash() {
    if (!hashTable) return;
    const int32_t n = OddPrimeAtLeast(
        std::max(UsedCount() * kGrowthNumerator / kGrowthDenominator, kLeastTableSize));
    DropProbeIndex();
    // A repair: every key is hashed anew.
    ForgetAllPlaced();
    WriteTable(std::vector<int32_t>(static_cast<size_t>(n), kDictSlotEmpty));
    placesWhole = true;
    for (int32_t i = 1; i <= Count(); ++i)
        if (ElementValid(i)) {
            TKeyView view;
            if (ViewKey(i, &view) && view.kind != 0) AddHash(i, KeyHash(i));
        }
}

// ---- lookup ----

int32_t CUDict::Lookup(uint32_t tag) {
    if (!hashTable) return 0;
    if (int32_t found = 0; LookupIndexed(tag, &found)) return found;
    {
        const CList32::TReader slots(hashTable);
        // A list of tags is read in place too; other key lists through their key views.
        auto* tags = keyKind == kDictKeyTags ? static_cast<CList32*>(keyList) : nullptr;
        const CList32::TReader tagAt(tags ? tags : hashTable, tags != nullptr);
        const int32_t keys = keyList ? keyList->Count() : 0;
        const int32_t n = hashTable->Count();
        TProbe probe(tag, n);
        for (int32_t tries = 0; tries < n; ++tries, probe.Next()) {
            const int32_t v = slots.At(probe.Slot() + 1);
            if (v == kDictSlotEmpty) return 0;
            if (v == kDictSlotRemoved) continue;
            if (tags) {
                if (tag != 0 && v >= 1 && v <= keys && static_cast<uint32_t>(tagAt.At(v)) == tag)
                    return v;
                continue;
            }
            TKeyView view;
            if (ViewKey(v, &view) && view.kind == kDictKeyTags && view.tag == tag) return v;
        }
    }
    ReHash();
    return 0;
}

namespace {

bool ViewEquals(CStrList* list, int32_t listIndex, const std::vector<uint8_t>& flattened,
                const CStr& name, uint16_t options) {
    if (list) return list->StrEqual(listIndex, name, options);
    std::vector<uint8_t> copy = flattened;
    return name.EqualFlattened(THandle(copy.data()), static_cast<int32_t>(copy.size()), options);
}

} // namespace

inline int32_t CUDict::LookupString(const CStr& name, TUDictFilter filter, uint32_t userData,
                                    uint64_t* wholeHash) {
    if (!hashTable) return 0;
    if ((static_cast<uint16_t>(name.Encoding()) & kStrEncodingFindByList) &&
        keyKind == kDictKeyStrings)
        return static_cast<CStrList*>(keyList)->FindEqual(name, kFindEqualForName, 0);
    int32_t relaxed = 0;
    if (LookupIndexed(name, filter, userData, &relaxed, wholeHash)) return relaxed;
    {
        // A filter may change the dictionary: the slots are then read one by one.
        const CList32::TReader slots(hashTable, filter == nullptr);
        const int32_t n = hashTable->Count();
        TProbe probe(name.HashValue(kRelaxed), n);
        for (int32_t tries = 0; tries < n; ++tries, probe.Next()) {
            const int32_t v = slots.At(probe.Slot() + 1);
            if (v == kDictSlotEmpty) return relaxed;
            if (v == kDictSlotRemoved) continue;
            TKeyView view;
            if (!ViewKey(v, &view) ||
                (view.kind != kDictKeyStrings && view.kind != kDictKeyStrRefs))
                continue;
            if (filter && !filter(this, v, userData)) continue;
            if (ViewEquals(view.list, view.listIndex, view.bytes, name, kExact)) return v;
            if (!relaxed && ViewEquals(view.list, view.listIndex, view.bytes, name, kRelaxed))
                relaxed = v;
        }
    }
    ReHash();
    return relaxed;
}

// ---- the name index ----

// Open addressing with linear probing over a power-of-two table of (hash, element) pairs;
// element 0 marks an empty slot, -1 one whose element left.
struct CUDict::TKeyIndex {
    struct TEntry {
        uint32_t hash;
        int32_t element;
    };
    static constexpr int32_t kRemoved = -1;

    std::vector<TEntry> slots;
    // The hash each element was entered by, with kHashKnown (0: not entered).
    std::vector<uint64_t> hashOf;
    size_t mask = 0;
    int shift = 0;    // the top bits of the scrambled hash choose the first slot
    size_t taken = 0; // slots not empty, removed ones included

    explicit TKeyIndex(size_t names) { Resize(names); }

    size_t Start(uint32_t hash) const { return (hash * 0x9E3779B1u) >> shift; }

    void Resize(size_t names) {
        size_t size = 16;
        shift = 28;
        while (size < names * 2) {
            size *= 2;
            --shift;
        }
        std::vector<TEntry> old(size, TEntry{0, 0});
        old.swap(slots);
        mask = size - 1;
        taken = 0;
        for (const TEntry& e : old)
            if (e.element > 0) Add(e.hash, e.element);
    }
    void Add(uint32_t hash, int32_t element) {
        if ((taken + 1) * 4 > slots.size() * 3) Resize(taken + 1);
        size_t i = Start(hash);
        while (slots[i].element != 0)
            i = (i + 1) & mask;
        slots[i] = TEntry{hash, element};
        ++taken;
        if (hashOf.size() < static_cast<size_t>(element))
            hashOf.resize(static_cast<size_t>(element));
        hashOf[static_cast<size_t>(element - 1)] = kHashKnown | hash;
    }
    // The hash the element was entered by, when it was.
    bool HashOf(int32_t element, uint32_t* hash) const {
        if (element < 1 || static_cast<size_t>(element) > hashOf.size()) return false;
        const uint64_t h = hashOf[static_cast<size_t>(element - 1)];
        *hash = static_cast<uint32_t>(h);
        return (h & kHashKnown) != 0;
    }
    bool Remove(uint32_t hash, int32_t element) {
        for (size_t i = Start(hash); slots[i].element != 0; i = (i + 1) & mask)
            if (slots[i].element == element && slots[i].hash == hash) {
                slots[i].element = kRemoved;
                hashOf[static_cast<size_t>(element - 1)] = 0;
                return true;
            }
        return false;
    }
    // Calls f with each element of the hash.
    template <typename F>
    void ForEach(uint32_t hash, F&& f) const {
        const TEntry* entries = slots.data();
        for (size_t i = Start(hash); entries[i].element != 0; i = (i + 1) & mask)
            if (entries[i].hash == hash && entries[i].element > 0) f(entries[i].element);
    }
};

CUDict::TKeyIndex* CUDict::KeyIndex() {
    if (keyKind != kDictKeyStrings && keyKind != kDictKeyTags) {
        DropKeyIndex();
        return nullptr;
    }
    if (keyIndex) return keyIndex.get();
    if (UsedCount() < kIndexedKeyCount) return nullptr;
    auto index = std::make_unique<TKeyIndex>(static_cast<size_t>(UsedCount()));
    if (keyKind == kDictKeyTags) {
        auto* tags = static_cast<CList32*>(keyList);
        const CList32::TReader tagAt(tags);
        const int32_t n = std::min(Count(), tags->Count());
        for (int32_t i = 1; i <= n; ++i)
            if (const auto tag = static_cast<uint32_t>(tagAt.At(i)); tag && ElementValid(i))
                index->Add(tag, i);
    } else {
        auto* strings = static_cast<CStrList*>(keyList);
        const int32_t n = std::min(Count(), strings->Count());
        for (int32_t i = 1; i <= n; ++i)
            if (ElementValid(i) && strings->ElementSize(i) != 0)
                index->Add(strings->HashWholeText(i, kRelaxed), i);
    }
    keyIndex = std::move(index);
    return keyIndex.get();
}

// The hash of the element's key in the key index; false when it has none.
bool CUDict::IndexHash(int32_t index, uint32_t* hash) {
    if (keyKind == kDictKeyTags) {
        *hash = static_cast<uint32_t>(static_cast<CList32*>(keyList)->At(index));
        return *hash != 0;
    }
    auto* strings = static_cast<CStrList*>(keyList);
    if (strings->ElementSize(index) == 0) return false;
    *hash = strings->HashWholeText(index, kRelaxed);
    return true;
}

void CUDict::IndexKey(int32_t index) {
    if (!keyIndex || (keyKind != kDictKeyStrings && keyKind != kDictKeyTags)) return;
    if (uint32_t hash = 0; IndexHash(index, &hash)) keyIndex->Add(hash, index);
}

void CUDict::UnindexKey(int32_t index) {
    if (!keyIndex || (keyKind != kDictKeyStrings && keyKind != kDictKeyTags)) return;
    uint32_t hash = 0;
    if (!keyIndex->HashOf(index, &hash) && !IndexHash(index, &hash)) return; // not indexed
    // A key changed behind the index's back: it is made anew when next asked for.
    if (!keyIndex->Remove(hash, index)) DropKeyIndex();
}

void CUDict::IndexStoredName(int32_t index, const CStr& name, uint64_t wholeHash) {
    // A string list that keeps texts as they are given holds the name's own bytes: the key's
    // hash is the name's.
    if (!keyIndex || keyKind != kDictKeyStrings ||
        (static_cast<CStrList*>(keyList)->Options() & kStrListUTF16)) {
        IndexKey(index);
        return;
    }
    keyIndex->Add((wholeHash & kHashKnown) ? static_cast<uint32_t>(wholeHash)
                                           : name.HashWholeText(kRelaxed),
                  index);
}

void CUDict::DropKeyIndex() {
    keyIndex.reset();
}

inline bool CUDict::LookupIndexed(uint32_t tag, int32_t* found) {
    if (keyKind != kDictKeyTags || tag == 0) return false;
    TKeyIndex* index = keyIndex ? keyIndex.get() : KeyIndex();
    if (!index) return false;
    // The index holds each tag as the key it was given: a tag names its element alone. It holds
    // elements of the dictionary's own list, so without freed elements the list's count alone
    // tells which are valid.
    int32_t match = 0, matches = 0;
    const int32_t count = CList::Count();
    const bool anyFree = FreeCount() != 0;
    index->ForEach(tag, [&](int32_t v) {
        if (v <= count && (!anyFree || ElementValid(v))) {
            match = v;
            ++matches;
        }
    });
    if (matches > 1) return false;
    *found = match;
    return match != 0 || MissIsSure();
}

inline bool CUDict::LookupIndexed(const CStr& name, TUDictFilter filter, uint32_t userData,
                                  int32_t* found, uint64_t* wholeHash) {
    if (keyKind != kDictKeyStrings) return false;
    TKeyIndex* index = keyIndex ? keyIndex.get() : KeyIndex();
    if (!index) return false;
    auto* strings = static_cast<CStrList*>(keyList);
    const uint32_t hash = wholeHash && (*wholeHash & kHashKnown) ? static_cast<uint32_t>(*wholeHash)
                                                                 : name.HashWholeText(kRelaxed);
    if (wholeHash) *wholeHash = kHashKnown | hash;
    int32_t exact = 0, relaxed = 0, exactCount = 0, relaxedCount = 0;
    auto consider = [&](int32_t v) {
        // Without freed elements the list's own count tells which are valid (a filter may have
        // changed both since the last one).
        if (v > CList::Count() || (FreeCount() != 0 && !ElementValid(v)) || v > strings->Count())
            return;
        // The key holding the name's own bytes is the exact match that most lookups meet;
        // texts in different encodings may be equal all the same.
        if (strings->HoldsBytesOf(v, name) || strings->StrEqual(v, name, kExact)) {
            exact = v;
            ++exactCount;
        } else if (strings->StrEqual(v, name, kRelaxed)) {
            relaxed = v;
            ++relaxedCount;
        }
    };
    if (!filter) {
        index->ForEach(hash, consider);
    } else {
        // The filter may change the dictionary and with it the index.
        std::vector<int32_t> candidates;
        index->ForEach(hash, [&](int32_t v) { candidates.push_back(v); });
        for (int32_t v : candidates) {
            const bool counts = filter(this, v, userData);
            if (keyList != strings || keyIndex.get() != index) return false;
            if (counts) consider(v);
        }
    }
    if (exactCount > 1 || (exactCount == 0 && relaxedCount > 1)) return false;
    *found = exactCount ? exact : relaxed;
    // A miss is the walk's only when the walk would have met an empty slot.
    return *found != 0 || MissIsSure();
}

int32_t CUDict::Lookup(const CStr& name) {
    // Inline, the common case: a string dictionary with its key index, where one key has the
    // name's hash and holds the name's own bytes; everything else the general way.
    uint64_t wholeHash = 0;
    if (keyKind == kDictKeyStrings && keyIndex && hashTable &&
        !(static_cast<uint16_t>(name.Encoding()) & kStrEncodingFindByList)) {
        const uint32_t hash = name.HashWholeText(kRelaxed);
        wholeHash = kHashKnown | hash;
        int32_t match = 0, candidates = 0;
        keyIndex->ForEach(hash, [&](int32_t v) {
            ++candidates;
            match = v;
        });
        auto* strings = static_cast<CStrList*>(keyList);
        if (candidates == 1 && match <= CList::Count() &&
            (FreeCount() == 0 || ElementValid(match)) && match <= strings->Count() &&
            strings->HoldsBytesOf(match, name))
            return match;
    }
    return LookupString(name, nullptr, 0, &wholeHash);
}

int32_t CUDict::LookupVis(const CStr& name, TUDictFilter filter, uint32_t userData) {
    return LookupString(name, filter, userData);
}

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

int32_t CUDict::LookupName(TStream* stream) {
    const int32_t start = stream->GetPos();
    int32_t best = 0;
    int32_t bestEnd = start;
    std::u16string name;
    while (ReadNamePart(stream, &name) >= 0) {
        CStr text(name.c_str());
        if (const int32_t found = Lookup(text)) {
            best = found;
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
    if (length) *length = n;
    // An empty key has no bytes to copy (and may have no storage at all).
    if (buffer && size > 0 && n > 0)
        std::memcpy(buffer, view.bytes.data(), static_cast<size_t>(std::min(n, size)));
    return true;
}

// ---- insertion, deletion, renaming ----

int32_t CUDict::NewElement(int kind) {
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

int32_t CUDict::Set(uint32_t tag, bool* added) {
    if (const int32_t found = Lookup(tag)) {
        if (added) *added = false;
        return found;
    }
    const int32_t index = NewElement(kDictKeyTags);
    if (keyKind == kDictKeyTags) {
        static_cast<CList32*>(keyList)->ReplaceAt(index, static_cast<int32_t>(tag));
    } else {
        const TValue key(kTypeTag, uintptr_t{tag});
        keyList->VReplaceAt(index, &key);
    }
    AddHash(index, tag);
    IndexKey(index);
    if (added) *added = true;
    return index;
}

void CUDict::StoreStringKey(int32_t index, const CStr& name) {
    if (keyKind == kDictKeyStrings) {
        static_cast<CStrList*>(keyList)->ReplaceAt(index, name);
        return;
    }
    auto* text = new CStr(name);
    const TValue key(text, kTypeCStr);
    text->Release();
    keyList->VReplaceAt(index, &key);
}

int32_t CUDict::Set(const CStr& name, bool* added) {
    uint64_t wholeHash = 0;
    if (const int32_t found = LookupString(name, nullptr, 0, &wholeHash)) {
        if (added) *added = false;
        return found;
    }
    const int32_t index = NewElement(kDictKeyStrings);
    StoreStringKey(index, name);
    AddHash(index, name.HashValue(kRelaxed));
    IndexStoredName(index, name, wholeHash);
    if (added) *added = true;
    return index;
}

int32_t CUDict::Set(CStrList* list, int32_t listIndex, bool* added) {
    if (const int32_t found = Lookup(list, listIndex)) {
        if (added) *added = false;
        return found;
    }
    const int32_t index = NewElement(kDictKeyStrRefs);
    const TStrRefKey ref{list, listIndex};
    if (keyKind == kDictKeyStrRefs) {
        static_cast<CFixedList*>(keyList)->ReplaceAt(index, &ref);
    } else {
        const TValue key(kTypeStrRef, &ref, sizeof ref, false);
        keyList->VReplaceAt(index, &key);
    }
    AddHash(index, list->HashValue(listIndex, kRelaxed));
    if (added) *added = true;
    return index;
}

int32_t CUDict::Set(const void* data, int32_t length, bool* added) {
    if (length < 0) ThrowError(kStatusBadParameterForm);
    if (const int32_t found = Lookup(data, length)) {
        if (added) *added = false;
        return found;
    }
    // A byte run in the general key list is a value, which holds at most 32767 bytes.
    if (length > kLongestValueRun && keyList && keyKind != kDictKeyBytes)
        ThrowError(kStatusBadParameterForm);
    const int32_t index = NewElement(kDictKeyBytes);
    if (keyKind == kDictKeyBytes) {
        static_cast<CVarList*>(keyList)->ReplaceAt(index, data, static_cast<uint32_t>(length));
    } else {
        const TValue key(kTypeByteRun, data, static_cast<int16_t>(length), false);
        keyList->VReplaceAt(index, &key);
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

void CUDict::EmptyValue(int32_t index) {
    if (!valueList || index > valueList->Count()) return;
    if (valueList->IsA(kCObjectListClassTag)) {
        static_cast<CObjectList*>(valueList)->ReplaceAt(index, nullptr);
    } else if (valueList->IsA(kCVarListClassTag)) {
        static_cast<CVarList*>(valueList)->ReplaceAt(index, nullptr, 0);
    } else if (valueList->IsA(kCList32ClassTag)) {
        static_cast<CList32*>(valueList)->ReplaceAt(index, 0);
    } else if (valueList->IsA(kCFixedItemListClassTag)) {
        // Only the bytes behind the record: freeing the slot (NotifyFreeAt) lets go of it.
        auto* items = static_cast<CFixedItemList*>(valueList);
        const std::vector<uint8_t> zeros(
            static_cast<size_t>(std::max(items->ElementSize() - kItemRecordBytes, 1)));
        items->ReplaceAt(index, zeros.data());
    } else if (valueList->IsA(kCFixedListClassTag)) {
        auto* fixed = static_cast<CFixedList*>(valueList);
        const std::vector<uint8_t> zeros(static_cast<size_t>(fixed->ElementSize()));
        fixed->ReplaceAt(index, zeros.data());
    }
}

void CUDict::DeleteAt(int32_t index) {
    if (index == 0 || !ElementValid(index)) return;
    const uint32_t hash = PlacedHash(index);
    UnindexKey(index);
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
    RemoveHash(index, PlacedHash(index));
    UnindexKey(index);
    if (keyKind == kDictKeyStrRefs) GeneralyzeKeyList();
    StoreStringKey(index, name);
    AddHash(index, name.HashValue(kRelaxed));
    IndexStoredName(index, name, 0);
    ResumeNotifications();
    NotifyChangeAt(index, kNoticeDictKeyChanged);
}

// ---- the list operations ----

void CUDict::SetArrayCount(int32_t n, uint16_t how) {
    if (n < Count()) {
        DropKeyIndex();
        if (placed.size() > static_cast<size_t>(std::max(n, 0)))
            placed.resize(static_cast<size_t>(std::max(n, 0)));
    }
    CList::SetArrayCount(n, how);
    if (keyList) keyList->SetArrayCount(n, how);
    if (valueList) valueList->SetArrayCount(n, how);
    if (n == 0 && hashTable) {
        DropProbeIndex();
        ForgetAllPlaced();
        CList* table = hashTable;
        hashTable = nullptr;
        ReleaseList(table);
    }
}

bool CUDict::VReplaceAt(int32_t index, const TValue* value) {
    if (!valueList) return false;
    const bool changed = valueList->VReplaceAt(index, value);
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
        if (list && list->IsA(tag)) {
            out->Set(list, list->ClassTag());
            return 0;
        }
    }
    int32_t status = CList::GetProperty(tag, out, parameter, flag);
    if (status == kStatusRefused && valueList)
        status = valueList->GetProperty(tag, out, parameter, flag);
    if (status == kStatusRefused && keyList)
        status = keyList->GetProperty(tag, out, parameter, flag);
    return status;
}

namespace {

CList* CloneComponent(CList* list, CObject* owner, const TClonePB* pb) {
    if (!list) return nullptr;
    TClonePB part;
    part.destination = owner;
    part.flags = pb->flags;
    return static_cast<CList*>(list->Clone(&part));
}

} // namespace

CObject* CUDict::Clone(TClonePB* pb) {
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CUDict(pb->destination, 0);
    }
    CList::Clone(pb);
    if (pb->phase != 0 || !pb->result) return pb->result;
    auto* copy = static_cast<CUDict*>(pb->result);
    ReleaseList(copy->keyList);
    CList* table = copy->hashTable;
    copy->hashTable = nullptr;
    ReleaseList(table);
    ReleaseList(copy->valueList);
    copy->keyKind = keyKind;
    copy->DropKeyIndex();
    copy->DropProbeIndex();
    copy->ForgetAllPlaced();
    copy->keyList = CloneComponent(keyList, copy, pb);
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
    SetValueList(new CObjectList(this, 0, 0, keepReferences, 0, valueType));
}

CObjectDict::CObjectDict(const RItem& item, TClassInstanceSize size) : CUDict(item, size) {}

int32_t CObjectDict::Set(uint32_t tag, CObject* object, bool* added) {
    const int32_t index = CUDict::Set(tag, added);
    SuspendNotifications();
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
        pb->result = new CObjectDict(pb->destination, kDictNoValueList);
    }
    return CUDict::Clone(pb);
}

// ---- TUDictIterator ----

TUDictIterator::TUDictIterator(CUDict* dict) : TListIterator(dict), held(dict) {
    if (held) held->AddRef();
}

TUDictIterator::TUDictIterator(CUDict* dict, int32_t first, int32_t last, bool backwards)
    : TListIterator(dict, first, last, backwards), held(dict) {
    if (held) held->AddRef();
}

TUDictIterator::~TUDictIterator() {
    if (held) held->Release();
}

// ---- the stream form ----

namespace {

// A key list made to read a stream form into, by the class tag the stream names. String
// references hold pointers of this process and never come from a stream.
CList* MakeKeyListFor(uint32_t tag, CObject* owner) {
    switch (tag) {
    case kCList32ClassTag:
        return new CList32(owner, 0, kSizeHintNoStorage, 0, kTypeTag);
    case kCVarListClassTag:
        return new CVarList(owner, 0, 0, 0, kTypeGeneralKey);
    case kCStrListClassTag:
        return new CStrList(owner, 0, 0, 0);
    default:
        ThrowBadStreamForm();
    }
}

// The kind a key list read from a stream holds, or 0 when its contents do not fit it.
int KeyKindOf(uint32_t tag, const CList* list) {
    switch (tag) {
    case kCList32ClassTag:
        return list->DataType() == kTypeTag ? kDictKeyTags : 0;
    case kCStrListClassTag:
        return kDictKeyStrings;
    default:
        if (list->DataType() == kTypeByteRun) return kDictKeyBytes;
        return list->DataType() == kTypeGeneralKey ? kDictKeyGeneral : 0;
    }
}

struct TListHolder {
    CList* list = nullptr;
    ~TListHolder() { ReleaseList(list); }
};

} // namespace

bool CUDict::KeysStreamable() {
    if (keyKind == kDictKeyStrRefs) return false;
    if (keyKind != kDictKeyGeneral) return true;
    for (int32_t i = 1; i <= Count(); ++i) {
        TKeyView view;
        if (ElementValid(i) && ViewKey(i, &view) && view.kind == kDictKeyStrRefs) return false;
    }
    return true;
}

void CUDict::WriteContents(TStream& stream) {
    // String references are pointers of this process: such a dictionary has no stream form.
    if (!KeysStreamable()) ThrowError(kStatusRefused);
    WriteListHead(stream);
    stream << (keyList ? keyList->Class()->tag : uint32_t{0});
    if (keyList) {
        keyList->WriteContents(stream);
        if (hashTable) {
            hashTable->WriteContents(stream);
        } else {
            TListHolder empty;
            empty.list = new CList32(nullptr, 0, kSizeHintNoStorage, 0, kTypeIndex);
            empty.list->WriteContents(stream);
        }
    }
    if (valueList) valueList->WriteContents(stream);
}

// Whether every key read into a fresh key list can be looked at and hashed.
bool CUDict::KeysReadable(CList* keys, int kind, int32_t n) {
    if (kind == kDictKeyTags || kind == kDictKeyBytes) return true;
    for (int32_t i = 1; i <= n; ++i) {
        TKeyView view;
        try {
            if (kind == kDictKeyStrings) {
                CStr text;
                static_cast<CStrList*>(keys)->GetAt(i, &text);
                continue;
            }
            if (static_cast<CVarList*>(keys)->ElementSize(i) == 0) continue;
            TValue key;
            keys->VGetAt(i, &key);
            ViewGeneralKey(key, &view);
        } catch (CException* e) {
            e->Release();
            return false;
        }
        // Only tags, strings and byte runs; a string reference would be a pointer from outside.
        if (view.kind == 0 || view.kind == kDictKeyStrRefs) return false;
    }
    return true;
}

void CUDict::ReadContents(TStream& stream) {
    TListStreamHead head;
    ReadListHead(stream, &head);
    uint32_t tag = 0;
    stream >> tag;
    TListHolder keys;
    TListHolder table;
    int kind = 0;
    if (tag != 0) {
        keys.list = MakeKeyListFor(tag, this);
        keys.list->ReadContents(stream);
        kind = KeyKindOf(tag, keys.list);
        if (kind == 0 || keys.list->Count() != head.count) ThrowBadStreamForm();
        if (!KeysReadable(keys.list, kind, head.count)) ThrowBadStreamForm();
        auto* slots = new CList32(this, 0, kSizeHintNoStorage, 0, kTypeIndex);
        table.list = slots;
        slots->ReadContents(stream);
        const int32_t n = slots->Count();
        // Probing needs an odd number of slots; each slot is empty, removed or an element.
        if (n > 0 && (n % 2 == 0 || n < kLeastTableSize)) ThrowBadStreamForm();
        {
            const CList32::TReader reader(slots);
            for (int32_t s = 1; s <= n; ++s) {
                const int32_t v = reader.At(s);
                if (v != kDictSlotEmpty && v != kDictSlotRemoved && (v < 1 || v > head.count))
                    ThrowBadStreamForm();
            }
        }
        if (n == 0) ReleaseList(table.list);
    }
    if (valueList) {
        // The value list must match the count before it is read in place, its own read being
        // the last step that can fail.
        const int32_t at = stream.GetPos();
        const uint32_t values = stream.ReadPackedUInt32();
        stream.SetPos(at);
        if (values != static_cast<uint32_t>(head.count)) ThrowBadStreamForm();
        valueList->ReadContents(stream);
    }
    if (!keys.list && !valueList) NeedCountWithinStream(stream, head.count);
    DropKeyIndex();
    DropProbeIndex();
    ForgetAllPlaced();
    ReleaseList(keyList);
    CList* oldTable = hashTable;
    hashTable = nullptr;
    ReleaseList(oldTable);
    keyList = keys.list;
    keys.list = nullptr;
    keyKind = keyList ? kind : 0;
    hashTable = static_cast<CList32*>(table.list);
    table.list = nullptr;
    CList::SetArrayCount(0, 0);
    CList::SetArrayCount(head.count, 0);
    ApplyListHead(head);
}

#include "core/lists/range_fixed_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/lists/list_iterator.h"

#include <cstring>
#include <vector>

TClass CRangeFixedList::sClass(kCRangeFixedListClassTag, kCFixedListClassTag, 1,
                               &CRangeFixedList::RegisterClass);

namespace {

constexpr uint32_t kFieldPositionCount = 0xD1815;
constexpr int32_t kRecordHeader = 12; // kind, first position, third value

CObject* MakeRangeFixedList(const RItem& item, TClassInstanceSize size) {
    return new CRangeFixedList(item, size);
}

} // namespace

void CRangeFixedList::RegisterClass() {
    const int32_t index =
        gClassList->RegisterClass(&sClass, 0, sizeof(CRangeFixedList), &MakeRangeFixedList);
    gClassList->AddField(index, kFieldPositionCount, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CRangeFixedList, positionCount));
}

CRangeFixedList::CRangeFixedList(const CObject* owner, int16_t valueSize, int32_t positions,
                                 int sizeHint, uint16_t flags_, uint32_t dataType_)
    : CFixedList(owner, static_cast<int16_t>(valueSize + kRunHeader), positions > 0 ? 1 : 0,
                 sizeHint, flags_, dataType_) {
    if (positions > 0) {
        std::vector<uint8_t> run(static_cast<size_t>(elementSize), 0);
        std::memcpy(run.data(), &positions, 4);
        CFixedList::InsertBefore(1, run.data(), true);
        positionCount = positions;
    }
}

CRangeFixedList::CRangeFixedList(const RItem& item, TClassInstanceSize size)
    : CFixedList(item, size) {}

int32_t CRangeFixedList::Count() const {
    if (positionCount == 0 && count > 0) {
        auto* self = const_cast<CRangeFixedList*>(this);
        self->positionCount = self->RunLast(count);
        self->SetClusterDirty();
    }
    return positionCount;
}

void CRangeFixedList::NewElement(int32_t, THandle*) {}
void CRangeFixedList::DeleteElement(int32_t, THandle*) {}

// ---- runs ----

int32_t CRangeFixedList::RunLast(int32_t run) {
    THandle h;
    LockElement(run, &h, false);
    int32_t last;
    std::memcpy(&last, h.Lock(), 4);
    UnlockElement(&h, false);
    return last;
}

void CRangeFixedList::SetRunLast(int32_t run, int32_t last) {
    THandle h;
    LockElement(run, &h, true);
    std::memcpy(h.Lock(), &last, 4);
    UnlockElement(&h, true);
}

void CRangeFixedList::TellNewElement(int32_t run) {
    THandle h;
    LockElement(run, &h, false);
    h.offset += kRunHeader;
    try {
        NewElement(run, &h);
    } catch (...) {
        UnlockElement(&h, false);
        throw;
    }
    UnlockElement(&h, false);
}

void CRangeFixedList::DropRun(int32_t run) {
    THandle h;
    LockElement(run, &h, false);
    h.offset += kRunHeader;
    try {
        DeleteElement(run, &h);
    } catch (...) {
        UnlockElement(&h, false);
        throw;
    }
    UnlockElement(&h, false);
    CFixedList::DeleteAt(run);
    ClearCache();
}

int32_t CRangeFixedList::Resolve(int32_t p) {
    int32_t lo = 1, hi = count;
    if (cachedRun > 0 && cachedRun <= count) {
        if (p < cachedFirst)
            hi = cachedRun - 1;
        else if (p <= cachedLast)
            return cachedRun;
        else
            lo = cachedRun + 1;
    }
    if (lo > hi) return 0;
    THandle h;
    LockElement(1, &h, false);
    const uint8_t* base = h.Lock();
    auto lastOf = [&](int32_t run) {
        int32_t last;
        std::memcpy(&last, base + static_cast<ptrdiff_t>(elementSize) * (run - 1), 4);
        return last;
    };
    int32_t found = 0;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t last = lastOf(mid);
        if (last < p) {
            lo = mid + 1;
            continue;
        }
        const int32_t first = mid > 1 ? lastOf(mid - 1) + 1 : 1;
        if (first <= p) {
            cachedRun = mid;
            cachedFirst = first;
            cachedLast = last;
            found = mid;
            break;
        }
        hi = mid - 1;
    }
    UnlockElement(&h, false);
    return found;
}

void CRangeFixedList::GetVirtualRange(int32_t run, int32_t* first, int32_t* last) {
    const int32_t f = run > 1 ? RunLast(run - 1) + 1 : 1;
    const int32_t l = RunLast(run);
    cachedRun = run;
    cachedFirst = f;
    cachedLast = l;
    if (first) *first = f;
    if (last) *last = l;
}

void CRangeFixedList::RangeSize(int32_t position, int32_t* first, int32_t* last) {
    if (const int32_t run = Resolve(position)) GetVirtualRange(run, first, last);
}

int32_t CRangeFixedList::GetAt(int32_t position, void* buffer, int32_t knownUpTo) {
    if (knownUpTo > 0 && cachedRun > 0 && cachedFirst <= position && position <= cachedLast &&
        cachedFirst <= knownUpTo && knownUpTo <= cachedLast)
        return cachedLast;
    const int32_t run = Resolve(position);
    if (run == 0) return 0;
    if (buffer) {
        THandle h;
        LockElement(run, &h, false);
        std::memcpy(buffer, h.Lock() + kRunHeader, static_cast<size_t>(ValueSize()));
        UnlockElement(&h, false);
    }
    return cachedLast;
}

int32_t CRangeFixedList::ComputeAddress(int32_t position, THandle* h, bool forChange) {
    const int32_t run = Resolve(position);
    if (run == 0) return 0;
    LockElement(run, h, forChange);
    h->offset += kRunHeader;
    return ValueSize();
}

void CRangeFixedList::ReleaseAddress(int32_t, THandle* h, bool forChange) {
    if (h->IsEmpty()) return; // the position was in no run: nothing was locked
    UnlockElement(h, forChange);
}

int32_t CRangeFixedList::SplitRange(int32_t p) {
    const int32_t run = Resolve(p);
    if (p > Count()) return count + 1;
    if (run == 0) return 0;
    if (p == cachedFirst) return run;
    std::vector<uint8_t> copy(static_cast<size_t>(elementSize));
    {
        THandle h;
        LockElement(run, &h, false);
        std::memcpy(copy.data(), h.Lock(), copy.size());
        UnlockElement(&h, false);
    }
    CFixedList::InsertBefore(run + 1, copy.data(), true);
    SetRunLast(run, p - 1);
    ClearCache();
    TellNewElement(run + 1);
    return run + 1;
}

bool CRangeFixedList::TryJoin(int32_t run) {
    if (run <= 1 || run > count) return false;
    THandle h;
    LockElement(run - 1, &h, false);
    const uint8_t* before = h.Lock();
    const bool same = std::memcmp(before + kRunHeader, before + elementSize + kRunHeader,
                                  static_cast<size_t>(ValueSize())) == 0;
    UnlockElement(&h, false);
    if (!same) return false;
    SetRunLast(run - 1, RunLast(run));
    DropRun(run);
    return true;
}

void CRangeFixedList::ShiftRangeIndices(int32_t run, int32_t delta) {
    const int32_t positions = Count();
    if (run >= 1 && run <= count) {
        THandle h;
        LockElement(1, &h, true);
        uint8_t* base = h.Lock();
        for (int32_t r = run; r <= count; ++r) {
            uint8_t* p = base + static_cast<ptrdiff_t>(elementSize) * (r - 1);
            int32_t last;
            std::memcpy(&last, p, 4);
            last += delta;
            std::memcpy(p, &last, 4);
        }
        UnlockElement(&h, true);
    }
    positionCount = positions + delta;
    ClearCache();
    SetClusterDirty();
}

// ---- recording ----

CFixedList* CRangeFixedList::GetRecording() {
    if (!recording) return nullptr;
    if (!*recording)
        *recording = new CFixedList(this, static_cast<int16_t>(elementSize + 8), 0, 0, 0, 0);
    return static_cast<CFixedList*>(*recording);
}

void CRangeFixedList::Record(int32_t kind, int32_t first, int32_t third, const void* value) {
    CFixedList* list = GetRecording();
    if (!list) return;
    std::vector<uint8_t> record(static_cast<size_t>(list->ElementSize()), 0);
    std::memcpy(record.data(), &kind, 4);
    std::memcpy(record.data() + 4, &first, 4);
    std::memcpy(record.data() + 8, &third, 4);
    if (value) std::memcpy(record.data() + kRecordHeader, value, static_cast<size_t>(ValueSize()));
    list->InsertBefore(list->ElementCount() + 1, record.data(), true);
}

// ---- range operations ----

void CRangeFixedList::InsertRange(int32_t at, int32_t n, const void* value) {
    const int32_t positions = Count();
    if (at < 1) at = 1;
    if (at > positions + 1) at = positions + 1;
    if (n < 1) return;
    if (recording) Record(kRangeRecordInserted, at, n, nullptr);
    if (positions > 0) {
        int32_t run;
        if (at > positions) {
            run = count;
        } else {
            run = Resolve(at);
            if (run > 1 && at == cachedFirst) --run;
        }
        ShiftRangeIndices(run, n);
        if (value) NewRange(at, at + n - 1, value, true);
        return;
    }
    std::vector<uint8_t> runBytes(static_cast<size_t>(elementSize), 0);
    std::memcpy(runBytes.data(), &n, 4);
    if (value) std::memcpy(runBytes.data() + kRunHeader, value, static_cast<size_t>(ValueSize()));
    CFixedList::InsertBefore(count + 1, runBytes.data(), true);
    TellNewElement(count);
    positionCount = n;
    ClearCache();
}

void CRangeFixedList::DeleteRange(int32_t at, int32_t n) {
    const int32_t positions = Count();
    if (at < 1) at = 1;
    if (at > positions) at = positions;
    if (n > positions - at + 1) n = positions - at + 1;
    if (n < 1) return;
    const int32_t e = SplitRange(at);
    const int32_t f = SplitRange(at + n);
    std::vector<uint8_t> value(static_cast<size_t>(ValueSize()));
    for (int32_t k = e; k < f; ++k) {
        if (recording) {
            int32_t first = 0, last = 0;
            GetVirtualRange(e, &first, &last);
            GetAt(first, value.data(), 0);
            Record(kRangeRecordValue, first, last, value.data());
        }
        DropRun(e);
    }
    ShiftRangeIndices(e, -n);
    if (recording) Record(kRangeRecordDeleted, at, n, nullptr);
    TryJoin(e);
}

int32_t CRangeFixedList::NewRange(int32_t first, int32_t last, const void* value,
                                  bool noRecording) {
    if (first > last || Resolve(first) == 0 || Resolve(last) == 0) return 0;
    if (recording && !noRecording) {
        std::vector<uint8_t> old(static_cast<size_t>(ValueSize()));
        for (int32_t p = first; p <= last;) {
            int32_t runFirst = 0, runLast = 0;
            RangeSize(p, &runFirst, &runLast);
            GetAt(p, old.data(), 0);
            Record(kRangeRecordValue, p, runLast < last ? runLast : last, old.data());
            p = runLast + 1;
        }
    }
    const int32_t s = SplitRange(first);
    const int32_t t = SplitRange(last + 1);
    for (int32_t k = s + 1; k < t; ++k)
        DropRun(s + 1);
    {
        THandle h;
        LockElement(s, &h, true);
        std::memcpy(h.Lock(), &last, 4);
        if (value)
            std::memcpy(h.Lock() + kRunHeader, value, static_cast<size_t>(ValueSize()));
        else
            std::memset(h.Lock() + kRunHeader, 0, static_cast<size_t>(ValueSize()));
        UnlockElement(&h, true);
    }
    TellNewElement(s);
    ClearCache();
    TryJoin(s + 1);
    return TryJoin(s) ? s - 1 : s;
}

bool CRangeFixedList::ReplaceAt(int32_t position, const void* value) {
    return NewRange(position, position, value, false) != 0;
}

bool CRangeFixedList::ReplaceRange(int32_t first, int32_t last, const void* value) {
    return NewRange(first, last, value, false) != 0;
}

void CRangeFixedList::UndoChanges(CFixedList* list, int32_t* first, int32_t* last) {
    if (first) *first = 0;
    if (last) *last = 0;
    if (!list) return;
    int32_t lowest = 0x7FFFFFFF, highest = 0;
    std::vector<uint8_t> record(static_cast<size_t>(list->ElementSize()));
    TFixedListIterator it(list, 0, 0x7FFFFFFF, true);
    while (it.PlusPlus(record.data())) {
        int32_t kind, from, third;
        std::memcpy(&kind, record.data(), 4);
        std::memcpy(&from, record.data() + 4, 4);
        std::memcpy(&third, record.data() + 8, 4);
        if (from < lowest) lowest = from;
        switch (kind) {
        case kRangeRecordValue:
            ReplaceRange(from, third, record.data() + kRecordHeader);
            if (third > highest) highest = third;
            break;
        case kRangeRecordInserted:
            if (Count() > highest) highest = Count();
            DeleteRange(from, third);
            break;
        case kRangeRecordDeleted:
            InsertRange(from, third, nullptr);
            if (Count() > highest) highest = Count();
            break;
        default:
            break;
        }
    }
    if (first) *first = lowest == 0x7FFFFFFF ? 0 : lowest;
    if (last) *last = highest;
}

// ---- cloning ----

CObject* CRangeFixedList::Clone(TClonePB* pb) {
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CRangeFixedList(pb->destination, static_cast<int16_t>(ValueSize()), 0, -16,
                                         ListFlags(), dataType);
    }
    CFixedList::Clone(pb);
    if (pb->phase == 0 && pb->result) {
        auto* copy = static_cast<CRangeFixedList*>(pb->result);
        copy->positionCount = positionCount;
        copy->ClearCache();
    }
    return pb->result;
}

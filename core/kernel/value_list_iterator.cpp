/*
 * Steps through the elements of a value, either flat or level by level. TValueListIterator sends
 * its public stepping methods through Step, which hands out one element at a time and holds its
 * reference until the following step. TVListIterator keeps a stack of such iterators, one per open
 * list, and asks a value's manager for a new one when it may descend. What they hand out therefore
 * lasts only until the next step or the iterator's end, unless the caller takes a reference.
 */
#include "core/kernel/value_list_iterator.h"

#include "core/kernel/value_list.h"

namespace {

constexpr int32_t kNoLimit = 0x7FFFFFFF;

// Wanted type 0 asks for no conversion, and the array bit is masked on both sides, so a type and
// its array form count as equal.
bool Differs(uint32_t wanted, uint32_t type) {
    return wanted && (wanted & ~kTypeArrayBit) != (type & ~kTypeArrayBit);
}

} // namespace

// ---- TValueListIterator ----

TValueListIterator::TValueListIterator(const TValue* value_, bool skipEmpty, CObject* context_)
    : TValueListIterator(value_, 1, kNoLimit, skipEmpty, context_) {}

// Positions are 1-based and index holds the last one passed: from 3 and to 5 start index at 2, and
// on a list of 4 elements last becomes 4, so elements 3 and 4 come out.
TValueListIterator::TValueListIterator(const TValue* value_, int32_t from, int32_t to,
                                       bool skipEmpty, CObject* context_)
    : value(value_), context(context_), index(from > 1 ? from - 1 : 0), isList(false) {
    int32_t count = 0;
    if (value) {
        value->AddRef();
        isList = value->Kind() == kKindList;
        if (isList)
            count = TValueList::CountOf(value);
        else
            count = (skipEmpty && value->IsEmpty()) ? 0 : 1;
    }
    last = count < to ? count : to;
}

TValueListIterator::~TValueListIterator() {
    if (current) current->Release();
    if (value) value->Release();
}

// False means that no element was obtained, either past last or because the lookup or conversion
// gave null; in the second case index has already moved on.
bool TValueListIterator::Step(TVListIterData* data) {
    if (current) current->Release();
    current = nullptr;
    data->value = nullptr;
    data->key = 0;
    data->levelChange = kVListValue;
    if (!value || index >= last) return false;
    ++index;
    data->index = index;
    if (isList) {
        const auto* record = static_cast<const TRecord*>(value);
        current = record->NthElement(index, &data->key, data->wantedType, context);
    } else if (Differs(data->wantedType, value->typeId)) {
        current = value->Convert(data->wantedType, context);
    } else {
        value->AddRef();
        current = const_cast<TValue*>(value);
    }
    data->value = current;
    return current != nullptr;
}

bool TValueListIterator::PlusPlus(TValue** out, uint32_t wantedType) {
    TVListIterData data;
    data.wantedType = wantedType;
    const bool more = Step(&data);
    *out = data.value;
    return more;
}

bool TValueListIterator::PlusPlus(TValue** out, int32_t* at, uint32_t wantedType) {
    TVListIterData data;
    data.wantedType = wantedType;
    const bool more = Step(&data);
    *out = data.value;
    if (at) *at = more ? data.index : 0;
    return more;
}

bool TValueListIterator::PlusPlus(TValue** out, uint32_t* key, uint32_t wantedType) {
    TVListIterData data;
    data.wantedType = wantedType;
    const bool more = Step(&data);
    *out = data.value;
    if (key) *key = more ? data.key : 0;
    return more;
}

bool TValueListIterator::UPlusPlus(void* data) {
    return Step(static_cast<TVListIterData*>(data));
}

// ---- TVListIterator ----

TVListIterator::TVListIterator(const TValue* value_, uint16_t options_, CObject* context_)
    : value(value_), context(context_), options(options_) {
    if (value && (options & kVListHoldValue)) value->AddRef();
    if (value && value->IsEmpty() && !(options & kVListIterateEmpty)) done = true;
}

TVListIterator::~TVListIterator() {
    ReleaseConverted();
    while (!levels.empty())
        PopLevel();
    if (value && (options & kVListHoldValue)) value->Release();
}

void TVListIterator::ReleaseConverted() {
    if (converted) converted->Release();
    converted = nullptr;
}

void TVListIterator::PopLevel() {
    delete levels.back().iterator;
    levels.pop_back();
}

bool TVListIterator::More() const {
    if (done || !value) return false;
    if (levels.empty()) return true;
    for (const Level& level : levels)
        if (level.iterator->More()) return true;
    return false;
}

void TVListIterator::Reset() {
    ReleaseConverted();
    while (!levels.empty())
        PopLevel();
    done = value && value->IsEmpty() && !(options & kVListIterateEmpty);
}

void TVListIterator::SetLevelRefCon(uint32_t refCon) {
    if (!levels.empty()) levels.back().refCon = refCon;
}

uint32_t TVListIterator::LevelRefCon() const {
    return levels.empty() ? 0 : levels.back().refCon;
}

// An empty stack means that the value itself has not been opened yet; it is opened whether or not
// nested lists are to be descended into. When its manager offers no iterator, the value is
// returned as the sole element.
bool TVListIterator::PlusPlus(TVListIterData* data) {
    ReleaseConverted();
    const uint32_t wanted = data->wantedType;
    data->value = nullptr;
    data->key = 0;
    data->index = 0;
    data->levelChange = kVListValue;
    if (done || !value) return false;
    TValue* element = nullptr;
    for (;;) {
        if (!levels.empty()) {
            // The step asks for elements as stored, since converting first could hide a nested
            // list; the caller's wanted type is applied after the loop.
            TVListIterData step;
            if (!levels.back().iterator->UPlusPlus(&step)) {
                PopLevel();
                // An empty stack also describes a walk not yet begun, so done must record the end,
                // or the next call would open the value again.
                if (levels.empty()) done = true;
                if (options & kVListReportLevels) {
                    data->levelChange = kVListLevelLeft;
                    return true;
                }
                if (!levels.empty()) continue;
                return false;
            }
            element = step.value;
            data->index = step.index;
            data->key = step.key;
            if (!(options & kVListDescendLists)) break;
        } else {
            element = const_cast<TValue*>(value);
        }
        TListOpBlock block{};
        block.list = element;
        block.options = options;
        if (!element->Manager()(kOpListIterator, &block) || !block.iterator) {
            if (levels.empty()) done = true;
            break;
        }
        // The stack owns the iterator from here and PopLevel deletes it. The outer iterator still
        // holds the nested list as its current element, which keeps the list alive while the inner
        // level runs.
        levels.push_back({static_cast<TValueListIterator*>(block.iterator), 0});
        if (options & kVListReportLevels) {
            data->levelChange = kVListLevelEntered;
            return true;
        }
    }
    if (Differs(wanted, element->typeId)) {
        converted = element->Convert(wanted, context);
        element = converted;
    }
    data->value = element;
    return true;
}

bool TVListIterator::PlusPlus(TValue** out, uint32_t wantedType) {
    TVListIterData data;
    data.wantedType = wantedType;
    bool more;
    do {
        more = PlusPlus(&data);
    } while (more && data.levelChange != kVListValue);
    *out = more ? data.value : nullptr;
    return more;
}

/*
 * Keeps one program-wide dictionary from category tag to sort order and title, and answers
 * property requests about it. Complete makes the list and reads the program's resource into it;
 * new entries go through SuggestTitle, which copies the title. Two numberings are in use: element
 * indexes, shared by the dictionary, the marks and Title, and positions in the sorted order, which
 * Ordered works out afresh for each request and AtPosition turns into an index. The list holds a
 * reference to each title and gives it back on deletion or destruction.
 */
#include "calc/functions/function_category_list.h"

#include "calc/functions/function_group.h"
#include "calc/functions/function_name_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/ind_list.h"
#include "core/numeric/compare_bits.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"

#include <algorithm>
#include <cstring>

TClass CFunctionCategoryList::sClass(kCFunctionCategoryListClassTag, kCUDictClassTag, 0,
                                     &CFunctionCategoryList::RegisterClass);

namespace {

// The value type of a category: its sort order and title.
constexpr uint32_t kTypeFunctionCategory = 0x154B040;

// Holds one reference; null before the first Complete and again after Close, so a later Complete
// builds a new list.
CFunctionCategoryList* sCategoryList = nullptr;

// A category's function list admits the functions of the category its reference constant names.
bool CategoryFilter(TListFilterData* d) {
    if (d->code != kFilterTestInsert) return false;
    auto* test = reinterpret_cast<TIndListTestData*>(d);
    CFunctionGroup* group = nullptr;
    uint32_t function = 0;
    CFunctionNameList* names = CFunctionNameList::Complete();
    // The index is a number in the name list's element list, so a list that observes anything else
    // admits nothing. The reference constant is the tag given in GetProperty's sub-list case.
    test->result = test->observed == names->ElementList() &&
                   names->Function(test->index, &group, &function) &&
                   group->InCategory(function, static_cast<uint32_t>(test->list->RefCon()));
    return true;
}

} // namespace

CFunctionCategoryList::CFunctionCategoryList()
    : CUDict(nullptr, kTypeFunctionCategory, sizeof(TCategory), 0) {}

void CFunctionCategoryList::ReadCategories(const uint8_t* data, int32_t size) {
    if (!data || size <= 0) return;
    TempRef<TTempStream> stream(new TTempStream);
    stream->Write(size, data);
    stream->SetPos(0);
    if (!stream->BytesAvailable(4)) ThrowError(kStatusPastEnd);
    int16_t encoding = 0, count = 0;
    *stream.Get() >> encoding >> count;
    if (count < 0) ThrowError(kStatusBadParameter);
    for (int16_t n = 0; n < count; ++n) {
        // The fixed part of an entry, 4 bytes of tag and 2 of sort order; the title after it
        // varies in length.
        if (!stream->BytesAvailable(6)) ThrowError(kStatusPastEnd);
        uint32_t tag = 0;
        int16_t sortOrder = 0;
        *stream.Get() >> tag >> sortOrder;
        CStr title;
        title.Unflatten(stream.Get(), 0, encoding, 0);
        // Entered at once rather than gathered, which is why the categories before a damaged entry
        // remain.
        SuggestTitle(tag, title, sortOrder);
    }
}

CFunctionCategoryList::~CFunctionCategoryList() {
    // To the base list the elements are plain bytes, so the title references have to be given back
    // here.
    for (int32_t i = 1; i <= Count(); ++i) {
        TCategory c{};
        if (Category(i, &c) && c.title) c.title->Release();
    }
}

CFunctionCategoryList* CFunctionCategoryList::Complete() {
    if (sCategoryList) return sCategoryList;
    // The list is the program's before it reads its own categories, which come first.
    sCategoryList = new CFunctionCategoryList;
    // The reading leads to SuggestTitle, which calls Complete again; with the pointer already set,
    // that inner call returns at once instead of recursing.
    ReadCategoryResource(kResIdFunctionCategories, nullptr);
    return sCategoryList;
}

void CFunctionCategoryList::ReadCategoryResource(int16_t id, CDomain* domain) {
    RItem resource(kResTypeFunctionCategories, id, domain);
    Sorvex::IItemRecord* record = resource.IsEmpty() ? nullptr : resource.Record();
    const auto* data = record ? static_cast<const uint8_t*>(record->LockPtr(false)) : nullptr;
    if (!data) return;
    // The exception is caught inside the lock, so that the record is unlocked after damaged data
    // too.
    try {
        ReadCategories(data, record->Size());
    } catch (CException* e) {
        e->Release(); // a damaged resource gives the categories before the damage
    }
    record->UnlockPtr(false);
}

void CFunctionCategoryList::Close() {
    if (sCategoryList) sCategoryList->Release();
    sCategoryList = nullptr;
}

int32_t CFunctionCategoryList::SuggestTitle(uint32_t tag, const CStr& title, int16_t sortOrder,
                                            uint32_t groupId) {
    CFunctionCategoryList* list = Complete();
    bool added = false;
    // Set reports through `added` whether the tag is new. A known tag returns before the copy is
    // made, leaving its title, sort order and group untouched.
    const int32_t index = list->Set(tag, &added);
    if (!added) return index;
    // The new string's reference passes to the element, so it is not released here.
    auto* copy = new CStr(title);
    const TCategory c{sortOrder, copy};
    static_cast<CFixedList*>(list->ValueList())->ReplaceAt(index, &c);
    // Group 0 is not recorded, which keeps the program's own categories out of reach of
    // RemoveGroupCategories.
    if (groupId != 0) list->groupOfCategory[tag] = groupId;
    return index;
}

void CFunctionCategoryList::RemoveGroupCategories(uint32_t groupId) {
    if (groupId == 0) return;
    for (auto at = groupOfCategory.begin(); at != groupOfCategory.end();) {
        if (at->second != groupId) {
            ++at;
            continue;
        }
        // The tag is looked up before the erase, which ends the iterator's entry; erase then
        // answers the next entry to go on with.
        const int32_t index = Lookup(at->first);
        at = groupOfCategory.erase(at);
        if (index > 0) DeleteAt(index);
    }
}

bool CFunctionCategoryList::Category(int32_t index, TCategory* out) {
    if (!ElementValid(index) || !ValueList() || index > ValueList()->Count()) return false;
    static_cast<CFixedList*>(ValueList())->GetAt(index, out);
    return true;
}

CStr* CFunctionCategoryList::Title(int32_t index, CStr* out) {
    TCategory c{};
    if (!Category(index, &c) || !c.title) return nullptr;
    if (!out) return new CStr(*c.title);
    *out = *c.title;
    return out;
}

int16_t CFunctionCategoryList::SortOrder(int32_t index) {
    TCategory c{};
    return Category(index, &c) ? c.sortOrder : int16_t{0};
}

uint32_t CFunctionCategoryList::Tag(int32_t index) {
    uint32_t tag = 0;
    return ElementValid(index) && Key(index, &tag) ? tag : 0;
}

std::vector<int32_t> CFunctionCategoryList::Ordered() {
    std::vector<int32_t> order;
    for (int32_t i = 1; i <= Count(); ++i)
        if (ElementValid(i)) order.push_back(i);
    // Categories that compare equal keep their index order. The result holds element indexes: sort
    // orders 20 and 10 at indexes 1 and 2 give {2, 1}.
    std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
        return (CompareElements(a, b) & kCompareLess) != 0;
    });
    return order;
}

// The marks grow only when one is set, so an index past their end counts as unmarked.
bool CFunctionCategoryList::Marked(int32_t index) const {
    return index >= 1 && static_cast<size_t>(index) <= marks.size() &&
           marks[static_cast<size_t>(index - 1)] != 0;
}

void CFunctionCategoryList::Compare(TListCompareFilterData* d) {
    auto read = [](const TListOperand& o, TCategory* c) {
        if (!o.handle || o.handle->IsEmpty() || o.size < static_cast<int32_t>(sizeof(TCategory)))
            return false;
        std::memcpy(c, o.handle->Lock(), sizeof(TCategory));
        return true;
    };
    TCategory a{}, b{};
    // Operands too small to hold a category, or empty, are left to the dictionary's own
    // comparison.
    if (!read(d->first, &a) || !read(d->second, &b)) {
        CUDict::Compare(d);
        return;
    }
    if (a.sortOrder != b.sortOrder) {
        d->result = a.sortOrder < b.sortOrder ? kCompareLess : kCompareGreater;
        return;
    }
    // A category without a title sorts before one with a title; two without are equal.
    if (!a.title || !b.title) {
        d->result = a.title == b.title ? kCompareEqual : (a.title ? kCompareGreater : kCompareLess);
        return;
    }
    // The string comparison answers a set of bits, reduced here to exactly one of the three
    // results.
    const uint16_t bits = a.title->Compare(*b.title);
    d->result = (bits & kCompareLess)      ? kCompareLess
                : (bits & kCompareGreater) ? kCompareGreater
                                           : kCompareEqual;
}

// Both a missing parameter and a position out of range answer 0; `given` tells them apart, so that
// GetProperty can pass the first to the base class and refuse the second.
int32_t CFunctionCategoryList::AtPosition(const TValue* parameter, bool* given) {
    *given = parameter && parameter->typeId == kTypeIndex;
    if (!*given) return 0;
    const auto position = static_cast<int32_t>(parameter->payload);
    const std::vector<int32_t> order = Ordered();
    if (position < 1 || static_cast<size_t>(position) > order.size()) return 0;
    return order[static_cast<size_t>(position - 1)];
}

int32_t CFunctionCategoryList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                           bool flag) {
    switch (tag) {
    case kPropCategoryTitle:
    case kPropCategoryName:
    case kPropCategoryCount:
    case kPropCategoryToken:
    case kPropCategoryMarkState:
    case kPropCategorySubList:
        break;
    default:
        return CUDict::GetProperty(tag, out, parameter, flag);
    }
    bool given = false;
    const int32_t index = AtPosition(parameter, &given);
    // The count is the one property here that is answered without an index, and a null `out` is
    // accepted.
    if (tag == kPropCategoryCount && !given) {
        if (out) out->Set(kTypeIndex, static_cast<uint32_t>(Ordered().size()));
        return 0;
    }
    if (!given) return CUDict::GetProperty(tag, out, parameter, flag);
    if (index == 0) return kStatusNoSuchCategory;
    if (!out) return 0;
    switch (tag) {
    case kPropCategoryTitle:
    case kPropCategoryName: {
        TempRef<CStr> title(new CStr);
        Title(index, title.Get());
        out->Set(title.Get(), kCStrClassTag);
        return 0;
    }
    case kPropCategoryToken: {
        TempRef<TValue> part(new TValue(kTypeTag, Tag(index)));
        // The token names the category by its tag, not its position, so it still means the same
        // category after the order changes.
        TToken token(this, part.Get());
        out->AddToList(&token, true, false);
        return 0;
    }
    case kPropCategoryMarkState:
        out->Set(kTypeUInt16, Marked(index) ? kCategoryMarked : kCategoryUnmarked);
        return 0;
    case kPropCategorySubList: {
        TempRef<CIndList> functions(new CIndList(this, CFunctionNameList::Complete()->ElementList(),
                                                 0, kListKeepSorted,
                                                 static_cast<int32_t>(Tag(index)), 0));
        // The list is made without the filter, so it must be rebuilt once the filter is in place
        // to hold this category's functions alone.
        functions->SetFilter(&CategoryFilter);
        functions->RebuildIndirection();
        out->Set(functions.Get(), kCIndListClassTag);
        return 0;
    }
    // Reached by the count property with a valid index: the answer is still the total.
    default:
        out->Set(kTypeIndex, static_cast<uint32_t>(Ordered().size()));
        return 0;
    }
}

int32_t CFunctionCategoryList::SetProperty(uint32_t tag, const TValue* value,
                                           const TValue* parameter) {
    if (tag != kPropCategoryMark || !parameter || parameter->typeId != kTypeTag)
        return CUDict::SetProperty(tag, value, parameter);
    // The tag leads straight to the element index, without the sorted order that GetProperty goes
    // through.
    const int32_t index = Lookup(static_cast<uint32_t>(parameter->payload));
    if (index == 0 || !ElementValid(index)) return kStatusNoSuchCategory;
    if (marks.size() < static_cast<size_t>(index)) marks.resize(static_cast<size_t>(index), 0);
    // A null value clears the mark, as false does.
    marks[static_cast<size_t>(index - 1)] = value && value->GetBoolean() ? 1 : 0;
    return kStatusCategoryMarkSet;
}

void CFunctionCategoryList::DeleteAt(int32_t index) {
    // Cleared so that a category later entered at this index does not start out marked.
    if (index >= 1 && static_cast<size_t>(index) <= marks.size())
        marks[static_cast<size_t>(index - 1)] = 0;
    TCategory c{};
    if (Category(index, &c) && c.title) {
        // The element is emptied before the title is released, so it never points to a string
        // given back, and the destructor finds nothing to release a second time.
        const TCategory empty{0, nullptr};
        static_cast<CFixedList*>(ValueList())->ReplaceAt(index, &empty);
        c.title->Release();
    }
    CUDict::DeleteAt(index);
}

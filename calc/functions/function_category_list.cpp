#include "calc/functions/function_category_list.h"

#include "core/lists/fixed_list.h"
#include "core/strings/str.h"

TClass CFunctionCategoryList::sClass(kCFunctionCategoryListClassTag, kCUDictClassTag, 0,
                                     &CFunctionCategoryList::RegisterClass);

namespace {

// The value type of a category: its sort order and title.
constexpr uint32_t kTypeFunctionCategory = 0x154B040;

CFunctionCategoryList* sCategoryList = nullptr;

} // namespace

CFunctionCategoryList::CFunctionCategoryList()
    : CUDict(nullptr, kTypeFunctionCategory, sizeof(TCategory), 0) {}

CFunctionCategoryList::~CFunctionCategoryList() {
    for (int32_t i = 1; i <= Count(); ++i) {
        TCategory c{};
        if (Category(i, &c) && c.title) c.title->Release();
    }
}

CFunctionCategoryList* CFunctionCategoryList::Complete() {
    if (!sCategoryList) sCategoryList = new CFunctionCategoryList;
    return sCategoryList;
}

void CFunctionCategoryList::Close() {
    if (sCategoryList) sCategoryList->Release();
    sCategoryList = nullptr;
}

int32_t CFunctionCategoryList::SuggestTitle(uint32_t tag, const CStr& title, int16_t sortOrder) {
    CFunctionCategoryList* list = Complete();
    bool added = false;
    const int32_t index = list->Set(tag, &added);
    if (!added) return index;
    auto* copy = new CStr(title);
    const TCategory c{sortOrder, copy};
    static_cast<CFixedList*>(list->ValueList())->ReplaceAt(index, &c);
    return index;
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

void CFunctionCategoryList::DeleteAt(int32_t index) {
    TCategory c{};
    if (Category(index, &c) && c.title) {
        const TCategory empty{0, nullptr};
        static_cast<CFixedList*>(ValueList())->ReplaceAt(index, &empty);
        c.title->Release();
    }
    CUDict::DeleteAt(index);
}

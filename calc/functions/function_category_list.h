// CFunctionCategoryList: the program's categories of calculation functions, keyed by category
// tag, each with its sort order and title; the function browser offers functions by category.
// Made on first use; the first title given for a tag stays.
#pragma once

#include "core/dictionaries/dictionary.h"
#include "core/kernel/identifier.h"

#include <cstdint>

class CStr;

constexpr uint32_t kCFunctionCategoryListClassTag = ClassId(0x2AA3); // 0x1551842

class CFunctionCategoryList final : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The program-wide list, made on first use; Close lets it go (index lists handed out keep
    // it alive as long as they observe it).
    static CFunctionCategoryList* Complete();
    static void Close();

    // Enters the category unless its tag is there already (the list made when missing);
    // answers its index.
    static int32_t SuggestTitle(uint32_t tag, const CStr& title, int16_t sortOrder);

    // The title of the category at the index (into `out`, or a new string when null); null for
    // an index without category.
    CStr* Title(int32_t index, CStr* out);
    // Its sort order, 0 for an index without category.
    int16_t SortOrder(int32_t index);

    void DeleteAt(int32_t index) override;

private:
    CFunctionCategoryList();
    ~CFunctionCategoryList() override;

    struct TCategory {
        int16_t sortOrder;
        CStr* title; // one reference; pointer-sized, never stored
    };
    bool Category(int32_t index, TCategory* out);
};

// CFunctionCategoryList: the program's categories of calculation functions, keyed by category
// tag, each with its sort order and title; the function browser offers functions by category.
// Made on first use; the first title given for a tag stays.
#pragma once

#include "core/dictionaries/dictionary.h"
#include "core/kernel/identifier.h"

#include <cstdint>
#include <map>
#include <vector>

class CDomain;
class CStr;

constexpr uint32_t kCFunctionCategoryListClassTag = ClassId(0x2AA3); // 0x1551842

// The categories the program names itself ('FuCt' 4500 of the main program's domain): int16
// text encoding, int16 count, then per category a 32-bit tag, an int16 sort order and a
// flattened string title.
constexpr uint32_t kResTypeFunctionCategories = 0x46754374; // 'FuCt'
constexpr int16_t kResIdFunctionCategories = 4500;

// The list's properties: by an index parameter (in the list's order) a category's title, its
// token and mark state; without one the count. Setting the mark names the category by its tag.
constexpr uint32_t kPropCategoryTitle = 0x6A03A;
constexpr uint32_t kPropCategoryName = 0x7D01A;
constexpr uint32_t kPropCategoryCount = 0x6A0AA;
constexpr uint32_t kPropCategoryToken = 0x7D11A;
constexpr uint32_t kPropCategoryMarkState = 0x10482A;
constexpr uint32_t kPropCategoryMark = 0x10483A;
// By an index parameter: a new index list of the category's functions (over the function name
// list's names, sorted by name).
constexpr uint32_t kPropCategorySubList = 0x7D18A;
// Mark states: set, not set.
constexpr uint32_t kCategoryMarked = 3;
constexpr uint32_t kCategoryUnmarked = 1;
// An index outside the list, or a tag it lacks.
constexpr int32_t kStatusNoSuchCategory = static_cast<int32_t>(0x8003C048);
constexpr int32_t kStatusCategoryMarkSet = 0x3C028;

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
    // answers its index. A category that a function group's description brings names the group
    // (`groupId`); the program's own name none.
    static int32_t SuggestTitle(uint32_t tag, const CStr& title, int16_t sortOrder,
                                uint32_t groupId = 0);
    // The categories that the group brought go with it (a module that ends); the program's own
    // stay.
    void RemoveGroupCategories(uint32_t groupId);

    // The title of the category at the index (into `out`, or a new string when null); null for
    // an index without category.
    CStr* Title(int32_t index, CStr* out);
    // Its sort order, 0 for an index without category.
    int16_t SortOrder(int32_t index);
    // Its tag, 0 for an index without category.
    uint32_t Tag(int32_t index);

    // The categories in the list's order: by sort order, then by title.
    std::vector<int32_t> Ordered();
    bool Marked(int32_t index) const;

    // Offers every category of a category resource (the layout of 'FuCt') to SuggestTitle;
    // a resource cut short or not holding together ends the reading with 0x800CC038 or
    // 0x8003B018 after the categories before the damage.
    static void ReadCategories(const uint8_t* data, int32_t size);
    // Offers the categories of the category resource `id` of the domain (the main program's for
    // null) that way; a missing resource offers none, a damaged one those before the damage.
    static void ReadCategoryResource(int16_t id, CDomain* domain);

    // Elements compare by sort order, then by title.
    void Compare(TListCompareFilterData* data) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void DeleteAt(int32_t index) override;

private:
    CFunctionCategoryList();
    ~CFunctionCategoryList() override;

    struct TCategory {
        int16_t sortOrder;
        CStr* title; // one reference; pointer-sized, never stored
    };
    bool Category(int32_t index, TCategory* out);
    // The element at a 1-based position of the list's order, 0 for none.
    int32_t AtPosition(const TValue* parameter, bool* given);

    std::vector<uint8_t> marks;                   // per element, from 1 at 0
    std::map<uint32_t, uint32_t> groupOfCategory; // tag -> the group that brought it
};

#include "calc/formula/formula_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"

TClass CFormulaList::sClass(kCFormulaListClassTag, kCVarListClassTag, 0,
                            &CFormulaList::RegisterClass);

namespace {

constexpr uint32_t kFieldOwnerItem = 0x1562015;
constexpr uint32_t kFieldBelongsToObject = 0x1562025;
constexpr uint32_t kFieldFormatMask = 0x1562035;
constexpr uint32_t kTypeItemReference = 0x47800;

CObject* MakeFormulaList(const RItem& item, TClassInstanceSize size) {
    return new CFormulaList(item, size);
}

} // namespace

void CFormulaList::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CFormulaList), &MakeFormulaList);
    gClassList->AddField(c, kFieldOwnerItem, kTypeItemReference, kFieldNotOwned,
                         VL_FIELD_OFFSET(CFormulaList, ownerItem));
    gClassList->AddField(c, kFieldBelongsToObject, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CFormulaList, belongsToObject));
    gClassList->AddField(c, kFieldFormatMask, kTypeUInt32, 0,
                         VL_FIELD_OFFSET(CFormulaList, formatMask));
}

CFormulaList::CFormulaList(CObject* placeholder, CObject* listOwner, int32_t, int16_t param)
    : CVarList(placeholder, 0, 0, 0, 0), listOwner(listOwner), param(param),
      belongsToObject(listOwner != nullptr) {
    if (Sorvex::IItemRecord* record = listOwner ? listOwner->ClusterItem() : nullptr) {
        record->AddRef();
        ownerItem = RClusterItem(RItem(record));
    }
}

int32_t CFormulaList::AddFormula(const void* code, uint32_t size) {
    return InsertBefore(Count() + 1, code, size, true);
}

void CFormulaList::SetDirty(int32_t formula, bool on) {
    if (!ElementValid(formula)) return;
    if (dirty.size() < static_cast<size_t>(formula)) dirty.resize(static_cast<size_t>(formula));
    dirty[static_cast<size_t>(formula - 1)] = on ? 1 : 0;
}

bool CFormulaList::Dirty(int32_t formula) const {
    return formula >= 1 && static_cast<size_t>(formula) <= dirty.size() &&
           dirty[static_cast<size_t>(formula - 1)] != 0 && ElementValid(formula);
}

std::vector<int32_t> CFormulaList::DirtyFormulas() const {
    std::vector<int32_t> out;
    for (size_t i = 0; i < dirty.size(); ++i)
        if (Dirty(static_cast<int32_t>(i + 1))) out.push_back(static_cast<int32_t>(i + 1));
    return out;
}

#include "calc/formula/formula_list.h"

#include "calc/calculator/calc_interface.h"
#include "calc/interpreter/interpreter.h"
#include "runtime/semaphore.h"
#include "storage/documents/document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"

#include <climits>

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

// ---- recalculation ----

bool CFormulaList::GetReceiver(int32_t formula, TAddress* receiver) const {
    if (formula < 1 || static_cast<size_t>(formula) > receivers.size() || !ElementValid(formula))
        return false;
    const TAddress& at = receivers[static_cast<size_t>(formula - 1)];
    if (at.IsEmpty()) return false;
    if (receiver) *receiver = at;
    return true;
}

void CFormulaList::SetReceiver(int32_t formula, const TAddress& receiver) {
    if (!ElementValid(formula)) return;
    if (receivers.size() < static_cast<size_t>(formula))
        receivers.resize(static_cast<size_t>(formula));
    receivers[static_cast<size_t>(formula - 1)] = receiver;
}

namespace {

// The receiver's object and its calculation interface, or false.
bool ReceivingInterface(const TAddress& receiver, CCalcInterface** calc) {
    CObject* object = receiver.Object();
    *calc = object ? CCalculator::CalcInterface(object) : nullptr;
    return *calc != nullptr;
}

} // namespace

int32_t CFormulaList::CalculateFormula(int32_t formula, TIterParams* iteration) {
    TAddress receiver;
    CCalcInterface* calc = nullptr;
    if (!GetReceiver(formula, &receiver) || !ReceivingInterface(receiver, &calc)) return 0;
    const uint32_t size = ElementSize(formula);
    if (size == 0 || size > static_cast<uint32_t>(INT32_MAX)) return 0;
    // The interpreter reads a copy: the list may change while the formula runs.
    std::vector<uint8_t> code(size);
    uint32_t got = 0;
    GetAt(formula, code.data(), size, &got);
    code.resize(got);
    if (code.empty()) return 0;
    TOwnerSemaphoreHolder documentLock(Document(), 0);
    TSemaphoreHolder interpreterLock(CInterpreter::SynchronizeSemaphore(), 0);
    TInterpreterPB pb;
    pb.code = code.data();
    pb.length = static_cast<int32_t>(code.size());
    pb.object = receiver.Object();
    pb.part = receiver.Part();
    // The record holds the code alone: no reference or function lists to read.
    pb.referenceCount = 0;
    pb.functionCount = 0;
    const int32_t level = CInterpreter::CurrentLevel();
    TVStackElement* result = CInterpreter::Interpret(&pb);
    int32_t answer = 0;
    try {
        answer =
            calc->SetFormulaValue(receiver.Part(), &result->value, result->formats, iteration, 0);
    } catch (...) {
        CInterpreter::Reset(level);
        throw;
    }
    CInterpreter::Reset(level);
    return answer;
}

void CFormulaList::MarkCircular(int32_t formula) {
    TAddress receiver;
    CCalcInterface* calc = nullptr;
    if (!GetReceiver(formula, &receiver) || !ReceivingInterface(receiver, &calc)) return;
    TValue error(kTypeCalcError, static_cast<uint32_t>(kStatusCalcCircularMarked));
    calc->SetFormulaValue(receiver.Part(), &error, nullptr, nullptr, 0);
}

#include "extensions/Button/calc/calc_bt_interface.h"

#include "core/kernel/class_list.h"
#include "extensions/Button/contents/button_contents.h"

TClass CCalcBtInterface::sClass(kCCalcBtInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                &CCalcBtInterface::RegisterClass);

namespace {

// The owner-flag bits the engine asks for.
constexpr uint32_t kOwnerFlagAction = 0x1;
constexpr uint32_t kOwnerFlagComponent = 0x2;
// The 16-bit data part of a part value; the upper half carries an index.
constexpr uint32_t kPartMask = 0xFFFF;

} // namespace

void CCalcBtInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCalcBtInterface), nullptr);
}

CCalcBtInterface::CCalcBtInterface(CButtonContents* button) : CCalcInterface(button, button) {}

CCalcBtInterface::~CCalcBtInterface() = default;

CButtonContents* CCalcBtInterface::Button() const {
    return static_cast<CButtonContents*>(Component());
}

void CCalcBtInterface::SetFormulaAddr(uint32_t part, int32_t formula, uint16_t) {
    CButtonContents* b = Button();
    if (!b) return;
    const auto number = static_cast<uint32_t>(formula);
    switch (part & kPartMask) {
    case kBtPartTitle:
        b->SetFormulaNumbers(number, b->EnabledFormula(), b->ActionFormula());
        b->SetFlags(number ? (b->Flags() | kBtFlagTitleFormula)
                           : (b->Flags() & ~kBtFlagTitleFormula));
        break;
    case kBtPartEnabled:
        b->SetFormulaNumbers(b->TitleFormula(), number, b->ActionFormula());
        if (!number) b->SetFlags(b->Flags() & ~kBtFlagDisabled);
        break;
    case kBtPartAction:
        b->SetFormulaNumbers(b->TitleFormula(), b->EnabledFormula(), number);
        break;
    default:
        return;
    }
    b->SetClusterDirty();
}

int32_t CCalcBtInterface::GetFormulaAddr(uint32_t part) {
    CButtonContents* b = Button();
    if (!b) return 0;
    switch (part & kPartMask) {
    case kBtPartTitle:
        return static_cast<int32_t>(b->TitleFormula());
    case kBtPartEnabled:
        return static_cast<int32_t>(b->EnabledFormula());
    case kBtPartAction:
        return static_cast<int32_t>(b->ActionFormula());
    default:
        return 0;
    }
}

void CCalcBtInterface::SetDepIndex(uint32_t, int32_t depIndex) {
    if (CButtonContents* b = Button()) {
        b->SetDependencyIndex(static_cast<uint32_t>(depIndex));
        b->SetClusterDirty();
    }
}

int32_t CCalcBtInterface::GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount,
                                      uint16_t* refFlags, bool) {
    if (rangeDeps) *rangeDeps = nullptr;
    if (rangeCount) *rangeCount = 0;
    if (refFlags) *refFlags = static_cast<uint16_t>(part >> 16);
    CButtonContents* b = Button();
    return b && (part & kPartMask) == kBtPartValue ? static_cast<int32_t>(b->DependencyIndex()) : 0;
}

void CCalcBtInterface::ForgetAllDependencies() {
    if (CButtonContents* b = Button()) {
        b->SetDependencyIndex(0);
        b->SetClusterDirty();
    }
}

uint32_t CCalcBtInterface::OwnerFlags(uint32_t mask, uint32_t part) {
    if ((part & kPartMask) == kBtPartAction) return (mask & kOwnerFlagAction) ? 1 : 0;
    CButtonContents* b = Button();
    uint32_t answer = 0;
    if ((mask & kOwnerFlagComponent) && b && (b->Flags() & kBtFlagComponent))
        answer |= kOwnerFlagComponent;
    return answer;
}

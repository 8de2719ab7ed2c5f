/*
 * Stands in front of another calculation interface and passes nearly every call straight to it,
 * keeping back little more than the index of one formula. MakeFormulaList lets the target find its
 * list and then shares it, so the index held here counts in the target's list. The formula service
 * stores the index through SetFormulaAddr, and DeleteOwnFormula asks the same service to remove
 * the record, naming this interface with part 0 as the receiver. At the end, a typing filter
 * reports a typed equal sign to its field and changes no character.
 */
#include "calc/editing/fc_calc_interface.h"

#include "calc/editing/formula_edit.h"
#include "calc/formula/formula_service.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "storage/item_addresses/address.h"

TClass CFCCalcInterface::sClass(kCFCCalcInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                &CFCCalcInterface::RegisterClass);

namespace {

CObject* MakeFCCalcInterface(const RItem& item, TClassInstanceSize size) {
    return new CFCCalcInterface(item, size);
}

} // namespace

void CFCCalcInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CFCCalcInterface), &MakeFCCalcInterface);
}

// The base is built before the null check in the body runs, so the component is fetched only when
// there is a target.
CFCCalcInterface::CFCCalcInterface(const CObject* owner, CCalcInterface* target_)
    : CCalcInterface(owner, target_ ? target_->Component() : nullptr) {
    // Thrown before target is set and counted, so no reference is left over.
    if (!target_) ThrowError(kStatusMissing);
    target = target_;
    target->AddRef();
}

// No target is set here, and the forwarding methods need one; the destructor copes with its
// absence.
CFCCalcInterface::CFCCalcInterface(const RItem& item, TClassInstanceSize size)
    : CCalcInterface(item, size) {}

CFCCalcInterface::~CFCCalcInterface() {
    if (target) target->Release();
    target = nullptr;
}

void CFCCalcInterface::DeleteOwnFormula() {
    if (formulaIndex == 0) return;
    CMivoService* service = CMivoService::LookupService(kServiceCalculator);
    if (!service) {
        // Without the service no record can be removed, so only the number is forgotten.
        formulaIndex = 0;
        return;
    }
    TValue receiver;
    // The receiver is this interface with part 0, the same address under which CFormulaCommand
    // creates the formula.
    TAddress(this, 0).ToValue(&receiver);
    TMessage m(kMsgDeleteFormula, nullptr);
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    // The answered status is not used. An exception leaves before the reset below, so callers that
    // must go on, such as DropEditFormula, catch it.
    service->Message(&m);
    // The service tells the index itself; a list that lost the record leaves none behind.
    formulaIndex = 0;
}

int32_t CFCCalcInterface::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    // A null out just asks whether the property is there. The answer is this object and not the
    // target, so a caller that goes through it reaches the formula held here.
    if (tag == kPropCalcInterface && !parameter) {
        if (out) out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(this));
        return 0;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

void CFCCalcInterface::MakeFormulaList(uint16_t flags) {
    target->MakeFormulaList(flags);
    // If the first call left the list not looked up, a second with flags 0 asks again.
    if (target->FormulaListField() == kFormulaListNotLookedUp) target->MakeFormulaList(0);
    CFormulaList* list = target->FormulaListField();
    // The not-looked-up marker is no real list, so null is adopted in its place.
    AdoptFormulaList(list == kFormulaListNotLookedUp ? nullptr : list);
}

void CFCCalcInterface::MakeDepList(uint16_t flags) {
    target->MakeDepList(flags);
}

IRichTextServer* CFCCalcInterface::RichTextServer() {
    return target->RichTextServer();
}

uint32_t CFCCalcInterface::DescriptorKind() {
    return target->DescriptorKind();
}

// Part and flags are ignored, since there is one slot; a later call overwrites the index, and 0
// means no formula.
void CFCCalcInterface::SetFormulaAddr(uint32_t, int32_t formula, uint16_t) {
    formulaIndex = formula;
}

int32_t CFCCalcInterface::GetFormulaAddr(uint32_t) {
    return formulaIndex;
}

void CFCCalcInterface::SetDepIndex(uint32_t part, int32_t depIndex) {
    // Unlike the formula index, dependency indexes are kept by the target, so they are the same
    // whether asked for here or there.
    target->SetDepIndex(part, depIndex);
}

int32_t CFCCalcInterface::GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount,
                                      uint16_t* refFlags, bool all) {
    return target->GetDepIndex(part, rangeDeps, rangeCount, refFlags, all);
}

void CFCCalcInterface::GetDepIndexes(CDependencyStore** store, int32_t** indexes, int32_t* count) {
    target->GetDepIndexes(store, indexes, count);
}

int32_t CFCCalcInterface::GetDepReferences(uint32_t** parts) {
    return target->GetDepReferences(parts);
}

int32_t CFCCalcInterface::SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo* info,
                                          TIterParams* iteration, uint16_t flags) {
    // A result lands in the target: part 0, the receiver's part here, is passed on as the target's
    // part 0.
    return target->SetFormulaValue(part, value, info, iteration, flags);
}

void CFCCalcInterface::GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info,
                                    uint16_t flags) {
    target->GetCalcValue(part, out, info, flags);
}

void CFCCalcInterface::DescOfReferedChanged(uint32_t part) {
    target->DescOfReferedChanged(part);
}

TReferenceDesc* CFCCalcInterface::AnalyzeText(TStream* text, const TAddress* receiver,
                                              uint16_t flags, uint16_t refFlags,
                                              int32_t* errorPosition, CObject** object) {
    // The receiver goes on as given, so an address of this interface stays one while the target
    // reads the text.
    return target->AnalyzeText(text, receiver, flags, refFlags, errorPosition, object);
}

bool CFCCalcInterface::DescToDataPart(const TObjAndRefDesc* desc, CFormulaParser* parser,
                                      uint32_t* part) {
    return target->DescToDataPart(desc, parser, part);
}

void CFCCalcInterface::UseFreeReference(uint32_t part, bool use) {
    target->UseFreeReference(part, use);
}

void CFCCalcInterface::FreeReference(uint32_t part) {
    target->FreeReference(part);
}

uint32_t CFCCalcInterface::CloneReference(uint32_t part) {
    return target->CloneReference(part);
}

int32_t CFCCalcInterface::CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t flags,
                                     CStr* text) {
    return target->CreateText(receiver, desc, flags, text);
}

int32_t CFCCalcInterface::CreateText(const TAddress* receiver, uint32_t part, uint16_t flags,
                                     CStr* text) {
    return target->CreateText(receiver, part, flags, text);
}

int32_t CFCCalcInterface::CreateTextForReceiver(const TAddress& receiver, uint16_t flags,
                                                CStr* text) {
    return target->CreateTextForReceiver(receiver, flags, text);
}

bool CFCCalcInterface::DataPartToPartCode(uint32_t part, TValue* code) {
    return target->DataPartToPartCode(part, code);
}

bool CFCCalcInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    return target->DataPartToDesc(part, desc);
}

void CFCCalcInterface::ShowHideFormula(int32_t formula, bool show) {
    target->ShowHideFormula(formula, show);
}

CObject* CFCCalcInterface::TransferRefTarget(CCalcInterface* source, uint32_t part) {
    return target->TransferRefTarget(source, part);
}

uint32_t CFCCalcInterface::TransferReference(CCalcInterface* source, uint32_t part,
                                             TValue* relocation) {
    return target->TransferReference(source, part, relocation);
}

void CFCCalcInterface::RelocateDesc(TObjAndRefDesc* desc, TValue* relocation) {
    target->RelocateDesc(desc, relocation);
}

bool CFCCalcInterface::TransformReferences(uint32_t formula, CStr* text, int32_t a, int32_t b,
                                           CStr* result, int32_t* c, int32_t* d) {
    return target->TransformReferences(formula, text, a, b, result, c, d);
}

uint32_t CFCCalcInterface::NewRefKeepCoord(uint32_t ref) {
    return target->NewRefKeepCoord(ref);
}

uint32_t CFCCalcInterface::NewRefChangeCoord(uint32_t ref, int32_t n) {
    return target->NewRefChangeCoord(ref, n);
}

bool CFCCalcInterface::ExcludeFromExchange(int32_t formula) {
    return target->ExcludeFromExchange(formula);
}

bool CFCCalcInterface::GetNthExchangeFormula(int32_t n, int32_t* formula) {
    return target->GetNthExchangeFormula(n, formula);
}

bool CFCCalcInterface::EqualReference(uint32_t a, uint32_t b) {
    return target->EqualReference(a, b);
}

uint32_t CFCCalcInterface::OwnerFlags(uint32_t mask, uint32_t part) {
    return target->OwnerFlags(mask, part);
}

bool CFCCalcInterface::ResolveToFinal(uint32_t part, CObject** object, uint32_t* finalPart,
                                      uint16_t flags) {
    return target->ResolveToFinal(part, object, finalPart, flags);
}

bool CFCCalcInterface::ProjectValue(uint32_t part, void* value) {
    return target->ProjectValue(part, value);
}

int16_t CFCCalcInterface::GetFormatIndex(uint32_t part) {
    return target->GetFormatIndex(part);
}

uint16_t CFCCalcInterface::GetReferenceFlags(uint32_t part) {
    return target->GetReferenceFlags(part);
}

CCalcInterface* CFCCalcInterface::ResolveNameForInterface(CStr* name, CObject** object) {
    return target->ResolveNameForInterface(name, object);
}

uint32_t CFCCalcInterface::ConvertOldDataPart(uint32_t part, uint16_t oldFlags, int oldKind) {
    return target->ConvertOldDataPart(part, oldFlags, oldKind);
}

void CFCCalcInterface::FreeOldReference(uint32_t part) {
    target->FreeOldReference(part);
}

void CFCCalcInterface::ForgetAllDependencies() {
    // This acts on the target itself and is not limited to the formula held here.
    target->ForgetAllDependencies();
}

void CFCCalcInterface::ConvertToNewReceiver(TAddress* receiver) {
    target->ConvertToNewReceiver(receiver);
}

// ---- the equal-sign filter ----

IVLUnknown* XEqualSniffer::AcquireInterface(const TGUID& iid) {
    // A known id costs the caller one Release; an unknown one answers null and adds no count.
    if (iid != IID_IVLUnknown && iid != IID_ISorvexEditTextFilter) return nullptr;
    AddRef();
    return this;
}

// The count starts at 1 for the creator: after one AddRef, the first Release answers 1 and the
// second deletes the filter and answers 0. No member may be touched after the delete.
int32_t XEqualSniffer::Release() {
    if (refCount <= 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

char16_t XEqualSniffer::Filter(char16_t ch) {
    // After Detach the field is null and typing goes on unreported. The field is told before the
    // character is handed back, so its reaction comes first.
    if (ch == u'=' && field) field->EqualSignTyped();
    return ch;
}

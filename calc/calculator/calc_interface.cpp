/*
 * Keeps the program's services in a dictionary by id, gives component interfaces and the
 * calculation service their default behaviour, and inserts ready-made formulas.
 * CCalculator::CalcInterface asks an object for its interface through a property and remembers the
 * last answer. That interface asks the calculation service for its formula list and dependency
 * store when they are first needed. Many base bodies just answer 0, false or null, and derived
 * classes supply the real work through the virtual calls. A service has to be registered before
 * interfaces are built, because their constructors look it up once.
 */
#include "calc/calculator/calc_interface.h"

#include "calc/dependency/dependency_store.h"

#include "calc/format/format_list.h"
#include "calc/formula/formula_parser.h"
#include "calc/module/calc_module_document.h"
#include "calc/parser/scanner_operator_table.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/collections/property_dict.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"

#include <cstdlib>
#include <map>

TClass CMivoService::sClass(kCMivoServiceClassTag, kCObjectClassTag, 0,
                            &CMivoService::RegisterClass);
TClass CCalculator::sClass(kCCalculatorClassTag, kCMivoServiceClassTag, 0,
                           &CCalculator::RegisterClass);
TClass CCalcInterface::sClass(kCCalcInterfaceClassTag, kCObjectClassTag, 0,
                              &CCalcInterface::RegisterClass);

namespace {

// The last object asked and its interface (null when it has none).
CObject* sCachedObject = nullptr;
// Not counted, and meaningful only together with sCachedObject. Remember sets both, so that the
// pair cannot drift apart.
CCalcInterface* sCachedInterface = nullptr;

// The services by id, one reference each.
std::map<uint32_t, CMivoService*>& Services() {
    // Built on the first call, so a service may register itself from a static initializer in
    // another source file, whatever order those run in.
    static std::map<uint32_t, CMivoService*> services;
    return services;
}

// The null reference of the formula language, written where a reference cannot be.
constexpr int kOperatorNullReference = 253;
// Date form of the ready-made "$" formula: the numeric date, with the time when not midnight.
constexpr int kSpecialDateForm = 9;
// The ready-made formula that stands for the current date and time.
constexpr char16_t kSpecialDateFormula[] = u"$";

} // namespace

// ---- services ----

void CMivoService::RegisterService(CMivoService* service, uint32_t id) {
    // The new reference is taken before the old one is given back. Registering the same service
    // again therefore takes its count from 1 to 2 and back to 1; the other order could destroy it
    // in between. The old service is released last, when the dictionary already shows its new
    // state.
    auto& services = Services();
    if (service) service->AddRef();
    CMivoService* old = nullptr;
    if (auto it = services.find(id); it != services.end()) {
        old = it->second;
        services.erase(it);
    }
    if (service) services[id] = service;
    if (old) old->Release();
}

CMivoService* CMivoService::LookupService(uint32_t id) {
    auto& services = Services();
    // Uses find, not operator[], which would insert a null entry for an unknown id.
    auto it = services.find(id);
    return it == services.end() ? nullptr : it->second;
}

// ---- value formats of formula values ----

TCalcValueInfo* TValueAndFormats::AddFormat(TCalcValueInfo** field) {
    if (!field) return nullptr;
    // kNoFormatsSet is the address 1, not a record, so it has to be ruled out before anything
    // reads through the pointer. Null and the marker both lead to a fresh block with one use.
    if (!*field || *field == kNoFormatsSet) {
        auto* info = static_cast<TCalcValueInfo*>(Malloc(sizeof(TCalcValueInfo), kAllocThrow));
        *info = TCalcValueInfo{1, kTypeCalcValueInfo, 0, 0, 0, nullptr};
        *field = info;
    }
    // A record that was already there is handed back with its contents and use count unchanged.
    return (*field)->recordType == kTypeCalcValueInfo ? *field : nullptr;
}

void TValueAndFormats::Release(TCalcValueInfo** field) {
    if (!field) return;
    TCalcValueInfo* info = *field;
    *field = nullptr;
    // The field is already null here, so a second Release on the same field does nothing.
    if (!info || info == kNoFormatsSet) return;
    // With a count of 2 the block stays for its other holder at 1; with a count of 1 it is freed.
    if (info->useCount <= 1)
        Free(info);
    else
        --info->useCount;
}

// Carries over whether there is a record, not what is in it. The source's style index and format
// fields are not copied: a target without a record gets a cleared one, and a target that has one
// keeps it.
void TValueAndFormats::ConditionalAddFormat(TCalcValueInfo** source, TCalcValueInfo** target) {
    if (!source || !target) return;
    if (*source && *source != kNoFormatsSet) {
        AddFormat(target);
        return;
    }
    // Gives the old record back before the marker overwrites the pointer, which would otherwise
    // lose that use.
    Release(target);
    *target = kNoFormatsSet;
}

// ---- the interface ----

CCalcInterface::CCalcInterface(const CObject* owner, CObject* component)
    : CObject(owner), component(component),
      calculator(CMivoService::LookupService(kServiceCalculator)) {}

// No reference is taken on the service. When none is registered the field stays null, and
// MakeFormulaList and MakeDepList then record "none".
CCalcInterface::CCalcInterface(CObject* component)
    : component(component), calculator(CMivoService::LookupService(kServiceCalculator)) {}

// Built from a stored item, the interface has no component, which is why DescriptorKind and
// DataPartToDesc test for null.
CCalcInterface::CCalcInterface(const RItem& item, TClassInstanceSize size)
    : CObject(item, size), component(nullptr),
      calculator(CMivoService::LookupService(kServiceCalculator)) {}

CCalcInterface::~CCalcInterface() {
    // Without this, CalcInterface could go on answering with a pointer to the destroyed interface.
    CCalculator::ForgetInterface(this);
}

void CCalcInterface::MakeFormulaList(uint16_t flags) {
    // The field has three states: not looked up, null for none, or a list. A plain call asks the
    // service only in the first state; a call with kMakeMissingList also asks again after null. A
    // list already known is never replaced here.
    if (formulaList != kFormulaListNotLookedUp &&
        !(formulaList == nullptr && (flags & kMakeMissingList)))
        return;
    auto* service = static_cast<CCalculator*>(calculator);
    // Bit 0x1 is added to whatever the caller passed: flags 0 reach the service as 1, and
    // kMakeMissingList as 3.
    formulaList = service && service->IsA(kCCalculatorClassTag)
                      ? service->CreateFormulaList(component, static_cast<uint16_t>(flags | 0x1))
                      : nullptr;
}

void CCalcInterface::MakeDepList(uint16_t flags) {
    // Follows the same three states as the formula list. Once a plain lookup has found no store,
    // only kMakeMissingList or ForgetDepList leads to another request.
    if (depList != kDepListNotLookedUp && !(depList == nullptr && (flags & kMakeMissingList)))
        return;
    auto* service = static_cast<CCalculator*>(calculator);
    // A store handed back carries an extra hold on its cluster for the caller, which is not
    // wanted here; the formula service gives it back itself once it has a store to give.
    depList = service && service->IsA(kCCalculatorClassTag)
                  ? service->CreateDepStore(component, static_cast<uint16_t>(flags | 0x1))
                  : nullptr;
}

CFormulaList* CCalcInterface::FormulaList() {
    if (formulaList == kFormulaListNotLookedUp) MakeFormulaList(0);
    // MakeFormulaList is virtual, and an override may leave the field as it was. The second test
    // keeps the marker address from reaching a caller as if it were a list.
    return formulaList == kFormulaListNotLookedUp ? nullptr : formulaList;
}

CDependencyStore* CCalcInterface::DepList() {
    if (depList == kDepListNotLookedUp) MakeDepList(0);
    return depList;
}

void CCalcInterface::CreateRemoveDependencies(uint32_t part, const TAddress& formula,
                                              const TAddress* receiver, bool create) {
    if (part == 0) return;
    uint16_t refFlags = 0;
    // One virtual call fetches both the part's present index and its reference flags; the flags
    // decide below whether the formula's own receiver is left out.
    const int32_t depIndex = GetDepIndex(part, nullptr, nullptr, &refFlags, true);
    if ((refFlags & kRefDescFlag2000) && receiver && receiver->Item() &&
        TAddress(component, 0).Item() == receiver->Item() && EqualReference(part, receiver->Part()))
        return;
    // Creating may bring a missing store into being. Removing only looks one up, and without a
    // store there is nothing to remove.
    MakeDepList(create ? kMakeMissingList : 0);
    CDependencyStore* store = DepList();
    if (!store) return;
    int32_t newIndex = depIndex;
    if (create)
        newIndex = store->AddDependent(depIndex, formula, refFlags);
    else if (depIndex != 0)
        newIndex = store->RemoveDependent(depIndex, formula, refFlags);
    // The store may answer with another index than it was given, and the part has to follow it. If
    // the index was 0 and AddDependent answers 5, the part is set to 5; if RemoveDependent answers
    // 0, the part's index is cleared. Removing at index 0 changes nothing and writes nothing.
    if (newIndex != depIndex) SetDepIndex(part, newIndex);
}

IRichTextServer* CCalcInterface::RichTextServer() {
    return nullptr;
}

uint32_t CCalcInterface::DescriptorKind() {
    return component ? component->ClassTag() : 0;
}

TReferenceDesc* CCalcInterface::AnalyzeText(TStream*, const TAddress*, uint16_t, uint16_t, int32_t*,
                                            CObject**) {
    return nullptr;
}

bool CCalcInterface::DescToDataPart(const TObjAndRefDesc* desc, CFormulaParser*, uint32_t* part) {
    // Drops the parser and forwards, so a derived class that has no use for the parser needs to
    // override only the shorter form.
    return DescToDataPart(desc, part);
}

bool CCalcInterface::DescToDataPart(const TObjAndRefDesc*, uint32_t*) {
    return false;
}

void CCalcInterface::SetFormulaAddr(uint32_t, int32_t, uint16_t) {}

int32_t CCalcInterface::GetFormulaAddr(uint32_t) {
    return 0;
}

void CCalcInterface::SetDepIndex(uint32_t, int32_t) {}

int32_t CCalcInterface::GetDepIndex(uint32_t, int32_t**, int32_t*, uint16_t* refFlags, bool) {
    // The flags are written even though there is no index. The range outputs are left untouched,
    // so a caller that asks for them has to preset them.
    if (refFlags) *refFlags = 0;
    return 0;
}

void CCalcInterface::GetDepIndexes(CDependencyStore**, int32_t**, int32_t*) {}

int32_t CCalcInterface::GetDepReferences(uint32_t**) {
    return 0;
}

int32_t CCalcInterface::SetFormulaValue(uint32_t, TValue*, TCalcValueInfo*, TIterParams*,
                                        uint16_t) {
    return 0;
}

void CCalcInterface::GetCalcValue(uint32_t, TValue*, TCalcValueInfo*, uint16_t) {}

void CCalcInterface::DescOfReferedChanged(uint32_t) {}

void CCalcInterface::UseFreeReference(uint32_t, bool) {}

void CCalcInterface::FreeReference(uint32_t part) {
    // FreeReference and CloneReference both go through UseFreeReference, so a class that counts
    // uses can do so in that one override. A clone is the same part code with one more use, not a
    // new code.
    UseFreeReference(part, false);
}

uint32_t CCalcInterface::CloneReference(uint32_t part) {
    UseFreeReference(part, true);
    return part;
}

int32_t CCalcInterface::CreateText(const TAddress*, TReferenceDesc*, uint16_t flags, CStr* text) {
    // The flags select the operator table. Without a table or a text nothing is written, and the
    // answer is 0 either way.
    if (TScannerOperatorTable* table = CFormulaParser::GetOperatorTable(flags, 0); table && text)
        table->TranslateBackAppend(kOperatorNullReference, 0, text);
    return 0;
}

int32_t CCalcInterface::CreateText(const TAddress*, uint32_t, uint16_t, CStr*) {
    return 0;
}

int32_t CCalcInterface::CreateTextForReceiver(const TAddress& receiver, uint16_t flags,
                                              CStr* text) {
    // The receiver's own part is the one written out, through the form of CreateText that takes a
    // part code.
    return CreateText(&receiver, receiver.Part(), flags, text);
}

bool CCalcInterface::DataPartToPartCode(uint32_t, TValue*) {
    return false;
}

bool CCalcInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    // Only part 0, the component as a whole, can be described here; other codes mean something
    // only to a derived interface.
    if (part != 0 || !desc || !component) return false;
    TReferenceDesc* d = TReferenceDesc::New(0);
    d->Set(0, 0, 0);
    // The record owns this reference and gives it back in its Release. Both fields are overwritten
    // without a look at their old contents, so the caller has to pass an empty record.
    component->AddRef();
    desc->object = component;
    desc->desc = d;
    return true;
}

void CCalcInterface::ShowHideFormula(int32_t, bool) {
    if (formulaList == kFormulaListNotLookedUp) MakeFormulaList(0);
    // Showing and hiding belongs to the formula list, which the formula service brings.
}

CObject* CCalcInterface::TransferRefTarget(CCalcInterface*, uint32_t) {
    return nullptr;
}

// Goes by way of a descriptor, because a part code has meaning only inside its own component. The
// source turns its part into a descriptor, TransferDescriptor adapts that to the target's document
// and component, and DescToDataPart makes a part of it here. A failure at any of these steps gives
// 0.
uint32_t CCalcInterface::TransferReference(CCalcInterface* source, uint32_t part,
                                           TValue* relocation) {
    if (!source) return 0;
    TObjAndRefDesc record;
    if (!source->DataPartToDesc(part, &record)) return 0;
    uint32_t result = 0;
    try {
        CObject* from = source->Component();
        CDocument* fromDocument = from ? from->SearchDocument() : nullptr;
        CDocument* toDocument = component ? component->SearchDocument() : nullptr;
        if (CCalcModuleDocument::TransferDescriptor(&record, fromDocument, toDocument, component) &&
            record.desc) {
            // Relocation has to come before DescToDataPart, which fixes the reference as a part
            // code. The base RelocateDesc does nothing, so the argument has an effect only where a
            // class overrides it.
            if (relocation) RelocateDesc(&record, relocation);
            if (!DescToDataPart(&record, nullptr, &result)) result = 0;
        }
    } catch (...) {
        // The record holds a counted object and a descriptor, so it is released on the throwing
        // path as well as on the normal one.
        record.Release();
        throw;
    }
    record.Release();
    return result;
}

void CCalcInterface::RelocateDesc(TObjAndRefDesc*, TValue*) {}

bool CCalcInterface::TransformReferences(uint32_t, CStr*, int32_t, int32_t, CStr*, int32_t*,
                                         int32_t*) {
    return false;
}

uint32_t CCalcInterface::NewRefKeepCoord(uint32_t ref) {
    return ref;
}

uint32_t CCalcInterface::NewRefChangeCoord(uint32_t ref, int32_t) {
    return ref;
}

bool CCalcInterface::ExcludeFromExchange(int32_t) {
    return false;
}

bool CCalcInterface::GetNthExchangeFormula(int32_t, int32_t*) {
    return false;
}

bool CCalcInterface::EqualReference(uint32_t a, uint32_t b) {
    return a == b;
}

uint32_t CCalcInterface::OwnerFlags(uint32_t, uint32_t) {
    return 0;
}

bool CCalcInterface::ResolveToFinal(uint32_t, CObject**, uint32_t*, uint16_t) {
    return false;
}

bool CCalcInterface::ProjectValue(uint32_t, void*) {
    return false;
}

int16_t CCalcInterface::GetFormatIndex(uint32_t) {
    return 0;
}

uint16_t CCalcInterface::GetReferenceFlags(uint32_t part) {
    TObjAndRefDesc record;
    uint16_t flags = 0;
    // Builds a whole descriptor just to read its flags. The record is released whether or not that
    // worked.
    if (DataPartToDesc(part, &record) && record.desc) flags = record.desc->flags;
    record.Release();
    return flags;
}

CCalcInterface* CCalcInterface::ResolveNameForInterface(CStr*, CObject**) {
    return this;
}

uint32_t CCalcInterface::ConvertOldDataPart(uint32_t part, uint16_t, int) {
    // By default old part codes are taken to be the same as current ones, which is also why
    // FreeOldReference simply forwards to FreeReference.
    return part;
}

void CCalcInterface::FreeOldReference(uint32_t part) {
    FreeReference(part);
}

void CCalcInterface::ForgetAllDependencies() {}

void CCalcInterface::ConvertToNewReceiver(TAddress*) {}

// ---- the calculator ----

void CCalculator::StartStopCalculations(bool start) {
    // Stop, stop, start leaves the counter at 1, so calculation is still stopped until a second
    // start brings it to 0. Calls have to pair up: a start too many leaves -1, and the next stop
    // then reaches only 0, which does not count as stopped.
    stopCounter = static_cast<int16_t>(stopCounter + (start ? -1 : 1));
}

CFormulaList* CCalculator::CreateFormulaList(CObject*, uint16_t) {
    return nullptr;
}

CDependencyStore* CCalculator::CreateDepStore(CObject*, uint16_t) {
    return nullptr;
}

bool CCalculator::GetValueReceiver(const TAddress&, TAddress*) {
    return false;
}
void CCalculator::DocumentOpened(CDocument*) {}
void CCalculator::DocumentShown(CDocument*) {}
void CCalculator::DocumentClosed(CDocument*) {}
void CCalculator::DocumentFileSaved(CDocument*) {}
void CCalculator::DocumentFileChanged(CDocument*, const TFileSpec&) {}
void CCalculator::RecalcDependee(CObject*, uint32_t, bool) {}
void CCalculator::RecalcDependee(const TAddress&, bool) {}
void CCalculator::RecalcDependees(CObject*, int32_t, bool) {}
void CCalculator::RecalcDependeesForOneComponent(CObject*, int32_t) {}
void CCalculator::RecalcAllDependees(CDependencyStore*, int32_t, int32_t, int32_t*, bool) {}
void CCalculator::RecalcAllDependees(TAddress*, bool) {}
void CCalculator::TriggerSelfForNoSelfDep(CFormulaList*, int32_t) {}
void CCalculator::DescriptionChanged(CDependencyStore*, int32_t, int32_t, int32_t*) {}
void CCalculator::DeleteAllFormulas(CObject*) {}
void CCalculator::InvalidateRefs(CObject*) {}
void CCalculator::ValidateRefs(CObject*) {}
void CCalculator::CompNameChanged(CMivoComponent*, CStr*) {}
void CCalculator::RemoveExportListEntries(CDocument*) {}
void CCalculator::ExchangeReferences(CObject*) {}
void CCalculator::RecalcThisObject(CObject*, bool) {}
// The function installed in the application passes null here, so an override has to accept a null
// component.
void CCalculator::FinishCalculation(CObject*) {}
// Answers 0 without writing the output value, so a caller has to initialize that value before the
// call.
int32_t CCalculator::CalcFormula(const TAddress&, const TAddress&, TValue*) {
    return 0;
}
int32_t CCalculator::CalcTextFormula(const CStr*, const TAddress&, TVStackElement*, uint16_t) {
    return 0;
}
void CCalculator::CreateDependency(int32_t*, CObject*, const TAddress&, uint16_t, RClusterItem*) {}
void CCalculator::RemoveDependency(int32_t*, CObject*, const TAddress&, uint16_t, RClusterItem*) {}
bool CCalculator::ChangeFormat(TAddress*, int16_t) {
    return false;
}
void CCalculator::RecalcFormat(CObject*, int16_t) {}
void CCalculator::ChangeTAddress(int32_t, TAddress*, TAddress*, bool, TAddressFilter) {}
void CCalculator::ChangeTAddress(TAddress*, TAddress*, bool, TAddressFilter) {}
void CCalculator::ListOfReferences(const TAddress*, TValue*) {}
void CCalculator::ListOfDependencies(CDependencyStore*, int32_t, int32_t, int32_t*, TValue*) {}
int32_t CCalculator::TransferFormula(const TAddress&, const TAddress&, uint16_t,
                                     TExtFunctionCallPB*, int32_t) {
    return 0;
}
void CCalculator::SetupTransferFormulaCache(CMivoDocument*, CMivoDocument*, bool) {}
TFormulaTransferCache* CCalculator::TransferCache() {
    return nullptr;
}
void CCalculator::FastTransferFormula(const TAddress&, const TAddress&, uint16_t, TValue*) {}
bool CCalculator::DoingBigChange(bool) {
    return false;
}
bool CCalculator::InBigChange() {
    return false;
}
int32_t CCalculator::ResolveToFunctionName(TToken*, int32_t, CStr*, int32_t*, int32_t*) {
    return 0;
}
bool CCalculator::RCNotation() {
    return false;
}
void CCalculator::DocuPropChanged(uint32_t, CDocument*) {}
bool CCalculator::HandleNameTargetText(TStream*, const TAddress*, CStr*) {
    return false;
}
CThread* CCalculator::CurrentRecalcThread(bool) {
    return nullptr;
}

CCalculator* CCalculator::Service() {
    CMivoService* service = LookupService(kServiceCalculator);
    // The dictionary can hold a service of another class under this id, so the class is checked
    // before the cast. No reference is taken, and the caller must not release the result.
    return service && service->IsA(kCCalculatorClassTag) ? static_cast<CCalculator*>(service)
                                                         : nullptr;
}

namespace {

// Posts a SetData of `value` to the target's element of that kind (narrowed to `element`).
void PostSetData(CObject* target, uint32_t elementKind, TValue* element, TValue* value) {
    // The token keeps its part code: a counted copy of the caller's element.
    auto* part = element ? new TValue(*element) : nullptr;
    TToken token;
    try {
        token.SetToken(target, elementKind, part);
    } catch (...) {
        if (part) part->Release();
        throw;
    }
    // The token has its own hold by now, so the local reference is given back; the handler above
    // does the same when SetToken throws.
    if (part) part->Release();
    auto* message = new TMessage(kMsgSetData, nullptr);
    try {
        message->AddElement(kElemDirectObject, &token, true);
        message->AddElement(kElemSetDataValue, value, true);
        // Without an application or a dispatcher the message is released unposted. The caller is
        // not told: CreateSpecialFormulaWithFormat still answers 0.
        CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
        if (dispatcher) dispatcher->PostMessage(message, target, nullptr, 0);
    } catch (...) {
        message->Release();
        throw;
    }
    message->Release();
}

} // namespace

// Picks the formula text, finds or adds its value format, then posts the format and the formula as
// two SetData messages. The early failure returns all come before the first post, so a failure
// status means that nothing was sent to the target.
int32_t CCalculator::CreateSpecialFormulaWithFormat(int32_t index, CObject* target,
                                                    TValue* element) {
    if (!target || index < 1) return kStatusBadSpecialFormula;
    TStringList formulas(kStrListSpecialFormulas, nullptr);
    // The formula text travels with the posted message: a counted string of its own.
    TempRef<CStr> formula(new CStr);
    if (!formulas.GetNonEmptyString(index, formula.Get())) return kStatusMissingSpecialFormula;
    bool isDate = false;
    try {
        // If the comparison throws, the text counts as an ordinary formula and goes in as it
        // stands.
        isDate = formula->Equal(CStr(kSpecialDateFormula), 0);
    } catch (CException* e) {
        e->Release();
    }
    if (isDate) {
        // Dividing seconds by the length of a day leaves the time of day as the fraction: 129600 /
        // 86400 = 1.5, noon of the day after day 0. The resulting text replaces "$", so the
        // inserted value is fixed now and does not follow the clock.
        const double days = VHDateTime() / kSecondsPerDay;
        TempRef<CStr> date;
        try {
            date = TempRef<CStr>(TArithmetic::SecondsToSystemText(days, kSpecialDateForm, nullptr));
        } catch (CException* e) {
            // The exception is released here and the date stays null, which the next test turns
            // into a failure status.
            e->Release();
        }
        if (!date.Get()) return kStatusMissingSpecialFormula;
        *formula.Get() = *date.Get();
    }
    TStringList formats(kStrListSpecialFormulaFormats, nullptr);
    CStr name, picture;
    // The format list holds two strings for each formula, a name and then a picture, counted from
    // 1. Formula 1 uses strings 1 and 2; formula 3 uses strings 5 and 6.
    formats.GetString(2 * index - 1, &name);
    formats.GetString(2 * index, &picture);
    CDocument* document = target->SearchDocument();
    // FormatList exists only on a CMivoDocument. For a target in another kind of document, or in
    // none, the formula goes in without a format.
    CFormatList* list = document && document->IsA(kCMivoDocumentClassTag)
                            ? static_cast<CMivoDocument*>(document)->FormatList()
                            : nullptr;
    int16_t format = 0;
    if (list && !name.IsEmpty()) {
        // An existing format of that name wins, and the picture matters only when there is none. A
        // picture without a name is ignored.
        format = list->AquireNamedFormat(name, 0, 0, nullptr);
        if (!format && !picture.IsEmpty()) format = list->AddFormat(&picture, 1, &name);
    }
    // The format and the formula go in as one step of the user's action.
    const TUndoGroup group;
    if (format) {
        TValue reference(kTypeFormatReference, FormatReference(0, format));
        try {
            PostSetData(target, kElemValueFormat, element, &reference);
        } catch (...) {
            // Balances the AquireNamedFormat or AddFormat above, once on each path. It has to come
            // after the post, which still refers to the format by its index.
            list->DeleteAt(format);
            throw;
        }
        list->DeleteAt(format);
    }
    TValue text(formula.Get(), kTypeCStr);
    PostSetData(target, kElemFormula, element, &text);
    return 0;
}

namespace {

// Remembers the object with its answer. The object is zombie-held, so that its memory is not
// given to another object while it is remembered: a new object never finds the answer of a
// destroyed one that had its address.
void Remember(CObject* object, CCalcInterface* calcInterface) {
    // The new hold comes before the old one is dropped, so remembering the same object again never
    // leaves it without one. The statics are switched before ZombieFree, so the pair no longer
    // names the old object when its hold goes.
    if (object) object->ZombieHold();
    CObject* old = sCachedObject;
    sCachedObject = object;
    sCachedInterface = calcInterface;
    if (old) CObject::ZombieFree(old);
}

} // namespace

CCalcInterface* CCalculator::CalcInterface(CObject* object) {
    // Has to come before the cache test, because an empty cache also holds a null object.
    if (!object) return nullptr;
    if (object == sCachedObject) return sCachedInterface;
    // Empties the cache before asking, so a call that fails or throws does not leave the previous
    // object's hold in place.
    Remember(nullptr, nullptr);
    try {
        TValue answer;
        const int32_t status = object->GetProperty(kPropCalcInterface, &answer, nullptr, false);
        if (status == kStatusPropertyRefused) {
            // A refusal is remembered as "no interface", which saves asking the object again.
            // Other failures and answers of another type are not remembered, so the next call asks
            // afresh.
            Remember(object, nullptr);
            return nullptr;
        }
        if (status < 0 || answer.Type() != kTypeCalcInterface) return nullptr;
        // The payload is kept as a plain pointer with no count of its own; the interface's
        // destructor clears it through ForgetInterface.
        Remember(object, reinterpret_cast<CCalcInterface*>(answer.payload));
        return sCachedInterface;
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

void CCalculator::ForgetInterface(const CCalcInterface* calcInterface) {
    // The second test also drops an answer remembered for the same component when that answer was
    // null or a different interface, so that the next call asks the component again.
    if (sCachedInterface == calcInterface || sCachedObject == calcInterface->Component())
        Remember(nullptr, nullptr);
}

/*
 * Carries edits of a formula or a plain text to the calculation service on behalf of a subclass.
 * The subclass supplies FormulaAddress, and the base uses it to find the component's calculation
 * interface and the receiver of a moved formula or a plain text. TextToFormula takes its address
 * from the caller instead, so a text can be compiled at one place and SetFormula can then move the
 * result to the component. Negative statuses from creating or moving a formula are thrown as
 * errors.
 */
#include "calc/calculator/formula_edit_interface.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/item_addresses/address.h"

TClass CFormulaEditInterface::sClass(kCFormulaEditInterfaceClassTag, kCObjectClassTag, 0,
                                     &CFormulaEditInterface::RegisterClass);

void CFormulaEditInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CFormulaEditInterface), nullptr);
}

CFormulaEditInterface::CFormulaEditInterface(const CObject* owner) : CObject(owner) {}

CFormulaEditInterface::~CFormulaEditInterface() = default;

uint16_t CFormulaEditInterface::EditOptions() {
    return 0;
}

uint32_t CFormulaEditInterface::TextProperty() {
    return 0;
}

CObject* CFormulaEditInterface::ServiceObject() {
    CMivoService* service = CMivoService::LookupService(kServiceCalculator);
    if (!service) ThrowError(kStatusNoCalcInterface);
    return service;
}

CCalcInterface* CFormulaEditInterface::AcquireCalcInterface() {
    TAddress address;
    FormulaAddress(&address);
    CCalcInterface* calc = CCalculator::CalcInterface(address.Object());
    if (!calc) ThrowError(kStatusNoCalcInterface);
    // The added reference belongs to the caller, who has to release it; SetText does so by
    // attaching the result to a TempRef.
    calc->AddRef();
    return calc;
}

CStr* CFormulaEditInterface::ValueToText(const TValue* value, CStr* text) {
    // Holds a string made here until the value has been copied, so an exception on the way does
    // not leak it. A string passed in by the caller is never attached.
    TempRef<CStr> made;
    if (!text) {
        made.Attach(new CStr);
        text = made.Get();
    }
    if (CStr* s = value ? value->AcquireStr() : nullptr) {
        *text = *s;
        s->Release();
    }
    made.Forget();
    return text;
}

void CFormulaEditInterface::TextToFormula(const CStr& text, const TAddress& address) {
    CObject* service = ServiceObject();
    TempRef<CStr> copy;
    copy.Attach(new CStr(text));
    TValue direct(copy.Get(), kCStrClassTag);
    TValue receiver;
    address.ToValue(&receiver);
    TMessage m(kMsgCreateTValueFormula, nullptr);
    m.AppendMessage(1, kElemDirectObject, kEncodeCopy, &direct);
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    m.AppendMessage(1, kElemFormulaFlags, kEncode32, kTypeFormulaFlags,
                    uint32_t(kFormulaNoSchedule));
    // The hook runs after the three standard parameters are in place and before the message is
    // sent, so a subclass adds to a complete request.
    AugmentCreateFormulaMessage(&m);
    const int32_t status = service->Message(&m);
    if (status < 0) ThrowError(status);
}

void CFormulaEditInterface::AugmentCreateFormulaMessage(TMessage*) {}

void CFormulaEditInterface::SetFormula(const TAddress& source, bool record) {
    auto* service = static_cast<CCalculator*>(ServiceObject());
    TAddress target;
    FormulaAddress(&target);
    const int32_t status = service->TransferFormula(source, target, 0, nullptr, 0);
    if (status < 0) ThrowError(status);
    // Reached only when the transfer did not fail, so a refused move is not recorded.
    if (record) RecordSetFormula();
}

void CFormulaEditInterface::SetText(const CStr& text, bool record) {
    CObject* service = ServiceObject();
    TempRef<CCalcInterface> calc;
    // Taken before the formula is deleted: a component without a calculation interface throws here
    // and still has its formula.
    calc.Attach(AcquireCalcInterface());
    TAddress address;
    FormulaAddress(&address);
    TValue receiver;
    address.ToValue(&receiver);
    TMessage m(kMsgDeleteFormula, nullptr);
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    service->Message(&m);
    TempRef<CStr> copy;
    copy.Attach(new CStr(text));
    TValue value(copy.Get(), kCStrClassTag);
    calc->SetFormulaValue(address.Part(), &value, nullptr, nullptr, 0);
    if (record) RecordSetText(text);
}

void CFormulaEditInterface::SetEditStatus(int) {}

void CFormulaEditInterface::RecordSetText(const CStr&) {}

void CFormulaEditInterface::RecordSetFormula() {}

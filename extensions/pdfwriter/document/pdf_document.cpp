/*
 * Hangs a file-name formula on a document as a behaviour whose one registered field is the
 * formula's number, while the formula itself lives with the formula service. Reading, setting and
 * deleting go out as messages to that service, with this behaviour's address as the receiver. The
 * number comes back through the calculation interface, whose SetFormulaAddr writes it into the
 * behaviour. A number has meaning just in its own document, so cloning takes two passes: the first
 * makes the copy, the second has the formula made again under the copy's address.
 */
#include "extensions/pdfwriter/document/pdf_document.h"

#include "calc/formula/formula_service.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/strings/str.h"
#include "storage/documents/item_document.h"
#include "storage/item_addresses/address.h"

namespace Pdfwriter {

TClass CPDFCalcInterface::sClass(kCPDFCalcInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                 &CPDFCalcInterface::RegisterClass);
TClass CPDFDocument::sClass(kCPDFDocumentClassTag, kCDocuBehaviorClassTag, 0,
                            &CPDFDocument::RegisterClass);

namespace {

// The status a missing formula service or a missing container gives.
constexpr int32_t kStatusNoService = static_cast<int32_t>(0x80041018);

CObject* MakeStored(const RItem& item, TClassInstanceSize size) {
    return new CPDFDocument(item, size);
}

// The formula service, to which the behaviour sends its messages (no reference taken).
CObject* FormulaService() {
    return CMivoService::LookupService(kServiceCalculator);
}

} // namespace

// ---- the calculation interface ----

CPDFCalcInterface::CPDFCalcInterface(const CObject* home, CPDFDocument* owner)
    : CCalcInterface(home, owner), owner(owner) {}

CPDFCalcInterface::~CPDFCalcInterface() {
    CCalculator::ForgetInterface(this);
}

// This is how a new number reaches the behaviour after SetProperty or a clone's transfer; numbers
// for other parts are dropped.
void CPDFCalcInterface::SetFormulaAddr(uint32_t part, int32_t formula, uint16_t) {
    if (part == kPartFileNameFormula && owner) owner->SetFormulaNumber(formula);
}

// Zero stands for no formula, so an unknown part and a behaviour without a formula look the same
// to the caller.
int32_t CPDFCalcInterface::GetFormulaAddr(uint32_t part) {
    return part == kPartFileNameFormula && owner ? owner->FormulaNumber() : 0;
}

int32_t CPDFCalcInterface::SetFormulaValue(uint32_t, TValue*, TCalcValueInfo*, TIterParams*,
                                           uint16_t) {
    return -1;
}

// ---- the behaviour ----

void CPDFDocument::RegisterClass() {
    if (!gClassList) return;
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CPDFDocument), &MakeStored);
    gClassList->AddField(c, kFieldFormulaNumber, kTypeFormulaIndex, 0,
                         VL_FIELD_OFFSET(CPDFDocument, formulaNumber));
}

CPDFDocument::CPDFDocument(const CObject* placeholder) : CDocuBehavior(placeholder) {}

CPDFDocument::CPDFDocument(const RItem& item, TClassInstanceSize size)
    : CDocuBehavior(item, size) {}

CPDFDocument::~CPDFDocument() {
    if (calcInterface) calcInterface->Release();
}

CPDFDocument* CPDFDocument::CreateFor(CDocument* document) {
    auto* store = dynamic_cast<IClusterStore*>(document ? document->ItemContainer() : nullptr);
    // A null document ends here too: its container counts as null, so the cast gives null and
    // nothing is made.
    if (!store) ThrowError(kStatusNoService);
    CPDFDocument* made = NewClusterHead(store, kCPDFDocumentClassTag, [](CObject* placeholder) {
        return new CPDFDocument(placeholder);
    });
    made->AddTo(document); // the chain holds its own reference
    made->SetClusterDirty();
    return made;
}

void CPDFDocument::SetFormulaNumber(int32_t number) {
    if (number == formulaNumber) return;
    formulaNumber = number;
    SetClusterDirty();
}

TAddress CPDFDocument::FormulaAddress() const {
    return TAddress(this, kPartFileNameFormula);
}

// Made on the first call and kept until the destructor releases it. The caller gets the same
// pointer each time, with no reference added for it.
CPDFCalcInterface* CPDFDocument::CalcInterface() {
    if (!calcInterface) {
        CDocument* document = Document();
        auto* items = dynamic_cast<CItemDocument*>(document);
        calcInterface = new CPDFCalcInterface(items ? items->RuntimeOnlyHome() : nullptr, this);
    }
    return calcInterface;
}

int32_t CPDFDocument::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter && tag == kPropCalcInterface) {
        CPDFCalcInterface* made = CalcInterface();
        if (out) out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(made));
        return 0;
    }
    if (!parameter && tag == kPartFileNameFormula) {
        // Without a formula the call succeeds and leaves out untouched, so status 0 does not prove
        // that there is a text.
        if (formulaNumber == 0) return 0;
        CObject* service = FormulaService();
        if (!service) return kStatusPropertyRefused;
        // The service fills this string through the message. The reference held here is released
        // on both ways out, after a throw as well as after an answer.
        auto* text = new CStr;
        TValue receiver;
        FormulaAddress().ToValue(&receiver);
        TMessage m(kMsgGetFormulaText, this);
        m.AppendMessage(1, kElemDirectObject, kEncode32, kTypeFormulaIndex,
                        static_cast<uint32_t>(formulaNumber));
        m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
        m.AppendMessage(1, kElemFormulaText, kEncodeObject, static_cast<CObject*>(text),
                        uint32_t{0});
        int32_t status = 0;
        try {
            status = static_cast<int32_t>(service->Message(&m));
        } catch (...) {
            text->Release();
            throw;
        }
        if (status >= 0 && out) out->AddToList(text, kTypeCStr, false);
        text->Release();
        return status;
    }
    return CDocuBehavior::GetProperty(tag, out, parameter, flag);
}

int32_t CPDFDocument::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter || tag != kPartFileNameFormula)
        return CDocuBehavior::SetProperty(tag, value, parameter);
    CObject* service = FormulaService();
    if (!service) return kStatusPropertyRefused;
    TValue receiver;
    FormulaAddress().ToValue(&receiver);
    TValue none;
    TMessage m(kMsgCreateFormula, this);
    // A null value goes out as an empty TValue, so the message has its direct object in either
    // case.
    m.AppendMessage(1, kElemDirectObject, kEncodeCopy, const_cast<TValue*>(value ? value : &none));
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    m.AppendMessage(1, kElemFormulaFlags, kEncode32, kTypeFormulaFlags, uint32_t{0});
    // The new number is not stored here: it arrives through the calculation interface, so the
    // returned status tells just how the message went.
    return static_cast<int32_t>(service->Message(&m));
}

void CPDFDocument::FlattenExtra(int16_t phase, void* parameterBlock) {
    // Taken out of its document: the formula goes with it.
    if (phase == kFlattenTakenOut && formulaNumber != 0) {
        if (CObject* service = FormulaService()) {
            TValue receiver;
            FormulaAddress().ToValue(&receiver);
            TMessage m(kMsgDeleteFormula, this);
            m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
            try {
                service->Message(&m);
            } catch (CException* e) {
                // A CException from the service is let go, so a failed deletion does not keep the
                // base class from handling the phase.
                e->Release();
            }
        }
    }
    CDocuBehavior::FlattenExtra(phase, parameterBlock);
}

CObject* CPDFDocument::Clone(TClonePB* pb) {
    if (pb->phase == kClonePassMake) {
        if (!pb->result) {
            if (pb->value1 != 0 && pb->value1 != kClonePurposePiece)
                ThrowError(kStatusPDFDocumentCloneClass);
            // The copy is made in the store of the destination's document, or of this object's own
            // when no destination is given. The destination may itself be the document, which is
            // then used directly when Document() answers null.
            CObject* target = pb->destination ? pb->destination : this;
            CDocument* document = target->Document();
            if (!document && CObject::IsA(target, kCDocumentClassTag))
                document = static_cast<CDocument*>(target);
            auto* store =
                dynamic_cast<IClusterStore*>(document ? document->ItemContainer() : nullptr);
            if (!store) ThrowError(kStatusNoService);
            pb->result = NewClusterHead(store, kCPDFDocumentClassTag, [](CObject* placeholder) {
                return new CPDFDocument(placeholder);
            });
        }
        CObject* made = CDocuBehavior::Clone(pb);
        // The copied number is a sign for the transfer pass that there is a formula to make again;
        // zero there means nothing to do.
        if (made != this && CObject::IsA(made, kCPDFDocumentClassTag))
            static_cast<CPDFDocument*>(made)->SetFormulaNumber(formulaNumber);
        return made;
    }
    if (pb->phase == kClonePassTransfer) {
        // The copied number names the formula of the source's document: the service makes the
        // formula again here, from the source, which sets this behaviour's number anew.
        CDocuBehavior::Clone(pb);
        // In this pass the roles turn: this object is the copy, and pb->destination is the source
        // it was made from.
        CObject* from = pb->destination;
        if (formulaNumber != 0 && from != this && CObject::IsA(from, kCPDFDocumentClassTag)) {
            // Cleared first, so that without a service the copy ends with no formula rather than
            // with a number from another document. With 7 in the source, the copy goes from 7 to
            // 0, then to the number the service gives, say 12.
            formulaNumber = 0;
            SetClusterDirty();
            auto* service = static_cast<CCalculator*>(FormulaService());
            if (service && service->IsA(kCCalculatorClassTag))
                service->TransferFormula(static_cast<CPDFDocument*>(from)->FormulaAddress(),
                                         FormulaAddress(), 0, nullptr, 0);
        }
        return this;
    }
    return CDocuBehavior::Clone(pb);
}

} // namespace Pdfwriter

/*
 * Connects values of a chart to the calculator's formulas through counted entries in the reference
 * list of the master contents. CGLinkAddress turns an owner and a tag into such an entry and into
 * an address made of the master and the entry number, which the formula service or the calculator
 * then receives. Each lookup takes a use of the entry, so the functions here must balance it with
 * DeleteAt unless a formula goes on holding it. For requests that create a formula, the service
 * reports success through a flag on the caller's stack, which is read after the message returns.
 */
#include "extensions/Chartwork/model/formula_links.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "components/cell_data/cell_data_interface.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "storage/item_addresses/address.h"

namespace {

// Holds a value made by a promotion and releases it at the end.
struct TPromoted {
    // Null while nothing was promoted. The destructor releases it, so the struct must not be
    // copied: two copies would release the same value twice.
    TValue* v = nullptr;
    ~TPromoted() {
        if (v) v->Release();
    }
};

bool IsBoolean(const TValue* value) {
    return value && value->Type() == kTypeBoolean;
}

// The message with the link's address and the reply flag that the service sets.
void AppendAddressAndReply(TMessage* m, TValue* address, TValue* replyRef) {
    // Both values belong to the caller and must stay alive until the message has been handled, as
    // must the bool that replyRef points to.
    m->AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, address);
    m->AppendMessage(1, kElemCompiled, kEncodeCopy, replyRef);
}

// Uses of the link's entry given back after a request that made or replaced a formula: one
// less when there was a formula before and the service answered, two when it did not; without
// one before, one when the service did not answer.
void GiveBackUses(CGContents* contents, int32_t entry, bool hadFormula, bool replied) {
    // Counts the use that CGLinkAddress has just taken. With a formula before, the entry goes from
    // 1 use to 2: an answer gives one back and leaves 1, no answer gives back both. Without one
    // before, it goes from 0 to 1: an answer keeps that use for the new formula, no answer returns
    // it.
    const int uses = hadFormula ? (replied ? 1 : 2) : (replied ? 0 : 1);
    for (int i = 0; i < uses; ++i)
        contents->ReferenceList()->DeleteAt(entry);
}

} // namespace

CObject* CGFormulaService() {
    return CMivoService::LookupService(kServiceCalculator);
}

// Finds out which document the cells belong to by making a reference to cell 1, 1 and asking for
// its object. Links are possible only when that is the chart's own document.
bool CGCanLinkCells(CCellDataInterface* cells, CGContents* contents) {
    if (!cells || !contents || !cells->CanCreateReferences() || !CGFormulaService()) return false;
    TAddress probe;
    cells->CreateReference(&probe, 1, 1);
    CObject* source = probe.IsEmpty() ? nullptr : probe.Object();
    // The test for a document of its own matters, since two missing documents would otherwise
    // compare as equal.
    const bool same = source && source->Document() && source->Document() == contents->Document();
    // Freed after the comparison, because source was obtained through the probe.
    cells->FreeReference(&probe);
    return same;
}

// The caller owes one DeleteAt for the returned entry, or leaves the use to a formula. Entries
// live in the master's list, so passing a contents or its master reaches the same one.
int32_t CGLinkAddress(CGContents* contents, const CObject* owner, uint32_t tag, TAddress* address) {
    CGContents* master = contents->Master();
    const int32_t entry = master->ReferenceList()->AddReference(owner, tag);
    if (address) *address = TAddress(master, static_cast<uint32_t>(entry));
    return entry;
}

int32_t CGGetFormulaText(CGContents* contents, TValue* out, const TValue* parameter,
                         int32_t formula) {
    if (!out) return 0;
    // Formula 0 means that there is none, and the answer is an empty string with status 0. Without
    // a service or contents the status is 0 too, but out is left unchanged.
    if (formula == 0) {
        CStr* empty = new CStr;
        out->AddToList(empty, kTypeCStr, false);
        empty->Release();
        return 0;
    }
    CObject* service = CGFormulaService();
    if (!service || !contents) return 0;
    // The service writes into this string, which travels in the message as an object. The
    // reference made here is dropped on each way out, including the rethrow.
    CStr* text = new CStr;
    TMessage m(kMsgGetFormulaText, nullptr);
    m.AppendMessage(1, kElemDirectObject, kEncode32, kTypeFormulaIndex,
                    static_cast<uint32_t>(formula));
    if (IsBoolean(parameter))
        m.AppendMessage(1, kElemR1C1, kEncodeCopy, const_cast<TValue*>(parameter));
    m.AppendMessage(1, kElemFormulaText, kEncodeObject, static_cast<CObject*>(text), uint32_t{0});
    m.AppendMessage(1, kElemFormulaOwner, kEncodeObject, static_cast<CObject*>(contents->Master()),
                    uint32_t{0});
    int32_t status = 0;
    try {
        status = service->Message(&m);
    } catch (...) {
        text->Release();
        throw;
    }
    // On any other status out stays as it was and the caller gets the service's code.
    if (status == 0) out->AddToList(text, kTypeCStr, false);
    text->Release();
    return status;
}

// Sorts the input before it touches the reference list: a small integer is promoted, a list goes
// to the owner as a value, and other kinds that are not text answer 0. The refusals by exception
// also come before CGLinkAddress, so they leave no use to give back.
int32_t CGSetFormulaText(CGContents* contents, const TValue* text, const TValue* parameter,
                         int32_t formula, CGSelObject* owner, uint32_t tag) {
    if (owner && (owner->ObjectFlags() & kSelNoFormula)) ThrowError(kStatusCgNoFormulaHere);
    TPromoted promoted;
    if (text && text->Type() == kTypeCgSmallInteger) {
        // A value that no manager promotes comes back as it was.
        promoted.v = text->Promote(kTypePromoted);
        if (!promoted.v || promoted.v->Type() == kTypeCgSmallInteger)
            ThrowError(kStatusCgBadFormulaText);
        // From here text points into promoted, which keeps it alive to the end of the function.
        text = promoted.v;
    }
    // Null or empty text is not an early return: it is sent on as an empty value in place of the
    // formula's text.
    const bool untyped = !text || text->IsEmpty();
    if (!untyped && text->Kind() == kKindList)
        return owner ? owner->SetFormulaValue(tag, text, nullptr) : 0;
    if (!untyped && text->Kind() != kKindText) return 0;
    CGContents* master = contents->Master();
    TAddress address;
    const int32_t entry = CGLinkAddress(master, owner, tag, &address);
    bool replied = false;
    if (CObject* service = CGFormulaService()) {
        TValue addressValue;
        address.ToValue(&addressValue);
        TValue replyRef;
        // The service answers by writing through this pointer, so replied is declared outside the
        // block and can still be read after the message is gone.
        replyRef.Set(kTypeBooleanRef, reinterpret_cast<uintptr_t>(&replied));
        TValue none;
        TMessage m(kMsgCreateFormula, nullptr);
        AppendAddressAndReply(&m, &addressValue, &replyRef);
        m.AppendMessage(1, kElemDirectObject, kEncodeCopy,
                        const_cast<TValue*>(untyped ? &none : text));
        if (IsBoolean(parameter))
            m.AppendMessage(1, kElemR1C1, kEncodeCopy, const_cast<TValue*>(parameter));
        try {
            service->Message(&m);
        } catch (...) {
            // An exception would skip the balancing below, so the use taken for this request is
            // returned before it travels on.
            master->ReferenceList()->DeleteAt(entry);
            throw;
        }
    }
    if (formula != 0 || !replied) master->ReferenceList()->DeleteAt(entry);
    master->SetSeriesAllDirty();
    return kCgChanged;
}

// Works as CGSetFormulaText does, but hands the service a ready value instead of text. A
// CException from the service is swallowed, and the caller learns of the failure from a result of
// 0 in place of kCgChanged.
int32_t CGCreateTValueFormula(TValue* value, CGContents* contents, int32_t formula,
                              CGSelObject* owner, uint32_t tag) {
    CGContents* master = contents->Master();
    TAddress address;
    const int32_t entry = CGLinkAddress(master, owner, tag, &address);
    CObject* service = CGFormulaService();
    bool replied = false;
    // Kept apart from replied: the service may return normally without setting the reply flag, and
    // GiveBackUses has to see that case.
    bool sent = false;
    if (service && value) {
        TValue addressValue;
        address.ToValue(&addressValue);
        TValue replyRef;
        replyRef.Set(kTypeBooleanRef, reinterpret_cast<uintptr_t>(&replied));
        TMessage m(kMsgCreateTValueFormula, nullptr);
        m.AppendMessage(1, kElemDirectObject, kEncodeCopy, value);
        AppendAddressAndReply(&m, &addressValue, &replyRef);
        try {
            service->Message(&m);
            sent = true;
        } catch (CException* e) {
            e->Release();
        }
    }
    if (!sent) {
        // Takes back just the lookup above. A formula that was there before keeps its own use, so
        // an entry with 1 use goes to 2 and back to 1.
        master->ReferenceList()->DeleteAt(entry);
        return 0;
    }
    GiveBackUses(master, entry, formula != 0, replied);
    master->SetSeriesAllDirty();
    return kCgChanged;
}

// The source address travels as a pointer inside a value, so it must stay valid during the call.
// Unlike in CGCreateTValueFormula, a CException reaches the caller, after the use taken here has
// been given back.
int32_t CGSetFormulaAddress(TAddress* source, CGContents* contents, int32_t formula,
                            CGSelObject* owner, uint32_t tag) {
    CGContents* master = contents->Master();
    TAddress address;
    const int32_t entry = CGLinkAddress(master, owner, tag, &address);
    CObject* service = CGFormulaService();
    bool replied = false;
    if (service && source) {
        TValue addressValue;
        address.ToValue(&addressValue);
        TValue replyRef;
        replyRef.Set(kTypeBooleanRef, reinterpret_cast<uintptr_t>(&replied));
        TValue sourceValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(source));
        TMessage m(kMsgCreateTAddressFormula, nullptr);
        m.AppendMessage(1, kElemDirectObject, kEncodeCopy, &sourceValue);
        AppendAddressAndReply(&m, &addressValue, &replyRef);
        try {
            service->Message(&m);
        } catch (CException*) {
            master->ReferenceList()->DeleteAt(entry);
            throw;
        }
    }
    GiveBackUses(master, entry, formula != 0, replied);
    master->SetSeriesAllDirty();
    return kCgChanged;
}

// Looks up the same tag on both sides and lets the calculator carry the formula from one address
// to the other. On the source side the lookup is undone on either way out; a use that the formula
// itself held there is not touched.
void CGMoveFormulaLink(CGContents* from, const CObject* fromOwner, CGContents* to,
                       const CObject* toOwner, uint32_t tag) {
    if (!from || !to) return;
    TAddress fromAddress;
    TAddress toAddress;
    const int32_t temporary = CGLinkAddress(from, fromOwner, tag, &fromAddress);
    // The entry number is not needed, as this function does not give back the use taken on the
    // destination.
    CGLinkAddress(to, toOwner, tag, &toAddress);
    try {
        if (CCalculator* calculator = CCalculator::Service())
            calculator->TransferFormula(fromAddress, toAddress, 0, nullptr, 0);
    } catch (...) {
        from->Master()->ReferenceList()->DeleteAt(temporary);
        throw;
    }
    from->Master()->ReferenceList()->DeleteAt(temporary);
}

// The list is addressed by entry number, so the entry must be looked up first, which itself adds a
// use. The first DeleteAt undoes the lookup and the second drops the use held before: 1, then 2,
// then 0. Call it only for a link that holds a use.
void CGReleaseLinkEntry(CGContents* contents, const CObject* owner, uint32_t tag) {
    CGReferenceList* references = contents->Master()->ReferenceList();
    const int32_t entry = references->AddReference(owner, tag);
    references->DeleteAt(entry);
    references->DeleteAt(entry);
}

void CGDeleteFormulaLink(CGContents* contents, CGSelObject* owner, uint32_t tag) {
    CGContents* master = contents->Master();
    TAddress address;
    const int32_t entry = CGLinkAddress(master, owner, tag, &address);
    // The lookup served just to form the address, so its use goes back at once, before the early
    // return for a missing service. The address already carries the entry number that the message
    // needs.
    master->ReferenceList()->DeleteAt(entry);
    CObject* service = CGFormulaService();
    if (!service) return;
    TValue addressValue;
    address.ToValue(&addressValue);
    TMessage m(kMsgDeleteFormula, nullptr);
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &addressValue);
    try {
        service->Message(&m);
    } catch (CException* e) {
        // Deletion reports nothing to the caller: a CException from the service is released and
        // dropped here.
        e->Release();
    }
}

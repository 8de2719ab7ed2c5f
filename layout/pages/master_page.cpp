// Master pages and their parts: making, naming, the two slots, adding, hiding and showing parts,
// the rule properties and what a part takes from its master page.
#include "layout/pages/master_page.h"

#include "calc/formula/formula_service.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/pages_undoer.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <vector>

namespace {

// Element requests by index, as a page's.
constexpr int32_t kTokRequestElementAt = 2;

constexpr uint32_t kMsgCreateElementHandler = 0x0007D030;
constexpr uint32_t kElemCreateType = 0x0007D047;
constexpr uint32_t kElemCreatePosition = 0x0007D037;
constexpr uint32_t kTypeRuleKind = 0x000328C0;
constexpr uint32_t kTypeRuleParam = 0x00045080;
constexpr uint32_t kTypeFormulaField = 0x00035800;
constexpr int32_t kStatusWrongElementType = static_cast<int32_t>(0x8007D058);
constexpr int32_t kStatusNoSuchPart = static_cast<int32_t>(0x8007D018);
// Changes of a part's contents that do not concern the pages following it.
constexpr uint32_t kQuietChanges[] = {0x0003C019, 0x014548DA, 0x0146085A};

CObject* MakeStoredMasterPage(const RItem& item, TClassInstanceSize size) {
    return new CMasterPage(item, size);
}

CObject* MakeStoredPart(const RItem& item, TClassInstanceSize size) {
    return new CMPagePart(item, size);
}

// Turns an enumeration code into the small number kept in ruleKind. A code outside the cases
// becomes the general rule and is not refused, so setting an unknown kind resets the rule.
uint8_t RuleKindOf(uint32_t code) {
    switch (code) {
    case kEnumRulePageNumber:
        return kRulePageNumber;
    case kEnumRuleIndexStart:
        return kRuleIndexFromStart;
    case kEnumRuleIndexEnd:
        return kRuleIndexFromEnd;
    case kEnumRuleFormula:
        return kRuleFormula;
    default:
        return kRuleGeneral;
    }
}

// The reverse of RuleKindOf. The table is indexed by the stored kind, so its order must stay that
// of the kRule values: kind 4 answers kEnumRuleFormula, while 5 or more falls back to
// kEnumRuleGeneral and never reads past the end. A new kind needs an entry here, a case above and
// a new bound.
uint32_t RuleCodeOf(uint8_t kind) {
    static constexpr uint32_t codes[] = {kEnumRuleGeneral, kEnumRulePageNumber, kEnumRuleIndexStart,
                                         kEnumRuleIndexEnd, kEnumRuleFormula};
    return kind < 5 ? codes[kind] : kEnumRuleGeneral;
}

// An empty slot counts as not visible, so callers can pass left or right without testing for null
// first.
bool PartVisible(const CMPagePart* part) {
    return part && !part->Hidden();
}

} // namespace

TClass CMasterPage::sClass(kCMasterPageClassTag, kCPageClassTag, 0, &CMasterPage::RegisterClass);
TClass CMPagePart::sClass(kCMPagePartClassTag, kCPageClassTag, 0, &CMPagePart::RegisterClass);

// Registers the stored fields and the handler that creates parts. The slots are registered as one
// field of two entries starting at left, so right must stay the next member of the same type.
void CMasterPage::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CMasterPage), &MakeStoredMasterPage);
    // The two slots lie side by side: left, then right.
    gClassList->AddField(c, kFldMasterParts, kCMPagePartRefType, 0,
                         VL_FIELD_OFFSET(CMasterPage, left), 2);
    gClassList->AddField(c, kFldMasterRuleKind, kTypeRuleKind, 0,
                         VL_FIELD_OFFSET(CMasterPage, ruleKind));
    gClassList->AddField(c, kFldMasterSpare, kTypeRuleKind, 0, VL_FIELD_OFFSET(CMasterPage, spare));
    gClassList->AddField(c, kFldMasterRuleParam, kTypeRuleParam, 0,
                         VL_FIELD_OFFSET(CMasterPage, ruleParam));
    gClassList->AddField(c, kFldMasterFormula, kTypeFormulaField, 0,
                         VL_FIELD_OFFSET(CMasterPage, formula));
    // The parameters are added in the order in which CreatePart takes them after self and message:
    // first the type, then the optional position. Change both together.
    const int32_t at = RegisterMessageMethod(&sClass, kMsgCreateElementHandler, &CreatePart);
    AddParameter(&sClass, at, kElemCreateType, kTypeTag, 0, 4, 0);
    AddParameter(&sClass, at, kElemCreatePosition, 0x10, kParamOptional, sizeof(void*), 0);
}

void CMPagePart::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CMPagePart), &MakeStoredPart);
    gClassList->AddField(c, kFldPartMaster, kCMasterPageRefType, kFieldNotOwned,
                         VL_FIELD_OFFSET(CMPagePart, master));
    // PartChanged takes the sender first and the changed tag second, as added here; the tag is
    // optional in the message.
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &PartChanged);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

// ---- master page ----

CMasterPage::CMasterPage(CPages* list) : CPage(list) {}

CMasterPage::CMasterPage(const RItem& item, TClassInstanceSize size) : CPage(item, size) {}

// Each filled slot holds one counted reference, taken in SetPart or, for the first part, kept from
// its creation in Initialize. A part counts its master page in turn, so this runs after that cycle
// has been cut.
CMasterPage::~CMasterPage() {
    if (left) left->Release();
    if (right) right->Release();
}

// Null when the page belongs to no list or to one that is not a master-page list. Rules, added
// parts and formulas need the master-page list, so their code tests the answer before going on.
CMasterPages* CMasterPage::MasterList() const {
    return CObject::IsA(Pages(), kCMasterPagesClassTag) ? static_cast<CMasterPages*>(Pages())
                                                        : nullptr;
}

CPage* CMasterPage::LeftPart() {
    return left;
}

CPage* CMasterPage::RightPart() {
    return right;
}

// Applies the property record, then gives the page what it lacks: a name when the named flag is
// not set, and a right part when that slot is empty. Both steps are skipped when already done, so
// a page that has its name and part keeps them.
void CMasterPage::Initialize(const TValue* value, const TValue* record) {
    if (record && !record->IsEmpty() && !ProcessPropRecord(record, nullptr, nullptr) &&
        record->RecordType() == 0)
        ThrowError(kStatusPropertyRefused);
    CPages* list = Pages();
    if (!(PageFlags() & kPageNamed) && list) {
        CStr name;
        CPages::NumberedName(list->MivoDocument(), kPropMasterPageCounter, kStrMasterPageName,
                             &name);
        // The name is filed under the page reference, not the page index, so it stays with the
        // page when indexes shift. The use of the reference made here is not given back: it
        // belongs to the name.
        const int16_t reference = MakePageRef(0);
        list->AddName(name, static_cast<uint32_t>(reference));
        SetPageFlags(static_cast<uint16_t>(PageFlags() | kPageNamed));
    }
    // A lone part lives in the right slot. The creation reference of the new part becomes the
    // slot's own, so there is no AddRef here, unlike in SetPart.
    if (!right) {
        auto* part = new CMPagePart(list, this);
        right = part;
        part->SetPageIndex(PageIndex());
        part->CPage::Initialize(value, record);
    }
    SetClusterDirty();
}

// Prefers the part of the asked side and falls back to the other one, so a master page with a
// single visible part serves both sides. The answer is null when neither part is visible, and it
// is not counted for the caller.
CMPagePart* CMasterPage::PartForSide(int16_t side) {
    if (side == kSideLeft) return PartVisible(left) ? left : (PartVisible(right) ? right : nullptr);
    return PartVisible(right) ? right : (PartVisible(left) ? left : nullptr);
}

// With evenHidden, testing left is enough, because a single part is kept in the right slot and
// left is filled only beside it. Otherwise both slots must hold a visible part.
bool CMasterPage::HasTwoParts(bool evenHidden) {
    if (evenHidden) return left != nullptr;
    return PartVisible(left) && PartVisible(right);
}

// Rewrites the side bits of the part's existing page reference when the part changes slot. The
// other flags and the reference number are kept, so holders of the reference still reach the same
// part. A part without a reference is skipped, as its side is worked out when MakePageRef makes
// one.
void CMasterPage::SetRefKind(CMPagePart* part, uint16_t kind) {
    CPages* list = Pages();
    if (!part || !list || !part->CachedPageRef()) return;
    TPageRefData data;
    if (!list->GetPageRef(part->CachedPageRef(), &data)) return;
    data.flags =
        static_cast<uint16_t>((data.flags & ~(kPageRefLeftPart | kPageRefRightPart)) | kind);
    list->ChangePageRef(part->CachedPageRef(), data);
}

// Puts a part into a slot, or with a null part empties one. To the right, the present right part
// moves to the left slot and whatever was left is released: from (none, A), adding B gives (A, B).
// Emptying the right slot moves the left part over, so (A, B) becomes (none, A) and the lone part
// is on the right again.
void CMasterPage::SetPart(CMPagePart* part, bool toRight) {
    if (part) {
        if (toRight) {
            if (left) left->Release();
            // The reference moves with the pointer from slot to slot, so the shifted part needs
            // neither AddRef nor Release. Releasing the old left part has to come first, as its
            // pointer is overwritten here.
            left = right;
            SetRefKind(left, kPageRefLeftPart);
            right = part;
        } else {
            if (left) left->Release();
            left = part;
        }
        // The slot takes a reference of its own; the caller keeps and later gives back the one it
        // came with.
        part->AddRef();
        part->SetMaster(this);
        SetRefKind(part, toRight ? kPageRefRightPart : kPageRefLeftPart);
    } else {
        if (toRight) {
            if (right) right->Release();
            right = left;
            SetRefKind(right, kPageRefRightPart);
        } else if (left) {
            left->Release();
        }
        left = nullptr;
    }
    SetClusterDirty();
}

// Needed after a change to a rule, a name, the set of parts or visibility, since the list's rule
// counts depend on them. Without a master-page list there is nothing to do.
void CMasterPage::InvalidateRules() {
    if (CMasterPages* list = MasterList()) list->InvalidateRuleCounts();
}

// Adds the second part. It needs the first one in the right slot and an empty left slot; otherwise
// it throws before anything is made. Added at the beginning, the new part goes left; at any other
// position it goes right and pushes the existing part left.
CMPagePart* CMasterPage::AddPart(uint32_t position) {
    CMasterPages* list = MasterList();
    if (!list || !right) ThrowError(kStatusNotAvailable);
    if (left) ThrowError(kStatusTooManyParts);
    TPagesBracket bracket(list);
    auto* part = new CMPagePart(list, this);
    TempRef<CMPagePart> hold;
    // The holder owns the creation reference and drops it on return or on an exception. The plain
    // pointer returned stays valid because SetPart has given the slot its own reference.
    hold.Attach(part);
    // The copy starts as the right part is: its size, print settings and contents.
    part->SetPageSize(right->PageSize());
    part->SetPageIndex(PageIndex());
    part->CPage::Initialize(nullptr, nullptr);
    if (position == kPartAtBeginning) {
        SetPart(part, false);
    } else {
        SetPart(part, true);
    }
    list->PageSizeChanged(this);
    InvalidateRules();
    return part;
}

// Fills an empty master page from another: its rule, page size and visible parts. A target that
// already has a part is refused, since the pushing in SetPart would release parts that were there.
void CMasterPage::TakeCopyOf(CMasterPage* source) {
    CMasterPages* list = MasterList();
    if (!list || !source || left || right) ThrowError(kStatusNotAvailable);
    ruleKind = source->ruleKind;
    ruleParam = source->ruleParam;
    // A formula index stands for the source's own formula, so it is not shared. Until this page
    // gets a formula of its own, RuleFormulaText answers an empty value for it.
    formula = 0;
    if (CMPagePart* shown = source->PartForSide(kSideRight)) SetPageSize(shown->PageSize());
    // Left first, so that a single visible part lands in the right slot.
    for (CMPagePart* from : {source->left, source->right}) {
        // Hidden parts are not copied. From a source with left hidden and right visible, the copy
        // gets one part in its right slot.
        if (!PartVisible(from)) continue;
        auto* part = new CMPagePart(list, this);
        TempRef<CMPagePart> hold;
        hold.Attach(part);
        part->SetPageSize(from->PageSize());
        part->SetPageIndex(PageIndex());
        part->CPage::Initialize(nullptr, nullptr);
        // A second copy pushes the first from the right slot to the left one.
        SetPart(part, true);
    }
    InvalidateRules();
    SetClusterDirty();
}

// Handler of the create-element message. The change is asked for and the type checked before the
// query test, so a query fails for the same reasons as the real request but creates nothing.
uintptr_t CMasterPage::CreatePart(CObject* self, TMessage* message, uint32_t type,
                                  const TValue* position) {
    auto* page = static_cast<CMasterPage*>(self);
    page->WantChange(0, 0, nullptr);
    if (type != kCMPagePartClassTag) ThrowError(kStatusWrongElementType);
    if (message->IsQuery()) return 0;
    uint32_t where = kPartAtEnd;
    // The position comes either as an insertion token, whose part code was put there by the
    // insertion request in TokenAccessor, or as a bare enumeration. Anything else leaves the new
    // part at the end.
    if (TToken::IsToken(position)) {
        const TValue* code = static_cast<const TToken*>(position)->PartCode();
        if (code && code->typeId == kTypeEnumeration) where = static_cast<uint32_t>(code->payload);
    } else if (position && position->typeId == kTypeEnumeration) {
        where = static_cast<uint32_t>(position->payload);
    }
    CMPagePart* part = page->AddPart(where);
    TToken made;
    if (CMasterPages* list = page->MasterList()) list->MakeToken(&made, part);
    message->SetElement(kElemResult, &made, true);
    return 0;
}

// The parts carry the index of their master page and have none of their own, so it is passed on to
// both slots. CMPagePart::MakePageRef relies on this to get a current index.
void CMasterPage::SetPageIndex(int16_t index) {
    CPage::SetPageIndex(index);
    if (left) left->CPage::SetPageIndex(index);
    if (right) right->CPage::SetPageIndex(index);
}

void CMasterPage::HidePage(CPagesUndoer* undoer, bool show, int) {
    if (show)
        SetPageFlags(static_cast<uint16_t>(PageFlags() & ~kPageHidden));
    else
        SetPageFlags(static_cast<uint16_t>(PageFlags() | kPageHidden));
    SetClusterDirty();
    // The part is hidden or shown without the undoer, so that the undo step holds one record, for
    // the master page, and not another for its part.
    if (right) right->CPage::HidePage(nullptr, show, 0);
    if (undoer) {
        CPage* self = this;
        undoer->AddPageToUndoer(&self, 1, !show);
    }
    // A hidden master page's rule counts no more (also when undo or redo hides or shows it):
    // the layouts count the pages their master pages need again.
    InvalidateRules();
}

// An empty slot counts as empty, so a master page without parts is empty too.
bool CMasterPage::IsEmpty() {
    return (!left || left->IsEmpty()) && (!right || right->IsEmpty());
}

void CMasterPage::RemoveSelections() {
    if (left) left->RemoveSelections();
    if (right) right->RemoveSelections();
}

// The dictionary itself is kept on the master page, where CMPagePart::PrintProps reads it. The
// parts just carry the flag, set for a dictionary and cleared for null, so both sides share the
// same print settings.
void CMasterPage::SetPrintProps(CObject* dict) {
    CPage::SetPrintProps(dict);
    for (CMPagePart* part : {left, right}) {
        if (!part) continue;
        if (dict)
            part->SetPageFlags(static_cast<uint16_t>(part->PageFlags() | kPageOwnPrint));
        else
            part->SetPageFlags(static_cast<uint16_t>(part->PageFlags() & ~kPageOwnPrint));
    }
}

// Answers the properties of the master page itself and leaves the others to CPage. A call without
// an output value goes straight to CPage, because the cases below write to it.
int32_t CMasterPage::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!out) return CPage::GetProperty(tag, out, parameter, flag);
    switch (tag) {
    case kPropIsMasterPage:
        out->Dispose();
        out->Set(kTypeBoolean, 1);
        return 0;
    case kPropRuleParam:
        out->Dispose();
        // The cast to 16 unsigned bits keeps the sign from spreading over the payload: -1 is
        // stored as 0xFFFF, not 0xFFFFFFFF. SetProperty narrows it back to -1.
        out->Set(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(ruleParam)));
        return 0;
    case kPropRuleKind:
        out->Dispose();
        out->Set(kTypeEnumeration, RuleCodeOf(ruleKind));
        return 0;
    case kPropSinglePart:
        out->Dispose();
        out->Set(kTypeBoolean, HasTwoParts(false) ? 0 : 1);
        return 0;
    case kPropRuleFormula:
    case kPropRuleFormula2:
        return RuleFormulaText(tag == kPropRuleFormula2, out);
    case kPropElementName:
        // PageName hands over a reference, which is given back once the value is set. A page
        // without a name falls through to CPage.
        if (CStr* name = PageName(nullptr)) {
            out->Dispose();
            out->Set(name, kCStrClassTag);
            name->Release();
            return 0;
        }
        break;
    case kPropOfferedTags1:
    case kPropOfferedTags2:
        return OfferedTags(tag, out, parameter, flag);
    default:
        break;
    }
    return CPage::GetProperty(tag, out, parameter, flag);
}

// A refusal by the page list is not passed on: its status goes to OfferTags, which then leaves out
// the list's tags, and the call still succeeds.
int32_t CMasterPage::OfferedTags(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    TValue listed;
    const int32_t status =
        Pages() ? Pages()->GetProperty(tag, &listed, parameter, flag) : kStatusPropertyRefused;
    OfferTags(out, !HasTwoParts(false), status, listed);
    return 0;
}

// Builds a list in out: first the view tag if withView is set, then the tags from listed. A failed
// or empty listing leaves the list with what it has so far, possibly nothing.
void OfferTags(TValue* out, bool withView, int32_t listedStatus, TValue& listed) {
    out->Dispose();
    auto* offered = static_cast<TValueList*>(out);
    offered->SetList(1);
    if (withView) {
        TValue view(kTypeTag, kOfferedViewTag);
        offered->AddElement(&view, true);
    }
    if (listedStatus != 0 || listed.IsEmpty()) return;
    const int32_t count = TValueList::CountOf(&listed);
    // A single value is not a list, so it is added as it is; walking it by element is for real
    // lists.
    if (listed.Kind() != kKindList) {
        offered->AddElement(&listed, true);
        return;
    }
    const auto& list = static_cast<const TValueList&>(listed);
    // Elements count from 1, and each one fetched is released by its holder after being added.
    for (int32_t i = 1; i <= count; ++i) {
        TempRef<TValue> element(list.NthElement(i));
        if (element) offered->AddElement(element.Get(), true);
    }
}

// Answers token requests for the master page. Element requests are handed to the part when one is
// visible; with two visible parts the target would be ambiguous, so they are refused and the
// caller has to name a part through the piece request.
int32_t CMasterPage::TokenAccessor(int32_t request, void* params) {
    CMasterPages* list = MasterList();
    switch (request) {
    case kTokRequestGetElement:
    case kTokRequestElementAt:
        if (HasTwoParts(false)) return kStatusBadTokenPosition;
        if (CMPagePart* part = PartForSide(0)) return part->TokenAccessor(request, params);
        return kStatusBadTokenPosition;
    case kTokRequestPiece: {
        auto* p = static_cast<TTokPieceParams*>(params);
        CMPagePart* part = nullptr;
        if (p && p->propertyTag == kElemLeftPart) part = left;
        if (p && p->propertyTag == kElemRightPart) part = right;
        if (!part || !list || !p->destination) return kStatusTokenRequestUnsupported;
        list->MakeToken(p->destination, part);
        return 0;
    }
    case kTokRequestInsertionPos: {
        auto* p = static_cast<TTokPositionParams*>(params);
        if (!p || !p->result) return kStatusTokenRequestUnsupported;
        // The code is released on both ways out, because this function still owns its creation
        // reference after SetToken. CreatePart later reads the code back from the token.
        auto* code = new TValue(kTypeEnumeration, p->position);
        try {
            p->result->SetToken(this, code);
        } catch (...) {
            code->Release();
            throw;
        }
        code->Release();
        return 0;
    }
    case kTokRequestDescribe: {
        auto* p = static_cast<TTokDescribeParams*>(params);
        if (!p) return 0;
        p->elementClass = Class()->tag;
        // A master page is described by its name, while its parts are described by their slot. If
        // it has no name, the key data is left empty.
        p->keyForm = kKeyFormName;
        if (p->keyData) {
            p->keyData->Dispose();
            if (CStr* name = PageName(nullptr)) {
                p->keyData->Set(name, kCStrClassTag);
                name->Release();
            }
        }
        return 0;
    }
    default:
        return CPage::TokenAccessor(request, params);
    }
}

// Sends a message of the formula service with the master page's address as receiver (a page
// reference made for the call and given back afterwards). Answers the service's status.
int32_t CMasterPage::AskFormulaService(CMivoService* service, TMessage* message) {
    CMasterPages* list = MasterList();
    if (!list) return kStatusPropertyRefused;
    const int16_t reference = MakePageRef(0);
    // The address combines the list with the page reference, since the service finds the formula
    // through the list's formula interface and not through the page object.
    TAddress self(list, kAddressPagePart | static_cast<uint16_t>(reference));
    TValue receiver(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&self));
    // The address is a local variable, so the value is marked as not owning it; otherwise
    // disposing of the value would try to free stack memory. The receiver element is of no use
    // once this call has returned.
    receiver.flags |= kValueDataNotOwned;
    message->AddElement(kElemFormulaReceiver, &receiver, true);
    int32_t status = 0;
    try {
        status = service->Message(message);
    } catch (...) {
        // The reference is given back when the service throws as well; otherwise each failed call
        // would leave one use behind.
        list->FreePageRef(reference);
        throw;
    }
    list->FreePageRef(reference);
    return status;
}

// Fetches the text of the rule formula in the asked notation. The service writes it into the local
// string through textOut, and out is filled after a status that is not negative, so a failure
// leaves it empty.
int32_t CMasterPage::RuleFormulaText(bool r1c1, TValue* out) {
    out->Dispose();
    if (!formula) return 0; // no formula: an empty value
    auto* service = CMivoService::LookupService(kServiceCalculator);
    if (!service) return kStatusPropertyRefused;
    CStr text;
    TValue textOut(kTypeStringObjectRef, reinterpret_cast<uintptr_t>(&text));
    textOut.flags |= kValueDataNotOwned;
    const TValue index(kTypeFormulaIndex, formula);
    const TValue notation(kTypeBoolean, r1c1 ? 1u : 0u);
    TMessage ask(kMsgGetFormulaText, this, 0, 0);
    ask.AddElement(kElemDirectObject, const_cast<TValue*>(&index), true);
    ask.AddElement(kElemR1C1, const_cast<TValue*>(&notation), true);
    ask.AddElement(kElemFormulaText, &textOut, true);
    const int32_t status = AskFormulaService(service, &ask);
    if (status < 0) return status;
    out->Set(&text, kCStrClassTag);
    return 0;
}

// Setters return 0 when nothing changed and kStatusFlagChanged when something did. They compare
// first, so setting the same value again marks nothing dirty and does not make the layouts
// recount. Properties that take a parameter are refused.
int32_t CMasterPage::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter && !parameter->IsEmpty()) return kStatusPropertyRefused;
    switch (tag) {
    case kPropElementName: {
        TempRef<CStr> text;
        if (value) text.Attach(value->AcquireStr());
        if (!text.Get() || text.Get()->IsEmptyOrWhite()) ThrowError(kStatusBlankName);
        CPages* list = Pages();
        if (!list) return kStatusPropertyRefused;
        const int16_t reference = MakePageRef(0);
        // Looks up the present name under the page reference. The reference is needed as the key
        // even when the name turns out to be the same.
        CStr old;
        const bool had =
            (PageFlags() & kPageNamed) && list->NameOfKey(static_cast<uint32_t>(reference), &old);
        if (had && old.ToUTF16() == text.Get()->ToUTF16()) {
            list->FreePageRef(reference);
            return 0;
        }
        // The old name has to go before the new one is filed under the same key.
        if (had) list->RemoveName(static_cast<uint32_t>(reference));
        list->AddName(*text.Get(), static_cast<uint32_t>(reference));
        // A page that had a name already holds one use from then, so the use made above is
        // surplus. A page named for the first time keeps it, as in Initialize.
        if (had) list->FreePageRef(reference); // the name keeps the use made first
        SetPageFlags(static_cast<uint16_t>(PageFlags() | kPageNamed));
        SetClusterDirty();
        InvalidateRules();
        return kStatusFlagChanged;
    }
    case kPropRuleParam: {
        // The payload is narrowed to 16 bits, so 70000 would become 4464. A null value counts as
        // 0.
        const auto now = static_cast<int16_t>(value ? value->payload : 0);
        if (now == ruleParam) return 0;
        // The change is announced before the field is altered, and not at all when the value is
        // the same.
        WantChange(tag, 0, nullptr);
        ruleParam = now;
        SetClusterDirty();
        InvalidateRules();
        return kStatusFlagChanged;
    }
    case kPropRuleKind: {
        // Null and values that are not enumerations select the general rule, as unknown codes do.
        const uint8_t now = value && value->typeId == kTypeEnumeration
                                ? RuleKindOf(static_cast<uint32_t>(value->payload))
                                : kRuleGeneral;
        if (now == ruleKind) return 0;
        WantChange(tag, 0, nullptr);
        ruleKind = now;
        SetClusterDirty();
        InvalidateRules();
        return kStatusFlagChanged;
    }
    case kPropRuleFormula:
    case kPropRuleFormula2: {
        WantChange(tag, 0, nullptr);
        auto* service = CMivoService::LookupService(kServiceCalculator);
        if (!service) return 0;
        TValue text;
        if (value) text.Set(const_cast<TValue*>(value), true);
        const TValue r1c1(kTypeBoolean, tag == kPropRuleFormula2 ? 1u : 0u);
        TMessage create(kMsgCreateFormula, this, 0, 0);
        create.AddElement(kElemDirectObject, &text, true);
        create.AppendRecord(1, kElemFormulaFlags, kEncode32, kTypeFormulaFlags,
                            static_cast<uint32_t>(kFormulaNoSchedule));
        create.AddElement(kElemR1C1, const_cast<TValue*>(&r1c1), true);
        // The formula field is not written here: the service reports the new index through the
        // formula interface of the list. The rule counts are dropped only if the service accepted
        // the formula.
        const int32_t status = AskFormulaService(service, &create);
        if (status >= 0) InvalidateRules();
        return status;
    }
    default:
        return CPage::SetProperty(tag, value, parameter);
    }
}

void CMasterPage::FlattenExtra(int16_t phase, void* parameterBlock) {
    // When the page is taken out of the document, its formula is removed from the service too.
    // This comes before the base class does its work, while the page can still make a reference to
    // itself.
    if (phase == kFlattenTakenOut && formula) {
        if (auto* service = CMivoService::LookupService(kServiceCalculator)) {
            TMessage remove(kMsgDeleteFormula, this, 0, 0);
            try {
                AskFormulaService(service, &remove);
            } catch (CException* e) {
                e->Release(); // the formula goes with the master page either way
            }
        }
    }
    CPage::FlattenExtra(phase, parameterBlock);
}

// Checks a master page read from storage against the list that holds it. Parts of the wrong class,
// list or master page, and one part in both slots, make the data unusable and throw. Two other
// states are put right and marked for saving.
void CMasterPage::CheckStored(CPages* list) {
    for (CMPagePart* part : {left, right}) {
        if (!part) continue;
        if (!CObject::IsA(part, kCMPagePartClassTag) || part->Pages() != list ||
            part->Master() != this)
            ThrowError(kStatusBadPageData);
    }
    if (left && left == right) ThrowError(kStatusBadPageData);
    // Restores the rule that a lone part is on the right. HasTwoParts(true) depends on it, as it
    // looks at left alone.
    if (left && !right) {
        right = left;
        left = nullptr;
        SetClusterDirty();
    }
    // kRuleFormula is the highest kind, so a larger stored number is read as the general rule.
    if (ruleKind > kRuleFormula) {
        ruleKind = kRuleGeneral;
        SetClusterDirty();
    }
}

// ---- part ----

// The master page is the part's stored reference, counted as the page list is for a page: the
// cluster's release cuts the cycle.
CMPagePart::CMPagePart(CPages* list, CMasterPage* page) : CPage(list), master(page) {
    if (master) master->AddRef();
}

CMPagePart::CMPagePart(const RItem& item, TClassInstanceSize size) : CPage(item, size) {}

CMPagePart::~CMPagePart() {
    // Observing ends first, as the contents may outlive the part and would otherwise notify a
    // destroyed object.
    StopObserving();
    if (master) master->Release();
}

// Starts observing the contents once they are there. Contents already observed are left alone, so
// repeated calls do not register the part twice; other contents replace the old ones.
void CMPagePart::ContentsLoaded() {
    if (!contentsCache || contentsCache == observed) return;
    StopObserving();
    observed = contentsCache;
    // A zombie hold keeps the pointer testable without keeping the contents alive. StopObserving
    // can therefore find out whether they still exist before it touches them.
    observed->ZombieHold();
    observed->AddObserver(this);
    // The contents learn that they are this part's: what changes in them reaches the pages
    // from now on, also before any page has followed them since they were read.
    UpdContentsFromMaster(nullptr, this);
}

void CMPagePart::StopObserving() {
    if (!observed) return;
    if (CObject* live = CObject::TestZombie(observed)) live->RemoveObserver(this);
    CObject::ZombieFree(observed);
    observed = nullptr;
}

// The new master page is counted before the old one is released. The constructor has already set
// the master page for a new part, so the call from SetPart then changes nothing.
void CMPagePart::SetMaster(CMasterPage* page) {
    if (page == master) return;
    if (page) page->AddRef();
    if (master) master->Release();
    master = page;
    SetClusterDirty();
}

// A part in neither slot, such as one just made or one hidden, answers false and so counts as
// right until SetPart corrects the side bits.
bool CMPagePart::IsLeft() const {
    return master && master->left == this;
}

// Refreshes the index from the list, then reuses the cached reference if it still leads to this
// part, adding a use. Otherwise a new one is made. References for an insertion are not cached,
// since they mark a place and not the part.
int16_t CMPagePart::MakePageRef(uint16_t refFlags) {
    CPages* list = Pages();
    if (master && list) {
        const int16_t index = list->GetPageIndex(master);
        master->SetPageIndex(index);
    }
    const uint16_t kind = IsLeft() ? kPageRefLeftPart : kPageRefRightPart;
    if (CachedPageRef() && list && list->PageRefValid(CachedPageRef()) &&
        list->ResolvePageRef(CachedPageRef()) == this) {
        list->UsePageRef(CachedPageRef());
        return CachedPageRef();
    }
    ForgetPageRef();
    TPageRefData data;
    data.flags = static_cast<uint16_t>(refFlags | kind);
    data.index = static_cast<uint16_t>(PageIndex());
    const int16_t made = list->AddPageRef(data);
    if (!(refFlags & kPageRefInsertion)) {
        pageRef = made;
        SetClusterDirty();
    }
    return made;
}

// Each master page takes two places in the view. For index 3, a left or lone part is at 5 and a
// right part beside a visible left one is at 6; with one part the even place stays unused.
int16_t CMPagePart::ViewPageIndex() {
    const int16_t index = PageIndex();
    if (IsLeft() || !master || !PartVisible(master->left))
        return static_cast<int16_t>(2 * index - 1);
    return static_cast<int16_t>(2 * index);
}

int16_t CMPagePart::PageNumber() {
    return master ? master->PageNumber() : CPage::PageNumber();
}

// With one visible part the name is simply that of the master page. With two, the master page's
// name is put into the text for the left or right side. If out is null, a new string is made and
// the caller owns it.
CStr* CMPagePart::PageName(CStr* out) {
    if (!master) return nullptr;
    if (!master->HasTwoParts(false)) return master->PageName(out);
    CStr name;
    if (!master->PageName(&name)) return nullptr;
    CStr* text = out ? out : CStr::Create(CStr());
    ResGetString(IsLeft() ? kStrLeftPartName : kStrRightPartName, kLayoutStringList, nullptr, text);
    text->ReplaceParam(&name, 0);
    return text;
}

CObject* CMPagePart::PrintProps() {
    return master ? master->PrintProps() : CPage::PrintProps();
}

void CMPagePart::SetPrintProps(CObject* dict) {
    if (master)
        master->SetPrintProps(dict);
    else
        CPage::SetPrintProps(dict);
}

// Hiding takes the part out of its slot and showing puts it back, with slot 1 for right and 0 for
// left, the same numbers the undoer gets. Hiding B in (A, B) leaves (none, A); showing B again
// with slot 1 restores (A, B).
void CMPagePart::HidePage(CPagesUndoer* undoer, bool show, int slot) {
    CMasterPages* list = master ? master->MasterList() : nullptr;
    if (!list) {
        CPage::HidePage(undoer, show, slot);
        return;
    }
    if (!show) {
        if (Hidden()) return;
        if (!master->HasTwoParts(false)) {
            // The only part: the whole master page goes.
            list->ShowHidePage(master, false, undoer);
            list->InvalidateRuleCounts();
            return;
        }
        // The side is noted and the reference made while the part is still in its slot, since
        // IsLeft looks at the slots and would answer false for a left part afterwards.
        const bool wasRight = master->right == this;
        // The undo record keeps the part; the reference to it stays, marked hidden.
        if (undoer) undoer->AddPartToUndoer(this, wasRight ? 1 : 0, true);
        const int16_t reference = MakePageRef(0);
        TPageRefData data;
        if (list->GetPageRef(reference, &data)) {
            data.flags |= kPageRefHiddenPart;
            list->ChangePageRef(reference, data);
        }
        CPage::HidePage(nullptr, false, 0);
        CMasterPage* owner = master;
        // Releasing the slot could destroy the part while this method still runs, so an extra
        // reference holds it until it is released or deleted below.
        AddRef(); // the slot's reference, taken out below
        if (wasRight) {
            owner->SetPart(nullptr, true);
        } else {
            owner->left->Release();
            owner->left = nullptr;
            owner->SetClusterDirty();
        }
        if (undoer)
            Release();
        else
            gClassList->DeleteFromDocument(this); // nothing can show it again: it goes
        list->InvalidateRuleCounts();
        return;
    }
    if (!Hidden()) return;
    const int16_t reference = CachedPageRef();
    TPageRefData data;
    if (reference && list->GetPageRef(reference, &data)) {
        data.flags = static_cast<uint16_t>(data.flags & ~kPageRefHiddenPart);
        list->ChangePageRef(reference, data);
    }
    master->SetPart(this, slot == 1);
    if (slot == 0 && reference) list->FreePageRef(reference);
    CPage::HidePage(nullptr, true, 0);
    list->InvalidateRuleCounts();
}

// Asks this part and then each visible page that follows it whether the size is acceptable. The
// answers gather in one record, the caller's or a local one. The part's own message is returned to
// the caller; those of the pages are released.
TMessage* CMPagePart::PreflightPageSize(Fixed width, Fixed height, TRecord* record) {
    TRecord shared;
    TRecord* answers = record ? record : &shared;
    TMessage* mine = CPage::PreflightPageSize(width, height, answers);
    CMasterPages* list = master ? master->MasterList() : nullptr;
    if (!list) return mine;
    try {
        // The loop runs over a copy of the dependents, so a change to the list during the calls
        // does not upset the iteration.
        for (CPages* layout : std::vector<CPages*>(list->Dependents()))
            for (int32_t i = 1; i <= layout->PageCount(); ++i) {
                CPage* page = layout->PageAt(i);
                if (page->Hidden() || page->MasterPage(false) != this) continue;
                if (TMessage* theirs = page->PreflightPageSize(width, height, answers))
                    theirs->Release();
            }
    } catch (...) {
        if (mine) mine->Release();
        throw;
    }
    return mine;
}

// The container of a part is its master page, and its key is the left or right tag. The piece
// request of CMasterPage::TokenAccessor takes the same tags, so a described part can be found
// again.
int32_t CMPagePart::TokenAccessor(int32_t request, void* params) {
    switch (request) {
    case kTokRequestContainer: {
        auto* p = static_cast<TTokContainerParams*>(params);
        if (p && p->result && master) p->result->SetToken(master, nullptr);
        return master ? 0 : CPage::TokenAccessor(request, params);
    }
    case kTokRequestDescribe: {
        auto* p = static_cast<TTokDescribeParams*>(params);
        if (!p) return 0;
        p->elementClass = Class()->tag;
        p->keyForm = kKeyFormProperty;
        if (p->keyData) {
            p->keyData->Dispose();
            p->keyData->Set(kTypeTag, IsLeft() ? kElemLeftPart : kElemRightPart);
        }
        return 0;
    }
    default:
        return CPage::TokenAccessor(request, params);
    }
}

// A new size of the part is passed to the layouts that depend on it, with the resize mode if the
// message has one. A change coming from a layout stops here, so it is not sent back.
void CMPagePart::UpdatePageSize(TMessage* message, bool fromLayout, TRecord* record) {
    CPage::UpdatePageSize(message, fromLayout, record);
    if (fromLayout || !master) return;
    if (CMasterPages* list = master->MasterList()) {
        TempRef<TValue> mode(message ? message->LookupElement(kElemResizeMode) : nullptr);
        if (mode)
            list->NotifyDependents(this, kMasterPartSize, 1, kElemResizeMode, kEncodeCopy,
                                   mode.Get());
        else
            list->NotifyDependents(this, kMasterPartSize, 0);
    }
}

// The part answers first for itself, then through CPage, and what CPage refuses is asked of the
// master page. This makes the rule properties readable through a part.
int32_t CMPagePart::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kPropElementName:
        return master ? master->GetProperty(tag, out, parameter, flag) : kStatusPropertyRefused;
    case kPropIsMasterPage:
        if (!out) return 0;
        out->Dispose();
        out->Set(kTypeBoolean, 1);
        return 0;
    case kPropDropProperty:
        // A part dragged onto a page of a layout makes the page follow its master page.
        if (!out) return 0;
        out->Dispose();
        out->Set(kTypeTag, kPropFollowedMasterPage);
        return 0;
    // These return directly, so that the refusal does not lead to the question being passed on to
    // the master page below.
    case kPropFollowedMasterPage:
    case kPropMasterExplicit:
        return kStatusPropertyRefused; // a part follows no master page
    case kPropOwnerMaster:
        if (!out || !master) return kStatusPropertyRefused;
        out->Dispose();
        static_cast<TToken*>(out)->SetToken(master, nullptr);
        return 0;
    case kPropSinglePart:
        return master ? master->GetProperty(tag, out, parameter, flag) : kStatusPropertyRefused;
    default:
        break;
    }
    const int32_t status = CPage::GetProperty(tag, out, parameter, flag);
    if (status == kStatusPropertyRefused && master)
        return master->GetProperty(tag, out, parameter, flag);
    return status;
}

// A part has no name of its own, so naming it names the master page. Other properties go to the
// master page once CPage has refused them.
int32_t CMPagePart::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropElementName)
        return master ? master->SetProperty(tag, value, parameter) : kStatusPropertyRefused;
    const int32_t status = CPage::SetProperty(tag, value, parameter);
    if (status == kStatusPropertyRefused && master)
        return master->SetProperty(tag, value, parameter);
    return status;
}

// Reached through the observing begun in ContentsLoaded. Changes of other objects go on to the
// base handler. A quiet change counts as handled and stops here; the rest are announced to the
// dependent layouts.
uintptr_t CMPagePart::PartChanged(CObject* self, TMessage*, CObject* object, uint32_t tag) {
    auto* part = static_cast<CMPagePart*>(self);
    if (!object || object != part->ContentsAddress().Object())
        return static_cast<uintptr_t>(kStatusPassToBase);
    for (const uint32_t quiet : kQuietChanges)
        if (tag == quiet) return 0;
    if (CMasterPages* list = part->master ? part->master->MasterList() : nullptr)
        list->NotifyDependents(part, kMasterContentsChanged, 0);
    return 0;
}

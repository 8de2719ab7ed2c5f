// A page's side of master pages: the link to the part it follows, finding, choosing, changing
// and breaking it, bringing the page in line with the part, and the automatic text frame.
#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "layout/module/layout_module_document.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"

namespace {

constexpr uint32_t kTypeResizeModeValue = 0x0003B880;
constexpr uint32_t kTypeRectValue = 0x00074840;
constexpr uint32_t kElemCreateValue = 0x0007D017;
constexpr uint32_t kElemCreateProperties = 0x0007D027;
constexpr uint32_t kElemSelectTarget = 0x0003B017;
constexpr uint32_t kMsgExtendChangedTag = 0x01451874;
constexpr int32_t kStatusBadEnumeration = static_cast<int32_t>(0x8007D118);
constexpr uint32_t kRecordPlain = 0;
constexpr uint32_t kTypeBooleanAnswer = 0x000360D0;

// Which pages follow a part decides what the page numbers of the part's own texts show (the
// one follower's number, or the mark for several): once a page starts or stops following a
// part they are worked out again, as no container of theirs need have changed.
void FollowersChanged(CPages* pages) {
    if (pages) RecalcLayoutPageFunctions(pages->MivoDocument());
}

// The master-page list the link names, and the reference it holds; null when it names none.
CMasterPages* LinkList(const TAddress& link, int16_t* reference) {
    *reference = 0;
    // The reference is cleared first, so callers can take 0 to mean that no part is named.
    // ChooseMaster packs a reference as kAddressPagePart with the number in the low 16 bits:
    // reference 5 goes in as the flag plus 5 and is read back here as 5.
    if (link.IsEmpty()) return nullptr;
    CObject* object = link.Object();
    if (!CObject::IsA(object, kCMasterPagesClassTag)) return nullptr;
    if (link.Part() & kAddressPagePart) *reference = static_cast<int16_t>(link.Part() & 0xFFFF);
    return static_cast<CMasterPages*>(object);
}

CMPagePart* AsPart(CPage* page) {
    return CObject::IsA(page, kCMPagePartClassTag) ? static_cast<CMPagePart*>(page) : nullptr;
}

// How much smaller than its layout's pages a copied page is before it keeps its own paper.
constexpr Fixed kSmallerThanLayout = 0x00050000;

// A copy of the part's print settings for the page.
CObject* ClonePrintDict(CObject* source, CPage* page) {
    // Anything but a property dictionary gives null, which leaves the page without settings of its
    // own. Otherwise the caller owns the clone's reference and must release it after
    // SetPrintProps.
    if (!CObject::IsA(source, kCPropertyDictClassTag)) return nullptr;
    TClonePB pb;
    pb.destination = page;
    return static_cast<CPropertyDict*>(source)->Clone(&pb);
}

} // namespace

// Answers the part the page follows, but can also change the page: a link whose reference no
// longer resolves to a part is dropped and the page marked dirty. A hidden part is a different
// case: it gives null unless evenHidden is set, and the link stays for when the part is shown
// again.
CMPagePart* CPage::MasterPage(bool evenHidden) {
    int16_t reference = 0;
    CMasterPages* list = LinkList(masterLink, &reference);
    // Leaving here, ahead of the repair, lets a page for which no master was chosen keep
    // kPageMasterExplicit. Otherwise the rules would give it a master again.
    if (masterLink.IsEmpty()) return nullptr;
    CMPagePart* part = list && reference ? AsPart(list->ResolvePageRef(reference)) : nullptr;
    if (part) {
        if (evenHidden) return part;
        const bool hidden = part->Hidden() || (part->Master() && part->Master()->Hidden());
        return hidden ? nullptr : part;
    }
    // The part went: the link is repaired, and the page returns to the rules.
    ReleaseMasterLink();
    pageFlags = static_cast<uint16_t>(pageFlags & ~kPageMasterExplicit);
    SetClusterDirty();
    return nullptr;
}

// With facing pages the side follows the page number, so page 3 is a right page and page 4 a left
// one. A page in no list counts as single.
int16_t CPage::Side() {
    if (!pages || !(pages->PagesFlags() & kPagesFacing)) return kSideSingle;
    return (PageNumber() & 1) ? kSideRight : kSideLeft;
}

void CPage::SetPrintProps(CObject* dict) {
    if (dict == printDict) return;
    // The new dictionary is retained before the old one is released, and the page holds its own
    // reference beside the caller's. The flag is set and cleared together with the pointer, so the
    // two agree.
    if (dict) dict->AddRef();
    if (printDict) printDict->Release();
    printDict = dict;
    if (dict)
        pageFlags |= kPageOwnPrint;
    else
        pageFlags = static_cast<uint16_t>(pageFlags & ~kPageOwnPrint);
    SetClusterDirty();
}

void CPage::ContentsToken(TToken* token) {
    if (!contents.IsEmpty() && token) contents.GetAddressToken(token);
}

// Brings print settings, size and printable area in line with the part. Without a part nothing
// happens, so a page that stops following one keeps what it last took over. The print settings
// come first because the resize is told whether the page has a dictionary of its own.
void CPage::UpdPageFromMaster(CMPagePart*, CMPagePart* part, const TValue* mode) {
    if (!part) return;
    // Print settings.
    if (CObject* source = part->PrintProps()) {
        CObject* copy = ClonePrintDict(source, this);
        // SetPrintProps has added the page's reference, so the one from cloning is given back on
        // success and on failure alike.
        try {
            SetPrintProps(copy);
        } catch (...) {
            if (copy) copy->Release();
            throw;
        }
        if (copy) copy->Release();
    } else {
        SetPrintProps(nullptr);
    }
    // Size: a failing resize leaves the page as it was.
    const TPoint wanted = part->PageSize();
    if (wanted != size) {
        TMessage change(kMsgExtendChangedTag, this, 0, 0);
        TValue extent(kTypePoint, &wanted, static_cast<int16_t>(sizeof wanted), false);
        change.AddElement(kElemPageExtent, &extent, true);
        // Just the low 16 bits of the caller's mode count, so a payload of 0x00010002 is sent as
        // 2. Without a mode the contents are asked for kResizeNone.
        TValue how(kTypeResizeModeValue,
                   mode ? static_cast<uint32_t>(static_cast<uint16_t>(mode->payload))
                        : static_cast<uint32_t>(kResizeNone));
        change.AddElement(kElemResizeMode, &how, true);
        const TPoint before = size;
        try {
            UpdatePageSize(&change, printDict == nullptr, nullptr);
        } catch (CException* e) {
            // The exception ends here, so a refused size does not keep the printable area below,
            // or the caller's remaining steps, from being carried out.
            e->Release();
            size = before;
        }
    }
    // Printable area.
    bool redraw = false;
    // The page owns its rectangle and copies the part's values into it, since it deletes the
    // rectangle itself once a part has none. Redrawing is asked for once, after the change, and
    // not at all when both rectangles are equal.
    if (const TRect* area = part->PrintableArea()) {
        if (!printableArea) {
            printableArea = new TRect(*area);
            redraw = true;
        } else if (!(*printableArea == *area)) {
            *printableArea = *area;
            redraw = true;
        }
    } else if (printableArea) {
        delete printableArea;
        printableArea = nullptr;
        redraw = true;
    }
    if (redraw && pages) pages->Invalidate(this);
}

// Tells the contents which part was followed and which is followed now. A missing element carries
// meaning: no old part when the page starts to follow one, no new part when it stops.
void CPage::UpdContentsFromMaster(CMPagePart* old, CMPagePart* part) {
    if (contents.IsEmpty()) return;
    CMivoComponent* c = Contents();
    if (!c) return;
    TMessage message(kMsgMasterContentsChanged, this, 0, 0);
    if (part) {
        TToken now;
        part->ContentsToken(&now);
        message.AddElement(kElemNewMasterContents, &now, true);
    }
    if (old) {
        TToken before;
        old->ContentsToken(&before);
        message.AddElement(kElemOldMasterContents, &before, true);
    }
    c->Message(&message);
}

// Asks the contents whether they agree with the part now followed. Without contents, or with the
// master hidden or missing, the answer is false and no query is sent.
bool CPage::CheckContentsFromMaster() {
    if (contents.IsEmpty()) return false;
    CMPagePart* part = MasterPage(false);
    if (!part) return false;
    CMivoComponent* c = Contents();
    if (!c) return false;
    TToken target;
    part->ContentsToken(&target);
    TMessage check(kMsgCheckMasterContents, this, 0, 0);
    check.MakeQuery();
    check.AddElement(kElemSelectTarget, &target, true);
    // The contents write their answer through the address in the value below. Starting from false
    // makes a component that ignores the query count as not in agreement, and kValueDataNotOwned
    // keeps the value from freeing this local variable.
    bool answer = false;
    TValue out(kTypeBooleanAnswer, reinterpret_cast<uintptr_t>(&answer));
    out.flags |= kValueDataNotOwned;
    check.AddElement(kElemMasterContentsOk, &out, true);
    c->Message(&check);
    return answer;
}

bool CPage::ValidateMaster(CMasterPages* list) {
    // Must come before the flag test and before AssignMasterPage. It records the old part while
    // the link still names it, and if that part is gone it clears kPageMasterExplicit, so the same
    // call goes on to the rules.
    CMPagePart* previous = MasterPage(true);
    CMPagePart* current = nullptr;
    bool changed = false;
    if (pageFlags & kPageMasterExplicit) {
        // A chosen master is not assigned anew. The two answers differ when the chosen part is
        // hidden: previous is the part and current is null.
        current = MasterPage(false);
        changed = previous != current;
    } else {
        changed = list && list->AssignMasterPage(this, Side(), &masterLink);
        if (changed) SetClusterDirty();
        current = MasterPage(false);
    }
    if (!changed) return false;
    if (pages) pages->Invalidate(this);
    // With current null this call does nothing, while the next one still tells the contents that
    // the previous part no longer applies.
    UpdPageFromMaster(previous, current, nullptr);
    UpdContentsFromMaster(previous, current);
    FollowersChanged(pages);
    return true;
}

// Breaks the link to a visible part; with a hidden one the page is left as it is. Since the
// explicit flag is cleared too, a later ValidateMaster may assign a master by the rules.
void CPage::DisconnectFromMaster() {
    CMPagePart* part = MasterPage(false);
    if (!part) return;
    pageFlags = static_cast<uint16_t>(pageFlags & ~kPageMasterExplicit);
    // The contents are told while the link is still in place, as releasing it gives up the page's
    // reference to the part.
    UpdContentsFromMaster(part, nullptr);
    ReleaseMasterLink();
    SetClusterDirty();
}

// Gives back the counted reference, except to a list flagged kObjTakenOut, and empties the link in
// either case. The page is not marked dirty here, so callers do that themselves.
void CPage::ReleaseMasterLink() {
    int16_t reference = 0;
    if (CMasterPages* list = LinkList(masterLink, &reference);
        list && reference && !(list->Flags() & kObjTakenOut))
        list->FreePageRef(reference);
    masterLink = TAddress();
}

// Makes the page follow the master the value names, or none. The answer is 0 if the choice is
// already in force and kStatusFlagChanged after a change; values that cannot be used throw before
// the link is touched.
int32_t CPage::ChooseMaster(const TValue* value) {
    CMasterPages* list = pages ? pages->MasterPageList() : nullptr;
    if (!list) return kStatusPropertyRefused;
    WantChange(kPropFollowedMasterPage, 0, nullptr);
    int16_t reference = 0;
    CMPagePart* current = nullptr;
    // A link into another list does not count as the current choice, because its reference number
    // has a meaning in that list alone.
    if (LinkList(masterLink, &reference) == list && reference)
        current = AsPart(list->ResolvePageRef(reference));
    CMPagePart* chosen = nullptr;
    if (value && value->typeId == kTypeEnumeration) {
        if (static_cast<uint32_t>(value->payload) != kEnumNone) ThrowError(kStatusBadEnumeration);
    } else if (TToken::IsToken(value)) {
        const auto* token = static_cast<const TToken*>(value);
        CPage* named = nullptr;
        // A part code is taken as a page reference in this page's own list; without one the
        // token's object must itself be a page.
        if (const TValue* code = token->PartCode())
            named = list->ResolvePageRef(static_cast<int16_t>(code->payload));
        else if (CObject::IsA(**token, kCPageClassTag))
            named = static_cast<CPage*>(**token);
        // A whole master page and one of its parts lead to the same master, whose part for this
        // page's side is then taken. Naming the left part for page 3 of a facing layout therefore
        // asks for the part on the right side.
        CMasterPage* master = nullptr;
        if (CObject::IsA(named, kCMasterPageClassTag))
            master = static_cast<CMasterPage*>(named);
        else if (CMPagePart* part = AsPart(named))
            master = part->Master();
        if (!master || master->Pages() != list) ThrowError(kStatusBadTokenPosition);
        chosen = master->PartForSide(Side());
    } else {
        ThrowError(kStatusBadParameter);
    }
    if (chosen == current) return 0;
    // The list is compared again so that the reference goes back to the list that counted it.
    // MakePageRef below counts the new one, which ReleaseMasterLink later returns.
    if (reference && LinkList(masterLink, &reference) == list) list->FreePageRef(reference);
    if (chosen)
        masterLink =
            TAddress(list, kAddressPagePart | static_cast<uint16_t>(chosen->MakePageRef(0)));
    else
        masterLink = TAddress();
    // Set for the choice of none as well: the flag with an empty link makes ValidateMaster pass
    // over the rules, so the page stays without a master.
    pageFlags |= kPageMasterExplicit;
    SetClusterDirty();
    // Open until the function returns, so the updates and the validation of the whole list below
    // fall inside one bracket.
    TPagesBracket bracket(pages);
    pages->NoteChangedIndex(pages->GetPageIndex(this));
    UpdPageFromMaster(current, chosen, nullptr);
    UpdContentsFromMaster(current, chosen);
    FollowersChanged(pages);
    pages->ValidateMasterPages();
    return kStatusFlagChanged;
}

int32_t CPage::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropFollowedMasterPage || tag == kPropFollowedMasterPage2)
        return ChooseMaster(value);
    // Switching the flag on freezes the present link. Switching it off keeps the link for the
    // moment, but the validation that follows may replace it by the rules. A null value counts as
    // off.
    if (tag == kPropMasterExplicit) {
        const bool on = value && value->payload != 0;
        if (on == ((pageFlags & kPageMasterExplicit) != 0)) return 0;
        if (on)
            pageFlags |= kPageMasterExplicit;
        else
            pageFlags = static_cast<uint16_t>(pageFlags & ~kPageMasterExplicit);
        SetClusterDirty();
        if (pages) pages->ValidateMasterPages();
        return kStatusFlagChanged;
    }
    return CActor::SetProperty(tag, value, parameter);
}

// ---- automatic frames ----

TAutomaticChainMaker gAutomaticChainMaker = nullptr;

// The inset is taken from all four edges: a page of 600 by 800 points gives a frame from 40, 40 to
// 560, 760.
TRect CPage::AutomaticFrameRect() const {
    return TRect(kAutomaticFrameInset, kAutomaticFrameInset, size.x - kAutomaticFrameInset,
                 size.y - kAutomaticFrameInset);
}

// Continues the frame named by the element if its token still has an object, and otherwise makes a
// frame and then a chain to hold it. The frame must exist first because its token is what the
// chain is created from. False means that contents, document or clone were missing; other failures
// throw.
bool CPage::CreateAutomaticFrame(const TValue* element, const TValue* record) {
    CMivoDocument* document = pages ? pages->MivoDocument() : nullptr;
    if (TToken::IsToken(element) && **static_cast<const TToken*>(element))
        return ContinueFrame(static_cast<const TToken*>(element), document);
    // A new frame inset by 40 points, holding a new text chain.
    CMivoComponent* c = Contents();
    if (!c || !document) return false;
    const TRect frame = AutomaticFrameRect();
    CStr name;
    ResGetString(kStrAutomaticFrameName, kLayoutStringList, nullptr, &name);
    TRecord properties(kRecordPlain);
    TValue nameValue(&name, kCStrClassTag);
    properties.AddElement(kPropElementName, &nameValue, true);
    TValue frameClass(kTypeTag, kFrameClassTag);
    TValue bounds(kTypeRectValue, &frame, static_cast<int16_t>(sizeof frame), false);
    TValue empty;
    TMessage create(kMsgCreateElement, this, 0, 0);
    create.AddElement(kElemCreateClass, &frameClass, true);
    create.AddElement(kElemCreateValue, &bounds, true);
    create.AddElement(kElemCreateProperties, &properties, true);
    // The empty element is a slot for the receiver's answer, which is looked up after the message.
    // A successful status alone is not enough: the slot must hold a token, as the chain and the
    // later selection both use it.
    create.AddElement(kElemResult, &empty, true);
    int32_t status = c->Message(&create);
    if (status < 0) ThrowError(status);
    TempRef<TValue> frameToken(create.LookupElement(kElemResult));
    if (!frameToken || !TToken::IsToken(frameToken.Get())) ThrowError(kStatusBadParameter);
    TValueList frames(false);
    frames.AddElement(frameToken.Get(), true);
    // The chain extends by itself and holds a new text unless the caller's record says what.
    TRecord chainRecord(kRecordPlain);
    TValue extend(kTypeBoolean, 1u);
    chainRecord.AddElement(kPropAutoExtendFrame, &extend, true);
    const TRecord* given =
        record && record->Type() == kTypeRecord ? static_cast<const TRecord*>(record) : nullptr;
    // A tenant kind in the caller's record wins over existing contents, which are looked up just
    // when no kind is given. With neither, the chain starts with kCWordContentsTag.
    TempRef<TValue> kind(given ? given->LookupElement(kPropTenantKind) : nullptr);
    TempRef<TValue> existing(given && !kind ? given->LookupElement(kPropContents) : nullptr);
    if (kind) {
        chainRecord.AddElement(kPropTenantKind, kind.Get(), true);
    } else if (existing) {
        chainRecord.AddElement(kPropContents, existing.Get(), true);
    } else {
        TValue text(kTypeTag, kCWordContentsTag);
        chainRecord.AddElement(kPropTenantKind, &text, true);
    }
    TValue chainClass(kTypeTag, kCPipelineClassTag);
    TMessage chain(kMsgCreateElement, this, 0, 0);
    chain.AddElement(kElemCreateClass, &chainClass, true);
    chain.AddElement(kElemCreateValue, &frames, true);
    chain.AddElement(kElemCreateProperties, &chainRecord, true);
    chain.AddElement(kElemResult, &empty, true);
    status = document->Message(&chain);
    CObject* madeChain = nullptr;
    // These two answers are tested ahead of the general failure check, so that they lead to the
    // chain maker and not to the throw in the other branch.
    if (status == kStatusPassToBase || status == kStatusNotHandled) {
        // The document makes no chains itself: the chains' own maker does.
        if (!gAutomaticChainMaker) ThrowError(kStatusNotAvailable);
        madeChain = gAutomaticChainMaker(document, &frames, &chainRecord);
    } else {
        if (status < 0) ThrowError(status);
        TempRef<TValue> made(chain.LookupElement(kElemResult));
        if (made && TToken::IsToken(made.Get()))
            madeChain = static_cast<CObject*>(**static_cast<TToken*>(made.Get()));
    }
    // A chain that already names a layout keeps it. If no chain came back, the cast gives null and
    // this step is skipped, while the frame is still selected.
    if (auto* automatic = dynamic_cast<IPagesChain*>(madeChain);
        automatic && !automatic->NamesLayout())
        automatic->SetLayoutItems(pages->ClusterItem(), nullptr);
    // The frame is selected once the present operation is over.
    TMessage select(kMsgSelect, nullptr, 0, 0);
    select.AddElement(kElemSelectTarget, frameToken.Get(), true);
    PostToDispatcher(&select, nullptr, nullptr, 0);
    return true;
}

// Clones the container of the given frame into this page's contents and makes the clone the
// frame's successor. The token must have an object, which CreateAutomaticFrame has checked.
bool CPage::ContinueFrame(const TToken* element, CMivoDocument* document) {
    CObject* from = **element;
    TValue where;
    // The element is the token's part: the chain answers for that element.
    const TValue* part = element->PartCode();
    // The same part code goes with this question and with the successor set at the end, so both
    // concern the same element of the chain.
    const int32_t status = from->GetProperty(kPropElementContainer, &where, part, false);
    if (status < 0) ThrowError(status);
    if (where.typeId != kTypeAddressPointer || !where.payload) ThrowError(kStatusBadParameter);
    TToken container;
    reinterpret_cast<const TAddress*>(where.payload)->GetAddressToken(&container);
    if (!*container || !document) return false;
    TToken clone;
    // Once begun, the clone operation has to be closed: with kClonePhaseEnd on success, or with
    // kClonePhaseFailed before the exception goes on. The successor is set after the end, when the
    // clone is complete.
    document->CloneControl(kClonePhaseBegin, kCloneAutomaticFrame, nullptr);
    try {
        document->ClonePiece(&container, &clone, Contents(), container.PartCode());
    } catch (...) {
        document->CloneControl(kClonePhaseFailed, kCloneAutomaticFrame, nullptr);
        throw;
    }
    document->CloneControl(kClonePhaseEnd, kCloneAutomaticFrame, nullptr);
    if (!*clone) return false;
    const int32_t linked = from->SetProperty(kPropSuccessor, &clone, part);
    if (linked < 0) ThrowError(linked);
    return true;
}

// ---- copies of a page ----

namespace {

// The page a block names: a page, or a page list with a page reference as element.
CPage* PageOfBlock(CObject* object, const TValue* element) {
    if (CObject::IsA(object, kCPageClassTag)) return static_cast<CPage*>(object);
    if (!CObject::IsA(object, kCPagesClassTag) || !element || element->typeId != kPageRefValueType)
        return nullptr;
    // The reference is signed 16 bits wide and the payload wider, so the payload is cut down
    // first: 0xFFFE becomes -2.
    return static_cast<CPages*>(object)->ResolvePageRef(
        static_cast<int16_t>(static_cast<uint16_t>(element->payload)));
}

} // namespace

// The make pass runs on the source and returns the new page without its master link. The transfer
// pass runs on the copy and adds the link through CloneComplete.
CObject* CPage::Clone(TClonePB* pb) {
    if (pb->phase == kClonePassMake) return CloneMake(pb);
    CObject* answer = CActor::Clone(pb);
    // In the later passes the block names the source, and this is the copy.
    if (pb->phase == kClonePassTransfer)
        if (CPage* source = PageOfBlock(pb->destination, pb->element); source && source != this)
            CloneComplete(source);
    return answer;
}

CPage* CPage::CloneMake(TClonePB* pb) {
    if (pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kStatusCloneRequestRefused);
    TempRef<CPage> madeHere;
    CPage* copy =
        CObject::IsA(pb->result, kCPageClassTag) ? static_cast<CPage*>(pb->result) : nullptr;
    // A page the caller supplied is filled in place. One made here is held by madeHere, so an
    // exception further down releases it; on success the extra AddRef at the end outlives that
    // holder.
    if (!copy) {
        if (!CObject::IsA(pb->destination, kCPagesClassTag)) ThrowError(kStatusCloneRequestRefused);
        copy = new CPage(static_cast<CPages*>(pb->destination));
        madeHere.Attach(copy);
        pb->result = copy;
    }
    CActor::Clone(pb);
    copy->size = size;
    const bool piece = pb->value1 == kClonePurposePiece;
    // A plain clone keeps its place and reference numbers. A piece joins a list with numbers of
    // its own, so it gets its index and reference further down.
    if (!piece) {
        copy->pageIndex = pageIndex;
        copy->pageRef = pageRef;
        copy->ordinal = ordinal;
    }
    // The own-print bit stays behind because the dictionary has not been copied yet. The explicit
    // bit does come along, and CloneComplete clears it if the master cannot be followed.
    copy->pageFlags = static_cast<uint16_t>(pageFlags & ~kPageOwnPrint);
    // A page without settings of its own that is clearly smaller than the layout it goes to
    // keeps its paper: it takes a copy of its own layout's settings.
    TempRef<CPropertyDict> layoutDict;
    if (!PrintProps() && pages && copy->pages && (size.x != 0 || size.y != 0)) {
        // One dimension is enough, and the difference must exceed the limit. A page larger than
        // the layout gives a negative difference and does not qualify by that dimension.
        const TPoint& wide = copy->pages->DefaultPageSize();
        if (wide.x - size.x > kSmallerThanLayout || wide.y - size.y > kSmallerThanLayout)
            layoutDict.Attach(pages->AcquirePrintDict(0, false));
    }
    if (CObject* own = PrintProps() ? PrintProps() : layoutDict.Get()) {
        CObject* dict = ClonePrintDict(own, copy);
        try {
            copy->SetPrintProps(dict);
        } catch (...) {
            if (dict) dict->Release();
            throw;
        }
        if (dict) dict->Release();
        copy->pageFlags |= kPageOwnPrint;
    }
    CPages* into = copy->pages;
    if (piece && into && copy->pageIndex == 0) copy->pageIndex = into->GetPageIndex(copy);
    // A piece that has no position in the list gets neither a reference nor a name entry.
    if (piece && into && copy->pageIndex > 0) {
        CStr name;
        const bool named = PageName(&name) && !name.IsEmptyOrWhite();
        // The reference has to be made before the name is added, since AddName files the name
        // under it.
        copy->pageRef = 0;
        const int16_t reference = copy->MakePageRef(0);
        if (named) {
            CMivoDocument* document = into->MivoDocument();
            // Elsewhere than on the clipboard a name the layout holds already becomes another.
            if (into->KeyOfName(name) != 0 && !(document && document->IsScrap())) {
                auto* taken = new CStrList(nullptr, 0, 0);
                CStr other;
                // Page positions count from 1 to PageCount inclusive. The copy is passed over so
                // that its own name is not taken for a clash.
                for (int16_t i = 1; i <= into->PageCount(); ++i)
                    if (CPage* page = into->PageAt(i);
                        page && page != copy && page->PageName(&other))
                        taken->InsertInOrder(other);
                const CStr original = name;
                taken->MakeCloneName(original, &name);
                taken->Release();
            }
            into->AddName(name, static_cast<uint32_t>(reference));
        } else {
            // The named bit came over with the source's flags and must go when the name is missing
            // or blank, as no entry is added for it.
            copy->pageFlags = static_cast<uint16_t>(copy->pageFlags & ~kPageNamed);
        }
    }
    CloneContentsInto(copy, pb->depth);
    copy->SetClusterDirty();
    if (madeHere.Get()) copy->AddRef(); // the caller's reference
    return copy;
}

// Gives the copy its contents: a clone already recorded for the same source is used again,
// otherwise the drawing is cloned into contents of the copy's own.
void CPage::CloneContentsInto(CPage* copy, uint8_t depth) {
    if (contents.IsEmpty()) return;
    CObject* from = nullptr;
    try {
        from = contents.Object();
    } catch (CException* e) {
        // Contents that cannot be loaded do not stop the page from being copied; the copy then
        // goes without them.
        e->Release();
    }
    CMivoDocument* document = copy->pages ? copy->pages->MivoDocument() : nullptr;
    if (!CObject::IsA(from, kCMivoComponentClassTag) || !document) return;
    CMivoDocument::TClonedPiece found;
    if (document->FindClone(from, nullptr, 1, &found) && found.clone) {
        CObject* made = found.clone;
        if (made == from) return;
        copy->SetContentsAddress(TAddress(made, 0));
        return;
    }
    // New contents of the copy's own, into which the drawing is copied plainly.
    CMivoComponent* into = copy->contents.IsEmpty() ? copy->CreateContents() : copy->Contents();
    // Cloning a component into itself is ruled out here, as it would be source and destination at
    // once.
    if (!into || into == from) return;
    copy->contentsCache = into;
    copy->ContentsLoaded();
    TClonePB block;
    block.destination = document;
    block.message = document->CloneMessage();
    block.depth = depth;
    block.result = into;
    from->Clone(&block);
    // Recorded after the clone has succeeded, so a later FindClone for this source does not meet a
    // half-filled component.
    document->AddClone(from, nullptr, into, nullptr);
}

void CPage::CloneComplete(CPage* source) {
    // A copy that already has a link is left alone, so a repeated call does not count the
    // reference twice.
    if (source->masterLink.IsEmpty() || !masterLink.IsEmpty()) return;
    int16_t reference = 0;
    CMasterPages* list = LinkList(source->masterLink, &reference);
    if (!list || list->Document() != Document() || !reference) {
        // Another document's master pages are not followed: the copy takes its master by the
        // rules of its own layout, also when the source's was chosen.
        if (pageFlags & kPageMasterExplicit) {
            pageFlags = static_cast<uint16_t>(pageFlags & ~kPageMasterExplicit);
            SetClusterDirty();
        }
        if (pages) pages->ValidateMasterPages();
        return;
    }
    // Copy and source share one reference number, so the list counts one more user. Without this,
    // the first of the two pages to release its link would give up the reference the other still
    // needs.
    list->UsePageRef(reference);
    masterLink = source->masterLink;
    SetClusterDirty();
}

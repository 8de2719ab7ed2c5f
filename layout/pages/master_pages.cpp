// The master-page list: its first master page, page references of parts, the automatic rules
// and their counts, its dependents and the notifications they get.
#include "layout/pages/master_pages.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_list.h"
#include "components/component_list/component_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/lists/fixed_list.h"
#include "core/lists/ind_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "layout/pages/master_formulas.h"
#include "layout/pages/master_page.h"
#include "layout/pages/page.h"
#include "layout/pages/page_iterator.h"
#include "layout/pages/pages_undoer.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstdarg>
#include <map>
#include <vector>

// Keeps a list of master pages and decides which of their parts a layout page shows. Message
// handlers create, delete and paste master pages and hand the list an undo record. Deletion by
// message hides pages, while DeletePage takes one out for good. AssignMasterPage weighs the rules
// for one page and stores a page reference to the winning part in that page's link;
// ComputeRuleCounts caches how many pages the position rules claim at both ends. Changes run
// between BeginChanges and EndChanges, and the outermost EndChanges sends one notice to the
// layouts that registered as dependents.
TClass CMasterPages::sClass(kCMasterPagesClassTag, kCPagesClassTag, 2,
                            &CMasterPages::RegisterClass);

namespace {

constexpr uint32_t kTypeListExtra = 0x00034800;
constexpr uint32_t kListMsgCreateElementHandler = 0x0007D030;
constexpr uint32_t kMsgDeleteHandler = 0x0007D060;
constexpr uint32_t kMsgRemoveSubMasterHandler = 0x01451A00;
constexpr uint32_t kMsgMasterChangedHandler = 0x01451A10;
constexpr uint32_t kListElemCreateType = 0x0007D047;
constexpr uint32_t kElemCreateRecord = 0x0007D027;
constexpr uint32_t kPropMasterListOwn = 0x014B58CA;
constexpr uint32_t kPropNoMasterHere = 0x014B58BA;
constexpr uint32_t kPropListItself = 0x0145A02A;
// Without the top bit this status is not negative, so code testing for a status below 0 takes it
// as an answer. kStatusNoChains below has the top bit set and counts as a failure.
constexpr int32_t kStatusGivenFixed = 0x0003C0A8;
constexpr int32_t kStatusNoChains = static_cast<int32_t>(0x8007D018);
constexpr int16_t kFirstMasterPosition = kNoPageIndex;
// One bit for each position in a uint32_t mask. A position rule with a parameter above 32 still
// matches in AssignMasterPage but has no part in the counts for the first and last pages.
constexpr int kRuleMaskBits = 32;

CObject* MakeMasterPages(uintptr_t owner, uintptr_t index) {
    return new CMasterPages(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(index));
}

CObject* MakeStoredMasterPages(const RItem& item, TClassInstanceSize size) {
    return new CMasterPages(item, size);
}

// Consecutive set bits from bit 0.
int16_t LeadingRun(uint32_t mask) {
    int16_t n = 0;
    // The bound is tested before the shift, because shifting a 32-bit value by 32 is undefined.
    // The mask 0b1011 gives 2, since bit 2 is clear and bit 3 no longer counts; a full mask gives
    // 32.
    while (n < kRuleMaskBits && (mask & (1u << n)))
        ++n;
    return n;
}

uintptr_t CreateMasterPageMessage(CObject* self, TMessage* message, uint32_t type,
                                  const TValue* record) {
    auto* list = static_cast<CMasterPages*>(self);
    // A request for a plain page is accepted too, and makes a master page like the other one.
    if (type != kCMasterPageClassTag && type != kCPageClassTag)
        return StatusAnswer(kStatusMasterEditNotAvailable);
    // A query is answered after the type check and before the first change, so asking whether a
    // type can be made leaves the list as it was.
    if (message->IsQuery()) return 0;
    list->WantChange(0, 0, nullptr);
    CMasterPage* page = list->NewMasterPage(kNoPageIndex, record);
    CPage* shown[] = {page};
    list->RecordUndo(
        new CPagesUndoer(list, message->MessageTag(), kMsgCreateElement, shown, 1, false));
    if (CMivoDocument* document = list->MivoDocument()) document->DocuIncDirty();
    TToken made;
    list->MakeToken(&made, page);
    message->SetElement(kElemResult, &made, true);
    return 0;
}

constexpr int32_t kStatusNoSuchMasterPage = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusPasteOnItself = static_cast<int32_t>(0x8007D0E8);

// The master page or part of this list a token's page reference names; null for a token of
// the list itself; 0x8007D048 for a reference that names nothing.
CPage* NamedPage(CMasterPages* list, const TToken* token) {
    const TValue* part = token->PartCode();
    if (!part) return nullptr;
    // The token must name this very list before its number is resolved: page references are
    // numbers given out by one list and mean nothing in another.
    CPage* page = **token == list && part->typeId == kPageRefValueType
                      ? list->ResolvePageRef(static_cast<int16_t>(part->payload))
                      : nullptr;
    if (!page) ThrowError(kStatusNoSuchMasterPage);
    return page;
}

// Deleting master pages or parts hides them, so that the undo record can show them again;
// a token of the list itself deletes the whole list while no layout follows it.
uintptr_t DeleteMessage(CObject* self, TMessage* message) {
    auto* list = static_cast<CMasterPages*>(self);
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    if (!target) return StatusAnswer(kStatusMasterEditNotAvailable);
    list->WantChange(0, 0, nullptr);
    // The record exists before the first page is hidden, since HidePage stores into it. The
    // bracket lies inside the try block, so it is closed before the record is handed over, on
    // success and on failure.
    auto* record = new CPagesUndoer(list, message->MessageTag(), kOpDeleteMasterPages);
    try {
        TPagesBracket bracket(list);
        TTokenIterator walk(target.Get(), kTokenIterateAsStored);
        TToken* token = nullptr;
        while (walk.PlusPlus(&token)) {
            if (!token->PartCode()) {
                if (**token != list) ThrowError(kStatusNoSuchMasterPage);
                // Dependents() loads the document's layouts on its first call, so a layout that
                // was not yet loaded but follows this list also prevents the deletion.
                if (!list->Dependents().empty()) ThrowError(kStatusMasterPagesInUse);
                // The record is let go and nulled before DeleteComp runs: if that throws, the
                // catch block below must not hand over a record that has already been released.
                record->Release();
                record = nullptr;
                TempRef<TValue> mode(message->LookupElement(kElemMode));
                list->DeleteComp(message, mode ? static_cast<int16_t>(mode->payload) : 0);
                return 0;
            }
            CPage* page = NamedPage(list, token);
            page->RemoveSelections();
            // The index is read before the page is hidden. For a part, GetPageIndex answers the
            // position of its master page, so that position is the one noted as changed.
            list->NoteChangedIndex(list->GetPageIndex(page));
            page->HidePage(record, false, 0);
        }
        list->SetClusterDirty();
    } catch (...) {
        if (record) list->RecordUndo(record); // what was hidden so far stays undoable
        throw;
    }
    list->RecordUndo(record);
    if (CMivoDocument* document = list->MivoDocument()) document->DocuIncDirty();
    return 0;
}

// Pasting (or dropping) another master-page list copies its visible master pages in before
// the master page the target names (after it with the after mark), else at the end.
uintptr_t SetDataFromTokenMessage(CObject* self, TMessage* message) {
    auto* list = static_cast<CMasterPages*>(self);
    TempRef<TValue> source(message->LookupElement(kElemSourceToken));
    if (!source || !TToken::IsToken(source.Get()))
        return StatusAnswer(kStatusMasterEditNotAvailable);
    CObject* object = **static_cast<const TToken*>(source.Get());
    if (!CObject::IsA(object, kCMasterPagesClassTag))
        return StatusAnswer(kStatusMasterEditNotAvailable);
    if (object == self) ThrowError(kStatusPasteOnItself);
    list->WantChange(0, 0, nullptr);
    int16_t position = kNoPageIndex;
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    if (target && TToken::IsToken(target.Get())) {
        const TValue* part = static_cast<const TToken*>(target.Get())->PartCode();
        if (part && part->typeId == kPageRefValueType) {
            TPageRefData data;
            if (!list->GetPageRef(static_cast<int16_t>(part->payload), &data) || data.index == 0)
                ThrowError(kStatusNoSuchMasterPage);
            // The after mark moves the position one on: a target at index 3 gives 3, and with the
            // mark 4. Without a usable page reference the position stays kNoPageIndex and the
            // copies go to the end.
            position = static_cast<int16_t>(data.index + ((data.flags & kPageRefAfter) ? 1 : 0));
        }
    }
    auto* record = new CPagesUndoer(list, message->MessageTag(), kOpPasteMasterPages);
    try {
        list->InsertMasterPages(static_cast<CMasterPages*>(object), position, message, record);
    } catch (...) {
        // Master pages copied before the failure stay in the list, so their record is handed over
        // before the exception goes on.
        list->RecordUndo(record);
        throw;
    }
    list->RecordUndo(record);
    if (CMivoDocument* document = list->MivoDocument()) document->DocuIncDirty();
    return 0;
}

uintptr_t AddSubMasterMessage(CObject* self, TMessage*, const TValue* item) {
    auto* list = static_cast<CMasterPages*>(self);
    Sorvex::IItemRecord* record = ItemOfValue(item);
    if (!record) return 0;
    CFixedItemList* subs = list->SubChains();
    // Adding an item twice has no effect and sends no notice; a result above 0 from Find is the
    // position of the item already there.
    if (subs && subs->Find(record, nullptr, 0, 0, 0) > 0) return 0;
    list->AddSubChain(record);
    list->NotifyDependents(nullptr, kMasterSubObjects, 0);
    return 0;
}

uintptr_t RemoveSubMasterMessage(CObject* self, TMessage*, const TValue* item) {
    auto* list = static_cast<CMasterPages*>(self);
    Sorvex::IItemRecord* record = ItemOfValue(item);
    CFixedItemList* subs = list->SubChains();
    const int32_t at = subs && record ? subs->Find(record, nullptr, 0, 0, 0) : 0;
    if (at <= 0) return 0;
    RClusterItem master{RItem(record)};
    record->AddRef();
    // The layouts drop the item before it leaves this list. The loop runs over a copy of the
    // dependents, so a layout that registers or unregisters during the call cannot invalidate the
    // iteration.
    for (CPages* layout : std::vector<CPages*>(list->Dependents()))
        layout->RemoveSubSlave(master);
    subs->DeleteAt(at);
    list->SetClusterDirty();
    list->NotifyDependents(nullptr, kMasterSubObjects, 0);
    return 0;
}

uintptr_t MasterChangedMessage(CObject* self, TMessage*, const TValue* item) {
    auto* list = static_cast<CMasterPages*>(self);
    CFixedItemList* subs = list->SubChains();
    Sorvex::IItemRecord* record = ItemOfValue(item);
    // An item that is not in this list's sub chains is left to the base handler. Without an item,
    // or without any sub chains, the notice goes out regardless.
    if (subs && record && subs->Find(record, nullptr, 0, 0, 0) <= 0)
        return StatusAnswer(kStatusPassToBase);
    list->NotifyDependents(nullptr, kMasterAssignment, 0);
    return 0;
}

// What an element of the visible master pages answers, and the list itself.
constexpr uint32_t kPropVisibleToken = 0x0006A01A;
constexpr uint32_t kPropVisibleName = 0x0006A03A;
constexpr uint32_t kPropItemToken = 0x0007D11A;
// Incremental rebuilds, lookups by the low 24 bits.
constexpr uint16_t kVisibleMastersFlags = 0x0180;

// The master-page list of each live index list of visible master pages.
std::map<CList*, CMasterPages*>& VisibleMasterViews() {
    // Each entry stands for one reference on the master-page list, taken in VisibleMasterPages and
    // given back under kFilterRemoved. The two must stay paired, or the list leaks or goes while a
    // view still uses it.
    static std::map<CList*, CMasterPages*> views;
    return views;
}

bool VisibleMastersFilter(TListFilterData* data) {
    const auto found = VisibleMasterViews().find(data->list);
    if (found == VisibleMasterViews().end()) return false;
    CMasterPages* list = found->second;
    switch (data->code) {
    case kFilterGetElementProperty: {
        auto* view = static_cast<CList32*>(data->list);
        if (data->index < 1 || data->index > view->Count()) return false;
        // The view stores positions of the page list, so an index is translated twice. With three
        // master pages and the second hidden, the view holds 1 and 3, and index 2 in the view
        // leads to the third master page.
        CMasterPage* master = list->MasterPageAt(view->At(data->index));
        if (!master) return false;
        if (data->tag == kPropVisibleToken || data->tag == kPropItemToken) {
            TToken token;
            list->MakeToken(&token, master);
            if (data->value) data->value->Set(&token, true);
            data->result = 0;
            return true;
        }
        // The view's own name tag is turned into the element name tag, and the master page then
        // answers it like the other properties. The scratch value serves a caller that asks for
        // the status without a value.
        if (data->tag == kPropVisibleName) data->tag = kPropElementName;
        TValue scratch;
        const int32_t status =
            master->GetProperty(data->tag, data->value ? data->value : &scratch, nullptr, false);
        if (status < 0) return false;
        data->result = status;
        return true;
    }
    case kFilterGetListProperty: {
        if (data->tag != kPropItemToken) return false;
        TToken token(list->Document(), nullptr);
        if (data->value) data->value->Set(&token, true);
        data->result = 0;
        return true;
    }
    case kFilterTestInsert: {
        auto* d = reinterpret_cast<TIndListTestData*>(data);
        // Here the index is a position in the page list, not in the view: the question is whether
        // that page belongs in the view at all.
        CMasterPage* master = list->MasterPageAt(d->index);
        d->result = master && !master->Hidden();
        return true;
    }
    case kFilterRemoved:
        // The entry goes first and the reference last. Release may destroy the list, and the map
        // must not keep a pointer to it; the local copy of the pointer stays usable after the
        // erase.
        VisibleMasterViews().erase(found);
        list->Release();
        return true;
    default:
        return false;
    }
}

} // namespace

void CMasterPages::RegisterClass() {
    const int32_t maker = RegisterMaker(kCMasterPagesClassTag, &MakeMasterPages);
    // The two parameters are added in the order in which MakeMasterPages receives them, owner
    // first and index second.
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CMasterPages), &MakeStoredMasterPages);
    gClassList->AddField(c, kFldMasterListExtra, kTypeListExtra, 0,
                         VL_FIELD_OFFSET(CMasterPages, extra));
    RegisterMasterMessages();
}

void CMasterPages::RegisterMasterMessages() {
    int32_t at =
        RegisterMessageMethod(&sClass, kListMsgCreateElementHandler, &CreateMasterPageMessage);
    AddParameter(&sClass, at, kListElemCreateType, kTypeTag, 0, 4, 0);
    AddParameter(&sClass, at, kElemCreateRecord, 0x10, kParamOptional, sizeof(void*), 0);
    RegisterMessageMethod(&sClass, kMsgDeleteHandler, &DeleteMessage);
    RegisterMessageMethod(&sClass, kMsgSetDataFromToken, &SetDataFromTokenMessage);
    at = RegisterMessageMethod(&sClass, kMsgAddSubMasterHandler, &AddSubMasterMessage);
    AddParameter(&sClass, at, kElemItem, 0x10, 0, sizeof(void*), 0);
    at = RegisterMessageMethod(&sClass, kMsgRemoveSubMasterHandler, &RemoveSubMasterMessage);
    // The item may be missing here and in the message below. ItemOfValue then gives a null record,
    // which the removal ignores and the change message takes as a reason to notify.
    AddParameter(&sClass, at, kElemItem, 0x10, kParamOptional, sizeof(void*), 0);
    at = RegisterMessageMethod(&sClass, kMsgMasterChangedHandler, &MasterChangedMessage);
    AddParameter(&sClass, at, kElemItem, 0x10, kParamOptional, sizeof(void*), 0);
}

CMasterPages::CMasterPages(const CObject* owner, int32_t index) : CPages(owner, index) {
    // A newly made list gets these flags here; the two constructors below leave the flags as
    // CPages sets them.
    SetPagesFlags(static_cast<uint16_t>(PagesFlags() | kMasterListNewFlags));
}

CMasterPages::CMasterPages(const CObject* owner, TApart apart) : CPages(owner, apart) {}

CMasterPages::CMasterPages(const RItem& item, TClassInstanceSize size) : CPages(item, size) {}

CMasterPages::~CMasterPages() {
    if (calc) calc->Release();
}

// ---- making ----

void CMasterPages::Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                              TMessage* message) {
    // The base is told not to apply the properties. They are applied further down, once the print
    // handler is attached, and a refused property ends the initialization with an exception.
    CMivoComponent::Initialize(value, done, properties, false, message);
    AttachPrintHandler();
    if (apply && properties && !properties->IsEmpty() &&
        !ProcessPropRecord(properties, nullptr, nullptr))
        ThrowError(kStatusPropertyRefused);
    // A size given by the properties is kept. If either side is still 0, both come from the
    // default printable area: edges at 18 and 594 give a width of 576.
    if (DefaultPageSize().x == 0 || DefaultPageSize().y == 0) {
        TRect area;
        GetDefaultPrintableArea(&area);
        SetDefaultPageSize(TPoint(area.right - area.left, area.bottom - area.top));
    }
    TPagesBracket bracket(this);
    auto* page = new CMasterPage(this);
    TempRef<CMasterPage> hold;
    hold.Attach(page);
    InsertPage(page, kFirstMasterPosition);
    CStr name;
    ResGetString(kStrFirstMasterName, kLayoutStringList, nullptr, &name);
    // The order matters: the page must be in the list before a page reference can be made for its
    // name, and it must be marked as named before its Initialize runs, which would otherwise give
    // it the default name of a master page.
    AddName(name, static_cast<uint32_t>(page->MakePageRef(0)));
    page->SetPageFlags(static_cast<uint16_t>(page->PageFlags() | kPageNamed));
    page->Initialize(nullptr, nullptr);
}

CMasterPage* CMasterPages::NewMasterPage(int16_t index, const TValue* record) {
    TPagesBracket bracket(this);
    auto* page = new CMasterPage(this);
    TempRef<CMasterPage> hold;
    hold.Attach(page);
    InsertPage(page, index);
    page->Initialize(nullptr, record);
    // The counts are dropped after Initialize, because the record applied there can set the rule.
    // The pointer returned carries no reference for the caller, unlike the one from CloneOnePage.
    InvalidateRuleCounts();
    return page;
}

// Copies a master page or a single part and answers it with one reference that the caller must
// release. With index 0 the copy of a master page stays outside the list; for a part the index is
// not used, and the copy has no master page yet.
CPage* CMasterPages::CloneOnePage(CPage* source, int16_t, TMessage* message, int32_t index) {
    const bool part = CObject::IsA(source, kCMPagePartClassTag);
    if (!part && !CObject::IsA(source, kCMasterPageClassTag)) ThrowError(kStatusNotAvailable);
    TToken from;
    if (source->Pages()) source->Pages()->MakeToken(&from, source);
    CPage* copy = nullptr;
    TempRef<CPage> hold;
    bool inserted = false;
    TPagesBracket bracket(this);
    CMivoDocument* document = MivoDocument();
    // This begin must be matched by exactly one later call, with the end phase on success or the
    // failed phase in the catch block.
    if (document) document->CloneControl(kClonePhaseBegin, kCloneSinglePiece, message);
    try {
        if (part) {
            auto* made = new CMPagePart(this, nullptr);
            hold.Attach(made);
            copy = made;
            made->SetPageSize(source->PageSize());
            made->CPage::Initialize(nullptr, nullptr);
            // Of the source's flags the copy takes over kPageOwnPrint alone, so a copy of a hidden
            // part does not become hidden with it.
            made->SetPageFlags(
                static_cast<uint16_t>(made->PageFlags() | (source->PageFlags() & kPageOwnPrint)));
        } else {
            auto* made = new CMasterPage(this);
            hold.Attach(made);
            copy = made;
            if (index != 0) {
                InsertPage(made, static_cast<int16_t>(index));
                inserted = true;
            }
            // The parts are copied before Initialize, which would otherwise find none and make a
            // right part of its own.
            made->TakeCopyOf(static_cast<CMasterPage*>(source));
            made->Initialize(nullptr, nullptr); // named; a right part when none was visible
        }
        if (document) {
            TToken answer;
            document->ClonePiece(&from, &answer, copy, nullptr);
        }
    } catch (...) {
        if (inserted) {
            // The half-made copy goes again.
            copy->SetPageFlags(static_cast<uint16_t>(copy->PageFlags() | kPageHidden));
            CPages::DeletePage(copy);
        }
        if (document) document->CloneControl(kClonePhaseFailed, kCloneSinglePiece, message);
        throw;
    }
    if (document) document->CloneControl(kClonePhaseEnd, kCloneSinglePiece, message);
    InvalidateRuleCounts();
    // The local holder gives up its reference on return, so the caller's reference is added here.
    copy->AddRef();
    return copy;
}

void CMasterPages::InsertMasterPages(CMasterPages* source, int16_t position, TMessage* message,
                                     CPagesUndoer* record) {
    if (source == this) ThrowError(kStatusPasteOnItself);
    TPagesBracket bracket(this);
    // The visible master pages of the source, held: copying may renumber them.
    std::vector<TempRef<CPage>> copied;
    for (int32_t i = 1; i <= source->PageCount(); ++i) {
        CPage* page = source->PageAt(i);
        if (!page || page->Hidden() || !CObject::IsA(page, kCMasterPageClassTag)) continue;
        page->AddRef();
        copied.emplace_back(page);
    }
    for (TempRef<CPage>& page : copied) {
        // With position 3 and two sources, the first copy goes to 3 and the second to 4, which
        // keeps the source's order and moves the old third page to 5. At kNoPageIndex the position
        // stays put, and each copy is appended after the one before.
        CPage* copy = CloneOnePage(page.Get(), kCloneSinglePiece, message, position);
        if (record) record->AddPageToUndoer(&copy, 1, false);
        copy->Release();
        if (position != kNoPageIndex) ++position;
    }
    SetClusterDirty();
}

CStr* CMasterPages::CreateDefaultName() {
    return NumberedName(MivoDocument(), kPropMasterListCounter, kStrMasterListName,
                        CStr::Create(CStr()));
}

CMasterPage* CMasterPages::MasterPageAt(int32_t index) const {
    CPage* page = PageAt(index);
    return CObject::IsA(page, kCMasterPageClassTag) ? static_cast<CMasterPage*>(page) : nullptr;
}

// ---- views ----

void CMasterPages::GetViewLayoutInfo(TPageViewLayoutInfo* info) {
    if (!info) return;
    *info = TPageViewLayoutInfo{};
    // A row stands for one visible master page, and its two columns for the left and right part.
    // GetPagesForViews relies on this when it turns a slot number into a master page.
    info->rows = VisiblePageCount();
    info->columns = 2;
    info->third = 1;
    info->singleCentred = 1;
}

void CMasterPages::GetPagesForViews(int16_t first, int32_t count, CPage** out) {
    if (!out) return;
    for (int32_t i = 0; i < count; ++i)
        out[i] = nullptr;
    // Slots count from 1, two to a master page: 1 and 2 give position 1, and 5 gives (5 + 1) / 2 =
    // 3. Slot 0 gives 0 and is rejected, with the output already filled with nulls.
    const int32_t position = (int32_t{first} + 1) / 2;
    if (count < 1 || position < 1 || position > VisiblePageCount()) return;
    auto* master = dynamic_cast<CMasterPage*>(GetVisiblePage(static_cast<int16_t>(position)));
    if (!master) return;
    CMPagePart* left = master->Left();
    CMPagePart* right = master->Right();
    // Visible parts are packed from the front: a lone right part lands in the first entry. When
    // the caller has room for one page and both parts are visible, it gets the left one.
    int32_t slot = 0;
    if (left && !left->Hidden()) out[slot++] = left;
    if (right && !right->Hidden() && slot < count) out[slot] = right;
}

// ---- page references ----

int16_t CMasterPages::GetPageIndex(CPage* page) {
    // A part has no place in the page list, so it is looked up through its master page. Both parts
    // of a master page therefore have the same index.
    if (CObject::IsA(page, kCMPagePartClassTag)) page = static_cast<CMPagePart*>(page)->Master();
    return CPages::GetPageIndex(page);
}

CPage* CMasterPages::PageRefToPage(const TPageRefData& data) {
    if (data.flags & (kPageRefInsertion | kPageRefHiddenPart)) return nullptr;
    if (data.index == 0 || data.index > PageCount()) return nullptr;
    CMasterPage* master = MasterPageAt(data.index);
    if (!master) return nullptr;
    // There is no fallback to the other side here, unlike in PartForSide: a reference to a left
    // part that does not exist gives null.
    if (data.flags & kPageRefLeftPart) return master->Left();
    if (data.flags & kPageRefRightPart) return master->Right();
    return master;
}

TPageIterator* CMasterPages::PageIterator(int mode, bool reverse) {
    if (mode == 0) return CPages::PageIterator(mode, reverse);
    return new TMasterPartsIterator(this, mode, reverse);
}

TPageIterator* CMasterPages::PageIterator(int32_t first, int32_t last, bool reverse) {
    auto* walk = new TMasterPartsIterator(this, first, false, last, true, reverse);
    return walk;
}

// ---- rules ----

CCalcMPagesInterface* CMasterPages::CalcInterface() {
    if (!calc) calc = new CCalcMPagesInterface(this);
    return calc;
}

bool CMasterPages::EvaluateRule(CMasterPage* master, CPage* page, TValue* value) {
    auto* service = static_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
    if (!service || !page->Pages()) return false;
    CObject* formulas = CalcInterface()->FormulaList();
    TAddress formula = formulas ? TAddress(formulas, master->Formula()) : TAddress();
    formula.SetPart(master->Formula());
    CPages* layout = page->Pages();
    // The reference is made for this evaluation only and must be freed below. The catch block
    // swallows the exception so that control still reaches FreePageRef; the status then keeps its
    // 0, and the caller goes on to read the value.
    const int16_t reference = page->MakePageRef(0);
    const TAddress target(layout, kAddressPagePart | static_cast<uint16_t>(reference));
    int32_t status = 0;
    try {
        status = service->CalcFormula(formula, target, value);
    } catch (CException* e) {
        e->Release(); // the rule goes on with what the evaluation left
    }
    layout->FreePageRef(reference);
    return status >= 0;
}

bool CMasterPages::AssignMasterPage(CPage* page, int16_t side, TAddress* link) {
    CMasterPage* chosen = nullptr;
    // Strength 0 means no match or a general rule, 1 a page number or a true formula, 2 a position
    // from the start or end. Take masters in the order general, page number 3, index 3: for a page
    // with both number and index 3, the general one is chosen first, the second replaces it, and
    // the third replaces that and ends the loop.
    int strength = 0;
    const int16_t index = page->Pages() ? page->Pages()->GetPageIndex(page) : 0;
    const int16_t number = page->PageNumber();
    const int32_t count = page->Pages() ? page->Pages()->PageCount() : 0;
    for (int32_t i = 1; i <= PageCount() && strength < 2; ++i) {
        CMasterPage* master = MasterPageAt(i);
        if (!master || master->Hidden()) continue;
        int16_t parameter = master->RuleParam();
        bool formulaTrue = false;
        if (master->RuleKind() != kRuleGeneral && master->Formula()) {
            TValue value;
            if (!EvaluateRule(master, page, &value)) continue;
            // For the number and position rules the formula's result takes the place of the stored
            // parameter: a page number rule whose formula gives 7 matches page number 7. A formula
            // rule uses the result as true or false instead, and a master page whose evaluation
            // fails is passed over.
            if (master->RuleKind() <= kRuleIndexFromEnd)
                parameter = static_cast<int16_t>(value.payload);
            formulaTrue = !value.IsEmpty() && value.GetBoolean();
        }
        switch (master->RuleKind()) {
        case kRuleGeneral:
            // The first visible general master page is the default. One further down the list does
            // not displace it, nor a stronger match found earlier.
            if (!chosen) chosen = master;
            break;
        case kRulePageNumber:
            // Page number and formula rules share one strength, so between them list order decides
            // and the first match stays.
            if (strength == 0 && number == parameter) {
                chosen = master;
                strength = 1;
            }
            break;
        case kRuleIndexFromStart:
            if (index == parameter) {
                chosen = master;
                strength = 2;
            }
            break;
        case kRuleIndexFromEnd:
            // Parameter 1 means the last page: with 10 pages it matches index 10 - 1 + 1 = 10, and
            // parameter 2 matches index 9.
            if (count - parameter + 1 == index) {
                chosen = master;
                strength = 2;
            }
            break;
        case kRuleFormula:
            if (strength == 0 && formulaTrue) {
                chosen = master;
                strength = 1;
            }
            break;
        default:
            break;
        }
    }
    CMPagePart* part = chosen ? chosen->PartForSide(side) : nullptr;
    // The part the link names now, in whichever list it names.
    CObject* linked = link->IsEmpty() ? nullptr : link->Object();
    CMasterPages* other =
        CObject::IsA(linked, kCMasterPagesClassTag) ? static_cast<CMasterPages*>(linked) : nullptr;
    const auto oldReference = static_cast<int16_t>(link->Part() & 0xFFFF);
    CPage* current =
        other && (link->Part() & kAddressPagePart) ? other->ResolvePageRef(oldReference) : nullptr;
    // Equal parts mean there is nothing to do, except when both are null and the link is not
    // empty. Such a link names something that no longer leads to a part, and it must still be
    // cleared.
    if (current == part && (part || link->IsEmpty())) return false;
    // The old reference goes back to the list that gave it out, which need not be this one, and it
    // must do so before the link is overwritten, as the link holds its number.
    if (other && (link->Part() & kAddressPagePart)) other->FreePageRef(oldReference);
    if (part)
        *link = TAddress(this, kAddressPagePart | static_cast<uint16_t>(part->MakePageRef(0)));
    else
        *link = TAddress();
    return true;
}

void CMasterPages::ComputeRuleCounts() {
    if (countsValid) return;
    uint32_t fromStart = 0;
    uint32_t fromEnd = 0;
    for (int32_t i = 1; i <= PageCount(); ++i) {
        CMasterPage* master = MasterPageAt(i);
        if (!master || master->Hidden()) continue;
        const int16_t p = master->RuleParam();
        // The range check keeps the shifts below between 0 and 31.
        if (p < 1 || p > kRuleMaskBits) continue;
        if (master->RuleKind() == kRuleIndexFromStart) fromStart |= 1u << (p - 1);
        if (master->RuleKind() == kRuleIndexFromEnd) fromEnd |= 1u << (p - 1);
    }
    // The run must be unbroken from the first position: rules for positions 1, 2 and 4 give a
    // count of 2, because position 3 has no rule. Two master pages with the same position set the
    // same bit and count once.
    firstPageCount = LeadingRun(fromStart);
    lastPageCount = LeadingRun(fromEnd);
    countsValid = 1;
}

void CMasterPages::InvalidateRuleCounts() {
    // The pending mark is set inside a change bracket, so that EndChanges sends the notice at once
    // when no other bracket is open, or leaves it to the outermost one.
    BeginChanges();
    countsValid = 0;
    updatePending = 1;
    EndChanges();
}

bool CMasterPages::HasTwoPartMaster() {
    for (int32_t i = 1; i <= PageCount(); ++i)
        if (CMasterPage* master = MasterPageAt(i);
            master && !master->Hidden() && master->HasTwoParts(false))
            return true;
    return false;
}

// ---- dependents ----

void CMasterPages::AddDependent(CPages* layout) {
    // A layout registers once however often it calls, and so gets one copy of each notice. The
    // vector holds plain pointers without references, so a layout must call RemoveDependent before
    // it goes.
    if (std::find(dependents.begin(), dependents.end(), layout) == dependents.end())
        dependents.push_back(layout);
}

void CMasterPages::RemoveDependent(CPages* layout) {
    dependents.erase(std::remove(dependents.begin(), dependents.end(), layout), dependents.end());
}

const std::vector<CPages*>& CMasterPages::Dependents() {
    if (!dependentsGathered) {
        // The mark is set before the layouts are loaded. Loading can lead back into this method,
        // which would otherwise start the same walk again.
        dependentsGathered = 1;
        // Every layout of the document is loaded once, so that each that follows the list has
        // registered with it.
        CMivoDocument* document = MivoDocument();
        CObject* components = document ? document->ComponentList() : nullptr;
        if (CObject::IsA(components, kCComponentListClassTag)) {
            auto* list = static_cast<CComponentList*>(components);
            for (int32_t i = 1; i <= list->Count(); ++i)
                if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCPagesClassTag)
                    list->ComponentObjectAt(i);
        }
    }
    return dependents;
}

void CMasterPages::NotifyDependents(CMPagePart*, uint16_t bits, int count, ...) {
    // This is a copy, because handling a notice may change the registered dependents. On the first
    // call it also loads the document's layouts.
    const std::vector<CPages*> to = Dependents();
    if (to.empty()) return;
    TMessage notice(kMsgMasterPagesChanged, this, 0, 1, kElemUpdateBits, kEncode32, kTypeUpdateBits,
                    static_cast<uint32_t>(bits));
    // The count says how many further elements follow, each passed as a tag, an encoding and its
    // data: UpdatePageSize passes count 1 with three arguments for the resize mode.
    if (count > 0) {
        va_list cursor;
        va_start(cursor, count);
        notice.AppendRecordV(count, &cursor);
        va_end(cursor);
    }
    IApplicationHooks* application = RunningApplication();
    if (!application) return;
    for (CPages* layout : to)
        application->PostNotification(&notice, layout);
}

// ---- changes and sizes ----

void CMasterPages::EndChanges() {
    // This is read before the base call, while the depth still includes the bracket being closed:
    // a depth of 1 means it is the outermost. The lowest changed index belongs to the same bracket
    // and is read here for the same reason.
    const bool announce =
        (ChangeDepth() <= 1) && (LowestChanged() != kNoPageIndex || updatePending);
    CPages::EndChanges();
    if (ChangeDepth() > 0) return;
    // The field is tested rather than Dependents(), so closing a bracket does not load every
    // layout while none has registered.
    if (announce && !dependents.empty()) NotifyDependents(nullptr, kMasterAssignment, 0);
    if (announce) updatePending = 0;
}

TMessage* CMasterPages::PreflightPageSize(Fixed width, Fixed height, TRecord* record) {
    TRecord shared;
    // One record collects the answers for this list and its layouts, so a question answered for
    // one need not be asked again for the next. A local record stands in when the caller brings
    // none.
    TRecord* answers = record ? record : &shared;
    TMessage* mine = CPages::PreflightPageSize(width, height, answers);
    try {
        for (CPages* layout : std::vector<CPages*>(Dependents()))
            if (TMessage* theirs = layout->CPages::PreflightPageSize(width, height, answers))
                theirs->Release();
    } catch (...) {
        if (mine) mine->Release();
        throw;
    }
    return mine;
}

void CMasterPages::UpdatePageSize(TMessage* message, TRecord* record) {
    // The old size is read before the base changes it, because the catch block needs it to go
    // back.
    const TPoint old = DefaultPageSize();
    CPages::UpdatePageSize(message, record);
    // The parts of the master pages hold what the layouts' pages show and give them their
    // size: they turn with the list unless they keep a size of their own.
    std::vector<CMPagePart*> parts;
    for (int32_t i = 1; i <= PageCount(); ++i) {
        CMasterPage* master = MasterPageAt(i);
        if (!master || master->Hidden()) continue;
        for (CMPagePart* part : {master->Left(), master->Right()})
            if (part && !(part->PageFlags() & kPageOwnPrint)) parts.push_back(part);
    }
    // Counts the parts fully changed. If the third of five parts throws, the count is 2, so the
    // first two are set back and the third is not touched again.
    size_t done = 0;
    try {
        for (; done < parts.size(); ++done)
            parts[done]->UpdatePageSize(message, true, record);
    } catch (...) {
        // The parts already changed and the master pages go back to the old size.
        message->DeleteElement(kElemPageExtent);
        // Setting back uses the same message with its extent replaced by the old size, and no
        // record.
        TValue extent(kTypePoint, &old, static_cast<int16_t>(sizeof old), false);
        message->AddElement(kElemPageExtent, &extent, true);
        for (size_t i = 0; i < done; ++i)
            parts[i]->UpdatePageSize(message, true, nullptr);
        CPages::UpdatePageSize(message, nullptr);
        throw;
    }
    TempRef<TValue> mode(message ? message->LookupElement(kElemResizeMode) : nullptr);
    if (mode)
        NotifyDependents(nullptr, kMasterListSizes, 1, kElemResizeMode, kEncodeCopy, mode.Get());
    else
        NotifyDependents(nullptr, kMasterListSizes, 0);
}

bool CMasterPages::UpdatePrintableAreas(CLayoutPrintHandler* handler) {
    const bool changed = CPages::UpdatePrintableAreas(handler);
    // The notice is sent whatever the base answers, while the caller gets the base's answer
    // unchanged.
    NotifyDependents(nullptr, kMasterListSizes, 0);
    return changed;
}

// The caller must hold a reference on the master page. Each SetMaster(nullptr) drops one that a
// part held, and if the last went here, the loop would go on with the slots of a destroyed object.
// A slot is emptied before its part is touched, so the master page no longer shows a part that is
// being let go.
void CMasterPage::ReleaseParts() {
    // The parts hold their master page: the cycle goes with the master page.
    for (CMPagePart** slot : {&left, &right}) {
        CMPagePart* part = *slot;
        *slot = nullptr;
        if (!part) continue;
        part->SetMaster(nullptr);
        part->Release();
    }
}

void CMasterPages::DeletePage(CPage* page) {
    // Just the cached counts are dropped here; unlike InvalidateRuleCounts, this does not mark a
    // notice as pending.
    countsValid = 0;
    if (!CObject::IsA(page, kCMasterPageClassTag)) {
        CPages::DeletePage(page);
        return;
    }
    auto* master = static_cast<CMasterPage*>(page);
    master->AddRef();
    TempRef<CMasterPage> hold;
    hold.Attach(master);
    // The parts are taken down only if the page was in the list before and is gone afterwards. An
    // index of 0 means not listed, so a master page that was outside the list is left alone here
    // as well.
    const bool listed = GetPageIndex(master) != 0;
    CPages::DeletePage(master);
    if (!listed || GetPageIndex(master) != 0) return; // kept: the last visible master page
    // The parts hold their master page, so the page list's deletion took neither out of the
    // document. The cycle is cut; then the parts and the master page go, their drawings with
    // them, when nothing else holds them.
    std::vector<TempRef<CMPagePart>> parts;
    // The parts get references of their own first, because ReleaseParts gives up those of the
    // master page and could destroy them before they are deleted from the document.
    for (CMPagePart* part : {master->Left(), master->Right()})
        if (part) {
            part->AddRef();
            parts.emplace_back().Attach(part);
        }
    master->ReleaseParts();
    for (TempRef<CMPagePart>& part : parts)
        gClassList->DeleteFromDocument(part.Forget()); // takes our reference
    gClassList->DeleteFromDocument(hold.Forget());
}

// ---- properties ----

int32_t CMasterPages::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kCPipelineClassTag:
        return kStatusNoChains;
    case kPropFacingPages:
        // A caller that wants just the status passes no output value, so the value is filled only
        // when there is one.
        if (out) {
            out->Dispose();
            out->Set(kTypeBoolean, (PagesFlags() & kPagesFacing) ? 1 : 0);
        }
        return kStatusGivenFixed;
    case kPropMasterPages:
    case kPropNoMasterHere:
        return kStatusPropertyRefused;
    case kPropMasterListOwn:
        if (out) {
            out->Dispose();
            out->Set(kTypeBoolean, 1);
        }
        return kStatusGivenFixed;
    case kPropListItself:
        if (out) {
            out->Dispose();
            out->Set(this, kCMasterPagesClassTag);
        }
        return 0;
    case kPropCalcInterface:
        if (out) {
            out->Dispose();
            // Asking for this property creates the calculation interface if there is none yet; the
            // list keeps the reference, and the caller gets a plain pointer.
            out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(CalcInterface()));
        }
        return 0;
    default:
        return CPages::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CMasterPages::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    switch (tag) {
    // An attempt to set these is answered with the same status that GetProperty gives, and the
    // value is ignored.
    case kPropFacingPages:
    case kPropMasterListOwn:
        return kStatusGivenFixed;
    case kPropMasterPages:
    case kPropNoMasterHere:
        return kStatusPropertyRefused;
    default:
        return CPages::SetProperty(tag, value, parameter);
    }
}

bool CMasterPages::HasFeature(uint32_t feature) {
    return feature == kFeatureMasterPages || CPages::HasFeature(feature);
}

void CMasterPages::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut) {
        // The layouts that follow the list follow none from now on.
        for (CPages* layout : std::vector<CPages*>(Dependents())) {
            TValue none(kTypeEnumeration, kEnumNone);
            layout->SetProperty(kPropMasterPages, &none, nullptr);
        }
        dependents.clear();
    }
    // The page list is checked first; then it must hold master pages only, each with parts
    // of its own.
    CPages::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenClusterRead) {
        for (int32_t i = 1; i <= PageCount(); ++i) {
            CObject* page = PageList()->At(i);
            // The class is checked before the cast: stored data could place any object in the page
            // list, and CheckStored must run on a master page.
            if (!CObject::IsA(page, kCMasterPageClassTag)) ThrowError(kStatusBadPageData);
            static_cast<CMasterPage*>(page)->CheckStored(this);
        }
        // Counts cannot be kept across a read, since the rules come from the stored data and
        // CheckStored may change a rule kind.
        countsValid = 0;
    }
}

// ---- the layout's side ----

CMasterPages* CPages::MasterPageList() const {
    CObject* list = master.IsEmpty() ? nullptr : master.Object();
    return CObject::IsA(list, kCMasterPagesClassTag) ? static_cast<CMasterPages*>(list) : nullptr;
}

int16_t CPages::DefaultInsertPosition() {
    // Pages made from master pages go in front of those the last-page masters make.
    CMasterPages* list = MasterPageList();
    if (!list) return kNoPageIndex;
    // LastPageCount answers the cached value, so the counts must be brought up to date first.
    list->ComputeRuleCounts();
    // With 10 visible pages and 2 claimed from the end, the new page goes to position 9, in front
    // of those two. With 1 visible page and 3 claimed the sum is -1, and the position is raised to
    // 1.
    const int position = VisiblePageCount() - list->LastPageCount() + 1;
    return static_cast<int16_t>(position < 1 ? 1 : position);
}

CIndList* CMasterPages::VisibleMasterPages() {
    CMivoDocument* document = MivoDocument();
    CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    auto* view = new CIndList(home, PageList(), 0, kVisibleMastersFlags, 0, 0);
    try {
        for (int32_t i = 1; i <= PageCount(); ++i) {
            CMasterPage* master = MasterPageAt(i);
            // Appends the position in the page list, not the master page itself; the filter
            // translates it back through MasterPageAt.
            if (master && !master->Hidden()) view->InsertBefore(view->Count() + 1, i, true);
        }
    } catch (...) {
        // Up to here the list has gained no reference and the map no entry, so releasing the view
        // undoes everything.
        view->Release();
        throw;
    }
    // The view holds the list while it lives; its filter's last call lets the list go.
    AddRef();
    VisibleMasterViews()[view] = this;
    // The filter comes last: it finds its list through the map, so the entry must exist before the
    // view can call it. The caller owns the view that is returned.
    view->SetFilter(&VisibleMastersFilter);
    return view;
}

Sorvex::IItemRecord* ItemOfValue(const TValue* value) {
    // A missing value and a zero payload both give null. The payload is read as a plain pointer
    // without adding a reference, so code that keeps the record must add its own.
    return value && value->payload ? reinterpret_cast<Sorvex::IItemRecord*>(value->payload)
                                   : nullptr;
}

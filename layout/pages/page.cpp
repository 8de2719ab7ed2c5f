/*
 * Implements the page's life from creation to removal: its size, reference, number and name, and
 * the drawing that holds its contents. The drawing is reached through a stored address and cached
 * on first use by Contents, which reads it or creates it. Most other methods go through that call,
 * so asking even a simple question can load the drawing. Size changes are reported to the page
 * list, which also resolves indexes, references and names. Messages and token requests about
 * elements are handed on to the drawing, while those about the page itself are answered here.
 * Changes to stored fields mark the cluster dirty so that they get saved.
 */
#include "layout/pages/page.h"

#include "calc/calculator/calc_interface.h"
#include "components/component_list/component_list.h"
#include "components/component_list/dummy_comp.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "layout/module/layout_module_document.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/pages.h"
#include "layout/pages/pages_undoer.h"
#include "storage/documents/mivo_document.h"

#include <cstring>

namespace {

constexpr uint32_t kIndexKeyForm = 0x696E6478; // 'indx'
constexpr int32_t kRequestElementAt = 2;
// Asked of a page: the master pages it may follow.
constexpr uint32_t kElemMasterPageList = 0x014B6017;

// The class list calls this for a page that comes from storage, so it takes the storage
// constructor, which leaves the page list, size and contents to the stored fields.
CObject* MakeStoredPage(const RItem& item, TClassInstanceSize size) {
    return new CPage(item, size);
}

} // namespace

TClass CPage::sClass(kCPageClassTag, kCActorClassTag, 0, &CPage::RegisterClass);

void CPage::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CPage), &MakeStoredPage);
    gClassList->AddField(c, kFldPageSize, kTypePoint, 0, VL_FIELD_OFFSET(CPage, size));
    gClassList->AddField(c, kFldPageContents, kTypeAddress, 0, VL_FIELD_OFFSET(CPage, contents));
    gClassList->AddField(c, kFldPageMaster, kTypeAddress, 0, VL_FIELD_OFFSET(CPage, masterLink));
    gClassList->AddField(c, kFldPageList, kCPagesRefType, kFieldNotOwned,
                         VL_FIELD_OFFSET(CPage, pages));
    gClassList->AddField(c, kFldPageIndex, kTypeIndex16, 0, VL_FIELD_OFFSET(CPage, pageIndex));
    gClassList->AddField(c, kFldPageRef, kTypeIndex16, 0, VL_FIELD_OFFSET(CPage, pageRef));
    gClassList->AddField(c, kFldPageFlags, kTypeUInt16, 0, VL_FIELD_OFFSET(CPage, pageFlags));
    gClassList->AddField(c, kFldPageOrdinal, kTypeInt16, 0, VL_FIELD_OFFSET(CPage, ordinal));
    gClassList->AddField(c, kFldPagePrintDict, kTypePropertyDictRef, 0,
                         VL_FIELD_OFFSET(CPage, printDict));
    gClassList->AddField(c, kFldPageOwedCopies, kTypeList32Ptr, 0,
                         VL_FIELD_OFFSET(CPage, owedCopies));

    // No parameters are declared for this message because its handler passes the whole message on
    // to the contents. For the messages below, the order of the AddParameter calls is the order of
    // the handler's C++ parameters after the message, so both must change together.
    RegisterMessageMethod(&sClass, kMsgCreateElementNoUndo, &CreateElementNoUndo);
    int32_t at = RegisterMessageMethod(&sClass, kMsgDeleteNoUndo, &DeleteNoUndo);
    AddParameter(&sClass, at, kElemDirectObject, 0x10, 0, sizeof(void*), 0);
    at = RegisterMessageMethod(&sClass, kMsgChanged, &ChangedNotification);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    at = RegisterMessageMethod(&sClass, kMsgTransformForTenant, &GridInfo);
    AddParameter(&sClass, at, kElemGridY, kTypeFixed, 0, 4, 0);
    AddParameter(&sClass, at, kElemGridOffset, kTypeFixedOut, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemGridStep, kTypeFixedOut, 0, sizeof(void*), 0);
}

// The page list is the page's stored reference (counted, as stored references are; the cluster's
// release cuts the cycle). It is not linked as next actor as well: that link's hold on the
// list's memory would outlast the cluster's release.
CPage::CPage(CPages* list) : CActor(list, nullptr), pages(list) {
    // This is the reference that the destructor gives back.
    if (pages) pages->AddRef();
}

CPage::CPage(const RItem& item, TClassInstanceSize instance) : CActor(item, instance) {}

// The contents are not released here, since the cache holds no reference; their cluster is deleted
// in FlattenExtra when the page is taken out.
CPage::~CPage() {
    delete printableArea;
    if (printDict) printDict->Release();
    if (owedCopies) owedCopies->Release();
    if (pages) pages->Release();
}

namespace {

// Null until a call is installed; MasterCopiesBehind then answers an empty list.
TMasterCopiesBehindCall sMasterCopiesBehind = nullptr;

} // namespace

TMasterCopiesBehindCall SetMasterCopiesBehindCall(TMasterCopiesBehindCall call) {
    const TMasterCopiesBehindCall before = sMasterCopiesBehind;
    sMasterCopiesBehind = call;
    return before;
}

// An empty answer covers three cases alike: no call installed, one of the drawings missing, or no
// copy behind.
std::vector<uint32_t> MasterCopiesBehind(CObject* pageContents, CObject* masterContents) {
    if (!sMasterCopiesBehind || !pageContents || !masterContents) return {};
    return sMasterCopiesBehind(pageContents, masterContents);
}

// ---- copies owing their master's text ----

std::vector<uint32_t> CPage::OwedCopies() const {
    std::vector<uint32_t> owed;
    // The list counts from 1, and a null list ends the loop before its first step.
    for (int32_t i = 1; owedCopies && i <= owedCopies->Count(); ++i)
        owed.push_back(static_cast<uint32_t>(owedCopies->At(i)));
    return owed;
}

void CPage::SetOwedCopies(const std::vector<uint32_t>& references) {
    // Equal values alone are not enough to stop here. A list that exists but is empty reads the
    // same as no list, yet OwesCopies would still answer true for it, so it has to go on and be
    // dropped.
    if (references == OwedCopies() && (owedCopies != nullptr) == !references.empty()) return;
    if (owedCopies) owedCopies->Release();
    owedCopies = nullptr;
    if (!references.empty()) {
        std::vector<int32_t> values(references.begin(), references.end());
        owedCopies = new CList32(this, static_cast<int32_t>(values.size()), 0, 0, kTypeInt32);
        owedCopies->AppendValues(values.data(), static_cast<int32_t>(values.size()), true);
    }
    SetClusterDirty();
}

// ---- contents ----

CMivoComponent* CPage::CreateContents() {
    // A page without a page list or document ends in the error below, because the component list
    // that makes the drawing belongs to the document.
    CMivoDocument* document = pages ? pages->MivoDocument() : nullptr;
    CObject* list = document ? document->ComponentList() : nullptr;
    if (!CObject::IsA(list, kCComponentListClassTag)) ThrowError(kStatusMissing);
    RClusterItem cluster = static_cast<CComponentList*>(list)->CreateComponent(
        document, kPageContentsClassTag, kPageContentsCreateFlags, nullptr, nullptr, nullptr);
    // The address is what gets stored, so the page is marked dirty along with it; the pointer
    // returned at the end serves the cache only.
    contents = TAddress(cluster, 0);
    SetClusterDirty();
    CObject* head = *cluster;
    if (!CObject::IsA(head, kCMivoComponentClassTag)) return nullptr;
    // The drawing belongs to the page whole: it is shown, and selected, where the page is.
    auto* made = static_cast<CMivoComponent*>(head);
    made->SetAggrContainer(contents, this, 0);
    return made;
}

void CPage::LoadContents() {
    CObject* found = contents.IsEmpty() ? nullptr : contents.Object();
    if (!CObject::IsA(found, kCMivoComponentClassTag)) {
        // An index of 0 means not yet known. It is looked up before the size is set because
        // SetDefaultSize reports PageSizeChanged only for a page that has an index.
        if (!pageIndex && pages) pageIndex = pages->GetPageIndex(this);
        if (size.x == 0 || size.y == 0) SetDefaultSize();
        // The cache is filled before ContentsLoaded runs, so an override finds the drawing through
        // Contents without loading again. The cache may be null here when the new cluster's head
        // is not a drawing.
        contentsCache = CreateContents();
        ContentsLoaded();
        return;
    }
    contentsCache = static_cast<CMivoComponent*>(found);
    // A drawing read from storage must be told its container again here; a new one gets this in
    // CreateContents.
    contentsCache->SetAggrContainer(contents, this, 0);
    ContentsLoaded();
}

CMivoComponent* CPage::Contents() {
    // A null result is not remembered, so the next call tries to load again.
    if (!contentsCache) LoadContents();
    return contentsCache;
}

CObject* CPage::ContentsView(CObject* window) {
    CMivoComponent* c = Contents();
    if (!c) return nullptr;
    CObject* made = nullptr;
    // The message carries addresses of these local variables. The extent is a copy of the size, so
    // the receiver cannot alter the page through it, and the new view comes back through the
    // pointer in made.
    TPoint extent = size;
    TValue extentValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&extent));
    TValue windowValue(kTypeViewWindow, reinterpret_cast<uintptr_t>(window));
    TValue result(kTypeViewResult, reinterpret_cast<uintptr_t>(&made));
    TMessage create(kMsgCreateView, this, 0, 4, kElemViewKind, kEncode32, kTypeTag,
                    kViewKindContainer, kElemViewExtent, kEncodeCopy, &extentValue, kElemViewWindow,
                    kEncodeCopy, &windowValue, kElemViewResult, kEncodeCopy, &result);
    if (c->Message(&create) < 0) {
        // A failed request may still have left a view behind; its reference is given back here
        // because the caller gets null.
        if (made) made->Release();
        return nullptr;
    }
    return made;
}

CActor* CPage::DefaultTarget() {
    return Contents();
}

void CPage::RemoveSelections() {
    // Works on the cache alone, so a page whose drawing is not in memory is not read just for
    // this.
    if (contentsCache) contentsCache->RemoveSelections(0);
}

bool CPage::IsEmpty() {
    CMivoComponent* c = Contents();
    TValue answer;
    // Missing contents count as not empty, the same answer as for a failing query.
    if (!c) return false;
    try {
        if (c->GetProperty(kPropContentsEmpty, &answer, nullptr, false) != 0) return false;
    } catch (CException* e) {
        e->Release(); // a failing query counts as not empty
        return false;
    }
    return answer.payload != 0;
}

bool CPage::HoldsOnlyOverflow() {
    CMivoComponent* c = Contents();
    if (!c) return false;
    // Asked with this parameter, the contents count the empty frames of overflowing text as
    // nothing.
    TValue overflowOnly(kTypeBoolean, 1);
    TValue answer;
    try {
        if (c->GetProperty(kPropContentsEmpty, &answer, &overflowOnly, false) != 0) return false;
    } catch (CException* e) {
        e->Release(); // a failing query keeps the page
        return false;
    }
    return answer.payload != 0;
}

void CPage::SetDefaultSize() {
    if (!pages) return;
    // The page list hears of the new extent as a change from 0, separately for width and height.
    // PageSizeChanged is held back while the page has no index.
    size = pages->DefaultPageSize();
    pages->PageWidthChange(0, size.x);
    pages->PageHeightChange(0, size.y);
    if (pageIndex) pages->PageSizeChanged(this);
}

void CPage::Initialize(const TValue*, const TValue* record) {
    // The record comes first so that a size given in it keeps the default from being taken. A
    // refusal raises the error only for a record of type 0; with another type the page is still
    // completed.
    if (record && !record->IsEmpty() && !ProcessPropRecord(record, nullptr, nullptr) &&
        record->RecordType() == 0)
        ThrowError(kStatusPropertyRefused);
    if (size.x == 0 || size.y == 0) SetDefaultSize();
    // The contents must exist before the automatic frame below, which is placed in them.
    contentsCache = CreateContents();
    ContentsLoaded();
    // The layout decides whether its page gets a frame (a new layout does, with its master pages
    // too).
    if (pages && record && record->Type() == kTypeRecord) {
        TempRef<TValue> automatic(
            static_cast<const TRecord*>(record)->LookupElement(kElemAutomaticFrame));
        if (automatic && automatic->payload) {
            // An empty token names no element to continue, so the page gets a new frame with a
            // chain of its own.
            TToken none;
            CreateAutomaticFrame(&none, record);
        }
    }
}

// ---- reference, index, number and name ----

int16_t CPage::MakePageRef(uint16_t refFlags) {
    // A reference for an insertion is made anew on each call and not cached, so it leaves the
    // page's own reference alone.
    const bool insertion = (refFlags & kPageRefInsertion) != 0;
    if (pageRef && !insertion) {
        // The cached reference is used again only while it still names this page.
        if (pages->PageRefValid(pageRef) && pages->ResolvePageRef(pageRef) == this) {
            // Being valid is not enough for reuse, since the number could by now stand for another
            // page; hence the check that it resolves to this one. Handing it out again is reported
            // as a further use.
            pages->UsePageRef(pageRef);
            return pageRef;
        }
        pageRef = 0;
    }
    // The new reference records the index, so the index is asked of the page list rather than
    // taken from the field, which may be out of date.
    pageIndex = pages->GetPageIndex(this);
    TPageRefData data;
    data.flags = refFlags;
    data.index = static_cast<uint16_t>(pageIndex);
    const int16_t made = pages->AddPageRef(data);
    if (!insertion) {
        pageRef = made;
        SetClusterDirty();
    }
    return made;
}

int16_t CPage::ViewPageIndex() {
    // With facing pages an even number offset shifts the view index by one. For index 3, an offset
    // of 4 answers 4, while an offset of 5, or a layout without facing pages, answers 3.
    if ((pages->PagesFlags() & kPagesFacing) && pages->NumberOffset() % 2 == 0)
        return static_cast<int16_t>(pageIndex + 1);
    return pageIndex;
}

int16_t CPage::PageNumber() {
    // With an offset of 10 and an ordinal of 3 the number is 13. The sum is formed as an int and
    // then cut to 16 bits.
    return static_cast<int16_t>(pages->NumberOffset() + ordinal);
}

CStr* CPage::PageNumber(CStr* out) {
    *out = CStr(static_cast<int32_t>(PageNumber()));
    return out;
}

void CPage::SetPageNumber(int16_t* counter) {
    // A hidden page takes no number and does not advance the counter. If the counter stands at 4
    // and the second of three pages is hidden, the others get 4 and 5 and the counter ends at 6.
    // The hidden page keeps its old ordinal.
    if (Hidden()) return;
    // Compared before the assignment, so renumbering marks only pages whose ordinal really
    // changes.
    if (ordinal != *counter) SetClusterDirty();
    ordinal = (*counter)++;
}

CStr* CPage::PageName(CStr* out) {
    // Names are filed under the page reference, so a page without a cached reference has no name
    // even when its flag is set. ForgetPageRef therefore cuts the page off from its name as well.
    if (!(pageFlags & kPageNamed) || !pages || !pageRef) return nullptr;
    CStr* name = out ? out : CStr::Create(CStr());
    return pages->NameOfKey(static_cast<uint32_t>(pageRef), name);
}

CStr* CPage::PageIdText(CStr* out) {
    CStr* text = out ? out : CStr::Create(CStr());
    CStr name;
    // A page flagged as named whose name turns out empty is described as unnamed, so the text
    // shows no blank name.
    const bool named = PageName(&name) && !name.IsEmpty();
    CPage* master = pages && pages->HasMasterPages() ? MasterPage(false) : nullptr;
    CStr masterName;
    if (master) master->PageName(&masterName);
    const int32_t entry = named ? (master ? kStrPageIdNamedMaster : kStrPageIdNamed)
                                : (master ? kStrPageIdMaster : kStrPageId);
    ResGetString(entry, kLayoutStringList, nullptr, text);
    CStr number;
    PageNumber(&number);
    CStr layout;
    if (pages) {
        if (CMivoDocument* document = pages->MivoDocument()) {
            CObject* list = document->ComponentList();
            if (CObject::IsA(list, kCComponentListClassTag))
                static_cast<CComponentList*>(list)->GetComponentName(pages->ComponentIndex(),
                                                                     &layout);
        }
    }
    // All four parameters are filled whichever text was chosen; a name that could not be found is
    // put in as an empty string. The positions are fixed by the texts: 0 number, 1 page name, 2
    // master page name, 3 layout name.
    text->ReplaceParam(&number, 0);
    text->ReplaceParam(&name, 1);
    text->ReplaceParam(&masterName, 2);
    text->ReplaceParam(&layout, 3);
    return text;
}

// ---- visibility ----

void CPage::HidePage(CPagesUndoer* undoer, bool show, int) {
    if (show)
        pageFlags &= static_cast<uint16_t>(~kPageHidden);
    else
        pageFlags |= kPageHidden;
    SetClusterDirty();
    // Goes through Contents, so hiding or showing a page loads its drawing if it was not in
    // memory.
    if (CMivoComponent* c = Contents()) c->ShowHide(show);
    if (undoer) {
        // The undoer takes an array of pages and a count; the address of this local variable
        // serves as an array of one.
        CPage* self = this;
        undoer->AddPageToUndoer(&self, 1, !show);
    }
}

// ---- messages and storage ----

void CPage::BaselineGridInfo(Fixed y, Fixed* offset, Fixed* step) {
    Fixed origin = 0;
    Fixed distance = kDefaultBaselineGridStep;
    if (CLayoutModuleDocument* module = pages ? pages->ModuleDocument() : nullptr) {
        origin = module->BaselineGridStart();
        distance = module->BaselineGridStep();
    }
    if (step) *step = distance;
    // The gap is 64 bits wide because the difference of two Fixed values can overflow 32. When y
    // lies past the origin, the gap is raised by whole steps, rounded up. With origin 36, step 12
    // and y 50 it is -14, two steps add 24, and the answer is 10, the line at 60. At y 48 the
    // answer is 0, as y is on a line. Before the origin, the distance to the origin itself is the
    // answer.
    int64_t gap = static_cast<int64_t>(origin) - y;
    // A grid without a positive step has no next line: the offset stays as it is.
    if (distance > 0 && gap < 0) gap += ((-gap + distance - 1) / distance) * distance;
    if (offset) *offset = static_cast<Fixed>(gap);
}

uintptr_t CPage::GridInfo(CObject* self, TMessage*, Fixed y, Fixed* offset, Fixed* step) {
    static_cast<CPage*>(self)->BaselineGridInfo(y, offset, step);
    return 0;
}

uintptr_t CPage::CreateElementNoUndo(CObject* self, TMessage* message) {
    CMivoComponent* c = static_cast<CPage*>(self)->Contents();
    if (!c) ThrowError(kStatusBadTokenPosition);
    // The status goes through uint32_t so that a negative one is not sign-extended to the width of
    // uintptr_t: -1 comes back as 0xFFFFFFFF on a 64-bit platform too.
    return static_cast<uintptr_t>(static_cast<uint32_t>(c->Message(message)));
}

uintptr_t CPage::DeleteNoUndo(CObject* self, TMessage*, const TValue* target) {
    // A token with a part code names something inside the page and not the page itself, so it is
    // refused before anything is deleted.
    if (TToken::IsToken(target) && static_cast<const TToken*>(target)->PartCode())
        ThrowError(kStatusBadTokenPosition);
    auto* page = static_cast<CPage*>(self);
    // The page list may give up its reference to the page here, so the page is not touched after
    // this call.
    if (page->pages) page->pages->DeletePage(page);
    return 0;
}

uintptr_t CPage::ChangedNotification(CObject*, TMessage*, CObject*, uint32_t) {
    // The page does nothing of its own with a change and leaves the message to the class it
    // derives from.
    return static_cast<uintptr_t>(kStatusPassToBase);
}

bool CPage::AnswersOfItself(uint32_t tag) {
    // This list goes with the branches of GetProperty and has to follow when one is added. It
    // looks at the tag alone: a hidden page still counts as answering kPropPageToken, although
    // GetProperty refuses it.
    return tag == kPropPageIdentity || tag == kPropPageNumberOfPage ||
           tag == kPropPageHasSiblings || tag == kPropPageToken || tag == kElemMasterPageList ||
           tag == kPropDropProperty;
}

int32_t CPage::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if ((tag == kPropPageIdentity || tag == kPropPageNumberOfPage) && out && pages) {
        // The index is asked of the page list, not read from the cached field. Without a page list
        // these two tags fall through to the base class.
        const int16_t value = tag == kPropPageIdentity ? pages->GetPageIndex(this) : PageNumber();
        out->Dispose();
        // The value passes through uint16_t so that a negative number fills only the low 16 bits:
        // -1 is kept as 0xFFFF.
        out->Set(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(value)));
        return 0;
    }
    if (tag == kPropPageHasSiblings && out) {
        out->Dispose();
        out->Set(kTypeBoolean, static_cast<uint32_t>(pages && pages->VisiblePageCount() > 1));
        return 0;
    }
    if (tag == kPropPageToken && out) {
        if (Hidden() || !pages) return kStatusNotAvailable;
        TToken token;
        pages->MakeToken(&token, this);
        out->Set(&token, true);
        return 0;
    }
    // Answered only into an empty value; one that already holds something goes on to the base
    // class.
    if (tag == kElemMasterPageList && out && out->IsEmpty()) {
        CMasterPages* list = pages ? pages->MasterPageList() : nullptr;
        if (!list) return kStatusPropertyRefused;
        // The temporary holds the new list until the value has been set, then gives its reference
        // back.
        TempRef<CIndList> visible(list->VisibleMasterPages());
        out->Set(visible.Get(), kCIndListClassTag);
        return 0;
    }
    return CActor::GetProperty(tag, out, parameter, flag);
}

int32_t CPage::TokenAccessor(int32_t request, void* params) {
    switch (request) {
    case kTokRequestGetElement:
    // Elements live in the drawing, so both element requests go there with their parameters
    // unchanged. Without a drawing there is nothing to resolve against, which is an error and not
    // an empty result.
    case kRequestElementAt: {
        CMivoComponent* c = Contents();
        if (!c) ThrowError(kStatusBadTokenPosition);
        return c->HandleTokenAccessor(request, params);
    }
    case kTokRequestContainer: {
        auto* p = static_cast<TTokContainerParams*>(params);
        // The page's container is its page list. Without one the result token stays as it was and
        // the status is still 0.
        if (p && p->result && pages) p->result->SetToken(pages, nullptr);
        return 0;
    }
    case kTokRequestDescribe: {
        auto* p = static_cast<TTokDescribeParams*>(params);
        if (!p) return 0;
        p->elementClass = Class()->tag;
        p->keyForm = kIndexKeyForm;
        if (p->keyData) {
            p->keyData->Dispose();
            // Describes the page by position, using the cached index, so the key is as current as
            // the last SetPageIndex or lookup.
            p->keyData->Set(kTypeIndex, static_cast<uint32_t>(pageIndex));
        }
        return 0;
    }
    default:
        return CActor::TokenAccessor(request, params);
    }
}

void CPage::FlattenExtra(int16_t phase, void* parameterBlock) {
    CActor::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        // The flag and the dictionary belong together: a page read without a dictionary must not
        // go on claiming print settings of its own.
        if ((pageFlags & kPageOwnPrint) && !printDict)
            pageFlags &= static_cast<uint16_t>(~kPageOwnPrint);
        // Neither field is stored, so after reading both start out unset; the drawing is then
        // fetched again by the first call of Contents.
        contentsCache = nullptr;
        printableArea = nullptr;
    } else if (phase == kFlattenTakenOut) {
        // The master page followed is the master pages' own, which other pages follow too:
        // the page gives back its use of it, so that its going takes nothing of the master
        // pages along and leaves no use behind.
        ReleaseMasterLink();
        if (contents.IsEmpty()) return;
        // The added reference keeps the item alive while the address is cleared. Address and cache
        // are emptied before the cluster is deleted, so the page at no moment names a drawing that
        // is gone.
        contents.Item()->AddRef();
        RClusterItem cluster{RItem(contents.Item())};
        contents = TAddress();
        contentsCache = nullptr;
        cluster.DeleteCluster();
    }
}

void CPage::PreflightSizeChange(TMessage*, TRecord*) {
    // What the contents need to follow a size change comes with the page's own size work.
}

void CPage::UpdatePageSize(TMessage* message, bool, TRecord*) {
    TempRef<TValue> extent(message->LookupElement(kElemPageExtent));
    // The payload is a pointer to the new extent, so null means that the message brings no size
    // and the page stays as it is.
    if (!extent || !extent->payload) return;
    const TPoint now = *reinterpret_cast<const TPoint*>(extent->payload);
    const TPoint old = size;
    // An unchanged size ends here, without notifying the page list or marking the page dirty.
    if (now.x == old.x && now.y == old.y) return;
    size = now;
    if (pages) {
        // The list is given the old and the new value of each dimension, which is why the old size
        // was copied before being overwritten.
        pages->PageWidthChange(old.x, now.x);
        pages->PageHeightChange(old.y, now.y);
        if (pageIndex) pages->PageSizeChanged(this);
    }
    SetClusterDirty();
}

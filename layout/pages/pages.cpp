/*
 * Keeps a layout's pages in order and, beside them, a table of counted page references, so that a
 * token can name a page by a slot that stays put while the pages move. Inserting, deleting and
 * moving a page run inside a TPagesBracket and go through RewriteRefs, which corrects the
 * positions held in the table. The type manager for page tokens raises and lowers a slot's use
 * count as tokens are copied and disposed of. After a read, FlattenExtra has CheckStored refuse
 * bad data before it repairs and renumbers the pages. Positions and slots count from 1; 0 stands
 * for none.
 */
#include "layout/pages/pages.h"

#include "components/component_list/component_list.h"
#include "core/collections/default_value.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "layout/module/layout_module_document.h"
#include "layout/pages/page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page_iterator.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

namespace {

constexpr uint16_t kPagesComponentFlags = 0x4001;
constexpr uint16_t kPagesApartFlags = 0x0001;
constexpr uint32_t kTypeUseFixedListRef = kCUseFixedListClassTag | 0x10;
constexpr uint32_t kTypeFixedItemListRef = kCFixedItemListClassTag | 0x10;
constexpr uint32_t kTypeGridStart = 0x014A4800;
constexpr uint32_t kTypeGridStep = 0x01495000;

// A new document starts as a layout; a new layout gets an automatic frame on its pages, the
// first page number 1 and a base-line grid from 0 in steps of 12 points.
const TDefaultValue sDefaultStartComponent(kPrefStartComponent, kTypeTag, kCPagesClassTag, 0,
                                           &gGlobalDefaults);
const TDefaultValue sDefaultAutomaticFrame(kElemAutomaticFrame, kTypeBoolean, 1, 0,
                                           &gGlobalDefaults);
const TDefaultValue sDefaultFirstPageNumber(kPropFirstPageNumber, kTypeInt16, 1, 0,
                                            &gDocumentDefaults);
const TDefaultValue sDefaultGridStart(kPropBaselineGridStart, kTypeGridStart, 0, 0,
                                      &gDocumentDefaults);
const TDefaultValue sDefaultGridStep(kPropBaselineGridStep, kTypeGridStep,
                                     static_cast<uintptr_t>(kDefaultBaselineGridStep), 0,
                                     &gDocumentDefaults);

// The arguments arrive as plain integers in the order in which CPages::RegisterClass adds the
// parameters: the owner first, then the index. Changing one order without the other would cast an
// index to a pointer.
CObject* MakePages(uintptr_t owner, uintptr_t index) {
    return new CPages(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(index));
}

CObject* MakeStoredPages(const RItem& item, TClassInstanceSize size) {
    return new CPages(item, size);
}

// Declared ahead because the two need each other: the structure's initializer takes this
// function's address, and the function registers the structure.
void RegisterPageRefData();
TStruct sPageRefStruct(kRecPageRefData, 0, 0, &RegisterPageRefData);

void RegisterPageRefData() {
    // The record's size and field offsets come from the compiled TPageRefData, so a change to that
    // structure also changes what is registered here.
    const int32_t c = gClassList->RegisterClass(&sPageRefStruct, 0, sizeof(TPageRefData), nullptr);
    gClassList->AddField(c, kFldRefFlags, kTypeUInt16, 0, offsetof(TPageRefData, flags));
    gClassList->AddField(c, kFldRefIndex, kTypeIndex16, 0, offsetof(TPageRefData, index));
}

TTypeRegistrator sPageTokenType(kPageTokenType, &PageTokenTypeManager);

// The page list and reference a page token names; false for anything else.
bool PageTokenParts(const TSimpleValue* value, CPages** pages, int16_t* reference) {
    if (!value || value->typeId != kPageTokenType) return false;
    // The casts are sound only after the type check above: a value with the page token type is
    // taken to be a TToken.
    const auto* token = static_cast<const TToken*>(static_cast<const TValue*>(value));
    CObject* object = **token;
    const TValue* part = token->PartCode();
    // The object and its part are both tested before use, so a token that is empty or whose part
    // has another type leaves the two results untouched and answers false.
    if (!object || !object->IsA(kCPagesClassTag) || !part || part->typeId != kPageRefValueType)
        return false;
    *pages = static_cast<CPages*>(object);
    *reference = static_cast<int16_t>(part->payload);
    return true;
}

} // namespace

// Ties the life of a page token to its slot in the reference table: each copy adds a use and each
// disposal gives one back. With one token the count is 1; a copy makes it 2, two disposals bring
// it to 0, and the slot is then free. All other work is left to TokenTypeManager.
uint32_t PageTokenTypeManager(int32_t operation, void* block) {
    CPages* pages = nullptr;
    int16_t reference = 0;
    switch (operation) {
    case kOpCopy: {
        // The copy is made first, so the parts read from the block afterwards are those of the
        // copied token.
        const uint32_t answer = TokenTypeManager(operation, block);
        if (PageTokenParts(static_cast<TSimpleValue*>(block), &pages, &reference))
            pages->UsePageRef(reference);
        return answer;
    }
    case kOpDispose: {
        auto* value = static_cast<TSimpleValue*>(block);
        // The use must be given back before TokenTypeManager disposes of the token, since the page
        // list and the slot are read out of it. A value that doesn't own its data holds no use of
        // its own and gives none back.
        if (!(value->flags & kValueDataNotOwned) && PageTokenParts(value, &pages, &reference))
            pages->FreePageRef(reference);
        return TokenTypeManager(operation, block);
    }
    case kOpKind:
        // Answers the general token kind, so that code asking for the kind treats a page token
        // like other tokens.
        return kTypeToken;
    default:
        return TokenTypeManager(operation, block);
    }
}

TClass CPages::sClass(kCPagesClassTag, kCMivoComponentClassTag, 5, &CPages::RegisterClass);

void CPages::RegisterClass() {
    const int32_t maker = RegisterMaker(kCPagesClassTag, &MakePages);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CPages), &MakeStoredPages);
    // Ties each stored field tag to its type and its place in the object. A member whose type
    // changes must have its entry here changed with it, or the field would be read and written in
    // the wrong form.
    const struct {
        uint32_t tag;
        uint32_t type;
        int16_t offset;
    } fields[] = {
        {kFldPagesList, kCObjectListClassTag, VL_FIELD_OFFSET(CPages, pages)},
        {kFldPagesRefs, kTypeUseFixedListRef, VL_FIELD_OFFSET(CPages, refs)},
        {kFldPagesMaster, kTypeAddress, VL_FIELD_OFFSET(CPages, master)},
        {kFldPagesPageSize, kTypePoint, VL_FIELD_OFFSET(CPages, pageSize)},
        {kFldPagesMaxSize, kTypePoint, VL_FIELD_OFFSET(CPages, maxSize)},
        {kFldPagesFlags, kTypeUInt16, VL_FIELD_OFFSET(CPages, flags)},
        {kFldPagesNumberOffset, kTypeInt16, VL_FIELD_OFFSET(CPages, numberOffset)},
        {kFldPagesItem, kTypeStorageItemRef, VL_FIELD_OFFSET(CPages, item)},
        {kFldPagesSubChains, kTypeFixedItemListRef, VL_FIELD_OFFSET(CPages, subChains)},
        {kFldPagesTearFirst, kTypeIndex16, VL_FIELD_OFFSET(CPages, tearFirst)},
        {kFldPagesLibraryLayout, kTypeIndex16, VL_FIELD_OFFSET(CPages, storedLibraryLayout)},
        {kFldPagesTearLast, kTypeIndex16, VL_FIELD_OFFSET(CPages, tearLast)},
        {kFldPagesNumberFormat, kTypeIndex16, VL_FIELD_OFFSET(CPages, numberFormat)},
        {kFldPagesPaperRect, kTypeRect, VL_FIELD_OFFSET(CPages, paperRect)},
        {kFldPagesVisibleIndex, kTypeList32Ptr, VL_FIELD_OFFSET(CPages, visibleIndex)},
        {kFldPagesNumberFormula, kTypeIndex, VL_FIELD_OFFSET(CPages, numberFormula)},
        {kFldPagesOwedKept, kTypeUInt16, VL_FIELD_OFFSET(CPages, owedKept)},
    };
    for (const auto& f : fields)
        gClassList->AddField(c, f.tag, f.type, 0, f.offset);
    RegisterEditMessages();
    RegisterAutomaticMessages();
    RegisterMasterMessages();
    RegisterViewMessages();
}

// The document comes after the page list among the actors: its undo takes the page list's
// changes, as it takes those of the other components.
CPages::CPages(const CObject* owner, int32_t index)
    : CMivoComponent(owner, DocumentActor(owner), kPagesComponentFlags, index),
      pages(this, 0, 0, true, 0, kCPageRefType) {}

CPages::CPages(const CObject* owner, TApart apart)
    : CMivoComponent(owner, DocumentActor(owner), kPagesApartFlags, 0),
      pages(this, 0, apart.storageHint, true, 0, kCPageRefType) {}

CPages::CPages(const RItem& stored, TClassInstanceSize size) : CMivoComponent(stored, size) {
    // The other constructors hand the document actor to the base class; a stored object is built
    // without one, so it is linked here.
    SetNextActor(DocumentActor(this));
}

CPages::~CPages() {
    ReleaseMasterUpdater();
    ForgetPaperInk();
    // The views unregister as they go; a list left behind is the page list's own.
    if (views && viewsIsList) views->Release();
    // These three lists are made only when needed and may be null, unlike the page list, which is
    // a member and goes with the object.
    if (visibleIndex) visibleIndex->Release();
    if (subChains) subChains->Release();
    if (refs) refs->Release();
}

CMivoDocument* CPages::MivoDocument() const {
    CDocument* document = Document();
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

// ---- component hooks ----

CStr* CPages::NumberedName(CMivoDocument* document, uint32_t counterTag, int32_t entry, CStr* out) {
    // Without a document, or with an empty counter, the count starts at 0 and the name gets number
    // 1. The counter keeps the last number given: if it holds 3, the name gets 4 and 4 is stored,
    // so the next name gets 5. Deleting a layout doesn't lower it here, so numbers aren't handed
    // out twice.
    int32_t n = 0;
    TValue counter;
    if (document && document->GetDocuPropertyOrDefault(counterTag, &counter) == 0 &&
        !counter.IsEmpty())
        n = static_cast<int32_t>(counter.payload);
    ResGetString(entry, kLayoutStringList, nullptr, out);
    const CStr number(n + 1);
    out->ReplaceParam(&number, 0);
    if (document) {
        const TValue next(kTypeIndex, static_cast<uint32_t>(n + 1));
        document->SetDocuProperty(counterTag, &next);
    }
    return out;
}

CStr* CPages::CreateDefaultName() {
    return NumberedName(MivoDocument(), kPropLayoutCounter, kStrLayoutName, CStr::Create(CStr()));
}

CLayoutModuleDocument* CPages::ModuleDocument() {
    // Found or made once, then answered from the field. Without a document nothing is kept, so a
    // later call tries again.
    if (moduleDocument) return moduleDocument;
    CMivoDocument* document = MivoDocument();
    if (!document) return nullptr;
    moduleDocument = dynamic_cast<CLayoutModuleDocument*>(
        document->LookupModuleDocument(kCLayoutModuleClassTag));
    if (!moduleDocument) {
        // Only a module document made here is added to the document and told to watch its
        // containers; one that was found is taken as it is. The temporary reference frees the new
        // object should adding it throw.
        TempRef<CLayoutModuleDocument> made;
        made.Attach(new CLayoutModuleDocument(document));
        document->AddModuleDocument(made.Get());
        moduleDocument = made.Get();
        moduleDocument->WatchContainers();
    }
    return moduleDocument;
}

int32_t CPages::TokenAccessor(int32_t request, void* params) {
    return CMivoComponent::TokenAccessor(request, params);
}

// ---- pages ----

CPage* CPages::PageAt(int32_t index) const {
    // Positions run from 1 to the count; all others, 0 included, answer null. Callers can
    // therefore pass the index of an emptied reference without testing it first.
    if (index < 1 || index > pages.Count()) return nullptr;
    return static_cast<CPage*>(const_cast<CObjectList&>(pages).At(index));
}

bool CPages::HoldsPage(const CPage* page) {
    return page && pages.Find(page) > 0;
}

int16_t CPages::GetPageIndex(CPage* page) {
    if (!page) return 0;
    // The page's own index is right unless the list changed beneath it.
    const int16_t known = page->PageIndex();
    // Asking the list whether the known position really holds this page guards against a stale
    // index and saves the search when it is right. A null page gives 0.
    if (PageAt(known) == page) return known;
    return static_cast<int16_t>(pages.Find(page));
}

// Puts the page at `index`, or at the end when the index lies outside 1 to count + 1, and answers
// the position used, which may differ from the one asked for.
int16_t CPages::InsertPage(CPage* page, int16_t index) {
    if (!page) ThrowError(kStatusBadParameter);
    TPagesBracket bracket(this);
    const int32_t n = pages.Count();
    // Tested before the list is touched, so a full list throws with nothing changed. The limit
    // keeps positions below kNoPageIndex.
    if (n >= kNoPageIndex - 1) ThrowError(kStatusOutOfMemory);
    if (index < 1 || index > n + 1) index = static_cast<int16_t>(n + 1);
    pages.InsertBefore(index, page, true);
    // References from the insertion point on move up by one. Inserting at 2 among 3 pages turns
    // references to 2 and 3 into 3 and 4. At the end, the range runs from n + 1 to n, is empty,
    // and nothing changes. The first 0 means that no single position is treated apart.
    RewriteRefs(0, 0, static_cast<uint16_t>(index), static_cast<uint16_t>(n), 1);
    page->SetPageIndex(index);
    NoteChangedIndex(index);
    largestStale = true;
    SetClusterDirty();
    return index;
}

void CPages::DeletePage(CPage* page) {
    // The last visible page stays; a hidden one (left over from an undoable deletion) goes.
    if (page && !page->Hidden() && VisiblePageCount() < 2) return;
    // A null page or one that isn't in this list gives 0 and the call does nothing.
    const int16_t index = GetPageIndex(page);
    if (!index) return;
    TPagesBracket bracket(this);
    // The count is taken before the removal, because RewriteRefs below works with the old
    // positions.
    const int32_t n = pages.Count();
    // The list gives up its reference in DeleteAt; this one keeps the page alive while the
    // references are rewritten and the views are told.
    page->AddRef();
    pages.DeleteAt(index);
    // References to the page drop to 0 and name nothing, and later ones close the gap. Deleting
    // page 2 of 4 turns 2 into 0, 3 into 2 and 4 into 3. The slots stay, so tokens holding them
    // remain readable.
    RewriteRefs(static_cast<uint16_t>(index), 0, static_cast<uint16_t>(index + 1),
                static_cast<uint16_t>(n), -1);
    NoteChangedIndex(index);
    largestStale = true;
    SetClusterDirty();
    TellViewsPageGoes(page);
    // Our reference ends in one of two ways: a page with a cluster item goes through the
    // document's deletion, one without is simply released.
    if (page->ClusterItem())
        gClassList->DeleteFromDocument(page); // takes our reference
    else
        page->Release();
}

// `to` is the position the page has once the move is done, cut down to the count when larger. A
// bad `from`, a `to` below 1 or a move to the same place does nothing.
void CPages::MovePage(int16_t from, int16_t to) {
    const int32_t n = pages.Count();
    if (to > n) to = static_cast<int16_t>(n);
    if (from < 1 || from > n || to < 1 || from == to) return;
    TPagesBracket bracket(this);
    CPage* page = PageAt(from);
    // Taking the page out drops the list's reference, so one is held until the page is back in.
    page->AddRef();
    pages.DeleteAt(from);
    // No correction of `to` is needed after the removal. Moving page 2 of 4 to 4 leaves three
    // pages, and inserting before 4 appends the page, which puts it at 4.
    pages.InsertBefore(to, page, true);
    page->Release();
    // The pages between the two places shift by one against the move. From 2 to 4: reference 2
    // becomes 4, while 3 and 4 become 2 and 3. From 4 to 2: reference 4 becomes 2, while 2 and 3
    // become 3 and 4.
    if (from < to)
        RewriteRefs(static_cast<uint16_t>(from), static_cast<uint16_t>(to),
                    static_cast<uint16_t>(from + 1), static_cast<uint16_t>(to), -1);
    else
        RewriteRefs(static_cast<uint16_t>(from), static_cast<uint16_t>(to),
                    static_cast<uint16_t>(to), static_cast<uint16_t>(from - 1), 1);
    NoteChangedIndex(from);
    NoteChangedIndex(to);
    SetClusterDirty();
}

// Corrects the references in one pass: those at `at` become `equalTo`, those from `from` to `to`
// shift by `delta`. An `at` of 0 switches the first rule off. Only the records change, not their
// slots or use counts, so holders notice nothing.
void CPages::RewriteRefs(uint16_t at, uint16_t equalTo, uint16_t from, uint16_t to, int delta) {
    if (!refs) return;
    for (int32_t r = 1; r <= refs->Count(); ++r) {
        if (refs->UseCountAt(r) <= 0) continue;
        TPageRefData data;
        refs->GetAt(r, &data);
        // Tested before the range and joined by else, so a record is changed once at most; a moved
        // page's new position would otherwise be shifted again with its neighbours. Index 0 names
        // no page and is never shifted.
        if (at && data.index == at)
            data.index = equalTo;
        else if (data.index >= from && data.index <= to && data.index != 0)
            data.index = static_cast<uint16_t>(data.index + delta);
        else
            continue;
        refs->ReplaceAt(r, &data);
    }
}

// ---- page references ----

namespace {

CUseFixedList* NewRefTable(CObject* owner) {
    auto* table = new CUseFixedList(owner, sizeof(TPageRefData), 0, 0, 0, kRecPageRefData);
    // FlattenExtra makes the same call for a table that was read, so new and stored tables are
    // treated alike.
    table->DataTypeWasntPersistent(kRecPageRefData);
    return table;
}

} // namespace

int16_t CPages::AddPageRef(const TPageRefData& data) {
    if (!refs) refs = NewRefTable(this);
    // The slot is answered in 16 bits, so the table must stay small enough for its numbers to fit.
    if (refs->Count() >= kNoPageIndex) ThrowError(kStatusOutOfMemory);
    SetClusterDirty();
    return static_cast<int16_t>(refs->InsertInOrder(&data));
}

// Unlike AddPageRef, which inserts in any case, this goes through InsertIfNotThere, so that
// holders of equal records can share one slot.
int16_t CPages::MakePageRef(const TPageRefData& data) {
    if (!refs) refs = NewRefTable(this);
    if (refs->Count() >= kNoPageIndex) ThrowError(kStatusOutOfMemory);
    SetClusterDirty();
    return static_cast<int16_t>(refs->InsertIfNotThere(&data));
}

bool CPages::PageRefValid(int16_t reference) {
    // The order matters: the table may not exist yet, and the use count is asked only of a slot
    // known to be valid.
    return refs && reference > 0 && refs->ElementValid(reference) &&
           refs->UseCountAt(reference) > 0;
}

int32_t CPages::PageRefUses(int16_t reference) {
    return PageRefValid(reference) ? refs->UseCountAt(reference) : 0;
}

void CPages::UsePageRef(int16_t reference) {
    if (!PageRefValid(reference)) return;
    refs->UseAt(reference);
    SetClusterDirty();
}

void CPages::FreePageRef(int16_t reference) {
    if (!PageRefValid(reference)) return;
    // On the last use, pages that remember this slot must forget it before it is freed. The table
    // reuses slots, so a remembered number could later belong to a reference to another page. With
    // more uses left, the slot stays and so does the memory of it.
    if (refs->UseCountAt(reference) == 1) {
        for (int32_t i = 1; i <= pages.Count(); ++i)
            if (CPage* page = PageAt(i); page && page->CachedPageRef() == reference)
                page->ForgetPageRef();
    }
    refs->DeleteAt(reference);
    SetClusterDirty();
}

bool CPages::GetPageRef(int16_t reference, TPageRefData* out) {
    if (!PageRefValid(reference)) return false;
    TPageRefData data;
    refs->GetAt(reference, &data);
    // A record with neither flags nor index is what RewriteRefs leaves for a deleted page without
    // flags: the slot is still in use but names nothing, so `out` is left alone.
    if (data.flags == 0 && data.index == 0) return false;
    if (out) *out = data;
    return true;
}

void CPages::ChangePageRef(int16_t reference, const TPageRefData& data) {
    if (!PageRefValid(reference)) return;
    // Everyone who holds this slot sees the new record, since the slot is shared and not copied.
    refs->ReplaceAt(reference, &data);
    SetClusterDirty();
}

CPage* CPages::PageRefToPage(const TPageRefData& data) {
    // A record with the insertion flag yields no page, even when its index lies within the list.
    if (data.flags & kPageRefInsertion) return nullptr;
    return PageAt(data.index);
}

CPage* CPages::ResolvePageRef(int16_t reference) {
    TPageRefData data;
    return GetPageRef(reference, &data) ? PageRefToPage(data) : nullptr;
}

CPage* CPages::NamedPage(int16_t reference) {
    TPageRefData data;
    if (!GetPageRef(reference, &data) || (data.flags & kPageRefInsertion)) return nullptr;
    return PageRefToPage(data);
}

TToken* CPages::MakeToken(TToken* token, CPage* page, uint16_t flags) {
    // The reference comes with a use, which the token takes over and gives back when it is
    // disposed of. `page` must not be null.
    const int16_t reference = page->MakePageRef(flags);
    auto* part = new TValue(kPageRefValueType, static_cast<uint32_t>(reference));
    try {
        token->SetToken(kPageTokenType, this, part);
    } catch (...) {
        // No token took the use, so it is given back here along with the part; otherwise the slot
        // would stay counted for good.
        part->Release();
        FreePageRef(reference);
        throw;
    }
    part->Release();
    return token;
}

// ---- iterators ----

TPageIterator* CPages::PageIterator(int32_t first, int32_t last, bool reverse) {
    return new TPageIterator(this, first, last, reverse);
}

TPageIterator* CPages::PageIterator(int mode, bool reverse) {
    return new TPageIterator(this, mode, reverse);
}

TPageTIterator* CPages::PageTIterator(TPageIterator* walk) {
    return new TPageTIterator(walk);
}

// ---- storage ----

void CPages::CheckStored() {
    // The pages keep their order and one reference each: a stored list that would sort them,
    // leave empty slots where a page went, or hold no references is not a page list.
    constexpr uint16_t kOrderFlags =
        kListKeepSorted | kListFindByCompare | kListBinarySearch | kListReuseSlots;
    // Checked first, since the loop below reads the elements as object pointers, which only this
    // width and kind of list allow.
    if ((pages.ListFlags() & kOrderFlags) || !pages.KeepUseCounts() ||
        pages.ElementWidth() != static_cast<int32_t>(sizeof(CObject*)))
        ThrowError(kStatusBadPageData);
    // The references keep their slots: a table that would sort its records, or holds records
    // of another width, would move or misread what the references name.
    constexpr uint16_t kSortFlags = kListKeepSorted | kListFindByCompare | kListBinarySearch;
    // The stored element is the record followed by its use count, so both make up the expected
    // size. A layout without a table is fine.
    if (refs &&
        ((refs->ListFlags() & kSortFlags) || !(refs->ListFlags() & kListReuseSlots) ||
         refs->ElementSize() != static_cast<int32_t>(sizeof(TPageRefData)) + kUseCountBytes))
        ThrowError(kStatusBadPageData);
    const int32_t n = pages.Count();
    for (int32_t i = 1; i <= n; ++i) {
        CObject* o = pages.At(i);
        if (!CObject::IsA(o, kCPageClassTag)) ThrowError(kStatusBadPageData);
        auto* page = static_cast<CPage*>(o);
        // A page index that is merely wrong but within 0 to the count passes: FlattenExtra numbers
        // the pages anew. One beyond the count, or a page of another list, is refused.
        if (page->Pages() != this || page->PageIndex() < 0 || page->PageIndex() > n)
            ThrowError(kStatusBadPageData);
        const int16_t reference = page->CachedPageRef();
        // A page may remember no slot, but one it does remember must lie within the table.
        if (reference != 0 && (!refs || reference < 0 || reference > refs->Count()))
            ThrowError(kStatusBadPageData);
        if (!page->ContentsAddress().IsEmpty() &&
            !CObject::IsA(page->ContentsAddress().Object(), kCMivoComponentClassTag))
            ThrowError(kStatusBadPageData);
    }
    for (int32_t r = 1; refs && r <= refs->Count(); ++r) {
        if (!refs->ElementValid(r) || refs->UseCountAt(r) <= 0) continue;
        TPageRefData data;
        refs->GetAt(r, &data);
        // A reference past the pages names a page that went: it names nothing from now on.
        if (data.index > n) {
            data.index = 0;
            refs->ReplaceAt(r, &data);
        }
    }
    if (visibleIndex) {
        // The visible index holds page positions, so it can't be longer than the page list, and
        // each entry must name an existing page.
        if (visibleIndex->Count() > n) ThrowError(kStatusBadPageData);
        for (int32_t k = 1; k <= visibleIndex->Count(); ++k)
            if (const int32_t at = visibleIndex->At(k); at < 1 || at > n)
                ThrowError(kStatusBadPageData);
    }
}

namespace {

// The stored field has 16 bits, and 0 stands for every index that doesn't fit: 12 stays 12, while
// 70000 and negative numbers become 0.
uint16_t StoredLibraryLayout(int32_t index) {
    return index > 0 && index <= UINT16_MAX ? static_cast<uint16_t>(index) : uint16_t{0};
}

} // namespace

int32_t CPages::LibraryLayout() const {
    // The stored one alone was read or copied when the two disagree.
    return StoredLibraryLayout(libraryLayout) == storedLibraryLayout ? libraryLayout
                                                                     : storedLibraryLayout;
}

void CPages::SetLibraryLayout(int32_t index) {
    // Both are set together so that LibraryLayout finds them in agreement. After 70000 the stored
    // one is 0, which matches, and 70000 is answered. If 7 is then read or copied into the stored
    // one alone, they disagree and 7 is answered.
    libraryLayout = index;
    storedLibraryLayout = StoredLibraryLayout(index);
}

void CPages::FlattenExtra(int16_t phase, void* parameterBlock) {
    // Taken before the bracket below can change the flags; MasterPagesRead gets the state as it
    // was on entry.
    const bool savedPending = (flags & kPagesUpdatePending) != 0;
    if (phase == -16) {
        // What the cluster names is checked before anything is changed.
        CheckStored();
        // What was read is the library layout now: an index past the stored field that the
        // object held before would otherwise agree with the 0 read and come back.
        libraryLayout = storedLibraryLayout;
        {
            // The bracket's end takes the flag back (an unwinding one too); a read within an
            // open bracket leaves the outer one's end to mark as always.
            readBracket = changeDepth == 0;
            TPagesBracket bracket(this);
            // What the read changes of the stored fields marks the cluster; the bracket's
            // notice to the views does not.
            bool changedStored = false;
            // Walks backwards because DeletePage closes the gap: the positions still to be visited
            // don't move. Going through DeletePage also rewrites the references to the pages
            // behind.
            for (int32_t i = pages.Count(); i >= 1; --i)
                if (CPage* page = PageAt(i); page && page->Hidden()) {
                    DeletePage(page);
                    changedStored = true;
                }
            // Runs after the hidden pages are gone, so each index matches the final position, and
            // only pages whose index is wrong are touched.
            for (int32_t i = 1; i <= pages.Count(); ++i)
                if (PageAt(i)->PageIndex() != i) {
                    PageAt(i)->SetPageIndex(static_cast<int16_t>(i));
                    changedStored = true;
                }
            // A table without a used record is dropped; NewRefTable makes another when the next
            // reference is added.
            if (refs && refs->UsedCount() == 0) {
                refs->Release();
                refs = nullptr;
                changedStored = true;
            } else if (refs) {
                refs->DataTypeWasntPersistent(kRecPageRefData);
            }
            AttachPrintHandler();
            if (WrittenBeforePaperFormats()) {
                FixPageSize();
                changedStored = true;
            }
            if (changedStored) SetClusterDirty();
            // A hidden page gone, or the sizes read: the largest size is made anew.
            largestStale = true;
            NoteChangedIndex(1);
        }
    } else if (phase == kFlattenClusterWrite) {
        NoteOwedCopies();
    } else if (phase == kFlattenTakenOut) {
        ReleaseMasterUpdater();
        // The master pages are the document's, shared by its layouts: the layout lets go of
        // them, so that its going leaves them to the others.
        if (CMasterPages* list = MasterPageList()) list->RemoveDependent(this);
        // The address is emptied only after the layout has been taken off the master pages'
        // dependents.
        master = TAddress();
    }
    CMivoComponent::FlattenExtra(phase, parameterBlock);
    // Comes last, once the base class has dealt with the read and the pages are numbered.
    if (phase == -16) MasterPagesRead(savedPending);
}

// Closing the bracket may throw, so the destructor is allowed to. While another exception is
// already unwinding, a second one leaving here would end the program; a CException is then caught
// and released, and the first one goes on.
TPagesBracket::~TPagesBracket() noexcept(false) {
    if (std::uncaught_exceptions() == 0) {
        pages->EndChanges();
        return;
    }
    try {
        pages->EndChanges();
    } catch (CException* e) {
        e->Release();
    }
}

// Copies of a layout through the document's cloning: the whole layout (a document or component
// duplicated) or some of its pages as a new layout (pages copied or dragged elsewhere).
#include "calc/calculator/calc_interface.h"
#include "calc/format/format_list.h"
#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/lists/list.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/strings/str.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <vector>

namespace {

// The address of the layout's page-number formula.
constexpr uint32_t kNumberFormulaPart = 0x014B58FA;
// A copy's page list that the copy fills itself.
constexpr int kFilledByClone = 0;

// A new page list heading a new cluster in the container of the destination's document; the
// caller gets the creation reference.
CPages* NewPagesHead(CObject* destination) {
    CDocument* document = destination ? destination->Document() : nullptr;
    auto* store = document ? dynamic_cast<IClusterStore*>(document->ItemContainer()) : nullptr;
    if (!store) ThrowError(kStatusCloneRequestRefused);
    return NewClusterHead(store, kCPagesClassTag, [](CObject* placeholder) {
        return new CPages(placeholder, CPages::TApart{kFilledByClone});
    });
}

// Deletes every page of a layout, first to last (a page is hidden before it goes, as a deleted
// page is).
void DeleteAllPages(CPages* pages) {
    while (pages->PageCount() > 0) {
        CPage* page = pages->PageAt(1);
        page->SetPageFlags(static_cast<uint16_t>(page->PageFlags() | kPageHidden));
        pages->DeletePage(page);
    }
}

// A copy that fails at any step (its entering, or the copy of a page) leaves no layout made for
// it behind: the head made for it goes with its entry and its item, after the pages copied into
// it so far (each holds its layout).
void DropFailedLayoutHead(TClonePB* pb, CPages* head) {
    CMivoComponent::DropFailedHead(
        pb, head, [](CMivoComponent* pages) { DeleteAllPages(static_cast<CPages*>(pages)); });
}

// The page a token of a piece names: a page object, or a page list with a page reference.
CPage* PageOfPieceToken(const TToken* token) {
    CObject* object = token ? token->Object() : nullptr;
    if (CObject::IsA(object, kCPageClassTag)) return static_cast<CPage*>(object);
    if (!CObject::IsA(object, kCPagesClassTag)) return nullptr;
    const TValue* part = token->PartCode();
    if (!part || part->typeId != kPageRefValueType) return nullptr;
    return static_cast<CPages*>(object)->ResolvePageRef(
        static_cast<int16_t>(static_cast<uint16_t>(part->payload)));
}

} // namespace

CObject* CPages::Clone(TClonePB* pb) {
    // One page asked for into a page made for it: the page copies itself.
    if (pb->value1 == kClonePurposePiece && CObject::IsA(pb->result, kCPageClassTag) &&
        pb->element && pb->element->typeId == kPageRefValueType) {
        CPage* page =
            ResolvePageRef(static_cast<int16_t>(static_cast<uint16_t>(pb->element->payload)));
        if (!page) ThrowError(kStatusNotAToken);
        return page->Clone(pb);
    }
    const bool piece = pb->value1 == kClonePurposePiece && pb->element;
    CObject* made = piece ? ClonePages(pb, nullptr) : CloneComplete(pb);
    pb->result = made;
    return made;
}

void CPages::CopyCloneFields(CPages* copy, bool whole) const {
    copy->pageSize = pageSize;
    copy->maxSize = maxSize;
    copy->flags = flags;
    copy->numberOffset = numberOffset;
    copy->numberFormula = numberFormula;
    copy->paperRect = paperRect;
    copy->numberFormat = numberFormat;
    if (whole) {
        copy->tearFirst = tearFirst;
        copy->tearLast = tearLast;
        copy->SetLibraryLayout(LibraryLayout());
    }
    copy->SetClusterDirty();
}

void CPages::CloneFormulaInto(CPages* copy) {
    if (!numberFormula) return;
    auto* service = static_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
    if (!service) return;
    copy->numberFormula = 0;
    service->TransferFormula(TAddress(this, kNumberFormulaPart), TAddress(copy, kNumberFormulaPart),
                             0, nullptr, 0);
}

void CPages::TransferNumberFormat(CPages* source, int kind) {
    auto* from = dynamic_cast<CMivoDocument*>(source->Document());
    auto* to = dynamic_cast<CMivoDocument*>(Document());
    // In the same document the index names the same format.
    if (!from || !to || from == to) return;
    CFormatList* fromList = from->FormatList();
    CFormatList* toList = to->FormatList();
    const int32_t index =
        fromList && toList ? toList->TransferFormat(fromList, source->numberFormat, kind) : 0;
    SetNumberFormat(index > 0 ? static_cast<uint16_t>(index) : uint16_t{1});
}

CObject* CPages::CloneComplete(TClonePB* pb) {
    if (pb->value1 == kClonePurposePiece && pb->element) ThrowError(kStatusCloneRequestRefused);
    if (pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kStatusCloneRequestRefused);
    if (pb->phase == kClonePassMake) {
        const bool madeHere = !pb->result;
        CPages* head = nullptr;
        if (madeHere) pb->result = head = NewPagesHead(pb->destination ? pb->destination : this);
        try {
            CObject* made = CMivoComponent::Clone(pb);
            if (made == this || !CObject::IsA(made, kCPagesClassTag)) return made;
            auto* copy = static_cast<CPages*>(made);
            CopyCloneFields(copy, true);
            // The visible pages, in order; the hidden ones wait only for an undo of this layout.
            std::vector<TempRef<CPage>> shown;
            for (int16_t i = 1; i <= VisiblePageCount(); ++i)
                if (CPage* page = GetVisiblePage(i)) {
                    page->AddRef();
                    shown.emplace_back(page);
                }
            TPagesBracket bracket(copy);
            // A copy made into a component of its own kind may hold a first page already.
            if (!madeHere) DeleteAllPages(copy);
            for (TempRef<CPage>& page : shown)
                copy->CloneOnePage(page.Get(), pb->kind, pb->message, kNoPageIndex)->Release();
            copy->SetLargestSizeStale();
            return made;
        } catch (...) {
            DropFailedLayoutHead(pb, head);
            throw;
        }
    }
    if (pb->phase == kClonePassTransfer) {
        CObject* answer = CMivoComponent::Clone(pb);
        // Here the block names the source; this is the copy.
        auto* source = CObject::IsA(pb->destination, kCPagesClassTag)
                           ? static_cast<CPages*>(pb->destination)
                           : nullptr;
        if (!source || source == this) return answer;
        source->CloneFormulaInto(this);
        TransferNumberFormat(source, pb->kind);
        CMasterPages* list = source->MasterPageList();
        if (!list || !master.IsEmpty()) return answer;
        CMasterPages* followed = nullptr;
        if (list->Document() == Document()) {
            followed = list;
        } else if (auto* document = dynamic_cast<CMivoDocument*>(Document())) {
            CMivoDocument::TClonedPiece found;
            if (document->FindClone(list, nullptr, 1, &found) &&
                CObject::IsA(found.clone, kCMasterPagesClassTag))
                followed = static_cast<CMasterPages*>(found.clone);
        }
        // Without a copy of its master-page list the copy follows none.
        if (!followed) return answer;
        master = TAddress(followed, 0);
        followed->AddDependent(this);
        SetClusterDirty();
        if (followed == list) ValidateMasterPages();
        return answer;
    }
    if (pb->phase == kClonePassCleanup) AttachPrintHandler();
    return CMivoComponent::Clone(pb);
}

CObject* CPages::ClonePages(TClonePB* pb, const TToken* position) {
    if (!pb->element) ThrowError(kStatusCloneRequestRefused);
    if (pb->phase == kClonePassMake) {
        CPages* head = nullptr;
        if (!pb->result) pb->result = head = NewPagesHead(pb->destination ? pb->destination : this);
        try {
            CObject* made = CMivoComponent::Clone(pb);
            if (made == this || !CObject::IsA(made, kCPagesClassTag)) return made;
            auto* copy = static_cast<CPages*>(made);
            CopyCloneFields(copy, false);
            int32_t index = kNoPageIndex;
            if (position) {
                const TValue* part = position->PartCode();
                TPageRefData data;
                auto* at = CObject::IsA(position->Object(), kCPagesClassTag)
                               ? static_cast<CPages*>(position->Object())
                               : nullptr;
                if (!part || part->typeId != kPageRefValueType || !at ||
                    !at->GetPageRef(static_cast<int16_t>(static_cast<uint16_t>(part->payload)),
                                    &data))
                    ThrowError(kStatusNotAToken);
                index = data.index + ((data.flags & kPageRefAfter) ? 1 : 0);
            }
            // The pages first, held: copying may renumber them.
            std::vector<TempRef<CPage>> named;
            TTokenIterator it(pb->element, kTokenIteratePieces | 0x0700);
            TToken* token = nullptr;
            while (it.PlusPlus(&token))
                if (CPage* page = PageOfPieceToken(token)) {
                    page->AddRef();
                    named.emplace_back(page);
                }
            TPagesBracket bracket(copy);
            try {
                for (TempRef<CPage>& page : named) {
                    copy->CloneOnePage(page.Get(), pb->kind, nullptr, index)->Release();
                    if (position) ++index;
                }
            } catch (...) {
                copy->SetLargestSizeStale();
                throw;
            }
            copy->SetLargestSizeStale();
            return made;
        } catch (...) {
            DropFailedLayoutHead(pb, head);
            throw;
        }
    }
    if (pb->phase == kClonePassTransfer) {
        CObject* answer = CMivoComponent::Clone(pb);
        if (auto* source = dynamic_cast<CPages*>(pb->destination); source && source != this) {
            source->CloneFormulaInto(this);
            TransferNumberFormat(source, pb->kind);
        }
        return answer;
    }
    if (pb->phase == kClonePassCleanup) AttachPrintHandler();
    return CMivoComponent::Clone(pb);
}

void CPages::TearOff(CDocument* destination, int kind) {
    if (kind == 2) {
        SetLibraryLayout(ComponentIndex());
        SetClusterDirty();
        return;
    }
    if (!destination || !(kind == 1 || (kind == 0 && (ComponentFlags() & kCompTornOff)))) return;
    TempRef<TValue> part;
    if (!(flags & kPagesTearAll)) {
        // The range as set, either way round; a bound of 0 or past the pages falls back.
        const int16_t count = VisiblePageCount();
        const int16_t p = tearFirst == 0 || tearFirst > count ? 1 : static_cast<int16_t>(tearFirst);
        const int16_t q = tearLast == 0 || tearLast > count ? p : static_cast<int16_t>(tearLast);
        part.Attach(new TValue);
        for (int16_t i = std::min(p, q); i <= std::max(p, q); ++i)
            if (CPage* page = GetVisiblePage(i)) {
                TToken token(page, nullptr);
                part->AddToList(&token, true, true);
            }
    }
    CObject* copy = CloneComponentInto(destination, kCloneKindTearOff, TToken(this, part.Get()));
    if (!CObject::IsA(copy, kCPagesClassTag)) return;
    auto* torn = static_cast<CPages*>(copy);
    torn->SetAutoDelete(false);
    CObject* mine = MivoDocument() ? MivoDocument()->ComponentList() : nullptr;
    CObject* theirs = torn->MivoDocument() ? torn->MivoDocument()->ComponentList() : nullptr;
    CStr name;
    if (CObject::IsA(mine, kCComponentListClassTag) &&
        CObject::IsA(theirs, kCComponentListClassTag) &&
        static_cast<CComponentList*>(mine)->GetComponentName(ComponentIndex(), &name) &&
        !name.IsEmptyOrWhite() &&
        static_cast<CComponentList*>(theirs)->ComponentValid(torn->ComponentIndex()))
        static_cast<CComponentList*>(theirs)->SetComponentName(torn->ComponentIndex(), name);
    torn->SetLibraryLayout(ComponentIndex());
    torn->SetClusterDirty();
}

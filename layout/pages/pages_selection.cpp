#include "layout/pages/pages_selection.h"

#include "components/kernel/container_views.h"
#include "components/commands/mouse_command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/class_list.h"
#include "core/kernel/token_accessor.h"
#include "runtime/application/application.h"
#include "runtime/hooks/scrap_service.h"
#include "runtime/hooks/selection_export.h"
#include "transfer/tokens/token_data.h"
#include "storage/documents/document.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "layout/pages/layout_print_handler.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/pages/pages_undoer.h"
#include "layout/pages/master_page.h"
#include "core/kernel/token_iterator.h"
#include "storage/documents/mivo_document.h"
#include "runtime/application/actors/context_target.h"
#include "ui/views/view.h"
#include "ui/views/view_list.h"

#include <algorithm>

TClass CPagesSelection::sClass(kCPagesSelectionClassTag, kCMivoSelClassTag, 0,
                               &CPagesSelection::RegisterClass);

namespace {

uintptr_t SelectAllHandler(CPagesSelection* self, TMessage* message) {
    if (!message->IsQuery()) self->SelectAll();
    return 0;
}

uintptr_t ClearHandler(CPagesSelection* self, TMessage* message) {
    if (message->IsQuery()) {
        TValue out;
        return static_cast<uint32_t>(self->GetProperty(kPropSelCanDelete, &out, nullptr, false));
    }
    return static_cast<uint32_t>(self->ClearPages(message->MessageTag()));
}

uintptr_t PasteHandler(CPagesSelection* self, TMessage* message) {
    return static_cast<uint32_t>(self->Paste(message));
}

uintptr_t CopyHandler(CPagesSelection* self, TMessage* message) {
    if (message->IsQuery()) {
        TValue out;
        return static_cast<uint32_t>(self->GetProperty(kPropSelCanCopy, &out, nullptr, false));
    }
    TempRef<TValue> mode(message->LookupElement(kElemSelClipboardMode, kTypeInt16));
    self->CopyToClipboard(message, mode ? mode->GetInt16() : int16_t{0});
    return 0;
}

uintptr_t ToAllContentsHandler(CPagesSelection* self, TMessage* message) {
    if (!message->IsQuery()) self->ToAllContents(message);
    return 0;
}

// A move or copy of the selection to a place: at a place of a page list the selected pages go
// there together (one step of undo); elsewhere each selected page is asked in turn.
uintptr_t MoveCopyHandler(CPagesSelection* self, TMessage* message) {
    TempRef<TValue> place(message->LookupElement(kElemContainer));
    CObject* at =
        place && TToken::IsToken(place.Get()) ? **static_cast<const TToken*>(place.Get()) : nullptr;
    if (!CObject::IsA(at, kCPagesClassTag) || message->IsQuery()) {
        TempRef<TValue> direct(message->LookupElement(kElemDirectObject));
        return static_cast<uint32_t>(self->Dispatch(message, direct.Get()));
    }
    TMessage exchange(kMsgSetDataFromToken, nullptr);
    exchange.SetElement(kElemDirectObject, place.Get(), true);
    TToken source(self, nullptr);
    exchange.SetElement(kElemSourceToken, &source, true);
    TValue flavor(kTypeTag, kCPagesSelectionClassTag);
    exchange.SetElement(kElemFlavor, &flavor, true);
    // The view the pages were dropped in: its window's selection takes copies.
    if (TempRef<TValue> view(message->LookupElement(kElemSelDropView)); view)
        exchange.SetElement(kElemSelDropView, view.Get(), true);
    int16_t mode = message->MessageTag() == kMsgCopyData ? kModeCopy : kModeDefault;
    TValue modePointer(kTypeInt16Pointer, reinterpret_cast<uintptr_t>(&mode));
    exchange.SetElement(kElemModePointer, &modePointer, true);
    TempRef<CObject> held(at);
    at->AddRef();
    return static_cast<uint32_t>(at->Message(&exchange));
}

uintptr_t ExportHandler(CPagesSelection* self, TMessage* message) {
    return static_cast<uint32_t>(self->Export(message));
}

// A change of an object the selection watches goes on to the selection's target.
uintptr_t ChangedHandler(CPagesSelection* self, TMessage* message) {
    if (CContextTarget* target = self->ContextTarget()) target->ForwardNotification(message);
    return 0;
}

// The insertion kind at the end of a layout.
constexpr uint32_t kPositionEnd = 0x656E6420; // 'end '
// A property of the selection that names no page: nothing takes it here.
constexpr uint32_t kPropNotForPages = 0x0146085A;
// A property parameter that addresses the page list itself.
constexpr uint32_t kTypeClassParameter = 0x00077800;
// The Ctrl modifier that the selection keeps for its own clicks while it is current.
constexpr uint8_t kSelectionCtrl = 0x10;
// A message for the contents of every page of the layout.
constexpr uint32_t kMsgToAllContents = 0x01454880;
// The change notice of an object the selection watches.
constexpr uint32_t kMsgObjectChanged = 0x0003C334;

bool NamesThePageList(const TValue* parameter) {
    return parameter && parameter->typeId == kTypeClassParameter &&
           static_cast<uint32_t>(parameter->payload) == kCPagesClassTag;
}

CObject* MakeStoredSelection(const RItem& item, TClassInstanceSize size) {
    return new CPagesSelection(item, size);
}

} // namespace

void CPagesSelection::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPagesSelection), &MakeStoredSelection);
    RegisterMessageMethod(&sClass, kMsgSelectAllCommand, &SelectAllHandler);
    RegisterMessageMethod(&sClass, kMsgSelDelete, &ClearHandler);
    RegisterMessageMethod(&sClass, kMsgSelPaste, &PasteHandler);
    RegisterMessageMethod(&sClass, kMsgSelClipboard, &CopyHandler);
    RegisterMessageMethod(&sClass, kMsgObjectChanged, &ChangedHandler);
    RegisterMessageMethod(&sClass, kMsgToAllContents, &ToAllContentsHandler);
    RegisterMessageMethod(&sClass, kMsgMoveData, &MoveCopyHandler);
    RegisterMessageMethod(&sClass, kMsgExportSelection, &ExportHandler);
    RegisterMessageMethod(&sClass, kMsgExportSelection | kMsgQueryBit, &ExportHandler);
    RegisterMessageMethod(&sClass, kMsgCopyData, &MoveCopyHandler);
}

CPagesSelection::CPagesSelection(const CObject* owner, CPages* pages, CContextTarget* target,
                                 CView* view)
    : CMivoSel(owner, target, pages, 0, view) {}

CPagesSelection::CPagesSelection(const RItem& item, TClassInstanceSize size)
    : CMivoSel(item, size) {}

// A mark and selected pages never coexist, so one clearing gives back everything.
CPagesSelection::~CPagesSelection() {
    Clear(true);
}

CPages* CPagesSelection::Pages() const {
    CMivoComponent* component = Component();
    return CObject::IsA(component, kCPagesClassTag) ? static_cast<CPages*>(component) : nullptr;
}

int16_t CPagesSelection::IndexOf(CPage* page) const {
    CPages* pages = Pages();
    if (!page || !pages) return 0;
    for (size_t i = 0; i < refs.size(); ++i)
        if (pages->ResolvePageRef(refs[i]) == page) return static_cast<int16_t>(i + 1);
    return 0;
}

bool CPagesSelection::Contains(CPage* page) const {
    return IndexOf(page) != 0;
}

CPage* CPagesSelection::PageAt(int16_t index) const {
    CPages* pages = Pages();
    if (!pages || index < 1 || index > Count()) return nullptr;
    return pages->ResolvePageRef(refs[static_cast<size_t>(index - 1)]);
}

bool CPagesSelection::Insert(CPage* page) {
    CPages* pages = Pages();
    if (!page || !pages || page->Pages() != pages || Contains(page)) return false;
    const int16_t at = pages->GetPageIndex(page);
    const int16_t ref = page->MakePageRef(0);
    // In page order: before the first selected page that lies behind the new one.
    auto place = std::find_if(refs.begin(), refs.end(), [&](int16_t other) {
        CPage* shown = pages->ResolvePageRef(other);
        return shown && pages->GetPageIndex(shown) > at;
    });
    refs.insert(place, ref);
    NotifyViews(true, page, 0);
    return true;
}

void CPagesSelection::AddPage(CPage* page) {
    CPages* pages = Pages();
    if (!page || !pages || page->Pages() != pages) return;
    if (insertMark) Clear(true);
    if (Insert(page)) SelectionChanged();
}

void CPagesSelection::RemovePage(CPage* page) {
    const int16_t index = IndexOf(page);
    if (!index) return;
    const int16_t ref = refs[static_cast<size_t>(index - 1)];
    refs.erase(refs.begin() + (index - 1));
    NotifyViews(false, page, 0);
    if (CPages* pages = Pages()) pages->FreePageRef(ref);
    SelectionChanged();
}

void CPagesSelection::Clear(bool quiet) {
    CPages* pages = Pages();
    if (insertMark) {
        uint16_t flags = 0;
        if (CPage* page = InsertMarkPage(&flags)) NotifyViews(false, page, flags);
        if (pages) pages->FreePageRef(insertMark);
        insertMark = 0;
        return;
    }
    if (refs.empty()) return;
    std::vector<int16_t> dropped;
    dropped.swap(refs);
    if (pages)
        for (const int16_t ref : dropped) {
            if (CPage* page = pages->ResolvePageRef(ref)) NotifyViews(false, page, 0);
            pages->FreePageRef(ref);
        }
    if (!quiet) SelectionChanged();
}

void CPagesSelection::SetInsertMark(CPage* page, int16_t flags) {
    CPages* pages = Pages();
    const uint16_t mark = static_cast<uint16_t>(flags) & kPageRefInsertion;
    if (!page || !pages || page->Pages() != pages || !mark) return;
    uint16_t now = 0;
    if (InsertMarkPage(&now) == page && now == mark) return;
    Clear(false);
    insertMark = page->MakePageRef(mark);
    NotifyViews(true, page, mark);
    SelectionChanged();
}

void CPagesSelection::ExtendToPage(CPage* page) {
    CPages* pages = Pages();
    if (!page || !pages || page->Pages() != pages) return;
    if (insertMark) Clear(true);
    if (Contains(page)) {
        RemovePage(page);
        return;
    }
    Insert(page);
    if (Count() > 1) {
        // The neighbour: the next selected page when the new one came first, else the one
        // before it.
        const int16_t at = IndexOf(page);
        CPage* neighbour = PageAt(static_cast<int16_t>(at == 1 ? 2 : at - 1));
        if (neighbour) {
            const int16_t a = pages->GetPageIndex(page), b = pages->GetPageIndex(neighbour);
            for (int16_t i = static_cast<int16_t>(std::min(a, b) + 1); i < std::max(a, b); ++i) {
                CPage* between = pages->PageAt(i);
                if (between && !between->Hidden()) Insert(between);
            }
        }
    }
    SelectionChanged();
}

void CPagesSelection::NotifyViews(bool on, CPage* page, int32_t flags) {
    CPages* pages = Pages();
    if (!pages || !page) return;
    CContextTarget* mine = ContextTarget();
    TViewsIterator it(pages->ViewsField(), pages->ViewsAreList());
    CObject* element = nullptr;
    while (it.PlusPlus(&element)) {
        auto* shown = dynamic_cast<IPagesView*>(element);
        auto* view = dynamic_cast<CView*>(element);
        if (!shown || !view) continue;
        uint16_t targetFlags = 0;
        if (mine && view->DispatchTargetObject(&targetFlags) != mine) continue;
        shown->PageHiliteChanged(on, page, flags);
    }
}

void CPagesSelection::RevealSelection(uint16_t) {
    CPages* pages = Pages();
    CView* view = FocusView();
    if (!pages || !view) return;
    CPage* page = InsertMarkPage(nullptr);
    if (!page) {
        RemoveDeadRefs();
        page = PageAt(1);
    }
    if (!page) return;
    // The page's top-left corner, in the page's own coordinates.
    struct {
        int32_t count = 1;
        TPoint point{1, 0};
    } corner;
    TValue shape(kTypeScrollPolygon, reinterpret_cast<uintptr_t>(&corner));
    TToken token;
    pages->MakeToken(&token, page);
    TMessage reveal(kMsgScrollIntoView, nullptr, 0, 2, kElemScrollPolygon, kEncodeCopy, &shape,
                    kElemScrollContainer, kEncodeCopy, &token);
    TempRef<CView> hold(view);
    view->AddRef();
    view->Message(&reveal);
}

CPage* CPagesSelection::InsertMarkPage(uint16_t* flags) const {
    CPages* pages = Pages();
    TPageRefData data;
    if (!insertMark || !pages || !pages->GetPageRef(insertMark, &data)) return nullptr;
    if (flags) *flags = data.flags & kPageRefInsertion;
    // A mark is no page reference of its own kind: its index names the page it stands by.
    return pages->PageAt(static_cast<int32_t>(data.index));
}

void CPagesSelection::RemoveDeadRefs() {
    CPages* pages = Pages();
    if (!pages) return;
    for (size_t i = refs.size(); i-- > 0;) {
        if (pages->ResolvePageRef(refs[i])) continue;
        const int16_t ref = refs[i];
        refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(i));
        pages->FreePageRef(ref);
    }
}

void CPagesSelection::GetSelectionToken(TValue* out) {
    if (!out) return;
    out->Dispose();
    CPages* pages = Pages();
    if (!pages) return;
    RemoveDeadRefs();
    if (refs.empty()) {
        TToken whole(pages, nullptr);
        out->Set(&whole, true);
        return;
    }
    for (int16_t i = 1; i <= Count(); ++i)
        if (CPage* page = PageAt(i)) {
            TToken token(page, nullptr);
            out->AddToList(&token, true, true);
        }
}

int32_t CPagesSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    const bool selected = Count() > 0;
    switch (tag) {
    case kPropSelPieceCount:
        if (out) out->Set(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(Count())));
        return 0;
    case kPropSelCanCopy:
    case kPropSelCanDelete:
        return selected ? 0 : kErrNothingSelected;
    case kPropSelCanPaste:
        return selected || insertMark ? 0 : kErrNothingSelected;
    case kPropSelInfoWindow:
        if (!selected && !insertMark) return kErrNothingSelected;
        if (out) out->Set(kTypeTag, kCPagesClassTag);
        return 0;
    case kPropGivenFlavors:
        // Its pages, as a selection of pages and as pages of its page list.
        if (out) {
            out->AddToList(kTypeTag, kCPagesSelectionClassTag, true);
            if (CPages* pages = Pages()) out->AddToList(kTypeTag, pages->ClassTag(), true);
        }
        return 0;
    case kPropInsertionToken: {
        CPages* pages = Pages();
        if (!pages) return kStatusRefused;
        if (!out) return 0;
        TToken token;
        if (InsertMarkPage(nullptr)) {
            // The token keeps a use of the mark's reference of its own.
            pages->UsePageRef(insertMark);
            auto* part = new TValue(kPageRefValueType,
                                    static_cast<uint32_t>(static_cast<uint16_t>(insertMark)));
            try {
                token.SetToken(kPageTokenType, pages, part);
            } catch (...) {
                part->Release();
                pages->FreePageRef(insertMark);
                throw;
            }
            part->Release();
        } else {
            token.SetToken(pages, nullptr);
        }
        out->AddToList(&token, true, true);
        return 0;
    }
    case kPropOfferedTags1:
    case kPropOfferedTags2: {
        // A single selected page offers its view too.
        if (!out) return 0;
        CPages* pages = Pages();
        TValue listed;
        const int32_t status =
            pages ? pages->GetProperty(tag, &listed, parameter, flag) : kStatusRefused;
        OfferTags(out, Count() == 1, status, listed);
        return 0;
    }
    case kOfferedViewTag:
        // The view of the first selected page.
        if (CPage* page = selected ? PageAt(1) : nullptr)
            return page->GetProperty(tag, out, parameter, flag);
        return CMivoSel::GetProperty(tag, out, parameter, flag);
    case kPropPagePrintHandler:
    case kPropPageSetupKind: {
        // The page setup of the one selected page, or of the master page it follows when that
        // has print settings of its own.
        if (Count() != 1) return CMivoSel::GetProperty(tag, out, parameter, flag);
        CPage* page = PageAt(1);
        if (!page) return kStatusBadParameter;
        CPage* setup = page;
        const bool followsMasters = Pages() && Pages()->MasterPageList();
        CMPagePart* master = followsMasters ? page->MasterPage(false) : nullptr;
        if (followsMasters && (tag == kPropPageSetupKind || master)) {
            if (!master || !(master->PageFlags() & kPageOwnPrint)) return kStatusNotAvailable;
            setup = master;
        }
        if (!out) return 0;
        if (tag == kPropPageSetupKind) {
            out->Set(kTypeTag, kPageSetupKindTag);
            return 0;
        }
        TempRef<CLayoutPrintHandler> handler(new CLayoutPrintHandler(setup));
        out->Set(handler.Get(), kCLayoutPrintHandlerClassTag);
        return 0;
    }
    case kPropConvertClass:
        // Pages of a layout become master pages, master pages become pages.
        if (out) {
            CPages* pages = Pages();
            const bool masters = pages && pages->ClassTag() != kCPagesClassTag;
            out->Set(kTypeTag, masters ? kCPageClassTag : kCMasterPageClassTag);
        }
        return 0;
    default:
        return CMivoSel::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CPagesSelection::GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    if (tag == kPropContextMenu && !parameter && out) {
        TResSpec menu;
        menu.id = kPagesContextMenu;
        menu.domain = BaseDomain();
        out->AddToList(kTypeMenuResource, &menu, static_cast<int16_t>(sizeof menu), false, true);
        return 0;
    }
    return CMivoSel::GetSelProperty(tag, out, parameter, flag);
}

void CPagesSelection::SelectAll() {
    CPages* pages = Pages();
    if (!pages) return;
    if (insertMark) Clear(true);
    bool added = false;
    for (int16_t i = 1; i <= pages->VisiblePageCount(); ++i)
        if (CPage* page = pages->GetVisiblePage(i)) added |= Insert(page);
    if (added) SelectionChanged();
}

int32_t CPagesSelection::ClearPages(uint32_t kind) {
    CPages* pages = Pages();
    if (!pages) return kErrNothingSelected;
    pages->WantChange(0, 0, nullptr);
    RemoveDeadRefs();
    if (refs.empty()) return kErrNothingSelected;
    int16_t visible = 0;
    for (int16_t i = 1; i <= Count(); ++i)
        if (CPage* page = PageAt(i); page && !page->Hidden()) ++visible;
    if (visible >= pages->VisiblePageCount()) return kErrCannotDeleteAllPages;
    auto* record = new CPagesUndoer(pages, kind, kMsgDelete);
    try {
        TPagesBracket bracket(pages);
        std::vector<int16_t> dropped;
        dropped.swap(refs);
        for (const int16_t ref : dropped) {
            CPage* page = pages->ResolvePageRef(ref);
            if (page) {
                NotifyViews(false, page, 0);
                pages->NoteChangedIndex(pages->GetPageIndex(page));
            }
            pages->FreePageRef(ref);
            if (page && !page->Hidden()) pages->ShowHidePage(page, false, record);
        }
        pages->ValidateMasterPages();
    } catch (...) {
        pages->RecordUndo(record); // the pages hidden so far stay undoable
        throw;
    }
    pages->RecordUndo(record);
    pages->SetClusterDirty();
    if (CMivoDocument* document = pages->MivoDocument()) document->DocuIncDirty();
    SelectionChanged();
    return 0;
}

int32_t CPagesSelection::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    CPages* pages = Pages();
    if (!pages) return kStatusRefused;
    pages->WantChange(0, 0, nullptr);
    const int32_t own = SetSelProperty(tag, value, parameter);
    if (own != kStatusRefused) return own;
    if (NamesThePageList(parameter)) return pages->SetProperty(tag, value, parameter);
    if (tag == kPropNotForPages) return kStatusRefused;
    if (tag == kPropFacingPages) {
        const int32_t answer = pages->SetProperty(tag, value, parameter);
        if (answer == kStatusChanged && Count() > 0) RevealSelection(0);
        return answer;
    }
    RemoveDeadRefs();
    if (Count() == 0) return pages->SetProperty(tag, value, parameter);
    bool taken = false;
    int32_t answer = kStatusRefused;
    // The pages held: a change may renumber them.
    std::vector<TempRef<CPage>> selected;
    for (int16_t i = 1; i <= Count(); ++i)
        if (CPage* page = PageAt(i)) {
            page->AddRef();
            selected.emplace_back(page);
        }
    for (TempRef<CPage>& page : selected) {
        const int32_t status = page->SetProperty(tag, value, parameter);
        if (status == kStatusRefused) break;
        if (status >= 0) {
            taken = true;
            answer = status;
        }
    }
    return taken ? answer : pages->SetProperty(tag, value, parameter);
}

void CPagesSelection::Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) {
    if (kind == 0 && code == 0 && (flags & 0x02)) CMouseCommand::ReserveModifiers(kSelectionCtrl);
    if (kind == 0 && code == 2 && (flags & 0x02)) CMouseCommand::ReserveModifiers(0);
    if (kind == 0 && code == 2 && (flags & 0x01) && other) Clear(true);
    CMivoSel::Notify(code, flags, kind, other);
}

int32_t CPagesSelection::TokenAccessor(int32_t request, void* params) {
    CPages* pages = Pages();
    if (request == kTokRequestPiece && pages && params) {
        auto* p = static_cast<TTokPieceParams*>(params);
        if (p->destination &&
            (p->propertyTag == kCPagesClassTag || p->propertyTag == pages->ClassTag())) {
            p->destination->SetToken(pages, nullptr);
            return 0;
        }
    }
    if (request == kTokRequestInsertionPos && pages && params) {
        auto* p = static_cast<TTokPositionParams*>(params);
        if (p->position == 0) {
            p->position = kPositionEnd;
            return pages->TokenAccessor(request, params);
        }
    }
    return CMivoSel::TokenAccessor(request, params);
}

CObject* CPagesSelection::Clone(TClonePB* pb) {
    if (!pb || pb->phase != kClonePassMake || pb->result || pb->done) return nullptr;
    const bool piece = pb->value1 == kClonePurposePiece;
    if (pb->value1 != 0 && !piece) ThrowError(kStatusCloneRequestRefused);
    if (piece && pb->element && !pb->element->IsEmpty()) ThrowError(kStatusNotAToken);
    CPages* pages = Pages();
    if (!pages || !CObject::IsA(pb->destination, kCDocumentClassTag)) return nullptr;
    auto* document = static_cast<CDocument*>(pb->destination);
    TempRef<TValue> selected;
    selected.Attach(new TValue);
    GetSelectionToken(selected.Get());
    TToken whole(pages, selected.Get());
    TToken made;
    document->ClonePiece(&whole, &made, nullptr, nullptr);
    return nullptr;
}

namespace {

// The page symbol of a drag, in points about the mouse: the tab above the page's top edge and
// the page below it; the stack's second sheet is offset down and to the right.
constexpr Fixed kDragPageWidth = 50 * 65536;
constexpr Fixed kDragPageHeight = 60 * 65536;
constexpr Fixed kDragPageLeft = -25 * 65536;
constexpr Fixed kDragTabHeight = 10 * 65536;
constexpr Fixed kDragLayoutTabRight = 15 * 65536;
constexpr Fixed kDragMasterTabHalf = 20 * 65536;
constexpr Fixed kDragStackOffset = 10 * 65536;

} // namespace

void CPagesSelection::PrepareDrag(ISelectionDragger* dragger, bool withData) {
    if (!dragger) return;
    CPages* pages = Pages();
    const bool masters = pages && pages->IsA(kCMasterPagesClassTag);
    if (masters)
        dragger->AddOutlineSquare(-kDragMasterTabHalf, -kDragTabHeight, kDragMasterTabHalf, 0);
    else
        dragger->AddOutlineSquare(kDragPageLeft, -kDragTabHeight, kDragLayoutTabRight, 0);
    dragger->AddOutlineSquare(kDragPageLeft, 0, kDragPageLeft + kDragPageWidth, kDragPageHeight);
    if (Count() > 1)
        dragger->AddOutlineSquare(kDragPageLeft + kDragStackOffset, kDragStackOffset,
                                  kDragPageLeft + kDragPageWidth + kDragStackOffset,
                                  kDragPageHeight + kDragStackOffset);
    // The drop targets learn whether a single master page's part is dragged (the page view
    // names the object dragged with the drag).
    const TValue* named = dragger->SourceRefCon();
    const auto* object = named && named->typeId == kTypeDraggedPage
                             ? reinterpret_cast<const CObject*>(named->payload)
                             : nullptr;
    const bool singlePart = Count() == 1 && CObject::IsA(object, kCMPagePartClassTag);
    dragger->SetSourceRefCon(TValue(kTypeBoolean, static_cast<uintptr_t>(singlePart)));
    if (!withData) return;
    TValue tokens;
    GetSelectionToken(&tokens);
    TTokenIterator walk(&tokens, kTokenIterateAsStored);
    TToken* token = nullptr;
    while (walk.PlusPlus(&token))
        if (CObject::IsA(**token, kCPageClassTag)) dragger->AddDragToken(*token);
}

int32_t CPagesSelection::Export(TMessage* message) {
    CPages* pages = Pages();
    if (message->IsQuery() && (!pages || Count() == 0)) return kStatusNotAvailable;
    if (!pages) ThrowError(kStatusMissing);
    TempRef<TValue> selected;
    selected.Attach(new TValue);
    GetSelectionToken(selected.Get());
    TToken piece(pages, selected.Get());
    return AnswerOrExportSelection(&piece, this, message);
}

void CPagesSelection::CopyToClipboard(TMessage* message, int16_t mode) {
    CPages* pages = Pages();
    if (!pages) ThrowError(kStatusMissing);
    if (Count() == 0) ThrowError(kErrNothingSelected);
    TempRef<TValue> selected;
    selected.Attach(new TValue);
    GetSelectionToken(selected.Get());
    CMivoSel::CopyPieceToScrap(TToken(pages, selected.Get()), mode, message);
}

int32_t CPagesSelection::Paste(TMessage* message) {
    CPages* pages = Pages();
    if (!pages || !gApplication) ThrowError(kStatusMissing);
    pages->WantChange(0, 0, nullptr);
    // The service is held (and released on every path) for the whole paste.
    TempRef<IScrapService> scrap(
        static_cast<IScrapService*>(gApplication->AcquireScrapService(IID_IScrapService)));
    if (!scrap->HasData()) return kStatusSelScrapEmpty;
    const int32_t allowed = GetProperty(kPropSelCanPaste, nullptr, nullptr, false);
    if (allowed < 0 || (message && message->IsQuery())) return allowed;
    if (NeedsRecording()) RecordSelection(gApplication->Recorder());
    TValue data;
    const int32_t got = scrap->GetData(&data);
    if (got < 0) ThrowError(got);
    TMessage set(kMsgSelSetData, nullptr);
    set.SetElement(kElemSelValue, &data, true);
    TValue mode(kTypeInt16, static_cast<uintptr_t>(kClipboardPaste));
    set.SetElement(kElemSelClipboardMode, &mode, true);
    TValue pasting(this, kClassSelPasting);
    set.SetElement(kElemSelPastingSelection, &pasting, true);
    TempRef<CPages> held(pages);
    pages->AddRef();
    return static_cast<int32_t>(pages->Message(&set));
}

void CPagesSelection::ToAllContents(TMessage* message) {
    CPages* pages = Pages();
    if (!pages || !message) return;
    // Every page, hidden ones too, held: what the contents do may change the layout.
    std::vector<TempRef<CPage>> all;
    for (int32_t i = 1; i <= pages->PageCount(); ++i)
        if (CPage* page = pages->PageAt(i)) {
            page->AddRef();
            all.emplace_back(page);
        }
    for (TempRef<CPage>& page : all) {
        CMivoComponent* contents = page->Contents();
        if (!contents) continue;
        TMessage copy(*message);
        copy.DeleteElement(kElemDirectObject);
        copy.SetReceiver(contents);
        contents->Message(&copy);
    }
}

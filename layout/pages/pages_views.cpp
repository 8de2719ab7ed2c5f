// The page list's views: the layout views that show its pages register here; the list tells
// them how to arrange the pages, hands each row its pages, has them redraw or arrange anew when
// pages change, scrolls them to a page, and keeps the paper ink.
#include "layout/pages/pages.h"

#include "components/component_list/dummy_comp.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages_selection.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/view.h"
#include "ui/views/view_list.h"
#include "ui/views/windows/window.h"
#include "ui/views/window_target_hold.h"

namespace {

TLayoutViewMaker sLayoutViewMaker = nullptr;

IPagesView* AsPagesView(CObject* view) {
    return dynamic_cast<IPagesView*>(view);
}

// Calls `each` with every view of the page list that answers the view interface.
template <class Each>
void ForEachPagesView(CObject* holder, bool isList, Each each) {
    if (!holder) return;
    TViewsIterator it(holder, isList);
    CObject* element = nullptr;
    while (it.PlusPlus(&element))
        if (IPagesView* view = AsPagesView(element)) each(view);
}

// The view-creation message (named with the placeholder component's): the page list makes a
// layout view of its own window.

uintptr_t CreateViewMessage(CObject* self, TMessage* message) {
    TempRef<TValue> kind(message->LookupElement(kElemViewKind));
    TempRef<TValue> out(message->LookupElement(kElemViewResult));
    if (!kind || !out || out->typeId != kTypeViewResult || !out->payload)
        return static_cast<uint32_t>(kStatusBadParameter);
    if (static_cast<uint32_t>(kind->payload) != kViewKindOwnWindow)
        return static_cast<uint32_t>(kStatusBadParameter);
    if (message->IsQuery()) return 0;
    CView* view = static_cast<CPages*>(self)->CreateView(nullptr, false);
    if (!view) return static_cast<uint32_t>(kStatusMissing);
    *reinterpret_cast<CObject**>(out->payload) = view;
    return 0;
}

constexpr int32_t kStatusNoSuchPlace = static_cast<int32_t>(0x8003C058);
// A part naming something inside a page's contents: the low 16 bits are the part within the
// contents, the high 16 bits the page's reference.
constexpr uint32_t kContentsPartType = 0x01499000;
// The token whose window the selection is made in.
constexpr uint32_t kElemSelectWindow = 0x0007D287;

// Selects what the target names: something in a page's contents (the contents select it), or
// a page or an insertion point between pages in the window's page selection.
uintptr_t SelectMessage(CObject* self, TMessage* message) {
    auto* pages = static_cast<CPages*>(self);
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    if (!target || !TToken::IsToken(target.Get()) ||
        **static_cast<const TToken*>(target.Get()) != pages)
        ThrowError(kStatusNoSuchObject);
    const TValue* part = static_cast<const TToken*>(target.Get())->PartCode();
    if (!part) ThrowError(kStatusNoSuchPlace);
    if (part->typeId == kContentsPartType) {
        const auto code = static_cast<uint32_t>(part->payload);
        CPage* page = pages->ResolvePageRef(static_cast<int16_t>(code >> 16));
        CMivoComponent* contents = page ? page->Contents() : nullptr;
        if (!contents) ThrowError(kStatusNoSuchObject);
        TMessage inside(*message);
        inside.DeleteElement(kElemDirectObject);
        auto* within = new TValue(kContentsPartType, code & 0xFFFFu);
        TToken there;
        there.SetToken(contents, within);
        within->Release();
        inside.AddElement(kElemDirectObject, &there, true);
        TempRef<CMivoComponent> held(contents);
        contents->AddRef();
        return contents->Message(&inside);
    }
    TPageRefData data;
    if (part->typeId != kPageRefValueType ||
        !pages->GetPageRef(static_cast<int16_t>(part->payload), &data))
        ThrowError(kStatusNoSuchPlace);
    const uint16_t mark = data.flags & kPageRefInsertion;
    CPage* page = nullptr;
    if (mark) {
        if (data.index < 1 || data.index > pages->PageCount()) ThrowError(kStatusNoSuchPlace);
        page = pages->PageAt(data.index);
    } else {
        page = pages->ResolvePageRef(static_cast<int16_t>(part->payload));
    }
    if (!page) ThrowError(kStatusNoSuchPlace);
    CWindow* window = nullptr;
    if (TempRef<TValue> option(message->LookupElement(kElemSelectWindow));
        option && TToken::IsToken(option.Get())) {
        CObject* named = **static_cast<const TToken*>(option.Get());
        if (CObject::IsA(named, kCWindowClassTag)) window = static_cast<CWindow*>(named);
    }
    CPagesSelection* selection = pages->ScrollTo(page, nullptr, window, 0, true);
    if (!selection) return 0;
    TempRef<CPagesSelection> held(selection);
    selection->AddRef();
    // The first selection of a command replaces what was selected; later ones add to it.
    if (!CUIThread::TestStateFlagInCur(kUIStateSelectionsAddUp)) {
        selection->Clear(false);
        CUIThread::SetStateFlagInCur(kUIStateSelectionsAddUp);
    }
    if (mark)
        selection->SetInsertMark(page, static_cast<int16_t>(mark));
    else
        selection->AddPage(page);
    return 0;
}

} // namespace

void CPages::RegisterViewMessages() {
    RegisterMessageMethod(&sClass, kMsgCreateView, &CreateViewMessage);
    RegisterMessageMethod(&sClass, kMsgSelect, &SelectMessage);
}

TLayoutViewMaker SetLayoutViewMaker(TLayoutViewMaker maker) {
    const TLayoutViewMaker before = sLayoutViewMaker;
    sLayoutViewMaker = maker;
    return before;
}

void CPages::AddView(CView* view) {
    if (view) ViewsAddView(&views, &viewsIsList, view, false);
}

void CPages::RemoveView(CView* view) {
    if (view) ViewsRemoveView(&views, &viewsIsList, view, false);
}

TIterator* CPages::GetViewsIterator(const TValue*, uint32_t viewKind) {
    if (!views || viewKind == kViewKindContainer) return nullptr;
    return new TViewsIterator(views, viewsIsList);
}

CView* CPages::CreateView(IVLUnknown* controller, bool overview) {
    if (!sLayoutViewMaker) return nullptr;
    // A master-page list shows its master pages, never as an overview.
    const bool masters = IsA(kCMasterPagesClassTag);
    return sLayoutViewMaker(this, controller, masters, masters ? false : overview);
}

void CPages::GetViewLayoutInfo(TPageViewLayoutInfo* info) {
    if (!info) return;
    *info = TPageViewLayoutInfo{};
    const int16_t count = VisiblePageCount();
    info->rows = count;
    if (flags & kPagesFacing) {
        info->columns = 2;
        // An even offset gives page 1 an odd number: it stands alone on the right.
        const int32_t places = count + ((numberOffset % 2 == 0) ? 1 : 0);
        info->rows = static_cast<int16_t>((places + 1) / 2);
    }
}

void CPages::GetPagesForViews(int16_t first, int32_t count, CPage** out) {
    if (!out) return;
    int32_t place = first;
    if ((flags & kPagesFacing) && numberOffset % 2 == 0) --place;
    const int16_t visible = VisiblePageCount();
    for (int32_t i = 0; i < count; ++i, ++place)
        out[i] =
            place >= 1 && place <= visible ? GetVisiblePage(static_cast<int16_t>(place)) : nullptr;
}

void CPages::Invalidate(CPage* page) {
    ++invalidations;
    if (!views) return;
    if (!page) {
        ViewsInvalidate(views, viewsIsList, nullptr, 0);
        return;
    }
    ForEachPagesView(views, viewsIsList, [page](IPagesView* view) { view->PageChanged(page); });
}

void CPages::TellViewsPageGoes(CPage* page) {
    ForEachPagesView(views, viewsIsList, [page](IPagesView* view) { view->PageGoing(page); });
}

void CPages::RecalcPageGrid(CPage* page) {
    ForEachPagesView(views, viewsIsList, [page](IPagesView* view) { view->RecalcGrid(page); });
}

CPagesSelection* CPages::ScrollTo(CPage* page, CView* view, CWindow* window, uint16_t how,
                                  bool makeSelection) {
    CView* shown = view;
    if (!shown && views) {
        // The page list's view in the window (its first view without a window).
        TViewsIterator it(views, viewsIsList);
        CObject* element = nullptr;
        while (!shown && it.PlusPlus(&element)) {
            auto* candidate = static_cast<CView*>(element);
            if (AsPagesView(element) &&
                (!window || candidate->GetWindow() == static_cast<CView*>(window)))
                shown = candidate;
        }
    }
    if (!shown) return nullptr;
    TempRef<CView> hold(shown);
    shown->AddRef();
    IPagesView* layoutView = AsPagesView(shown);
    if (!layoutView) return nullptr;
    if (page) layoutView->RevealPage(page, how);
    if (!makeSelection) return nullptr;
    TWindowTargetHold target(shown);
    CSelection* existing = target.Find(this);
    // A window that closed meanwhile keeps no selection.
    if (!target.Open()) return nullptr;
    if (CObject::IsA(existing, kCPagesSelectionClassTag))
        return static_cast<CPagesSelection*>(existing);
    TempRef<CPagesSelection> made(new CPagesSelection(this, this, target.Get(), shown));
    return target.Set(made.Get(), 0) ? made.Get() : nullptr;
}

const RInk& CPages::PaperWhiteInk() {
    if (!paperInk) paperInk = new RInk(TDirectColor(kColorDocument, kDocumentColorWhite));
    return *paperInk;
}

void CPages::ForgetPaperInk() {
    delete paperInk;
    paperInk = nullptr;
}

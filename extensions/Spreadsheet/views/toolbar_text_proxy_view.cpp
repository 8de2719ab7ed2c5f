/*
 * Keeps a toolbar control's text view connected to the sheet selection of an observed target.
 * Three inputs drive it: hierarchy changes create or drop the overlay, target notices arrive
 * through ChangeNotice and TargetChanged, and visibility changes connect or disconnect. Both
 * connecting routes end in Link, which needs an overlay first and otherwise only disconnects.
 * Unlink is the counterpart that makes the selection let go and gives back the hold on it.
 */
#include "extensions/Spreadsheet/views/toolbar_text_proxy_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/win_toolbar_text_overlay.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "word/views/small_text_view.h"
#include "ui/views/hierarchy_info.h"

TClass CToolbarTextProxyView::sClass(kCToolbarTextProxyViewClassTag, kCControlClassTag, 0,
                                     &CToolbarTextProxyView::RegisterClass);

namespace {

constexpr uint32_t kElemProxyNoticeSender = 0x3B027;

// Prefers the sender carried as a message parameter and falls back to the message's own sender
// when that parameter is absent. A missing direct object is passed on as notice 0.
int32_t ChangeNotice(CToolbarTextProxyView* self, TMessage* message) {
    TempRef<TValue> sender;
    sender.Attach(message->LookupParameter(kElemProxyNoticeSender));
    TempRef<TValue> kind;
    kind.Attach(message->LookupParameter(kElemDirectObject));
    CObject* from = sender.Get() ? sender.Get()->ObjectPayload() : message->Sender();
    return self->TargetChanged(from, kind.Get() ? kind.Get()->GetTag() : 0);
}

} // namespace

void CToolbarTextProxyView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CToolbarTextProxyView), nullptr);
    RegisterMessageMethod(&sClass, kMsgSelChanged, &ChangeNotice);
}

CToolbarTextProxyView::CToolbarTextProxyView(const CObject* owner, CView* superView,
                                             const TRect* frame, uint32_t tag,
                                             CObject* targetObject)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, nullptr, 0, 0, 0) {
    target.Dispose();
    target.object = targetObject;
    // Without a target object nothing is set up or observed; the destructor makes the same null
    // test before it removes the observer.
    if (targetObject) {
        target.Setup();
        targetObject->AddObserver(this);
    }
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CToolbarTextProxyView::~CToolbarTextProxyView() {
    if (target.object) target.object->RemoveObserver(this);
    target.Dispose();
    RemoveOverlayView();
    Unlink();
}

CSpSelection* CToolbarTextProxyView::LinkedSelection() const {
    // The held pointer can outlive the selection's useful life, so it is tested before the cast.
    return linked && CObject::TestZombie(linked) ? static_cast<CSpSelection*>(linked) : nullptr;
}

CSpSelection* CToolbarTextProxyView::TargetSelection() const {
    CObject* object = target.object;
    CSelection* top = nullptr;
    if (CObject::IsA(object, kCSelectionClassTag))
        top = static_cast<CSelection*>(object);
    else if (auto* context = dynamic_cast<CContextTarget*>(object))
        top = context->TopSelection();
    // The walk starts at the top and follows the pushed selections, so the sheet selection nearest
    // the top wins. With a text selection on top of a sheet selection, the second step returns the
    // sheet one.
    for (CSelection* s = top; s; s = s->Pushed())
        if (CObject::IsA(s, kCSpSelectionClassTag)) return static_cast<CSpSelection*>(s);
    return nullptr;
}

bool CToolbarTextProxyView::CreateOverlayView() {
    if (overlay) return true;
    if (!Window()) return false;
    CView* made = CView::CreateFromTemplate(kEntryLineOverlayTemplate, this, nullptr, 0, nullptr);
    if (!made) return false;
    overlay = made;
    AddSubView(overlay, nullptr, 0);
    CWinToolbarTextOverlay* frame = CWinToolbarTextOverlay::Create(this, nullptr);
    TempRef<IToolbarTextOverlay> face(
        static_cast<IToolbarTextOverlay*>(frame->AcquireInterface(IID_IToolbarTextOverlay)));
    if (!face) {
        // ThrowError leaves the function, so the reference from Create must be given back before
        // it.
        frame->Release();
        ThrowError(kStatusMissing);
    }
    face->Attach(overlay);
    frame->Release(); // the view holds its behaviour
    return true;
}

void CToolbarTextProxyView::RemoveOverlayView() {
    if (!overlay) return;
    CView* gone = overlay;
    // The member is cleared before the view is detached, so a nested call during removal returns
    // at the null test instead of releasing twice. The local pointer keeps the counted reference
    // until the final Release.
    overlay = nullptr;
    if (gone->SuperView()) gone->SuperView()->RemoveSubView(gone, 0);
    gone->Release();
}

void CToolbarTextProxyView::Unlink() {
    if (!linked) return;
    CObject* was = linked;
    linked = nullptr;
    // A dead selection gets no call, but its zombie hold is still given back below.
    if (CObject::TestZombie(was)) static_cast<CSpSelection*>(was)->ReleaseEntryOverlay();
    CObject::ZombieFree(was);
}

void CToolbarTextProxyView::Link(bool onlyWhenChanged) {
    // No overlay, no sheet selection or no text view in the overlay all leave the view null, which
    // ends any existing link.
    CSpSelection* selection = overlay ? TargetSelection() : nullptr;
    MivoWord::ISmallTextView* view = nullptr;
    if (selection)
        if (CView* editor = overlay->FindSubViewWithTag(MivoWord::kSmallTextViewTag, nullptr, 0))
            view = static_cast<MivoWord::ISmallTextView*>(
                editor->AcquireInterface(MivoWord::IID_ISmallTextView));
    if (!view) {
        Unlink();
        return;
    }
    // With onlyWhenChanged set, a target change that finds selection A already linked does
    // nothing, while a move from A to B relinks. A linked selection that has died reads as null
    // here, so it never counts as unchanged.
    if (!onlyWhenChanged || selection != LinkedSelection()) {
        // The old selection is released before the new one is stored, which keeps at most one
        // linked.
        Unlink();
        linked = selection;
        linked->ZombieHold();
        selection->SetEntryOverlay(view);
    }
    // Balances AcquireInterface whether or not the link was renewed.
    view->Release();
}

int32_t CToolbarTextProxyView::TargetChanged(CObject* sender, uint32_t notice) {
    if (sender != target.object || notice != kNoticeTargetChanged) return kStatusPassToBase; // not the entry line's: it goes on
    Link(true);
    return 0;
}

void CToolbarTextProxyView::HierachyChange(THierachyInfo* info, int32_t kind) {
    uint16_t cursor = 0;
    uint32_t tag = 0;
    uint8_t payload[16];
    // Looks for the first window record; other records leave the overlay alone, and the base class
    // gets the change in either case.
    while (info && info->Next(&cursor, &tag, payload, sizeof payload))
        if (tag == kHierachyRecordWindow) {
            if (kind != kHierachyAdded)
                RemoveOverlayView();
            else
                CreateOverlayView();
            break;
        }
    CControl::HierachyChange(info, kind);
}

void CToolbarTextProxyView::VisibilityChanges(bool visible, CView* view) {
    CControl::VisibilityChanges(visible, view);
    if (!target.object) return;
    if (!visible) {
        // The selection lets go while the text view's overlay still exists, so this comes before
        // the removal.
        Unlink();
        RemoveOverlayView();
    } else if (overlay) {
        // Passing false renews the link even when the same selection is still linked.
        Link(false);
    }
}

void CToolbarTextProxyView::LayoutOverlay(Fixed width) {
    if (!overlay) return;
    // Only the first matching behaviour is laid out, and the frame it reports is not used.
    for (CViewBehavior* b = overlay->NextViewBehavior(nullptr); b; b = overlay->NextViewBehavior(b))
        if (CObject::IsA(b, kCWinToolbarTextOverlayClassTag)) {
            TRect frame;
            static_cast<CWinToolbarTextOverlay*>(b)->LayoutInToolbar(this, width, &frame);
            return;
        }
}

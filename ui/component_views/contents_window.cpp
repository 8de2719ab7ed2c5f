/*
 * Gives a component's contents a window and passes requests between the window layer and the first
 * sub-view. Initialization runs the base class first, then sets up title, layout and icon from the
 * content address. Title properties arriving under the window's own tag are renamed before the
 * base class handles them. A default-selection message goes from the registered handler to the
 * sub-view, and a flag recognizes the same request coming back. Flattening phases free, save or
 * restore the selections kept with the document's persistent window list.
 */
#include "ui/component_views/contents_window.h"

#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/var_list.h"
#include "storage/documents/document.h"
#include "ui/component_views/saved_selections.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/layouts/custom_layout.h"
#include "ui/views/windows/window_access.h"

TClass CContentsWindow::sClass(kCContentsWindowClassTag, kCMivoWindowClassTag, 0,
                               &CContentsWindow::RegisterClass);

namespace {

// The top bit is set, so the constant fits a signed status only through the cast and comes out
// negative.
constexpr int32_t kStatusNoContentsView = static_cast<int32_t>(0x8003B018);
constexpr Fixed kContentsGravity = 3 * 0x10000;

uintptr_t MakeDefaultSelectionHandler(CContentsWindow* self, TMessage* message) {
    return StatusAnswer(self->MakeDefaultSelectionMsg(message));
}

// The window's icon from its component's type: the type's icon number plus one in the domain
// of the type's icon, given to the platform window when it takes icons.
void GiveTypeIcon(CContentsWindow* window, CObject* shown) {
    if (!shown) return;
    const int32_t type = LookupComponentType(shown->ClassTag());
    if (type <= 0) return;
    TComponentClassData data;
    if (!GetComponentClassData(type, &data)) return;
    TResSpec icon;
    // With an icon number of 4 the resource asked for is 5, in the domain the component type
    // names.
    icon.id = static_cast<int16_t>(data.iconNumber + 1);
    icon.domain = data.iconDomain;
    // TempRef takes over the reference that AcquireInterface hands out and drops it on return; a
    // window that yields no such interface keeps its icon unchanged.
    TempRef<Sorvex::Win::ISorvexWindowAccess> access(static_cast<Sorvex::Win::ISorvexWindowAccess*>(
        window->AcquireInterface(Sorvex::Win::IID_ISorvexWindowAccess)));
    if (access) access->SetWindowIcon(&icon);
}

} // namespace

void CContentsWindow::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgMakeDefaultSelection, &MakeDefaultSelectionHandler);
}

CContentsWindow::CContentsWindow(const CObject* owner, uint32_t, const TResSpec*, uint16_t,
                                 uint16_t v, uint16_t)
    : CMivoWindow(const_cast<CObject*>(owner), kMivoWindowKind, kContentsWindowTitleList,
                  kContentsWindowTitleIndex),
      value(v) {}

void CContentsWindow::Initialize(const TAddress& address, int16_t persistentIndex) {
    CMivoWindow::Initialize(address, persistentIndex);
    SetIncludeCompNameInTitle();
    // A layout that is already in place is kept; the custom one is made only when there is none.
    if (!Layout()) {
        TempRef<CCustomLayout> layout(new CCustomLayout(this, kContentsWindowLayoutId));
        SetLayout(layout.Get());
    }
    // A content token that names no object yields null, on which GiveTypeIcon returns at once.
    GiveTypeIcon(this, TToken::IsToken(&ContentToken()) ? ContentToken().Object() : nullptr);
}

bool CContentsWindow::HasFeature(uint32_t feature) {
    // The fallback names CPanel explicitly, so an override in CMivoWindow would not be consulted.
    return feature == kFeatureContentsWindow || CPanel::HasFeature(feature);
}

int32_t CContentsWindow::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    return CMivoWindow::GetProperty(tag == kPropContentsWindowTitle ? kPropWindowTitle : tag, out,
                                    parameter, flag);
}

int32_t CContentsWindow::SetProperty(uint32_t tag, const TValue* v, const TValue* parameter) {
    return CMivoWindow::SetProperty(tag == kPropContentsWindowTitle ? kPropWindowTitle : tag, v,
                                    parameter);
}

TPoint CContentsWindow::Gravity() {
    return TPoint(kContentsGravity, kContentsGravity);
}

int32_t CContentsWindow::MakeDefaultSelectionMsg(TMessage* message) {
    CView* contents = Index2SubView(1);
    // This test comes before the query test, so a query too gets the error status when the window
    // has no sub-view.
    if (!contents) return kStatusNoContentsView;
    if (message && message->IsQuery()) return 0;
    // The sub-view may pass the message back up to this window while still handling it. Sending it
    // down again would recurse without end, so the nested call asks the sub-view for a selection
    // directly.
    if (inDefaultSelection) {
        contents->DispatchAquireSel(1, nullptr);
        return 0;
    }
    inDefaultSelection = true;
    int32_t status = 0;
    try {
        status = contents->Message(message);
    } catch (...) {
        // The flag must fall on a throw as well, or each later message would be taken for a
        // returning one and not reach the sub-view.
        inDefaultSelection = false;
        throw;
    }
    inDefaultSelection = false;
    return status;
}

void CContentsWindow::FlattenExtra(int16_t phase, void* data) {
    // Persistent indexes count from 1, so 0 means the window has no entry. The selections are
    // freed before the base class handles the closing, while the entry is looked up by this
    // window's index.
    if (phase == kFlattenWindowWillClose && PersListIndex() > 0)
        if (CDocument* document = WindowDocument(this))
            if (CVarList* list = document->PersWndList();
                list && PersListIndex() <= list->Count()) {
                TTaggedListAccess element(list, PersListIndex(), 0);
                FreeSavedSelections(this, &element, 0);
            }
    CMivoWindow::FlattenExtra(phase, data);
    // Only in these two phases is `data` read as a TPersStatePB; in the others it goes to the base
    // class untouched.
    if (phase != kFlattenSavePersState && phase != kFlattenRestorePersState) return;
    auto* pb = static_cast<TPersStatePB*>(data);
    if (!pb || !pb->access) return;
    if (phase == kFlattenRestorePersState)
        RestoreSelections(this, pb->access);
    else if (PersListIndex() > 0)
        SaveSelections(this, pb->access);
}

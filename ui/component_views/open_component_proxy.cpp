/*
 * Stands between a component and the window showing it: questions about title, token and address
 * are answered from the component, and views are obtained by sending it a message. The proxy
 * counts its references to the component, the window site and the view state, and gives them back
 * on destruction. The site and the view state change over its life, and a null site marks the
 * closing of the window, when the view state is released too.
 */
#include "ui/component_views/open_component_proxy.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "ui/rulers/split_view_controller.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/item_addresses/address.h"
#include "ui/views/view.h"

#include <memory>

namespace {

constexpr uint32_t kMsgCreateView = 0x1451864;
constexpr uint32_t kElemViewKind = 0x1451857;
constexpr uint32_t kElemViewResult = 0x1451887;
constexpr uint32_t kTypeViewResult = 0x65062;
constexpr uint32_t kViewKindOwnWindow = 0x14519E7;

} // namespace

XOpenComponentProxy::XOpenComponentProxy(CMivoComponent* component_) : component(component_) {
    // Checked before the reference is taken; a throw here means the destructor never runs, so
    // nothing has to be undone.
    if (!component) ThrowError(kStatusMissing);
    component->AddRef();
}

XOpenComponentProxy::~XOpenComponentProxy() {
    // The component may have recorded another proxy, and that record must survive. This has to
    // precede the final Release, after which the component may be gone.
    if (component->SingleProxy() == static_cast<IVLOpenContentProxy*>(this))
        component->ClearSingleProxy();
    if (site) site->Release();
    if (viewState) viewState->Release();
    component->Release();
}

IVLUnknown* XOpenComponentProxy::AcquireInterface(const TGUID& iid) {
    IVLUnknown* answer = nullptr;
    if (iid == IID_IVLUnknown || iid == IID_ISorvexWindowContent || iid == IID_IVLOpenContentProxy)
        answer = static_cast<IVLOpenContentProxy*>(this);
    else if (iid == IID_IVLWindowContentViewFactory)
        answer = static_cast<IVLWindowContentViewFactory*>(this);
    else if (iid == IID_ISorvexFlattenState)
        answer = static_cast<ISorvexFlattenState*>(this);
    if (answer) AddRef();
    return answer;
}

int32_t XOpenComponentProxy::Release() {
    if (--refCount > 0) return refCount;
    // No member may be touched after this, hence the literal 0 below.
    delete this;
    return 0;
}

void XOpenComponentProxy::StoreState(Sorvex::ITaggedAccess* block) {
    if (viewState) viewState->StoreState(block);
}

void XOpenComponentProxy::RestoreState(Sorvex::ITaggedAccess* block) {
    if (viewState) viewState->RestoreState(block);
}

void XOpenComponentProxy::SetViewState(ISorvexFlattenState* state) {
    // Taken before the old reference is dropped, so that passing the state already held cannot
    // destroy it in between.
    if (state) state->AddRef();
    if (viewState) viewState->Release();
    viewState = state;
}

void XOpenComponentProxy::GetTitle(CStr* out) {
    if (out) component->GetComponentName(out);
}

ISorvexWindowContent* XOpenComponentProxy::Clone() {
    ThrowError(kStatusBadParameter);
    return nullptr;
}

CView* XOpenComponentProxy::CreateContentView() {
    return CreateContentView(nullptr);
}

CView* XOpenComponentProxy::CreateContentView(CView*) {
    CObject* made = nullptr;
    TValue kind(kTypeTag, kViewKindOwnWindow);
    // The component delivers its view through this pointer to the local variable; the reference
    // that comes with it passes to the caller.
    TValue result(kTypeViewResult, reinterpret_cast<uintptr_t>(&made));
    TMessage create(kMsgCreateView, nullptr, 0, 2, kElemViewKind, kEncodeCopy, &kind,
                    kElemViewResult, kEncodeCopy, &result);
    const int32_t status = component->Message(&create);
    if (status < 0) {
        // A failing message may still have delivered an object, which would leak if the throw came
        // first.
        if (made) made->Release();
        ThrowError(status);
    }
    if (!made) ThrowError(kStatusMissing);
    // The cast below is valid only for a view; anything else is released and reported as missing.
    if (!made->IsA(kCViewClassTag)) {
        made->Release();
        ThrowError(kStatusMissing);
    }
    return static_cast<CView*>(made);
}

void XOpenComponentProxy::SetWindowSite(IVLUnknown* newSite) {
    // The controller must be disconnected while the state is still held; a state without that
    // interface is simply released.
    if (!newSite && viewState) {
        // The window closes: the view controller lets go of the panes that hold it, which breaks
        // the cycle through the panes' scrollers.
        if (TempRef<IVLSplitViewController> controller(static_cast<IVLSplitViewController*>(
                viewState->AcquireInterface(IID_IVLSplitViewController)));
            controller)
            controller->Disconnect();
        SetViewState(nullptr);
    }
    // The new site is counted first, so setting the same site again does not release it too early.
    if (newSite) newSite->AddRef();
    if (site) site->Release();
    site = newSite;
}

IVLUnknown* XOpenComponentProxy::AcquireWindowSite(const TGUID& iid) {
    return site ? site->AcquireInterface(iid) : nullptr;
}

void XOpenComponentProxy::GetContentToken(TToken* token) {
    if (!token) ThrowError(kStatusMissing);
    *token = TToken(component, nullptr);
}

bool XOpenComponentProxy::GetContentAddress(TAddress* address) {
    if (!address) ThrowError(kStatusMissing);
    *address = TAddress(component, 0);
    return true;
}

int32_t XOpenComponentProxy::MakeDefaultSelection(TMessage* message) {
    // The component's view shown in a window (the one its scroller holds) makes the selection.
    std::unique_ptr<TIterator> views(component->GetViewsIterator(nullptr, kViewKindOwnWindow));
    CObject* element = nullptr;
    while (views && views->UPlusPlus(&element)) {
        if (!CObject::IsA(element, kCViewClassTag)) continue;
        auto* view = static_cast<CView*>(element);
        // A view that is in no window is passed over.
        if (!view->GetWindow()) continue;
        TempRef<CView> hold(view);
        // Balances the release that hold makes on leaving, and keeps the view alive while it
        // handles the message.
        view->AddRef();
        // The first view that qualifies decides the result, even a failure; later views are not
        // tried.
        return view->Message(message);
    }
    return kStatusNotAvailable; // no view that could make one
}

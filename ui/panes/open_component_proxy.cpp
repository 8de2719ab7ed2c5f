/*
 * Builds and owns what a window shows of one component: the split panes, their view controller and
 * a first pane. While that pane is made it calls back into the factory methods here for its
 * scroller, rulers, corner and synchronisers, which is why the controller has to exist before it.
 * When another window asks for the same content, the current contents move to a list of older ones
 * and return from it when the newer window closes. State goes to the controller, while properties
 * are offered to the controller, the panes and the component in turn. A table at the end lets
 * component classes supply their own kind of proxy.
 */
#include "ui/panes/open_component_proxy.h"

#include "components/kernel/container_views.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "ui/component_views/show_pipelines.h"
#include "ui/component_views/vl_window.h"
#include "ui/panes/component_view_controller.h"
#include "ui/panes/mivo_scroll_container.h"
#include "ui/panes/mivo_scroll_synchronizer.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/panes/split_panes_container.h"
#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_setting.h"
#include "ui/rulers/split_view_controller.h"
#include "ui/views/view.h"
#include "ui/zoom/zoom_control.h"

namespace {

// The split panes' and the first pane's options: both split boxes and room for the grow box.
constexpr uint16_t kWindowPaneOptions = kPaneSplitBoxH | kPaneSplitBoxV | kPaneGrowBoxRoom;

} // namespace

XOpenComponentProxy::XOpenComponentProxy(CMivoComponent* component_) : component(component_) {
    // The check comes before the count is taken; the other methods rely on `component` being set
    // for the proxy's whole life.
    if (!component) ThrowError(kStatusMissing);
    component->AddRef();
}

XOpenComponentProxy::~XOpenComponentProxy() {
    // The component's entry is cleared only if it names this proxy, so that of another proxy
    // stays. The component is released last, because the controllers let go of above were made
    // with it.
    if (component->SingleProxy() == static_cast<IVLOpenContentProxy*>(this))
        component->ClearSingleProxy();
    ReleaseContents();
    for (const TOlderContents& contents : older)
        LetGo(contents.panes, contents.controller);
    if (site) site->Release();
    component->Release();
}

void XOpenComponentProxy::ReleaseContents() {
    // This is a counted interface of the controller, so it goes before the controller does. The
    // members are set to null afterwards, which makes a second call do nothing.
    if (controllerProperties) controllerProperties->Release();
    controllerProperties = nullptr;
    // The controller holds the panes, whose rulers and scrollers hold it: it lets go first.
    LetGo(splitPanes, controller);
    controller = nullptr;
    splitPanes = nullptr;
}

void XOpenComponentProxy::LetGo(CSplitPanesContainer* panes, IVLSplitViewController* made) {
    // Either argument may be null, as after a build that stopped halfway. Releasing without
    // disconnecting would leave the controller and the panes holding each other.
    if (made) {
        made->Disconnect();
        made->Release();
    }
    if (panes) panes->Release();
}

IVLUnknown* XOpenComponentProxy::AcquireInterface(const TGUID& iid) {
    IVLUnknown* answer = nullptr;
    // The three interfaces share one base pointer, so callers that compare identities get the same
    // address. The casts matter because each base sits at its own place in the object. An unknown
    // id answers null and takes no count.
    if (iid == IID_IVLUnknown || iid == IID_ISorvexWindowContent || iid == IID_IVLOpenContentProxy)
        answer = static_cast<IVLOpenContentProxy*>(this);
    else if (iid == IID_IVLWindowContentViewFactory)
        answer = static_cast<IVLWindowContentViewFactory*>(this);
    else if (iid == IID_IVLProperty)
        answer = static_cast<IVLProperty*>(this);
    else if (iid == IID_ISorvexFlattenState)
        answer = static_cast<ISorvexFlattenState*>(this);
    if (answer) AddRef();
    return answer;
}

int32_t XOpenComponentProxy::Release() {
    if (--refCount > 0) return refCount;
    delete this;
    // A constant is answered because the count went away with the object.
    return 0;
}

CObject* XOpenComponentProxy::Home() const {
    CMivoDocument* document = component->MivoDocument();
    // A component outside any document gives a null home, which is then passed on as the owner of
    // the views made here.
    return document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
}

// ---- State and properties ----

void XOpenComponentProxy::StoreState(Sorvex::ITaggedAccess* block) {
    // The window's state is the controller's alone: before contents exist nothing is written, and
    // RestoreState likewise reads nothing.
    if (!controller) return;
    TempRef<ISorvexFlattenState> state(
        static_cast<ISorvexFlattenState*>(controller->AcquireInterface(IID_ISorvexFlattenState)));
    if (state) state->StoreState(block);
}

void XOpenComponentProxy::RestoreState(Sorvex::ITaggedAccess* block) {
    if (!controller) return;
    TempRef<ISorvexFlattenState> state(
        static_cast<ISorvexFlattenState*>(controller->AcquireInterface(IID_ISorvexFlattenState)));
    if (state) state->RestoreState(block);
}

int32_t XOpenComponentProxy::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    // Starting as refused lets the question fall through to the component when no contents exist.
    // Only a refusal passes it on; any other status, an error included, is the final answer. The
    // component is asked without the parameter.
    int32_t status = kStatusRefused;
    if (controllerProperties) status = controllerProperties->GetProperty(tag, out, parameter, flag);
    if (status == kStatusRefused && splitPanes)
        status = splitPanes->HandleGetProp(tag, out, parameter, flag);
    if (status == kStatusRefused) status = component->HandleGetProp(tag, out, nullptr, flag);
    return status;
}

int32_t XOpenComponentProxy::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    int32_t status = kStatusRefused;
    if (controllerProperties) status = controllerProperties->SetProperty(tag, value, parameter);
    if (status == kStatusRefused && splitPanes)
        status = splitPanes->HandleSetProp(tag, value, parameter);
    if (status == kStatusRefused) status = component->HandleSetProp(tag, value, nullptr);
    return status;
}

// ---- The window's contents ----

CView* XOpenComponentProxy::CreateContentView() {
    // Another window showing the same content keeps the contents made for it.
    const bool keptOlder = splitPanes || controller;
    if (keptOlder) {
        // The counts move into the list with the pointers, and the members are cleared so that
        // giving back a failed build cannot touch the older contents. The property interface is
        // not stored; it is acquired again when the contents return.
        older.push_back({splitPanes, controller});
        splitPanes = nullptr;
        controller = nullptr;
        if (controllerProperties) controllerProperties->Release();
        controllerProperties = nullptr;
    }
    try {
        // The caller receives a count of its own on the panes, besides the one kept in
        // `splitPanes`.
        return BuildContentView();
    } catch (...) {
        // A build that fails halfway gives back all it made; the older contents answer again.
        ReleaseContents();
        if (keptOlder) {
            splitPanes = older.back().panes;
            controller = older.back().controller;
            older.pop_back();
            if (controller)
                controllerProperties =
                    static_cast<IVLProperty*>(controller->AcquireInterface(IID_IVLProperty));
        }
        throw;
    }
}

CView* XOpenComponentProxy::BuildContentView() {
    CObject* home = Home();
    splitPanes = CreateSplitPanesContainer(home, nullptr, kWindowPaneOptions);
    // The member is set before the first pane is made, since CreateContentView(CView*),
    // CreateRuler and CreateRulerCorner all read it while that pane is being built.
    controller = MakeViewController(splitPanes);
    if (!controller) ThrowError(kStatusMissing);
    controllerProperties = static_cast<IVLProperty*>(controller->AcquireInterface(IID_IVLProperty));
    if (!splitPanes) ThrowError(kStatusMissing);
    TempRef<Sorvex::ISplitPanesContainer> container(static_cast<Sorvex::ISplitPanesContainer*>(
        splitPanes->AcquireInterface(Sorvex::IID_ISplitPanesContainer)));
    if (!container) ThrowMissingInterface(Sorvex::IID_ISplitPanesContainer, "XOpenComponentProxy");
    // The zoom control, where the platform draws one.
    if (HasZoomControl() && gConstructorList &&
        gConstructorList->FindConstructor(kZoomControlImplTag) > 0) {
        TempRef<IVLUnknown> zoom(controller->AcquireInterface(IID_IVLSplitViewController));
        TempRef<CView> control(CreateStdMivoZoomControlView(zoom.Get()));
        if (control) container->SetBarView(control.Get(), 0);
    }
    TempRef<CMivoScrollContainer> pane(CreateMivoScrollContainer(
        home, static_cast<IVLOpenContentProxy*>(this), kWindowPaneOptions));
    if (!pane) ThrowError(kStatusOutOfMemory);
    splitPanes->AddSubView(pane.Get(), nullptr, 0);
    // One count stays with the proxy until LetGo; this second one is for the caller.
    splitPanes->AddRef();
    return splitPanes;
}

CView* XOpenComponentProxy::CreateContentView(CView*) {
    CObject* made = nullptr;
    TValue kind(kTypeTag, kViewKindOwnWindow);
    TValue result(kTypeViewResult, reinterpret_cast<uintptr_t>(&made));
    // The component answers by writing a counted object through the address of `made`, so `made`
    // has to outlive the message.
    TMessage create(kMsgCreateView, nullptr, 0, 2, kElemViewKind, kEncodeCopy, &kind,
                    kElemViewResult, kEncodeCopy, &result);
    const int32_t status = component->Message(&create);
    if (status < 0) {
        // An object may have been delivered although the message failed, so its count is given
        // back before throwing.
        if (made) made->Release();
        ThrowError(status);
    }
    if (!made) ThrowError(kStatusMissing);
    // The answer is only known to be an object, so its class is checked before the cast to a view.
    if (!made->IsA(kCViewClassTag)) {
        made->Release();
        ThrowError(kStatusMissing);
    }
    TempRef<CView> view(static_cast<CView*>(made));
    if (PipelinesShown() && view->HasFeature(kFeatureShowsPipelines))
        ShowPipelinesIn(view.Get(), true);
    // The scroller is made without a super-view, leaving the caller to place it. It holds the
    // component view as its sub-view once the temporary reference gives back the message's count.
    return new CMivoScroller(Home(), nullptr, ViewController(), view.Get());
}

IVLSplitViewController* XOpenComponentProxy::MakeViewController(CSplitPanesContainer* panes) {
    return new XComponentViewController(component, panes);
}

XComponentViewController* XOpenComponentProxy::ViewController() const {
    // Null when there is no controller or when it is of another class, so callers have to be ready
    // for null.
    return dynamic_cast<XComponentViewController*>(controller);
}

CView* XOpenComponentProxy::CreateRuler(CView*, int32_t axis) {
    return new CRuler(Home(), controller, axis, 1);
}

CView* XOpenComponentProxy::CreateRulerCorner(CView* scrollables) {
    return new CRulerSetting(Home(), controller, scrollables);
}

IVLUnknown* XOpenComponentProxy::AcquireScrollSynchronizer(CView*, int32_t axis, const TGUID& iid) {
    // The temporary reference drops the count from making the synchroniser, which leaves just the
    // one that goes to the caller with the interface.
    TempRef<XMivoScrollSynchronizer> made(new XMivoScrollSynchronizer(axis));
    return made->AcquireInterface(iid);
}

IVLUnknown* XOpenComponentProxy::AcquireViewController(const TGUID& iid) {
    return controller ? controller->AcquireInterface(iid) : nullptr;
}

// ---- The content ----

void XOpenComponentProxy::GetTitle(CStr* out) {
    if (out) component->GetComponentName(out);
}

ISorvexWindowContent* XOpenComponentProxy::Clone() {
    // A proxy cannot be cloned: this call throws, and the return only satisfies the signature.
    ThrowError(kStatusBadParameter);
    return nullptr;
}

void XOpenComponentProxy::SetWindowSite(IVLUnknown* newSite) {
    if (!newSite) {
        // A window that shows the content closes: it has let go of its content already. Its
        // contents go; those of another window that still shows the content stay.
        const auto closing = [](CSplitPanesContainer* panes) {
            // Contents count as closing unless their window is a CVLWindow that still has a
            // content. The test relies on the window dropping its content before it clears the
            // site.
            CView* window = panes ? panes->GetWindow() : nullptr;
            return !CObject::IsA(window, kCVLWindowClassTag) ||
                   !static_cast<CVLWindow*>(window)->Content();
        };
        // Running from the back keeps the indexes still to be visited valid when an entry is
        // erased.
        for (size_t i = older.size(); i-- > 0;)
            if (closing(older[i].panes)) {
                LetGo(older[i].panes, older[i].controller);
                older.erase(older.begin() + static_cast<std::ptrdiff_t>(i));
            }
        if (closing(splitPanes)) {
            ReleaseContents();
            // The newest of the contents still shown answers for the content.
            if (!older.empty()) {
                // The list gives up its counts to the members here, so nothing is added or
                // released. If no older contents remain, the members stay null and the proxy is
                // ready for a new build.
                splitPanes = older.back().panes;
                controller = older.back().controller;
                older.pop_back();
                if (controller)
                    controllerProperties =
                        static_cast<IVLProperty*>(controller->AcquireInterface(IID_IVLProperty));
            }
        }
    }
    // The new site is counted before the old one is released, so setting the same site again
    // cannot destroy it.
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

// The message goes to the component view inside the primary scroller. Before contents exist, or
// with a controller of another class, the answer is that it is not available.
int32_t XOpenComponentProxy::MakeDefaultSelection(TMessage* message) {
    XComponentViewController* standard = ViewController();
    CMivoScroller* scroller = standard ? standard->PrimaryScroller() : nullptr;
    CView* view = scroller ? scroller->Index2SubView(1) : nullptr;
    if (!view) return kStatusNotAvailable;
    return view->Message(message);
}

// ---- the proxy makers of component classes ----

namespace {

struct TProxyMakerEntry {
    uint32_t classTag;
    TOpenProxyMaker maker;
};

std::vector<TProxyMakerEntry>& ProxyMakers() {
    // A static inside the function is built on first use, so makers can be registered during
    // static initialisation, whatever the order of the source files.
    static std::vector<TProxyMakerEntry> makers;
    return makers;
}

} // namespace

void SetOpenProxyMaker(uint32_t classTag, TOpenProxyMaker maker) {
    std::vector<TProxyMakerEntry>& makers = ProxyMakers();
    // Any entry of the same class goes first, so a class has at most one maker and a null maker
    // just removes it.
    std::erase_if(makers, [&](const TProxyMakerEntry& e) { return e.classTag == classTag; });
    if (maker) makers.push_back({classTag, maker});
}

// The first match in order of registration wins, and IsA also accepts derived classes, so a maker
// for a derived class has to be registered before that of its base. A null component skips the
// table and makes the constructor throw.
XOpenComponentProxy* MakeOpenProxy(CMivoComponent* component) {
    if (component)
        for (const TProxyMakerEntry& e : ProxyMakers())
            if (component->IsA(e.classTag)) return e.maker(component);
    return new XOpenComponentProxy(component);
}

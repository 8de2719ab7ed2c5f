/*
 * Ties a native scroll bar, obtained through the control's implementation lookup, to a scrollable
 * view. SetClient joins the two sides: the view receives the bar's TScrollbarIntf and reports
 * through it, while the native bar receives the view's axis interface as the target of its
 * actions. TScrollbarIntf and CScrollbar point at each other without counting, so whichever goes
 * first has to clear the other's pointer: Bury does it for the bar, the last Release for the
 * interface object.
 */
#include "ui/scrolling/scrollbar.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scrollbar_interfaces.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/windows/window.h"

TClass CScrollbar::sClass(kCScrollbarClassTag, kCControlClassTag, 0, &CScrollbar::RegisterClass);

namespace {

// The property that names the bar's client.
constexpr uint32_t kPropScrollbarClient = 0x10381A;
constexpr int32_t kStatusScrollbarChanged = 0x3C028;

} // namespace

// The bar's ISorvexScrollbar, handed to the views it scrolls: a separate counted object, since a
// view may hold it longer than the bar lives. Once the bar is gone it is a zombie: its state
// calls do nothing and its questions throw the zombie exception.
class TScrollbarIntf final : public ISorvexScrollbar {
public:
    explicit TScrollbarIntf(CScrollbar* b) : bar(b) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        // While the bar lives it answers the lookup, so its other interfaces can be reached from
        // here; asked for ISorvexScrollbar, it hands back this same object.
        if (bar) return bar->AcquireInterface(iid);
        if (iid == IID_IVLUnknown || iid == IID_ISorvexScrollbar) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        if (--refCount > 0) return refCount;
        // The bar's pointer is not counted and must be cleared before the delete; the next lookup
        // then makes a new object instead of returning a dead one.
        if (bar) bar->intf = nullptr;
        delete this;
        return 0;
    }
    bool IsZombie() override { return !bar; }
    void SetScrollTarget(IVLUnknown* target) override {
        if (bar && bar->impl) bar->impl->SetTarget(target);
    }
    int32_t Direction() override {
        if (!bar) ThrowZombieException();
        return bar->Direction();
    }
    void SetState(int32_t total, int32_t visible, int32_t position, uint32_t mask) override {
        if (bar && bar->impl) bar->impl->SetState(total, visible, position, mask);
    }
    void GetState(int32_t* total, int32_t* visible, int32_t* position) override {
        if (!bar) ThrowZombieException();
        // The values go through locals, so the caller may pass null for those it does not want,
        // and a bar without a native part reports zeros.
        int32_t t = 0, v = 0, p = 0;
        if (bar->impl) bar->impl->GetState(&t, &v, &p);
        if (total) *total = t;
        if (visible) *visible = v;
        if (position) *position = p;
    }
    void SetOption(int32_t value) override {
        if (bar && bar->impl) bar->impl->SetOption(value);
    }
    int32_t Option() override {
        if (!bar) ThrowZombieException();
        return bar->impl ? bar->impl->Option() : 0;
    }
    void Bury() { bar = nullptr; }

private:
    CScrollbar* bar;
    int32_t refCount = 1;
};

CScrollbar::CScrollbar(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                       CObject* client, int32_t axis, uint16_t implFlags, uint16_t viewFlags)
    : CControl(owner), direction(axis == 1 ? 1 : 0) {
    if (frame) {
        SetLocation(TPoint(frame->left, frame->top));
        SetSizeDirect(TPoint(frame->right - frame->left, frame->bottom - frame->top));
    }
    if (viewFlags) SetViewFlags(viewFlags, true);
    if (tag) SetTag(tag);
    impl =
        static_cast<IScrollbarImpl*>(AcquireImplementation(kScrollbarImplTag, IID_IScrollbarImpl));
    if (!impl) ThrowError(kStatusMissing);
    // The aggregate keeps the native bar as long as the bar lives: a counted reference here
    // would keep the bar alive for ever.
    impl->Release();
    // Attach comes before SetClient, which hands the native bar its target, and the superview gets
    // the bar only after both.
    impl->Attach(this, implFlags);
    if (client) SetClient(client);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

// The native bar, a member of the aggregate, lets its target go when the aggregate frees it.
CScrollbar::~CScrollbar() {
    impl = nullptr;
    // Views may still hold the interface object. Without Bury their next call would go through a
    // pointer to a destroyed bar.
    if (intf) intf->Bury();
}

IVLUnknown* CScrollbar::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ISorvexScrollbar) {
        // True reports that the reference is counted by the separate object and not by the bar. A
        // new object starts with a count of one, which is the caller's, so only a reused object
        // gets an AddRef.
        if (ownCount) *ownCount = true;
        if (!intf) {
            intf = new TScrollbarIntf(this);
            return intf;
        }
        intf->AddRef();
        return intf;
    }
    return CControl::DoAcquireInterface(iid, ownCount);
}

void CScrollbar::FlattenExtra(int16_t code, void* data) {
    CControl::FlattenExtra(code, data);
    // The view tag is the key of the saved position, so a bar without one has nothing to save or
    // restore under.
    if (Tag() == 0 || !impl) return;
    if (code != kFlattenSavePersState && code != kFlattenRestorePersState) return;
    auto* pb = static_cast<TPersStatePB*>(data);
    if (!pb || !pb->access) return;
    if (code == kFlattenSavePersState) {
        int32_t position = 0;
        impl->GetState(nullptr, nullptr, &position);
        pb->access->SetTypedData(Tag(), kTypeInt32, &position, sizeof position);
        return;
    }
    // Only a value of exactly the stored width counts: anything else leaves the bar alone.
    int32_t position = 0;
    if (pb->access->GetTypedData(Tag(), kTypeInt32, &position, sizeof position) ==
        static_cast<int32_t>(sizeof position))
        impl->SetState(0, 0, position, kScrollBarPosition);
}

int32_t CScrollbar::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropScrollbarClient) {
        SetClient(value ? value->ObjectPayload() : nullptr);
        return kStatusScrollbarChanged;
    }
    return CControl::SetProperty(tag, value, parameter);
}

void CScrollbar::SetState(int32_t total, int32_t visible, int32_t position) {
    if (impl) impl->SetState(total, visible, position, kScrollBarAll);
}

void CScrollbar::SetClient(CObject* client) {
    if (!client) {
        if (impl) impl->SetTarget(nullptr);
        return;
    }
    TempRef<ISorvexScrollableView> view(
        static_cast<ISorvexScrollableView*>(client->AcquireInterface(IID_ISorvexScrollableView)));
    // A client that is not scrollable, or not along this axis, ends the call here or just below
    // and leaves an earlier connection as it was.
    if (!view) return;
    TempRef<IVLUnknown> target(view->AcquireAxisInterface(direction, IID_IVLUnknown));
    if (!target) return;
    TempRef<ISorvexConnectScrollbar> connect(static_cast<ISorvexConnectScrollbar*>(
        client->AcquireInterface(IID_ISorvexConnectScrollbar)));
    if (connect) {
        TempRef<ISorvexScrollbar> mine(
            static_cast<ISorvexScrollbar*>(AcquireInterface(IID_ISorvexScrollbar)));
        if (!mine) ThrowMissingInterface(IID_ISorvexScrollbar, "CScrollbar::SetClient");
        // A view that keeps the bar adds its own reference, as CScrollerView does; the one taken
        // here ends with `mine`.
        connect->ConnectScrollbar(mine.Get(), direction);
    }
    if (impl) impl->SetTarget(target.Get());
}

/*
 * Shows one line of text in the native bar, either at once or after a timer has run. SetText makes
 * the choice: a delayed text is kept in pendingText while delayTimer runs, and the timer calls
 * back through XDelay into DelayOver, which moves it to shownText. The shown flag is what ends the
 * waiting, since SetText delays only while it is false. Clear drops both texts, whereas SetText
 * with an empty text drops only the shown one.
 */
#include "ui/application_frame/status_bar.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/services/timer_service.h"
#include "core/strings/str.h"
#include "host/input/double_click_time.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/controls.h"
#include "ui/views/layout/layouter.h"

TClass CStatusbar::sClass(kCStatusbarClassTag, kCViewClassTag, 0, &CStatusbar::RegisterClass);

// What the delay's timer calls. It does not count on the bar: the bar holds the timer, which
// holds this, and the bar's end stops the timer.
class CStatusbar::XDelay final : public Sorvex::ITimerFunction {
public:
    // The counting calls answer a constant 1, so a Release by the timer never frees this object;
    // only the bar's destructor deletes it.
    explicit XDelay(CStatusbar* b) : bar(b) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return iid == IID_ITimerFunction || iid == IID_IVLUnknown ? this : nullptr;
    }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    void Fire(Sorvex::ITimer*) override { bar->DelayOver(); }

private:
    CStatusbar* bar;
};

CStatusbar::CStatusbar(const CObject* owner, CView* superView)
    : CView(owner, nullptr, nullptr, kViewFlexibleWidth | kViewFlexibleHeight) {
    // Without a registered constructor native stays null and the bar still keeps its texts, which
    // is why each use of native is tested first.
    SetTag(kStatusbarViewTag);
    // The native bar where the window layer makes one.
    if (gConstructorList && gConstructorList->FindConstructor(kStatusbarImplTag) > 0) {
        native = static_cast<IStatusbarImpl*>(
            MakeViewImplementation(this, kStatusbarImplTag, IID_IStatusbarImpl, "CStatusbar"));
        native->Attach(this);
    }
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CStatusbar::~CStatusbar() {
    // The timer must be stopped before delay is deleted, because it would otherwise call into a
    // freed object.
    CancelDelay();
    delete delay;
    native = nullptr;
    if (shownText) shownText->Release();
}

IVLUnknown* CStatusbar::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ITimerFunction) {
        // The same XDelay serves this query and SetText, so whichever comes first makes it.
        if (!delay) delay = new XDelay(this);
        if (ownCount) *ownCount = false;
        return delay;
    }
    return CView::DoAcquireInterface(iid, ownCount);
}

void CStatusbar::CancelDelay() {
    if (delayTimer) {
        delayTimer->Invalidate();
        delayTimer->Release();
        delayTimer = nullptr;
    }
    if (pendingText) pendingText->Release();
    pendingText = nullptr;
}

void CStatusbar::NativeCommand(int32_t command) {
    if (native) native->ToggleIndicator(command);
}

Fixed CStatusbar::HeightAt(Fixed) const {
    // In 16.16 the 22 pixels become 22 * 65536 = 1441792, whatever the width.
    return IntToFixed(kStatusbarHeight);
}

void CStatusbar::DesiredSizeSelf(TLayoutPB* request) {
    // Only a free width is replaced, by the bar's present one; a width given by the request stays
    // as it is.
    if (request->kindX == kLayoutPBFree) request->desired.x = Size().x;
    request->desired.y = HeightAt(request->desired.x);
}

void CStatusbar::SetText(const CStr* text, uint32_t flags) {
    // An empty text clears the bar but leaves a help text that waits for its delay.
    if (!text || text->ByteLength() == 0) {
        if (shownText) shownText->Release();
        shownText = nullptr;
        // With shown false again, the next text asked for with the delay flag has to wait once
        // more.
        shown = false;
        if (native) native->SetText(0, nullptr);
        return;
    }
    if ((flags & kStatusTextDelayed) && !shown) {
        // The timer takes seconds: a double-click time of 500 ms gives 0.5.
        const double seconds = HostDoubleClickMilliseconds() * 0.001;
        if (delayTimer) {
            delayTimer->SetInterval(seconds);
        } else {
            TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
                AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
            TempRef<Sorvex::ITimerService> timers(
                registry ? static_cast<Sorvex::ITimerService*>(
                               registry->AcquireService(kTimerServiceId, IID_ITimerService))
                         : nullptr);
            if (timers) {
                if (!delay) delay = new XDelay(this);
                try {
                    delayTimer = timers->CreateOneShotTimer(seconds, delay, IID_ITimer);
                } catch (CException* e) {
                    // Without a timer the text is shown at once.
                    e->Release();
                    delayTimer = nullptr;
                }
            }
        }
        if (delayTimer) {
            // The copy is made before the old text is released, so the caller may pass the very
            // text PendingText returned.
            CStr* copy = CStr::Create(*text);
            if (pendingText) pendingText->Release();
            pendingText = copy;
            return;
        }
    }
    // A text shown now outdates one still waiting for its delay.
    CancelDelay();
    CStr* copy = CStr::Create(*text);
    if (shownText) shownText->Release();
    shownText = copy;
    shown = true;
    if (native) native->SetText(0, shownText);
}

void CStatusbar::DelayOver() {
    // Ownership passes from pendingText to shownText without a copy; with nothing waiting, the
    // shown text stays.
    CStr* waiting = pendingText;
    pendingText = nullptr;
    if (delayTimer) delayTimer->Release();
    delayTimer = nullptr;
    if (!waiting) return;
    if (shownText) shownText->Release();
    shownText = waiting;
    shown = true;
    if (native) native->SetText(0, shownText);
}

void CStatusbar::Clear() {
    CancelDelay();
    if (shownText) shownText->Release();
    shownText = nullptr;
    shown = false;
    if (native) native->SetText(0, nullptr);
}

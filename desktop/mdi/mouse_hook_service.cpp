/*
 * Keeps a list of mouse-event sinks and puts each mouse-down or cursor question to those whose
 * kind range holds the window's kind, until one gives a deciding answer. Both walks share one
 * scheme: find the window's kind, copy the list with every sink counted, and check each copied
 * entry against the live list just before calling it. That lets a command add or remove hooks from
 * inside its own answer. The service also makes reference hooks that point back to it, and it
 * tells the current one when it goes.
 */
#include "desktop/mdi/mouse_hook_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "desktop/mdi/mdi_mouse_reference_hook.h"
#include "ui/views/windows/window.h"

namespace Sorvex::Win {

XWinMouseHookService* gMouseHookService = nullptr;

XWinMouseHookService::XWinMouseHookService(CMDIFrame* f) : frame(f) {
    gMouseHookService = this;
}

XWinMouseHookService::~XWinMouseHookService() {
    // A service made later may have taken the global over, so it is cleared only while it still
    // names this one.
    if (gMouseHookService == this) gMouseHookService = nullptr;
    if (referenceHook) referenceHook->ForgetService();
    for (TEntry& entry : entries)
        entry.events->Release();
}

int32_t XWinMouseHookService::AddMouseHook(int16_t firstKind, int16_t lastKind, int32_t value,
                                           IVLUnknown* events) {
    if (!events) ThrowError(kStatusMissing);
    // The reference acquired here becomes the entry's own; RemoveMouseHook or the destructor gives
    // it back. Both failures throw before an id is used up, so they leave the list as it was.
    auto* mouseEvents = static_cast<IMouseEvents*>(events->AcquireInterface(IID_IMouseEvents));
    if (!mouseEvents) ThrowMissingInterface(IID_IMouseEvents);
    // Ids run on from the last one handed out and skip 0 when they wrap.
    lastId = lastId == UINT32_MAX ? 1 : lastId + 1;
    entries.push_front({lastId, mouseEvents, firstKind, lastKind, value});
    // Ids past INT32_MAX come back negative: 0x80000000 is answered as -2147483648.
    // RemoveMouseHook casts back to unsigned, so such an id still finds its entry.
    return static_cast<int32_t>(lastId);
}

void XWinMouseHookService::RemoveMouseHook(int32_t id) {
    for (auto at = entries.begin(); at != entries.end(); ++at)
        if (at->id == static_cast<uint32_t>(id)) {
            IMouseEvents* events = at->events;
            // The entry leaves the list before its reference is dropped, because the release may
            // destroy the command. An id that is not listed does nothing.
            entries.erase(at);
            events->Release();
            return;
        }
}

IVLUnknown* XWinMouseHookService::CreateReferenceHook(int32_t firstKind, int32_t lastKind,
                                                      int32_t value, IVLUnknown* events,
                                                      const TGUID& iid) {
    if (firstKind < kFirstDocumentWindowKind || lastKind > kLastDocumentWindowKind) return nullptr;
    auto* hook = new XMDIMouseReferenceHook(this, static_cast<int16_t>(firstKind),
                                            static_cast<int16_t>(lastKind),
                                            static_cast<int16_t>(value), events);
    IVLUnknown* answer = nullptr;
    try {
        answer = hook->AcquireInterface(iid);
    } catch (...) {
        hook->Release();
        throw;
    }
    // Drops the maker's own reference. The interface acquired above keeps the hook alive; when
    // there is none, the hook goes here and null is answered.
    hook->Release();
    return answer;
}

XWinMouseHookService::THeldWalk::THeldWalk(const std::list<TEntry>& from) : entries(from) {
    for (TEntry& entry : entries)
        entry.events->AddRef();
}

XWinMouseHookService::THeldWalk::~THeldWalk() {
    for (TEntry& entry : entries)
        entry.events->Release();
}

bool XWinMouseHookService::IsRegistered(uint32_t id) const {
    for (const TEntry& entry : entries)
        if (entry.id == id) return true;
    return false;
}

bool XWinMouseHookService::WindowKindOf(CView* view, int32_t* kind) {
    if (!view) return false;
    CView* window = view->GetWindow();
    if (!window) return false;
    *kind = window->IsA(kCWindowClassTag) ? static_cast<CWindow*>(window)->Kind() : 0;
    return true;
}

int32_t XWinMouseHookService::DispatchMouseDown(CView* view, uint8_t button, int32_t clicks,
                                                const ::TPoint& point, uint32_t time,
                                                uint8_t modifiers, IVLUnknown* extra) {
    int32_t kind = 0;
    // While lastId is 0 no id has been handed out, so the window lookup and the copy are saved.
    if (lastId == 0 || !WindowKindOf(view, &kind)) return 0;
    int32_t answer = 0;
    THeldWalk walk(entries);
    for (TEntry& entry : walk.entries) {
        // An entry removed by a command asked earlier in this walk is skipped here. One added
        // meanwhile is not in the copy and is first asked at the next event.
        if (kind < entry.firstKind || kind > entry.lastKind || !IsRegistered(entry.id)) continue;
        answer = entry.events->MouseDown(view, button, clicks, point, time, modifiers, extra);
        if (answer == kMouseHandled) break;
    }
    return answer;
}

int16_t XWinMouseHookService::CheckCursor(CView* view, const ::TPoint& point, uint8_t modifiers) {
    int32_t kind = 0;
    if (lastId == 0 || !WindowKindOf(view, &kind)) return kCursorUndecided;
    int16_t remembered = kCursorUndecided;
    THeldWalk walk(entries);
    for (TEntry& entry : walk.entries) {
        if (kind < entry.firstKind || kind > entry.lastKind || !IsRegistered(entry.id)) continue;
        remembered = entry.events->SetCursor(view, point, modifiers);
        // kCursorUndecided is a bit, not a whole answer: the first answer without it ends the
        // walk. When all keep it, the last one asked is returned with its other bits.
        if (!(remembered & kCursorUndecided)) break;
    }
    return remembered;
}

} // namespace Sorvex::Win

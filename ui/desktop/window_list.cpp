// The Window menu's list of the desktop, the staggering of new document windows and the count of
// open windows.
#include "ui/desktop/desktop.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/lists/object_list.h"
#include "storage/documents/document.h"
#include "runtime/active_collections/active_collections.h"
#include "ui/desktop/window_list_collection.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int8_t kFirstListCountedKind = 51;
constexpr int8_t kLastListCountedKind = 100;
constexpr int8_t kFirstOpenCountedKind = 1;
constexpr uint16_t kListEqual = 1;
constexpr uint16_t kListBefore = 2;
constexpr uint16_t kListAfter = 4;

// The list keeps markers and window addresses in the same integers, so an entry must pass this
// test before it is treated as a pointer.
bool IsMarker(uintptr_t entry) {
    return entry == kWindowListHead || entry == kWindowListSeparator || entry == 1;
}

CWindow* ListedWindow(uintptr_t entry) {
    return IsMarker(entry) ? nullptr : reinterpret_cast<CWindow*>(entry);
}

CDocument* EntryDocument(uintptr_t entry) {
    CWindow* w = ListedWindow(entry);
    return w ? WindowDocument(w) : nullptr;
}

// Each window among the sub-views, from the front-most one.
template <class Each>
void ForEachWindowOf(CView* holder, Each each) {
    if (!holder) return;
    TViewIterator* it = holder->SubViews(kSubViewsBackwards, nullptr); // front first
    if (!it) return;
    CView* v = nullptr;
    while (it->PlusPlus(&v))
        if (v->IsA(kCWindowClassTag)) each(static_cast<CWindow*>(v));
    it->Release();
}

// Adding half a pixel and clearing the fraction rounds to the nearest whole pixel: 0x18000 (1.5)
// becomes 0x20000, while 0x17FFF becomes 0x10000. The cap keeps the 64-bit distance within Fixed.
Fixed WholePixelDistance(Fixed a, Fixed b) {
    const int64_t d = std::llabs(int64_t{a} - b) + 0x8000;
    return static_cast<Fixed>(std::min<int64_t>(d & ~int64_t{0xFFFF}, 0x7FFF0000));
}

} // namespace

// Sets the list's order: the head, the windows with documents by document name and then title, the
// separator, and the windows without documents by title. The binary searches of InsertListed and
// TitleChanged rely on the list being in this order.
uint16_t CDesktop::CompareListEntries(uintptr_t a, uintptr_t b) {
    if (a == b) return kListEqual;
    if (a == kWindowListHead) return kListBefore;
    if (b == kWindowListHead) return kListAfter;
    CDocument* da = EntryDocument(a);
    CDocument* db = EntryDocument(b);
    if (da == db || (da && db && da->Name() == db->Name() && a != kWindowListSeparator &&
                     b != kWindowListSeparator)) {
        // The separator has no document, so it meets windows without one here and goes before
        // them; against a window with a document it falls through to the last line and goes after.
        // Both tests must precede the title comparison, since a marker has no window to ask.
        if (a == kWindowListSeparator) return kListBefore;
        if (b == kWindowListSeparator) return kListAfter;
        const uint16_t order = ListedWindow(a)->Title().Compare(ListedWindow(b)->Title());
        return order == kListEqual ? kListEqual : order == kListBefore ? kListBefore : kListAfter;
    }
    if (da && db) {
        const int c = da->Name().compare(db->Name());
        return c < 0 ? kListBefore : kListAfter;
    }
    return da ? kListBefore : kListAfter;
}

// Counts from 1 with the head included, so the first window of a list is number 2. Zero means not
// listed, which callers use as a plain test.
int32_t CDesktop::WindowListIndex(const CWindow* window) const {
    const auto at = std::find(windowList.begin(), windowList.end(),
                              reinterpret_cast<uintptr_t>(window));
    return at == windowList.end() || IsMarker(*at)
               ? 0
               : static_cast<int32_t>(at - windowList.begin()) + 1;
}

std::vector<CWindow*> CDesktop::WindowMenuWindows() const {
    std::vector<CWindow*> windows;
    for (uintptr_t entry : windowList)
        if (CWindow* w = ListedWindow(entry)) windows.push_back(w);
    return windows;
}

// The list stores the bare address and takes no reference, so a window must leave through
// RemoveListed before it is destroyed: later insertions read the titles and documents of listed
// windows.
void CDesktop::InsertListed(CWindow* window) {
    CView* super = window->SuperView();
    const bool onDesktop = super && (super == ClientContainer() || super == this);
    // A window already listed is not entered twice, and one held directly by the frame view stays
    // out even if that view is also the client container.
    if (!onDesktop || super == FrameView() || WindowListIndex(window)) return;
    const auto entry = reinterpret_cast<uintptr_t>(window);
    if (windowList.empty()) windowList.push_back(kWindowListHead);
    const bool hasSeparator = std::find(windowList.begin(), windowList.end(),
                                        kWindowListSeparator) != windowList.end();
    // Without a separator the listed windows all have documents or all have none, so the one after
    // the head speaks for them. Adding P without a document to head, A gives head, A, separator
    // and then head, A, separator, P.
    if (!hasSeparator && windowList.size() >= 2 &&
        (EntryDocument(windowList[1]) != nullptr) != (WindowDocument(window) != nullptr))
        windowList.insert(std::upper_bound(windowList.begin(), windowList.end(),
                                           kWindowListSeparator,
                                           [](uintptr_t a, uintptr_t b) {
                                               return CompareListEntries(a, b) == kListBefore;
                                           }),
                          kWindowListSeparator);
    // The upper bound puts a window after those that compare equal, so windows with the same name
    // and title keep the order in which they came.
    windowList.insert(std::upper_bound(windowList.begin(), windowList.end(), entry,
                                       [](uintptr_t a, uintptr_t b) {
                                           return CompareListEntries(a, b) == kListBefore;
                                       }),
                      entry);
    if (listObserver) listObserver->WindowListChanged(0, 0);
}

void CDesktop::RemoveListed(CWindow* window) {
    const int32_t index = WindowListIndex(window);
    if (!index) return;
    // From head, A, separator, P, removing A leaves the separator second and it goes; removing P
    // instead leaves it last and it goes too. Removing the last window then leaves the head alone,
    // and the list is emptied.
    windowList.erase(windowList.begin() + (index - 1));
    // A separator with no window before or after it goes, then a head alone.
    if (windowList.size() >= 2 && windowList[1] == kWindowListSeparator)
        windowList.erase(windowList.begin() + 1);
    if (!windowList.empty() && windowList.back() == kWindowListSeparator) windowList.pop_back();
    if (windowList.size() == 1) windowList.clear();
    if (listObserver) listObserver->WindowListChanged(0, 0);
}

// The count takes kinds 51 to 100, while the list is updated for a window of whatever kind. A
// repeated call with the same visibility changes the count again but not the list; the floor of
// zero absorbs a hide without a show.
void CDesktop::FixUIWindows(CWindow* window, bool visible) {
    if (window && window->Kind() >= kFirstListCountedKind &&
        window->Kind() <= kLastListCountedKind) {
        shownUIWindows += visible ? 1 : -1;
        if (shownUIWindows < 0) shownUIWindows = 0;
    }
    if (!window) return;
    if (visible)
        InsertListed(window);
    else
        RemoveListed(window);
}

void CDesktop::TitleChanged(CWindow* window) {
    if (!WindowListIndex(window)) return;
    // The title decides the place: the window is entered again.
    const auto entry = reinterpret_cast<uintptr_t>(window);
    // The entry is taken out before the search, because with its new title it may stand out of
    // order and a binary search needs a sorted range.
    windowList.erase(std::find(windowList.begin(), windowList.end(), entry));
    windowList.insert(std::upper_bound(windowList.begin(), windowList.end(), entry,
                                       [](uintptr_t a, uintptr_t b) {
                                           return CompareListEntries(a, b) == kListBefore;
                                       }),
                      entry);
    // The index is looked up again, so the observer hears the window's new place; insertions and
    // removals report 0, 0 instead.
    if (listObserver) listObserver->WindowListChanged(WindowListIndex(window), kPropWindowListTitle);
}

std::vector<CWindow*> CDesktop::OpenWindows() {
    std::vector<CWindow*> open;
    auto counts = [&open](CWindow* w) {
        if (w->Kind() >= kFirstOpenCountedKind && w->Kind() <= kLastListCountedKind)
            open.push_back(w);
    };
    // The client container's windows come first, then the desktop's own, front to back in both.
    // The test against this keeps windows from being gathered twice when the two are the same
    // view.
    if (ClientContainer() && ClientContainer() != this) ForEachWindowOf(ClientContainer(), counts);
    ForEachWindowOf(this, counts);
    return open;
}

CObjectList* CDesktop::WindowObjList() {
    if (!windowObjects) windowObjects = new CObjectList(this, 0, kSizeHintNoStorage, false, 0, 0);
    return windowObjects;
}

CObject* CDesktop::AcquireWindowCollection() {
    // While a collection of the windows lives, every caller gets that one.
    CActiveCollections* registry = CActiveCollections::AcquireInstance();
    CObject* collection = registry->AcquireCollection(this, kCWindowClassTag);
    // The new collection is registered before it is returned, so that the next call finds it and
    // does not make a second one.
    if (!collection) {
        collection = new CWindowListCollection(this, this);
        registry->RegisterCollection(collection, this, kCWindowClassTag);
    }
    registry->Release();
    return collection;
}

int32_t CDesktop::CloseQuery(TMessage*) {
    return kStatusNotAvailable;
}

// ---- staggering ----

bool CDesktop::DocuWindowArea(TRect* out) {
    // The client's area starts at 0, 0 in its own coordinates, whereas the fallback is the primary
    // screen's work area, whose origin need not be zero. That is why StaggerPos adds the low edge.
    if (CView* client = ClientContainer()) {
        *out = TRect(0, 0, client->Size().x, client->Size().y);
        return true;
    }
    if (!GetScreenBounds(out, 1, 1)) *out = TRect();
    return true;
}

void CDesktop::StaggerInfo(CWindow* window, Fixed* step, Fixed* keepVisible) {
    *step = IntToFixed(kStaggerDefaultStep);
    if (window) {
        TRect frame;
        window->DispatchSizeInfo(CView::kSizeFrame, &frame);
        TRect outer = frame;
        window->DispatchConvertFrame(&outer, true);
        // The step is the height the outer frame adds above the window: tops at 130 and 100 give
        // 30 pixels. With no such height, or no window, the default step stands.
        if (frame.top - outer.top > 0) *step = frame.top - outer.top;
    }
    *keepVisible = IntToFixed(kStaggerKeepVisible);
}

// Looks for a left edge when across is set, otherwise a top edge, starting at from within the
// area. A shown document window blocks a position if it overlaps the band on the other axis and
// its edge lies nearer than the step.
Fixed CDesktop::StaggerPos(bool across, Fixed from, Fixed bandStart, Fixed bandExtent,
                           CWindow* window) {
    TRect area;
    DocuWindowArea(&area);
    Fixed step = 0, keep = 0;
    // The document windows shown, and the first one's title bar as the step.
    std::vector<CWindow*> documents;
    auto gather = [&](CWindow* w) {
        if (w->IsDocumentWindow() && !w->IsHidden() && w != window) documents.push_back(w);
    };
    if (ClientContainer()) ForEachWindowOf(ClientContainer(), gather);
    ForEachWindowOf(this, gather);
    StaggerInfo(documents.empty() ? nullptr : documents.front(), &step, &keep);
    // Without other document windows nothing can block, so the first pass returns the starting
    // position.
    if (documents.empty()) step = 0;
    const Fixed lowEdge = across ? area.left : area.top;
    const Fixed highEdge = (across ? area.right : area.bottom) - keep;
    const Fixed bandLow = (across ? area.top : area.left) + bandStart;
    // An extent of zero or less lets the band run to the far edge of the area.
    const Fixed bandHigh = bandExtent > 0 ? bandLow + bandExtent : (across ? area.bottom : area.right);
    Fixed candidate = from + lowEdge;
    for (int guard = 0; guard < 100000; ++guard) {
        bool free = true;
        for (CWindow* w : documents) {
            // The outer frame: where a window is placed, its title bar included.
            TRect f;
            w->DispatchSizeInfo(CView::kSizeOuterFrame, &f);
            const Fixed edge = across ? f.left : f.top;
            const Fixed low = across ? f.top : f.left;
            const Fixed high = across ? f.bottom : f.right;
            // Both comparisons of the band are strict, so a window that just touches it does not
            // block. With a step of 20 and an edge at 40, candidate 40 is blocked and 60 is free,
            // its distance being exactly the step.
            if (low < bandHigh && high > bandLow && WholePixelDistance(edge, candidate) < step) {
                free = false;
                break;
            }
        }
        if (free) return candidate;
        candidate += step;
        // With a high edge of 100 and a window at 92, candidate 100 is blocked at step 20 and
        // again at step 10, each time stepping past the edge and back. At step 5 the distance of 8
        // is enough, and 100 is returned.
        if (candidate > highEdge) {
            if (step <= kFixedOne) return candidate;
            // Finer steps fill the room left before the edge.
            candidate -= step;
            step = std::max<Fixed>(step / 2, kFixedOne);
        }
    }
    return candidate;
}

// The band here is a range of heights: windows wholly above or below it do not push the new left
// edge along.
Fixed CDesktop::FindHStaggerPos(Fixed x, Fixed bandTop, Fixed bandHeight, int32_t,
                                CWindow* window) {
    return StaggerPos(true, x, bandTop, bandHeight, window);
}

Fixed CDesktop::FindVStaggerPos(Fixed y, Fixed bandLeft, Fixed bandWidth, int32_t,
                                CWindow* window) {
    return StaggerPos(false, y, bandLeft, bandWidth, window);
}

// ---- token requests ----

namespace {
constexpr uint32_t kKeyFormName = 0x6E616D65; // 'name'
} // namespace

void CDesktop::ResolveWindowElement(CDesktop* desktop, TTokGetElementParams* element) {
    if (element->elementClass != kCWindowClassTag) ThrowError(kStatusNotAWindowElement);
    if (element->keyForm != kKeyFormIndex) ThrowError(kStatusUnknownPositionKeyword);
    std::vector<CWindow*> shown;
    if (desktop)
        for (CWindow* w = desktop->FrontWindow(); w; w = desktop->NextWindow(w, 0))
            shown.push_back(w);
    // The windows were gathered from the front, so index 1 is the front window. Without a desktop
    // the count is 0 and the range test below rejects whatever index results.
    const int32_t count = static_cast<int32_t>(shown.size());
    const int32_t index = element->ResolveAbsolutePosToIndex(count);
    if (index < 1 || index > count) ThrowError(kStatusBadTokenPosition);
    if (element->result)
        static_cast<TToken*>(element->result)->SetToken(shown[static_cast<size_t>(index) - 1],
                                                        nullptr);
}

void CDesktop::DescribeWindowElement(TTokDescribeParams* describe, const CStr& title) {
    describe->elementClass = kCWindowClassTag;
    describe->keyForm = kKeyFormName;
    // Class and key form are filled in even when the caller gives no place for the name.
    if (!describe->keyData) return;
    TempRef<CStr> value(CStr::Create(title));
    describe->keyData->Set(value.Get(), kCStrClassTag);
}

// Answers requests for a window by index and for the description of a window. Other requests, null
// parameters and descriptions of objects that are not windows go on to the container's accessor.
int32_t CDesktop::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestGetElement && params) {
        ResolveWindowElement(this, static_cast<TTokGetElementParams*>(params));
        return 0;
    }
    if (request == kTokRequestDescribe && params) {
        auto* describe = static_cast<TTokDescribeParams*>(params);
        CObject* object = describe->partCode ? describe->partCode->ObjectPayload() : nullptr;
        if (object && object->IsA(kCWindowClassTag)) {
            DescribeWindowElement(describe, static_cast<CWindow*>(object)->Title());
            return 0;
        }
    }
    return CContainer::TokenAccessor(request, params);
}

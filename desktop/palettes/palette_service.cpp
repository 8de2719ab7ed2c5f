#include "desktop/palettes/palette_service.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "desktop/palettes/docked_view_implementation.h"
#include "desktop/palettes/docked_view_with_target.h"
#include "desktop/palettes/palette_resources.h"
#include "core/resources/resource_iterator.h"
#include "desktop/mdi/docking_view_implementation.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/mdi/menu_handler.h"
#include "desktop/windows/floating_window.h"
#include "desktop/windows/win_sorvex_window.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "ui/palettes/palette_content.h"
#include "ui/views/container.h"
#include "ui/views/windows/window.h"
#include "ui/views/windows/selection_views.h"
#include "ui/views/windows/window_impl.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

TClass CWinPaletteObject::sClass(kCWinPaletteObjectClassTag, kCActorClassTag, 0,
                                 &CWinPaletteObject::RegisterClass);
TClass CWinPaletteService::sClass(kCWinPaletteServiceClassTag, kCActorClassTag, 0,
                                  &CWinPaletteService::RegisterClass);

namespace {

// A palette's resource is missing: its content cannot be made.
constexpr int32_t kStatusPaletteMissing = static_cast<int32_t>(0x8007D048);
// Where a palette torn off a bar holds its caption under the pointer (pixels from the
// window's top left corner, across the caption's height).
constexpr int32_t kTearOffCaptionY = 8;

CWinPaletteService* gPaletteService = nullptr;

Fixed Pixels(int32_t value) {
    return IntToFixed(value);
}

// The side a "DockSite" takes from the default flags: 0 and 1 left, 2 top, 3 right, 4 to 7
// bottom.
int32_t SideOfFlags(uint16_t flags) {
    switch (flags & kPaletteFlagDockSite) {
    case 2:
        return kDockSideTop;
    case 3:
        return kDockSideRight;
    case 0:
    case 1:
        return kDockSideLeft;
    default:
        return kDockSideBottom;
    }
}

} // namespace

// ---- The palette ----

CWinPaletteObject::CWinPaletteObject(CWinPaletteService* service_,
                                     const TPaletteDescription& description,
                                     Sorvex::IMutableDictionary* states, const CStr* title)
    : service(service_), tag(description.tag), flags(description.flags), order(description.order),
      defaultLeft(description.left), defaultTop(description.top), defaultWidth(description.width),
      defaultHeight(description.height) {
    if (title) ownTitle = title->ToUTF16();
    if (!states) return;
    const uint32_t key = states->KeyForName(KeyOf(tag));
    bool transient = false;
    isNew = states->KindFor(key, &transient) != Sorvex::kCollectionKindDictionary;
    dictionary = static_cast<Sorvex::IMutableDictionary*>(states->SetNew(
        key, Sorvex::kCollectionKindDictionary, Sorvex::IID_IMutableDictionary, false));
    if (!dictionary) return;
    if (dictionary->KindFor(Key(kDockKeyDocked), &transient) == 0)
        dictionary->SetBoolean(Key(kDockKeyDocked), (flags & kPaletteFlagDocked) != 0, false);
    const uint32_t site = dictionary->GetName(Key(kDockKeySite), 0);
    bool known = false;
    for (const char* name : kDockSiteNames)
        known = known || (site != 0 && site == Key(name));
    if (!known)
        dictionary->SetName(Key(kDockKeySite), Key(kDockSiteNames[SideOfFlags(flags)]), false);
}

CWinPaletteObject::~CWinPaletteObject() {
    if (dockedContent) dockedContent->Release();
    if (window) window->Release();
    if (dictionary) dictionary->Release();
}

IVLUnknown* CWinPaletteObject::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_IWindowOwner) {
        AddRef();
        return static_cast<Sorvex::IWindowOwner*>(this);
    }
    return CActor::AcquireInterface(iid);
}

std::string CWinPaletteObject::KeyOf(uint32_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "tag%08X", tag);
    return text;
}

uint32_t CWinPaletteObject::Key(const char* name) const {
    return dictionary ? dictionary->KeyForName(name) : 0;
}

const char* CWinPaletteObject::CurrentState() const {
    return dockedContent || window ? kPaletteStateOpen : kPaletteStateClosed;
}

int32_t CWinPaletteObject::StoredSide() const {
    if (!dictionary) return SideOfFlags(flags);
    const uint32_t site = dictionary->GetName(Key(kDockKeySite), 0);
    for (int32_t side = 0; side < kDockSideCount; ++side)
        if (site == Key(kDockSiteNames[side])) return side;
    return kDockSideTop;
}

void CWinPaletteObject::StoreState(const char* key) {
    if (dictionary) dictionary->SetName(Key(kPaletteKeyState), Key(key), false);
}

void CWinPaletteObject::Changed() {
    if (service) service->Changed(tag);
}

CView* CWinPaletteObject::MakeContent() {
    const TPaletteDescription* description = FindPaletteDescription(tag);
    if (!description || !description->makeContent) ThrowError(kStatusPaletteMissing);
    CView* content = description->makeContent(defaultWidth);
    if (!content) ThrowError(kStatusPaletteMissing);
    return content;
}

void CWinPaletteObject::Placed(CView* content) {
    const TPaletteDescription* description = FindPaletteDescription(tag);
    if (description && description->placed) description->placed(content);
}

void CWinPaletteObject::Gone(CView* content) {
    const TPaletteDescription* description = FindPaletteDescription(tag);
    if (description && description->gone) description->gone(content);
}

bool CWinPaletteObject::SetState(const std::string& key) {
    if (key == kPaletteStateClosed) {
        if (window)
            CloseFloatingWindow();
        else if (dockedContent)
            RemoveDockedContent();
        else
            return false;
    } else if (key == kPaletteStateOpen) {
        if (window || dockedContent) return false;
        CMDIFrame* frame = DesktopMDIFrame();
        CDockingView* bar = frame ? frame->DockingView(StoredSide()) : nullptr;
        if (bar && dictionary && dictionary->GetBoolean(Key(kDockKeyDocked), false))
            DockInto(bar, nullptr);
        else
            MakeFloatingWindow(nullptr);
    } else {
        return false;
    }
    StoreState(key.c_str());
    Changed();
    return true;
}

void CWinPaletteObject::Docked(CView* view, bool vertical) {
    auto* behavior = static_cast<CDockedViewImplementation*>(
        view->FindBehavior(kCDockedViewImplementationClassTag));
    if (!behavior) {
        TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
        if (flags & kPaletteFlagWithTarget)
            behavior = new CDockedViewWithTargetImpl(view, outer.Get());
        else
            behavior = new CDockedViewImplementation(view, outer.Get());
        behavior->Release(); // the view's aggregate keeps it
    }
    // In the left and right bars the gripper runs along the top.
    behavior->SetPalette(this, !vertical);
}

void CWinPaletteObject::DockInto(CDockingView* bar, const TPoint* at) {
    TempRef<CView> content(MakeContent());
    try {
        if (at)
            bar->DockAt(content.Get(), this, *at);
        else
            bar->AddDockedView(content.Get(), this);
    } catch (...) {
        // The palette forgets the content before it is freed, so nothing keeps pointing into it.
        Gone(content.Get());
        throw;
    }
    dockedContent = content.Forget();
    if (dictionary) dictionary->SetBoolean(Key(kDockKeyDocked), true, false);
    LayoutFrameBars();
    Placed(dockedContent);
}

void CWinPaletteObject::RemoveDockedContent() {
    CView* content = dockedContent;
    if (!content) return;
    dockedContent = nullptr;
    // The palette that leaves its bar is no longer the frame's active one.
    if (CBehavior* docked = content->FindBehavior(kCDockedViewWithTargetImplClassTag);
        docked && docked == CDockedViewWithTargetImpl::ActivePalette())
        CDockedViewWithTargetImpl::Activate(nullptr);
    Gone(content);
    if (CView* bar = content->SuperView()) bar->RemoveSubView(content, kRemoveForDisposal);
    content->Release();
    LayoutFrameBars();
}

void CWinPaletteObject::MakeFloatingWindow(const POINT* captionAt) {
    TempRef<CView> content(MakeContent());
    try {
        FloatContent(content.Get(), captionAt);
    } catch (...) {
        // As in DockInto: the palette lets go of a content that was never placed.
        Gone(content.Get());
        throw;
    }
    CWindow* shown = window;
    RunOnMainThread([shown] { shown->SetVisible(true); });
    Placed(content.Get());
}

void CWinPaletteObject::FloatContent(CView* content, const POINT* captionAt) {
    // The window keeps its own place and size in the palette's state ("Width", "Height" and
    // its distances from the screen's edges) and takes them back below.
    const int32_t width = defaultWidth;
    const int32_t height = defaultHeight;
    TempRef<CStr> title(new CStr(Title()));
    int32_t left = defaultLeft;
    int32_t top = defaultTop;
    if (captionAt) {
        left = captionAt->x - width / 2;
        top = captionAt->y - kTearOffCaptionY;
    }
    const TRect frame(Pixels(left), Pixels(top), Pixels(left + width), Pixels(top + height));
    TempRef<CWindow> made(new CWindow(nullptr, kPaletteWindowKind, &frame, tag, 0, nullptr, nullptr,
                                      nullptr, 0, 0, 0, title.Get(), nullptr,
                                      kPanelFlagStateInPreferences, 0, kWindowImplDockable));
    const TRect all(0, 0, made->Size().x, made->Size().y);
    content->Resize(all.left, all.top, all.right, all.bottom, 0);
    made->AddSubView(content, nullptr, 0);
    made->SetInfoDict(dictionary);
    // Where the window stood last (its outer frame), unless it is torn off a bar at the pointer.
    if (!captionAt) {
        // A window's Resize takes its outer frame, as the placement keeps it.
        TRect kept;
        made->DispatchSizeInfo(CView::kSizeOuterFrame2, &kept, nullptr);
        if (ReadWindowPlacement(dictionary, &kept))
            made->Resize(kept.left, kept.top, kept.right, kept.bottom, 0);
    }
    made->SetOwner(static_cast<Sorvex::IWindowOwner*>(this));
    window = made.Forget();
}

void CWinPaletteObject::CloseFloatingWindow() {
    CWindow* closing = window;
    if (!closing) return;
    window = nullptr;
    if (CView* content = closing->Index2SubView(1)) Gone(content);
    closingItself = true;
    try {
        closing->CloseWindow(0);
    } catch (...) {
        closingItself = false;
        closing->Release();
        throw;
    }
    closingItself = false;
    closing->Release();
}

void CWinPaletteObject::WindowClosed(CWindow* closed) {
    if (closingItself || closed != window) return;
    window = nullptr;
    if (CView* content = closed->Index2SubView(1)) Gone(content);
    closed->Release();
    // Windows that close as the program quits leave their palettes open for the next run; a
    // palette the user closed stays closed until it is opened again.
    if (gApplication && gApplication->Quitting()) return;
    StoreState(kPaletteStateClosed);
    Changed();
}

CStr CWinPaletteObject::Title() const {
    // The palette's own title is read in the user's language; the resource's title (the same
    // in every language) stands in only where the palette has none.
    const TPaletteDescription* description = FindPaletteDescription(tag);
    if (description) {
        CStr own = PaletteDescriptionTitle(*description);
        if (!own.IsEmpty()) return own;
    }
    return ownTitle.empty() ? CStr() : CStr(ownTitle.c_str());
}

void CWinPaletteObject::SetDefaultState(bool open) {
    StoreState(open ? kPaletteStateOpen : kPaletteStateClosed);
    isNew = false;
}

bool CWinPaletteObject::MayClose(CView* content) const {
    const TPaletteDescription* description = FindPaletteDescription(tag);
    return !content || !description || !description->mayClose || description->mayClose(content);
}

bool CWinPaletteObject::CloseRequest(CWindow* closing, TMessage* message) {
    if (closing != window || (message && message->IsQuery())) return false;
    // The window stays; the content told the user why.
    return !MayClose(closing->Index2SubView(1));
}

void CWinPaletteObject::CloseByUser() {
    if (!dockedContent || !MayClose(dockedContent)) return;
    SetState(kPaletteStateClosed);
}

bool CWinPaletteObject::MayMove() const {
    // A move makes a new content: the one shown goes as it would for the close box.
    return MayClose(window ? window->Index2SubView(1) : dockedContent);
}

void CWinPaletteObject::DockAgain() {
    CMDIFrame* frame = DesktopMDIFrame();
    CDockingView* bar = frame ? frame->DockingView(StoredSide()) : nullptr;
    if (!bar || !MayMove()) return;
    CloseFloatingWindow();
    RemoveDockedContent();
    DockInto(bar, nullptr);
    StoreState(kPaletteStateOpen);
    Changed();
}

void CWinPaletteObject::FloatAgain() {
    CView* content = dockedContent;
    if (!content || !content->SuperView() || content->SuperView()->IsA(kCWindowClassTag)) return;
    if (!MayMove()) return;
    RemoveDockedContent();
    if (dictionary) dictionary->SetBoolean(Key(kDockKeyDocked), false, false);
    MakeFloatingWindow(nullptr);
    StoreState(kPaletteStateOpen);
    Changed();
}

CDockingView* CWinPaletteObject::BarUnderCursor(POINT cursor, bool controlDown) const {
    if (controlDown) return nullptr;
    CMDIFrame* frame = DesktopMDIFrame();
    if (!frame || !frame->FrameWindow()) return nullptr;
    POINT local = cursor;
    ScreenToClient(frame->FrameWindow(), &local);
    const TPoint at{Pixels(local.x), Pixels(local.y)};
    for (int32_t side = 0; side < kDockSideCount; ++side)
        if (CDockingView* bar = frame->DockingView(side); bar && bar->AcceptsPoint(at)) return bar;
    return nullptr;
}

void CWinPaletteObject::DockAtCursor(CDockingView* bar, POINT cursor) {
    CMDIFrame* frame = DesktopMDIFrame();
    if (!bar || !frame || !frame->FrameWindow()) return;
    POINT local = cursor;
    ScreenToClient(frame->FrameWindow(), &local);
    const TPoint at{Pixels(local.x), Pixels(local.y)};
    if (!MayMove()) {
        // The palette stays where it was.
        bar->FinishDrag(kDockFinishRestore);
        return;
    }
    CloseFloatingWindow();
    RemoveDockedContent();
    if (dictionary) dictionary->SetName(Key(kDockKeySite), Key(kDockSiteNames[bar->Side()]), false);
    DockInto(bar, &at);
    // The drop is the move's end: its place is kept.
    bar->FinishDrag(kDockFinishStore);
    StoreState(kPaletteStateOpen);
    Changed();
}

void CWinPaletteObject::TearOff(POINT cursor) {
    CView* content = dockedContent;
    if (!content) return;
    CView* super = content->SuperView();
    CDockingView* bar =
        super && super->IsA(kCDockingViewClassTag) ? static_cast<CDockingView*>(super) : nullptr;
    if (!MayMove()) {
        // The palette goes back to its place in the bar.
        if (bar) bar->FinishDrag(kDockFinishRestore);
        return;
    }
    if (bar) bar->FinishDrag(kDockFinishUndock);
    RemoveDockedContent();
    if (dictionary) dictionary->SetBoolean(Key(kDockKeyDocked), false, false);
    MakeFloatingWindow(&cursor);
    StoreState(kPaletteStateOpen);
    Changed();
    // The window follows the pointer as if its caption had been pressed.
    if (HWND shown = window ? window->HostWindow() : nullptr)
        PostMessageW(shown, kWMNCLButtonDown, static_cast<WPARAM>(kHTCaption),
                     static_cast<LPARAM>((cursor.x & 0xFFFF) | ((cursor.y & 0xFFFF) << 16)));
}

void CWinPaletteObject::Shutdown() {
    if (window) {
        window->SetOwner(nullptr);
        window->Release();
        window = nullptr;
    }
    if (dockedContent) {
        Gone(dockedContent);
        dockedContent->Release();
        dockedContent = nullptr;
    }
}

// ---- The service ----

CWinPaletteService::CWinPaletteService(Sorvex::IMutableDictionary* root) {
    if (!root) ThrowError(kStatusMissing);
    palettesDict = static_cast<Sorvex::IMutableDictionary*>(
        root->SetNew(root->KeyForName(kPaletteKeyPalettes), Sorvex::kCollectionKindDictionary,
                     Sorvex::IID_IMutableDictionary, false));
    if (palettesDict)
        states = static_cast<Sorvex::IMutableDictionary*>(palettesDict->SetNew(
            palettesDict->KeyForName(kPaletteKeyStates), Sorvex::kCollectionKindDictionary,
            Sorvex::IID_IMutableDictionary, false));
    if (!states) {
        if (palettesDict) palettesDict->Release();
        ThrowError(kStatusMissing);
    }
    try {
        AddPalettesOfResources();
        for (const TPaletteDescription& description : PaletteDescriptions())
            if (!FindPalette(description.tag))
                palettes.push_back(new CWinPaletteObject(this, description, states));
        ApplyDefaultStates();
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        Shutdown();
        states->Release();
        if (palettesDict) palettesDict->Release();
        throw;
    }
    gPaletteService = this;
}

void CWinPaletteService::AddPalettesOfResources() {
    const uint32_t kind = gApplication ? gApplication->UIKind() : 0;
    ForEachResourceBytes(kResTypePalette, [&](const uint8_t* bytes, int32_t size) {
        TPaletteResource resource;
        if (!ReadPaletteResource(bytes, size, &resource)) return;
        if (resource.uiKind != 0 && resource.uiKind != kind) return;
        // One palette a tag: a later resource of the same tag is left out.
        if (FindPalette(resource.tag)) return;
        // The area that makes the palette's content gives its first place and its content's
        // size; the resource its flags, its place in the list, its default size and title.
        TPaletteDescription described;
        if (const TPaletteDescription* area = FindPaletteDescription(resource.tag))
            described = *area;
        described.tag = resource.tag;
        described.flags = resource.flags;
        described.order = resource.order;
        if (resource.width && resource.height) {
            described.width = resource.width;
            described.height = resource.height;
        }
        palettes.push_back(new CWinPaletteObject(
            this, described, states, resource.title.IsEmpty() ? nullptr : &resource.title));
    });
}

void CWinPaletteService::ApplyDefaultStates() {
    const bool anyNew = std::any_of(palettes.begin(), palettes.end(),
                                    [](CWinPaletteObject* p) { return p->IsNew(); });
    if (!anyNew) return;
    const uint32_t kind = gApplication ? gApplication->UIKind() : 0;
    ForEachResourceBytes(kResTypePaletteStates, [&](const uint8_t* bytes, int32_t size) {
        for (const TPaletteDefaultState& state : ReadPaletteDefaultStates(bytes, size, kind)) {
            CWinPaletteObject* palette = FindPalette(state.tag);
            if (!palette || !palette->IsNew()) continue;
            palette->SetDefaultState(state.open);
            defaulted.push_back(palette);
        }
    });
}

CWinPaletteService::~CWinPaletteService() {
    Shutdown();
    if (states) states->Release();
    if (palettesDict) palettesDict->Release();
    if (gPaletteService == this) gPaletteService = nullptr;
}

CWinPaletteService* CWinPaletteService::Instance() {
    return gPaletteService;
}

CWinPaletteObject* CWinPaletteService::FindPalette(uint32_t tag) const {
    for (CWinPaletteObject* palette : palettes)
        if (palette->Tag() == tag) return palette;
    return nullptr;
}

CWinPaletteObject* CWinPaletteService::PaletteOfWindow(const CWindow* window) const {
    if (!window) return nullptr;
    for (CWinPaletteObject* palette : palettes)
        if (palette->FloatingWindow() == window) return palette;
    return nullptr;
}

std::vector<CWinPaletteObject*> CWinPaletteService::Palettes() const {
    std::vector<CWinPaletteObject*> sorted = palettes;
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) {
        const bool listedA = !(a->Flags() & kPaletteFlagUnlisted);
        const bool listedB = !(b->Flags() & kPaletteFlagUnlisted);
        if (listedA != listedB) return listedA;
        if (a->Order() != b->Order()) return a->Order() < b->Order();
        return a->Title().ToUTF16() < b->Title().ToUTF16();
    });
    return sorted;
}

void CWinPaletteService::RestorePalettes() {
    // A first start's default states first, in their order, then every other palette.
    std::vector<CWinPaletteObject*> order;
    order.swap(defaulted);
    for (CWinPaletteObject* palette : Palettes())
        if (std::find(order.begin(), order.end(), palette) == order.end()) order.push_back(palette);
    for (CWinPaletteObject* palette : order) {
        Sorvex::IMutableDictionary* d = palette->DockDictionary();
        if (!d) continue;
        const uint32_t stateKey = d->KeyForName(kPaletteKeyState);
        const uint32_t isOpenKey = d->KeyForName(kPaletteKeyIsOpen);
        bool transient = false;
        std::string state = kPaletteStateClosed;
        if (d->KindFor(stateKey, &transient) != 0) {
            const uint32_t stored = d->GetName(stateKey, 0);
            if (stored == d->KeyForName(kPaletteStateOpen)) state = kPaletteStateOpen;
        } else {
            if (d->GetBoolean(isOpenKey, false)) state = kPaletteStateOpen;
            d->Remove(isOpenKey);
        }
        try {
            palette->SetState(state);
        } catch (CException* e) {
            // A palette that cannot be opened stays closed; the others open.
            e->Release();
        }
    }
}

void CWinPaletteService::Changed(uint32_t) {
    CObject::Changed(kPaletteOpenProperty, false);
    // The Window menu's palette list shows the open ones checked.
    CMenuHandler::WindowsChanged();
}

std::vector<TPaletteListEntry> CWinPaletteService::ListEntries() const {
    std::vector<TPaletteListEntry> entries;
    for (CWinPaletteObject* palette : Palettes()) {
        if (palette->Flags() & kPaletteFlagUnlisted) continue;
        TPaletteListEntry entry;
        entry.tag = palette->Tag();
        entry.title = palette->Title().ToUTF16();
        // A palette without a title has nothing to be listed by.
        if (entry.title.empty()) continue;
        entry.open = palette->CurrentState() == std::string_view(kPaletteStateOpen);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool CWinPaletteService::Switch(uint32_t tag) {
    CWinPaletteObject* palette = FindPalette(tag);
    if (!palette || (palette->Flags() & kPaletteFlagUnlisted)) return false;
    const bool open = palette->CurrentState() == std::string_view(kPaletteStateOpen);
    palette->SetState(open ? kPaletteStateClosed : kPaletteStateOpen);
    return true;
}

void CWinPaletteService::Shutdown() {
    defaulted.clear();
    std::vector<CWinPaletteObject*> all;
    all.swap(palettes);
    for (CWinPaletteObject* palette : all) {
        palette->Shutdown();
        palette->Release();
    }
}

// ---- Installing ----

namespace {

CWinPaletteService* sInstalled = nullptr; // one reference
TPaletteOpener sOpenerBefore = nullptr;
TPaletteKeyboardGiver sKeyboardGiverBefore = nullptr;

bool OpenInstalledPalette(uint32_t tag) {
    CWinPaletteObject* palette = sInstalled ? sInstalled->FindPalette(tag) : nullptr;
    if (!palette) return false;
    if (CWindow* shown = palette->FloatingWindow()) {
        CWindow* front = shown;
        RunOnMainThread([front] { front->Select(); });
        return true;
    }
    if (palette->IsDocked()) return true;
    palette->SetState(kPaletteStateOpen);
    return true;
}

// The palette's window (floating, or its docked frame) is asked to take the keyboard by a
// posted message: it comes after the rest of the event being handled, which may give the keys
// back to the window in front at its end (as the frame does after a menu's command).
bool GiveInstalledPaletteTheKeyboard(uint32_t tag, CView* field) {
    CWinPaletteObject* palette = sInstalled ? sInstalled->FindPalette(tag) : nullptr;
    if (!palette) return false;
    HWND host = nullptr;
    if (CWindow* shown = palette->FloatingWindow()) {
        host = shown->HostWindow();
    } else if (CView* docked = palette->DockedContent()) {
        if (auto* frame = static_cast<CDockedViewImplementation*>(
                docked->FindBehavior(kCDockedViewImplementationClassTag)))
            host = frame->WinWindow();
    }
    if (!host) return false;
    HWND keys = field ? EnclosingHostWindow(field) : nullptr;
    RunOnMainThread([host, keys] {
        PostMessageW(host, kWMPaletteTakeKeyboard, reinterpret_cast<WPARAM>(keys), 0);
    });
    return true;
}

// The bars' windows carry out the moves that the palette windows ask for.
void HandlePaletteRequest(CDockingView* bar, uint32_t message, uint32_t tag, POINT cursor) {
    CWinPaletteObject* palette = sInstalled ? sInstalled->FindPalette(tag) : nullptr;
    if (!palette) return;
    switch (message) {
    case kWMPaletteDockAt:
        palette->DockAtCursor(bar, cursor);
        break;
    case kWMPaletteTearOff:
        palette->TearOff(cursor);
        break;
    case kWMPaletteFloatAgain:
        palette->FloatAgain();
        break;
    case kWMPaletteDockAgain:
        palette->DockAgain();
        break;
    case kWMPaletteClose:
        palette->CloseByUser();
        break;
    default:
        break;
    }
}

TPaletteRequestHandler sHandlerBefore = nullptr;
TPaletteLister sListerBefore = nullptr;
TPaletteSwitch sSwitchBefore = nullptr;

std::vector<TPaletteListEntry> ListInstalledPalettes() {
    return sInstalled ? sInstalled->ListEntries() : std::vector<TPaletteListEntry>{};
}

bool SwitchInstalledPalette(uint32_t tag) {
    return sInstalled && sInstalled->Switch(tag);
}

Sorvex::IMutableDictionary* AcquirePreferenceRoot() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<Sorvex::IRuntimeService> runtime(static_cast<Sorvex::IRuntimeService*>(
        registry->AcquireService(kRuntimeServiceId, IID_IRuntimeService)));
    if (!runtime) return nullptr;
    return static_cast<Sorvex::IMutableDictionary*>(
        runtime->AcquirePreferences(Sorvex::IID_IMutableDictionary));
}

} // namespace

void InstallPaletteService() {
    if (sInstalled) return;
    TempRef<Sorvex::IMutableDictionary> root(AcquirePreferenceRoot());
    if (!root) return;
    sInstalled = new CWinPaletteService(root.Get());
    sOpenerBefore = SetPaletteOpener(&OpenInstalledPalette);
    sKeyboardGiverBefore = SetPaletteKeyboardGiver(&GiveInstalledPaletteTheKeyboard);
    sHandlerBefore = SetPaletteRequestHandler(&HandlePaletteRequest);
    sListerBefore = SetPaletteLister(&ListInstalledPalettes);
    sSwitchBefore = SetPaletteSwitch(&SwitchInstalledPalette);
    CMenuHandler::WindowsChanged();
}

void RestorePaletteStates() {
    if (sInstalled) sInstalled->RestorePalettes();
}

void RemovePaletteService() {
    if (!sInstalled) return;
    SetPaletteOpener(sOpenerBefore);
    sOpenerBefore = nullptr;
    SetPaletteKeyboardGiver(sKeyboardGiverBefore);
    sKeyboardGiverBefore = nullptr;
    SetPaletteRequestHandler(sHandlerBefore);
    sHandlerBefore = nullptr;
    SetPaletteLister(sListerBefore);
    sListerBefore = nullptr;
    SetPaletteSwitch(sSwitchBefore);
    sSwitchBefore = nullptr;
    CWinPaletteService* service = sInstalled;
    sInstalled = nullptr;
    service->Shutdown();
    service->Release();
}

/*
 * Registers a window class that passes messages, refused properties and refused token requests on
 * to the object held in contentToken. Two small interface objects stand in front of the window and
 * send their counting back to it, so one reference count governs all three. The title is composed
 * again when the window is shown or renumbered. For placement, DefaultPos gathers rectangles from
 * the desktop and PlaceBesideFrontWindow does the arithmetic on them without calling the desktop.
 * Until Initialize or SetContentToken supplies a token, refused properties and token requests stay
 * refused.
 */
#include "ui/component_views/mivo_window.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "runtime/application/actors/actor.h"
#include "storage/item_addresses/address.h"
#include "core/kernel/temp_ref.h"
#include "core/services/single_object_iterator.h"
#include "core/strings/program_strings.h"
#include "core/strings/str.h"
#include "storage/documents/document.h"
#include "ui/component_views/window_content.h"
#include "ui/desktop/desktop.h"

#include <algorithm>
#include <string>

TClass CMivoWindow::sClass(kCMivoWindowClassTag, kCWindowClassTag, 0, &CMivoWindow::RegisterClass);

namespace {

// The registered constructor's owner, and the parameters it takes and passes by (the window's
// own flags, resources and style, the other window) until the windows use them.
constexpr uint32_t kParamMivoWindowOwner = 0x3C037;
struct TMivoWindowParameter {
    uint32_t tag, type;
    uint16_t flags;
    int16_t size;
    int32_t value;
};
// The rows stand in the order of MakeMivoWindow's twelve arguments, so a row moved, added or
// removed here needs the same change there.
constexpr TMivoWindowParameter kMivoWindowParameters[] = {
    {kParamMivoWindowOwner, 0x3C052, 0, 4, 0},
    {kParamMivoWindowKind, 0x3B880, 2, 2, kMivoWindowKind},
    {kParamMivoWindowFrame, 0x74850, 0, 4, 0},
    {0x6503A, 0x3E800, 2, 4, 0},
    {0x6D81A, 0x1F7050, 2, 4, 0},
    {0x9101A, 0x3C052, 2, 4, 0},
    {0x9104A, 0x3E800, 2, 4, 0},
    {0x66057, 0x34080, 2, 2, 0},
    {kParamMivoWindowTitleList, 0x3B880, 0, 2, 0},
    {kParamMivoWindowTitleFlags, 0x3B880, 0, 2, 0},
    {0x7D0AA, 0x1F7050, 2, 4, 0},
    {0x65037, 0x34080, 2, 2, 0},
};

// Arguments arrive as plain machine words and are narrowed back to their types here; the unnamed
// ones are accepted and ignored.
CObject* MakeMivoWindow(uintptr_t owner, uintptr_t kind, uintptr_t frame, uintptr_t, uintptr_t,
                        uintptr_t, uintptr_t, uintptr_t, uintptr_t titleList, uintptr_t titleFlags,
                        uintptr_t, uintptr_t) {
    auto* made =
        new CMivoWindow(reinterpret_cast<CObject*>(owner), static_cast<int8_t>(kind),
                        static_cast<int16_t>(titleList), static_cast<uint16_t>(titleFlags));
    // The frame is a pointer to a rectangle, or zero, in which case the window keeps the place and
    // size its constructor gave it. The corners become a position and an extent: left 10 and right
    // 110 give x 10 and width 100.
    if (const auto* r = reinterpret_cast<const TRect*>(frame)) {
        made->SetLocation(TPoint(r->left, r->top));
        made->SetSizeDirect(TPoint(r->right - r->left, r->bottom - r->top));
    }
    return made;
}

uintptr_t MivoWindowDispatchHandler(CMivoWindow* self, TMessage* message) {
    // Going through uint32_t keeps a negative status from being sign-extended in a 64-bit result:
    // 0x8003B018 stays that value instead of gaining 32 leading one bits.
    return static_cast<uint32_t>(self->Dispatch(message));
}

// The gap between a window and the front window it is placed beside: 2 points.
constexpr Fixed kBesideGap = 0x20000;

// Null when there is no desktop or it is of another class; DefaultPos then leaves the placement to
// CWindow.
CDesktop* PlacingDesktop() {
    return gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop)
                                                        : nullptr;
}

} // namespace

// The window's own content interfaces: each forwards its counting and its other interfaces to
// the window, so that code that works with a window's contents treats the window as its own.
class CMivoWindow::XContent final : public ISorvexWindowContent {
public:
    explicit XContent(CMivoWindow* w) : window(w) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return window->AcquireInterface(iid);
    }
    int32_t AddRef() override { return window->AddRef(); }
    int32_t Release() override { return window->Release(); }
    void GetTitle(CStr* out) override {
        if (out) window->GetTitle(out);
    }
    ISorvexWindowContent* Clone() override {
        // CloneContent throws, so the return below only satisfies the signature; CreateContentView
        // works the same way.
        window->CloneContent();
        return nullptr;
    }
    CView* CreateContentView() override {
        window->CreateContentView();
        return nullptr;
    }
    void SetWindowSite(IVLUnknown*) override {}
    IVLUnknown* AcquireWindowSite(const TGUID&) override { return nullptr; }
    void GetContentToken(TToken* token) override {
        // With no valid token the caller's token is left as it was, so it should be initialized
        // beforehand.
        if (token && TToken::IsToken(&window->contentToken)) *token = window->contentToken;
    }
    // A null address is allowed and turns the call into a plain question whether the window has an
    // address.
    bool GetContentAddress(TAddress* address) override {
        if (window->contentAddress.IsEmpty()) return false;
        if (address) *address = window->contentAddress;
        return true;
    }
    int32_t MakeDefaultSelection(TMessage*) override { return kStatusNotAvailable; }

private:
    // Not counted: the window creates this object and deletes it in its destructor, and a
    // reference back would keep the window alive for good.
    CMivoWindow* window;
};

class CMivoWindow::XContentHolder final : public ISorvexWindowContentHolder {
public:
    explicit XContentHolder(CMivoWindow* w) : window(w) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return window->AcquireInterface(iid);
    }
    int32_t AddRef() override { return window->AddRef(); }
    int32_t Release() override { return window->Release(); }
    IVLUnknown* AcquireActiveContent(const TGUID& iid) override {
        return window->AcquireInterface(iid);
    }
    IVLUnknown* NewContentIterator(const TGUID& iid) override {
        // Both temporaries drop their references on return; the caller owns just the one that the
        // last AcquireInterface hands out.
        TempRef<IVLUnknown> self(window->AcquireInterface(IID_IVLUnknown));
        TempRef<ISorvexIterateUnknown> iterator(CreateSingleObjectIterator(self.Get()));
        return iterator->AcquireInterface(iid);
    }

private:
    CMivoWindow* window;
};

CMivoWindow::CMivoWindow(CObject* owner, int8_t kind, int16_t list, uint16_t flags)
    : CWindow(owner, kind), content(new XContent(this)), holder(new XContentHolder(this)),
      titleList(list), titleFlags(flags) {
    // A document window: when it becomes the target it is the document targeteers' window.
    SetPanelFlags(static_cast<uint16_t>(PanelFlags() | kPanelFlagDocumentTarget));
}

CMivoWindow::~CMivoWindow() {
    // The interface objects can go here because references to them are counted on the window:
    // whoever still held one would have kept the window from being destroyed.
    delete holder;
    delete content;
}

IVLUnknown* CMivoWindow::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    IVLUnknown* own = nullptr;
    if (iid == IID_ISorvexWindowContent)
        own = content;
    else if (iid == IID_ISorvexWindowContentHolder)
        own = holder;
    if (!own) return CWindow::DoAcquireInterface(iid, ownCount);
    // The interface objects have no count of their own, so the reference handed out is taken on
    // the window, the same count that their Release later lowers.
    if (ownCount) *ownCount = false;
    AddRef();
    return own;
}

void CMivoWindow::VisibilityChanges(bool visible, CView* view) {
    CWindow::VisibilityChanges(visible, view);
    // The notice can concern another view, and that must neither rebuild the title nor drop
    // selections.
    if (view != this) return;
    if (visible)
        UpdateTitle();
    else
        RemoveSelections(kMivoWindowHiddenSelections);
}

void CMivoWindow::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgMivoWindowDispatch, &MivoWindowDispatchHandler);
    // Without a constructor list the class still gets its message handler, but no maker is
    // registered.
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kCMivoWindowClassTag, &MakeMivoWindow);
    for (const TMivoWindowParameter& p : kMivoWindowParameters)
        gConstructorList->AddParameter(maker, p.tag, p.type, p.flags, p.size, p.value);
}

void CMivoWindow::Initialize(const TAddress& address, int16_t persistentIndex) {
    SetPersListIndex(persistentIndex);
    if (persistentIndex == 0) SetNitDirty();
    // Address and token are kept side by side: the address answers GetContentAddress, the token
    // carries messages and properties. SetContentToken changes the token alone and leaves the
    // address as it stands.
    contentAddress = address;
    address.GetAddressToken(&contentToken);
}

int32_t CMivoWindow::Dispatch(TMessage* message) {
    return contentToken.Message(message, 0);
}

int32_t CMivoWindow::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropWindowTitle && !parameter && out) {
        TempRef<CStr> title(new CStr);
        GetTitle(title.Get());
        out->AddToList(title.Get(), kTypeCStr, true);
        return 0;
    }
    const int32_t status = CWindow::GetProperty(tag, out, parameter, flag);
    // Only a plain refusal is passed on. Success or any other error from CWindow is final, and a
    // window without content returns the refusal itself.
    if (status != kStatusRefused || !TToken::IsToken(&contentToken)) return status;
    return contentToken.GetProperty(tag, out, 0, flag);
}

int32_t CMivoWindow::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropWindowTitle && !parameter && value) {
        TempRef<CStr> text(value->AcquireStr());
        // A value that yields no string is rejected before the title is touched.
        if (!text) return kStatusBadParameter;
        // A title set this way lasts until the next UpdateTitle, which replaces it with the
        // composed one when the window is shown or its number changes.
        SetTitle(*text.Get());
        return 0;
    }
    const int32_t status = CWindow::SetProperty(tag, value, parameter);
    if (status != kStatusRefused || !TToken::IsToken(&contentToken)) return status;
    return contentToken.SetProperty(tag, value, 0);
}

int32_t CMivoWindow::TokenAccessor(int32_t request, void* params) {
    const int32_t status = CWindow::TokenAccessor(request, params);
    if (status != kStatusTokenRequestUnsupported) return status;
    CObject* shown = TToken::IsToken(&contentToken) ? contentToken.Object() : nullptr;
    // The content must be an actor for the cast below to hold, and must not be this window, which
    // would otherwise be asked again what it has just declined.
    if (!CObject::IsA(shown, kCActorClassTag) || shown == this) return status;
    return static_cast<CActor*>(shown)->HandleTokenAccessor(request, params);
}

void CMivoWindow::SetWindowNumber(int16_t n) {
    if (n == windowNumber) return;
    // Stored before the rebuild, because BuildTitle reads the number from the member.
    windowNumber = n;
    UpdateTitle();
}

void CMivoWindow::UpdateTitle() {
    ++titleUpdates;
    TempRef<CStr> title(new CStr);
    // The low 15 bits choose the pattern and the top bit asks for the component's name: flags
    // 0x8003 mean first pattern 3, with the name included.
    BuildTitle(title.Get(), static_cast<int16_t>(titleFlags & kTitlePatternMask));
    SetTitle(*title.Get());
}

void CMivoWindow::BuildTitle(CStr* out, int16_t index) {
    if (!out) return;
    // A component without a name (the text of a new document) is left out of the title, with
    // the separator its pattern puts before it.
    const std::u16string component =
        (titleFlags & kTitleWithComponentName) ? ComponentName() : std::u16string();
    // Four neighbouring patterns cover the combinations. From index 4, the bare title uses 4, a
    // number alone 5, a component name alone 6 and both together 7, so the string list must keep
    // that order.
    int32_t pattern = index;
    if (windowNumber != 0) pattern += 1;
    if (!component.empty()) pattern += 2;
    {
        TempRef<CStr> text(AcquireProgramString(titleList, pattern));
        if (text) *out = *text.Get();
    }
    CDocument* document = WindowDocument(this);
    // Without a document an empty text is put in for the name, so the placeholder is still
    // replaced.
    const std::u16string shown = document ? document->DisplayName(0) : std::u16string();
    TempRef<CStr> name(new CStr(shown.c_str()));
    out->ReplaceParam(name.Get(), 0);
    if (windowNumber != 0) {
        TempRef<CStr> number(new CStr(static_cast<int32_t>(windowNumber)));
        out->ReplaceParam(number.Get(), 1);
    }
    if (!component.empty()) {
        TempRef<CStr> text(new CStr(component.c_str()));
        out->ReplaceParam(text.Get(), 2);
    }
}

void CMivoWindow::CloneContent() {
    ThrowError(kStatusMivoWindowCannot);
}

void CMivoWindow::CreateContentView() {
    ThrowError(kStatusMivoWindowCannot);
}

bool PlaceBesideFrontWindow(const TRect& f, bool frontIsBeside, const TRect& a, Fixed step,
                            Fixed margin, const TPoint* size, TPoint* out, int32_t frontArea,
                            const std::vector<TRect>* others, int32_t* otherArea) {
    if (otherArea) *otherArea = 0;
    // The furthest left and top edges that keep the window inside A. A window larger than A gets
    // A's own left or top, so width 1200 in an area from 0 to 1000 gives 0, not -200. With no
    // size, the margin stands in for it.
    const Fixed xmax = size ? std::max(a.left, a.right - size->x) : a.right - margin;
    const Fixed ymax = size ? std::max(a.top, a.bottom - size->y) : a.bottom - margin;
    // A front window that was itself placed beside another is staggered from, not placed beside.
    // With step 20 and xmax 700, a front left of 100 gives 120 and one of 690 gives 700. This is
    // the one branch that works without a size.
    if (frontIsBeside) {
        *out = TPoint(std::min(f.left + step, xmax), std::min(f.top + step, ymax));
        return true;
    }
    if (!size) return false;
    out->y = std::min(f.top, ymax);
    const int64_t width2 = static_cast<int64_t>(size->x) * 2;
    // The right side will do when it has at least two thirds of the window's width; 64 bits keep
    // the products from overflowing. For width 300 in an area ending at 1000, a front window
    // ending at 750 leaves 250, and 750 >= 600 passes. The place 752 is then cut to xmax 700, so
    // the two windows may overlap.
    if (static_cast<int64_t>(a.right - f.right) * 3 >= width2) {
        out->x = std::min(f.right + kBesideGap, xmax);
        return true;
    }
    if (static_cast<int64_t>(f.left - a.left) * 3 >= width2) {
        out->x = std::max<Fixed>(f.left - size->x - kBesideGap, 0);
        return true;
    }
    if (frontArea == 1 && others && !others->empty() && otherArea) {
        int64_t least = -1;
        for (size_t n = 0; n < others->size(); ++n) {
            const TRect& b = (*others)[n];
            // Missing width and missing height are added up. A 500 by 400 window misses 100 on a
            // 400 by 400 screen and also 100 on a 600 by 300 one; the strict comparison keeps the
            // earlier screen.
            const int64_t overflow =
                std::max<int64_t>(0, static_cast<int64_t>(size->x) - (b.right - b.left)) +
                std::max<int64_t>(0, static_cast<int64_t>(size->y) - (b.bottom - b.top));
            if (least < 0 || overflow < least) {
                least = overflow;
                *otherArea = static_cast<int32_t>(n) + 2;
            }
            if (overflow == 0) break;
        }
        return true;
    }
    out->x = xmax;
    return true;
}

bool CMivoWindow::DefaultPos(const TPoint* size, TPoint* out, int32_t* area) {
    CDesktop* desktop = PlacingDesktop();
    if (Kind() == kMivoWindowTopRightKind && desktop) {
        if (area) *area = 0;
        TRect a;
        desktop->DocuWindowArea(&a);
        // The top right corner depends on the width, so without a size there is no answer.
        if (!size) return false;
        *out = TPoint(a.right - size->x, a.top);
        return true;
    }
    if (Kind() != kMivoWindowBesideKind || !desktop) return CWindow::DefaultPos(size, out, area);
    CDocument* document = WindowDocument(this);
    CWindow* front = nullptr;
    if (document)
        for (CWindow* w = desktop->FrontDocumentWindow(); w; w = desktop->NextWindow(w, 1))
            if (w != this && WindowDocument(w) == document) {
                front = w;
                break;
            }
    // The first window of a document has nothing to stand beside and takes the ordinary default
    // place.
    if (!front) return CWindow::DefaultPos(size, out, area);
    TRect f, a;
    front->DispatchSizeInfo(kSizeExtent, &f);
    // The area of F's screen and its number; a desktop without screens gives F's own area.
    int32_t screen = desktop->WindowScreen(f, &a);
    if (a.Empty()) screen = front->AvailableArea(&a);
    if (area) *area = screen;
    Fixed step = 0, margin = 0;
    desktop->StaggerInfo(front, &step, &margin);
    std::vector<TRect> others;
    for (int32_t n = 2; n <= desktop->MaxScreenIndex(); ++n) {
        TRect b;
        // Stopping at the first gap, instead of skipping it, keeps entry n equal to screen n + 2,
        // which is how PlaceBesideFrontWindow turns its choice back into a screen number.
        if (!desktop->GetScreenBounds(&b, n, 1)) break;
        others.push_back(b);
    }
    int32_t other = 0;
    const bool placed = PlaceBesideFrontWindow(f, front->Kind() == kMivoWindowBesideKind, a, step,
                                               margin, size, out, screen, &others, &other);
    if (placed && other > 0 && size) {
        // The window moves to another screen, so the number reported above is replaced as well.
        if (area) *area = other;
        *out = TPoint(desktop->FindHStaggerPos(0, 0, size->y, other, this),
                      desktop->FindVStaggerPos(0, 0, size->x, other, this));
    }
    return placed;
}

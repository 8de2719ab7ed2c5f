#include "layout/chains/pipe_command.h"

#include "components/component_list/component_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/platform_wrappers.h"
#include "core/templates/constructor_service.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "layout/chains/pipeline.h"
#include "product/mivo_app.h"
#include "runtime/application/modification_values.h"
#include "storage/documents/mivo_document.h"
#include "ui/component_views/show_pipelines.h"
#include "ui/hilite/hilite_service.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass CPipeCommand::sClass(kCPipeCommandClassTag, kCMouseCommandClassTag, 0,
                            &CPipeCommand::RegisterClass);
TClass CCutPipeCommand::sClass(kCCutPipeCommandClassTag, kCMouseCommandClassTag, 0,
                               &CCutPipeCommand::RegisterClass);

namespace {

// The elements of a tool's construction record.
constexpr uint32_t kElemResourceNumber = 0x6A08A;
constexpr uint32_t kElemTargetObject = 0x9101A;
constexpr uint32_t kElemCursorResource = 0xA101A;
constexpr uint32_t kElemCommandFlags = 0x6A017;
// The link tool's drag starts after this many pixels.
constexpr int16_t kLinkDragThreshold = 3;
// The rubber band lies above the window's other overlays.
constexpr int32_t kLinkBandOrder = 100;
// What the modification table makes of the modifier keys that ask the tool to cut.
constexpr uint32_t kModCutChain = 0x0146C037;
// The rubber band's ink: black at half opacity.
constexpr uint16_t kLinkBandGrey = 0;
constexpr uint16_t kLinkBandAlpha = 0x7FFF;
// The caution before a link on to a frame the text already flows through, kept as a link back.
constexpr int32_t kCautionLinkBack = 3;

uint32_t Word(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message ? message->LookupElement(key) : nullptr);
    if (!value || value->IsEmpty()) return 0;
    return static_cast<uint32_t>(value->GetInt32());
}

CObject* TargetOf(TMessage* message) {
    TempRef<TValue> value(message ? message->LookupElement(kElemTargetObject) : nullptr);
    return value ? value->ObjectPayload() : nullptr;
}

bool CursorOf(TMessage* message, TResSpec* out) {
    TempRef<TValue> value(message ? message->LookupElement(kElemCursorResource) : nullptr);
    if (!value || value->Type() != kTypeResSpec) return false;
    value->GetResSpec(out);
    return true;
}

template <class T>
CObject* MakeTool(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    TResSpec cursor;
    const bool hasCursor = CursorOf(m, &cursor);
    return new T(static_cast<int16_t>(Word(m, kElemResourceNumber)), TargetOf(m),
                 hasCursor ? &cursor : nullptr, static_cast<uint16_t>(Word(m, kElemCommandFlags)));
}

void RegisterTool(uint32_t classTag, CObject* (*make)(uintptr_t)) {
    const int32_t maker = RegisterMaker(classTag, make);
    gConstructorList->AddParameter(maker, kElemConstructMessage, kTypeMessagePtr, 0, 0, 0);
}

// The program's show-chains setting.
void SetChainsShown(bool on) {
    if (!gMivoApp) return;
    TValue value(kTypeBoolean, on ? 1u : 0u);
    gMivoApp->SetProperty(kPropShowPipelines, &value, nullptr);
}

// What a container shows: the token of its tenant, empty when it shows nothing.
CPipeline* ChainOf(const TToken& tenant) {
    CObject* object = tenant.IsEmpty() ? nullptr : *tenant;
    return CObject::IsA(object, kCPipelineClassTag) ? static_cast<CPipeline*>(object) : nullptr;
}

CMivoComponent* ComponentOf(const TToken& tenant) {
    CObject* object = tenant.IsEmpty() ? nullptr : *tenant;
    if (CPipeline* chain = ChainOf(tenant)) return chain->Contents();
    return CObject::IsA(object, kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(object)
                                                         : nullptr;
}

// The part code of a chain token naming the element.
TValue* ElementPart(int16_t element) {
    const TPipeTokenData data{kPipeKindElement, element};
    uint32_t payload = 0;
    std::memcpy(&payload, &data, sizeof payload);
    return new TValue(kPipeTokenDataType, payload);
}

// The element of the chain that the container shows, 0 when it shows another tenant.
int16_t ElementShownIn(CPipeline* chain, const TToken& container) {
    int16_t element = 0;
    if (!chain || chain->TestCircularity(&container, &element) == 0) return 0;
    return element;
}

bool SameContainer(const TToken& a, const TToken& b) {
    if (*a != *b) return false;
    const TValue* pa = a.PartCode();
    const TValue* pb = b.PartCode();
    if (!pa || !pb) return !pa && !pb;
    return pa->typeId == pb->typeId && pa->payload == pb->payload;
}

// The view with a platform window of its own under the point of the window (carried into that
// view's coordinates), else the window: the tools' hit tests do not enter such views, which
// take their own clicks, but a link may end in any of them.
CView* PlatformViewAt(CView* window, TPoint* at) {
    TViewHitTest every;
    every.point = *at;
    every.message = kHitTestEveryView;
    CView* under = window->FindViewAt(&every, kHierIterAllLevels, kHitStartsHit);
    CView* own = under ? under->EnclosingWinWindowView() : nullptr;
    if (!own || own == window || !window->ContainsView(own)) return window;
    window->TransformPoints(at, own, 1);
    return own;
}

// Shows the chains while a chain tool is chosen, and puts the setting back when it goes.
void ShowChainsWhileChosen(bool on, bool* shownBefore) {
    if (on) {
        *shownBefore = PipelinesShown();
        SetChainsShown(true);
    } else {
        SetChainsShown(*shownBefore);
    }
}

} // namespace

// ---- the link tool ----

void CPipeCommand::RegisterClass() {
    RegisterTool(kCPipeCommandClassTag, &MakeTool<CPipeCommand>);
}

CPipeCommand::CPipeCommand(int16_t resourceNumber, CObject* target, const TResSpec* cursor,
                           uint16_t flags)
    : CMouseCommand(resourceNumber, target, nullptr, cursor, 0,
                    static_cast<uint16_t>(flags | kToolSwitchable)) {}

void CPipeCommand::Activated(bool on, CMouseCommand* other, uint16_t flags) {
    CMouseCommand::Activated(on, other, flags);
    ShowChainsWhileChosen(on, &shownBefore);
}

int32_t CPipeCommand::HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                                      uint8_t modifiers, int32_t, TEventData* event) {
    if (!view || !point) ThrowError(kStatusMissing);
    if (!CheckWindow(view)) return 1;
    CView* window = view->Window();
    if (!window) ThrowError(kStatusMissing);
    ShowCursor();
    TMouseHit from;
    from.buttons = buttons;
    CView* sourceView =
        HitTest(view, *point, modifiers, kHitChainSource, kCMouseCommandClassTag, &from);
    if (!sourceView || !from.accepted || !TToken::IsToken(&from.answer)) {
        VHBeep();
        return 1;
    }
    const TToken source = *static_cast<const TToken*>(&from.answer);
    CObject* owner = *source;
    CMivoDocument* document = CObject::IsA(owner, kCMivoComponentClassTag)
                                  ? static_cast<CMivoComponent*>(owner)->MivoDocument()
                                  : nullptr;

    TPoint start = *point;
    view->TransformPoints(&start, window, 1);
    TToken target;
    bool cut = false;
    if (!Track(window, start, buttons, time, modifiers, event, &target, &cut)) return 1;
    if (target.IsEmpty() && !cut) {
        VHBeep();
        return 1;
    }
    SwitchTo(nullptr, 0);
    if (!document) {
        VHBeep();
        return 1;
    }
    LinkContainers(document, source, target.IsEmpty() ? nullptr : &target, cut, Horizontal());
    return 1;
}

bool CPipeCommand::CutMode(uint8_t modifiers) {
    const std::vector<uint32_t> meanings = ModificationValues(kCmdLinkChain, modifiers, 0);
    return std::find(meanings.begin(), meanings.end(), kModCutChain) != meanings.end();
}

bool CPipeCommand::Track(CView* window, const TPoint& start, uint8_t buttons, uint32_t time,
                         uint8_t modifiers, TEventData* event, TToken* target, bool* cut) {
    TLine band{start.x, start.y, start.x, start.y};
    TempRef<Sorvex::IHitHiliteController> hilite(Sorvex::NewHitHiliteController());
    auto* feedback = new XPipeCommandMouseFeedback(start);
    TempRef<IVLUnknown> painter(feedback); // the tool's reference
    // The frame under the pointer and the view it shows in (held while it is the target).
    CView* targetView = nullptr;
    // What the drag showed goes however it ends: a hilite that fails to go is dropped, so that
    // the held view is still let go and the band still taken off.
    struct TDragShown {
        Sorvex::IHitHiliteController* hilite;
        CView*& targetView;
        TempRef<Sorvex::IViewOverlay> overlay;
        ~TDragShown() {
            if (hilite) {
                try {
                    hilite->ClearTarget();
                } catch (CException* e) {
                    e->Release();
                }
            }
            if (targetView) CObject::ZombieFree(targetView);
            targetView = nullptr;
            Sorvex::RemoveViewOverlay(overlay);
        }
    } look{hilite.Get(), targetView,
           Sorvex::ShowViewOverlay(window, feedback, false, kLinkBandOrder)};
    const auto setTarget = [&](CView* view, const TToken& token) {
        if (view == targetView && SameContainer(token, *target)) return;
        if (view) view->ZombieHold();
        if (targetView) CObject::ZombieFree(targetView);
        targetView = view;
        *target = token;
        if (!hilite) return;
        if (view)
            hilite->SetTarget(view, token.PartCode());
        else
            hilite->ClearTarget();
    };
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(window, buttons, start, time, modifiers, kLinkDragThreshold, event));
    tracker->UseDragStyleAutoScrolling(true);
    *cut = CutMode(modifiers);
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        *cut = CutMode(tracker->CurrentModifiers());
        if (change & kTrackMoved) {
            const TPoint at = tracker->CurrentPoint();
            TMouseHit to;
            to.buttons = buttons;
            // Beyond the window's edge no frame is seen, though one may lie there.
            const TPoint size = window->Size();
            CView* under = nullptr;
            if (TRect(0, 0, size.x, size.y).Contains(at)) {
                TPoint in = at;
                CView* from = PlatformViewAt(window, &in);
                under = HitTest(from, in, tracker->CurrentModifiers(), kHitChainTarget,
                                kCMouseCommandClassTag, &to);
            }
            if (under && to.accepted && TToken::IsToken(&to.answer))
                setTarget(under, *static_cast<const TToken*>(&to.answer));
            else
                setTarget(nullptr, TToken());
            band.x1 = at.x;
            band.y1 = at.y;
            feedback->SetLine(&band);
            Sorvex::RefreshViewOverlay(look.overlay);
        }
        if (change & kTrackCancelled) {
            // Escape or the other button: no link is drawn, and none is cut.
            if (tracker->CancelledByUser()) return false;
            // Let go before the pointer left the press: a drag that ends on no frame.
            *target = TToken();
            *cut = false;
            return true;
        }
        if (change & kTrackReleased) return true;
    }
}

void CPipeCommand::LinkContainers(CMivoDocument* document, const TToken& source,
                                  const TToken* target, bool cut, bool hori) {
    // A link is not undone: the steps before it go, as a chain's own change discards them, so
    // that no undo takes away an object the chain now shows. A link refused changes nothing and
    // keeps them.
    const auto letHistoryGo = [document] {
        if (document) document->KillUndo();
    };
    const bool hasTarget = target && !target->IsEmpty() && **target;
    const TToken sourceTenant = TenantOf(source);
    if (CPipeline* chain = ChainOf(sourceTenant)) {
        if (chain->IsSlave()) ThrowError(kStatusChainIsSlave);
        const int16_t element = ElementShownIn(chain, source);
        if (element == 0) ThrowError(kStatusBadChain);
        TempRef<TValue> part(ElementPart(element));
        const uint32_t tag = hori ? kPropHoriSuccessor : kPropSuccessor;
        if (hasTarget) {
            CPipeline::ValidContainment(&source, chain->Contents(), target,
                                        ComponentOf(TenantOf(*target)));
            int16_t shown = 0;
            // A frame of the chain on a later page than its predecessor's takes a back link
            // (the flow goes on into it where the chain extends); any other frame of the chain,
            // and the source itself, would take the text round again.
            const int circular = chain->TestCircularity(target, &shown);
            if (circular == 1 || shown == element) ThrowError(kStatusChainCircular);
            // A chain that follows a master chain keeps its frames: its links are the master's.
            if (CPipeline* other = ChainOf(TenantOf(*target));
                other && other != chain && other->IsSlave())
                ThrowError(kStatusChainIsSlave);
            // The checks the link makes before it changes anything are made before the
            // history goes.
            if (!chain->HasContents()) CPipeline::CheckComponentFlows(target);
            // The user hears what a link back does; a cancel keeps everything as it was.
            if (circular == 2 && gApplication)
                gApplication->CautionUser(kCautionListComponents, kCautionLinkBack, nullptr,
                                          nullptr, chain, nullptr);
            letHistoryGo();
            const int32_t status = chain->SetProperty(tag, target, part.Get());
            if (status < 0) ThrowError(status);
        } else if (cut) {
            letHistoryGo();
            const TValue none;
            const int32_t status = chain->SetProperty(tag, &none, part.Get());
            if (status < 0) ThrowError(status);
        }
        return;
    }
    if (!hasTarget) return;
    const TToken targetTenant = TenantOf(*target);
    if (CPipeline* chain = ChainOf(targetTenant)) {
        if (chain->IsSlave()) ThrowError(kStatusChainIsSlave);
        const int16_t element = ElementShownIn(chain, *target);
        // Only a chain's first frame takes a frame in front of it; a new chain through a frame
        // of another chain would have the frame flow in two chains.
        if (element == 0 || element != chain->Head()) ThrowError(kStatusNotChainable);
        // The source goes in front of the chain that starts at the target.
        CPipeline::ValidContainment(&source, ComponentOf(sourceTenant), target, chain->Contents());
        if (!chain->HasContents()) CPipeline::CheckComponentFlows(&source);
        TempRef<TValue> part(ElementPart(element));
        letHistoryGo();
        const int32_t status =
            chain->SetProperty(hori ? kPropHoriPredecessor : kPropPredecessor, &source, part.Get());
        if (status < 0) ThrowError(status);
        return;
    }
    // A new chain of the two.
    if (SameContainer(source, *target)) ThrowError(kStatusChainCircular);
    CPipeline::ValidContainment(&source, ComponentOf(sourceTenant), target,
                                ComponentOf(targetTenant));
    CPipeline::CheckComponentFlows(&source);
    CPipeline::CheckComponentFlows(target);
    TValueList containers(false);
    TToken first = source, second = *target;
    TValueList branch(false);
    if (hori) {
        // A nested list links sideways.
        branch.AddElement(&first, true);
        branch.AddElement(&second, true);
        containers.AddElement(&branch, true);
    } else {
        containers.AddElement(&first, true);
        containers.AddElement(&second, true);
    }
    CObject* found = document->ComponentList();
    if (!CObject::IsA(found, kCComponentListClassTag)) ThrowError(kStatusMissing);
    auto* list = static_cast<CComponentList*>(found);
    letHistoryGo();
    RClusterItem made =
        list->CreateComponent(document, kCPipelineClassTag, 0, &containers, nullptr, nullptr);
    if (!ChainOf(TToken(*made, nullptr))) ThrowError(kStatusMissing);
}

// ---- the rubber band ----

XPipeCommandMouseFeedback::XPipeCommandMouseFeedback(const TPoint& start) {
    TLine line{start.x, start.y, start.x, start.y};
    shape = RShape(&line, kShapeCopy);
    RInk ink(TDirectColor(kColorGrey, kLinkBandGrey));
    ink.SetAlpha(kLinkBandAlpha);
    shape.SetInk(ink.Record());
}

IVLUnknown* XPipeCommandMouseFeedback::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IViewOverlayEvents)) return nullptr;
    AddRef();
    return this;
}

int32_t XPipeCommandMouseFeedback::Release() {
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

void XPipeCommandMouseFeedback::DrawOverlay(IFocus* focus) {
    if (focus) focus->DrawShape(shape);
}

void XPipeCommandMouseFeedback::SetLine(TLine* line) {
    shape.SetLine(line, kShapeCopy);
}

// ---- the cut tool ----

void CCutPipeCommand::RegisterClass() {
    RegisterTool(kCCutPipeCommandClassTag, &MakeTool<CCutPipeCommand>);
}

CCutPipeCommand::CCutPipeCommand(int16_t resourceNumber, CObject* target, const TResSpec* cursor,
                                 uint16_t flags)
    : CMouseCommand(resourceNumber, target, nullptr, cursor, 0, flags) {}

void CCutPipeCommand::Activated(bool on, CMouseCommand* other, uint16_t flags) {
    CMouseCommand::Activated(on, other, flags);
    ShowChainsWhileChosen(on, &shownBefore);
}

int32_t CCutPipeCommand::HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                                         uint8_t modifiers, int32_t clicks, TEventData* event) {
    if (!view || !point) ThrowError(kStatusMissing);
    if (!CheckWindow(view)) return 1;
    TMouseHit hit;
    hit.buttons = buttons;
    CView* found = HitTest(view, *point, modifiers, kHitMouseDown, kCCutPipeCommandClassTag, &hit);
    if (!found || !gMouseCommandViews) return 0;
    return gMouseCommandViews->DispatchMouseDown(found, buttons, hit.point, time, modifiers, clicks,
                                                 kCCutPipeCommandClassTag, this, event);
}

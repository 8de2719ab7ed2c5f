/*
 * Runs the mouse commands that drag out drawing objects and those that edit curves. Activated
 * registers a command's mouse hook; for a tool command HookMouseDown then filters the click and
 * HandleMouseDown does the work. Perform stores the chosen item and frame kind, GetInfo marks menu
 * entries from them, and HandleMouseDown hands them to the tool's MouseCreate as a variant. A tool
 * command keeps its hook when another is chosen, in hookId and passive, while a curve-edit command
 * gives its hook up. Both find their target view through HitTest.
 */
#include "draw/drawings/tool_command.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "components/commands/command_list.h"
#include "components/commands/command_script.h"
#include "ui/menus/command_list_menu_item.h"
#include "ui/menus/menu_element.h"
#include "ui/views/menu_interfaces.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_selection.h"
#include "components/commands/list_provider.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/mouse_feedback.h"
#include "graphics/focus/focus_interfaces.h"
#include "host/alerts/beep.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/hooks/event_hooks.h"
#include "ui/mouse/mouse_tracker.h"

#include <initializer_list>

TClass CToolCommand::sClass(kCToolCommandClassTag, kCMouseCommandClassTag, 0,
                            &CToolCommand::RegisterClass);
TClass CCurveEditCommand::sClass(kCCurveEditCommandClassTag, kCMouseCommandClassTag, 0,
                                 &CCurveEditCommand::RegisterClass);

namespace {

// The drawing selection that the front window targets, or null.
CDrawSelection* FrontDrawSelection() {
    // Each step may find nothing: no desktop, a front window that is no view, a view without a
    // target, or a target without a drawing selection. Callers test for null and then leave out
    // their work on the selection.
    if (!gDesktopTargets) return nullptr;
    CObject* front = gDesktopTargets->FrontWindow();
    if (!CObject::IsA(front, kCViewClassTag)) return nullptr;
    uint16_t targetFlags = 0;
    CContextTarget* target = static_cast<CView*>(front)->DispatchTargetObject(&targetFlags);
    CSelection* top = target ? target->TopSelection() : nullptr;
    return CObject::IsA(top, kCDrawSelectionClassTag) ? static_cast<CDrawSelection*>(top) : nullptr;
}

// The arguments arrive as plain integers, so the casts must follow the order and types declared in
// RegisterClass; a change to one has to be made in the other. The dynamic_cast leaves the script
// null when the object does not offer ICommandScript.
CObject* MakeToolCommand(uintptr_t id, uintptr_t owner, uintptr_t script, uintptr_t icon,
                         uintptr_t tag, uintptr_t flags, uintptr_t toolClassTag) {
    return new CToolCommand(static_cast<int16_t>(id), reinterpret_cast<CObject*>(owner),
                            dynamic_cast<ICommandScript*>(reinterpret_cast<CObject*>(script)),
                            reinterpret_cast<const TResSpec*>(icon), static_cast<uint32_t>(tag),
                            static_cast<uint16_t>(flags), static_cast<uint32_t>(toolClassTag));
}

// Takes two parameters fewer than MakeToolCommand, as these commands are given neither an owner
// nor a tool class.
CObject* MakeCurveEditCommand(uintptr_t id, uintptr_t script, uintptr_t icon, uintptr_t tag,
                              uintptr_t flags) {
    return new CCurveEditCommand(static_cast<int16_t>(id),
                                 dynamic_cast<ICommandScript*>(reinterpret_cast<CObject*>(script)),
                                 reinterpret_cast<const TResSpec*>(icon),
                                 static_cast<uint32_t>(tag), static_cast<uint16_t>(flags));
}

constexpr uint32_t kTypeIconResource = 0x001F7050;

struct TCommandParam {
    uint32_t tag, type;
    int16_t size;
};

void AddParameters(int32_t maker, std::initializer_list<TCommandParam> params) {
    for (const TCommandParam& p : params)
        gConstructorList->AddParameter(maker, p.tag, p.type, kParamOptional, p.size, 0);
}

// The tracker's form of the buttons of a mouse-down.
uint8_t TrackerButtons(uint8_t buttons) {
    // The primary button wins: if its bit is set, other buttons held with it are dropped and the
    // tracker is told of the left button alone.
    return (buttons & kMouseButtonPrimary) ? kTrackLeftButton : buttons;
}

} // namespace

void CToolCommand::RegisterClass() {
    if (!gConstructorList) return;
    AddParameters(RegisterMaker(kCToolCommandClassTag, &MakeToolCommand),
                  {{kParamToolCommandId, kTypeInt16, 2},
                   {kParamToolCommandOwner, kTypeObjectPtr, 4},
                   {kParamToolCommandScript, kTypeScriptRef, 4},
                   {kParamToolCommandIcon, kTypeIconResource, 4},
                   {kParamToolCommandTag, kTypeTag, 4},
                   {kParamToolCommandFlags, kTypeUInt16, 2},
                   {kParamToolClassTag, kTypeTag, 4}});
}

// kToolSwitchable is added to whatever flags the caller gives, so a registration cannot leave it
// out.
CToolCommand::CToolCommand(int16_t id, CObject* owner, ICommandScript* script, const TResSpec* icon,
                           uint32_t tag, uint16_t flags, uint32_t toolClassTag)
    : CMouseCommand(id, owner, script, icon, 0, static_cast<uint16_t>(flags | kToolSwitchable)),
      toolClassTag(toolClassTag) {
    SetCommandTag(tag);
    if (toolClassTag == kCRectDToolClassTag)
        if (auto* arrow = dynamic_cast<CArrowCommand*>(Current())) arrow->SetLastMouseCmd(this);
    if (toolClassTag == kCRectDToolClassTag) {
        // The list loaded here is what ListsFrameKinds tests later. If it has no entries, GetInfo
        // treats the rectangle's items as plain numbers and FrameKindOfItem answers 0 for them.
        TResSpec kinds;
        kinds.id = kFrameKindsList;
        MakeListProvider(nullptr, 0, &kinds);
    }
}

namespace {

// The kind of component a frame of the tool shows, as a menu entry names it by its value (a
// class tag); 0 for the plain tool.
uint32_t FrameKindOf(const TValue* parameter) {
    return parameter && parameter->Type() == kTypeTag ? static_cast<uint32_t>(parameter->payload)
                                                      : 0;
}

} // namespace

bool CToolCommand::ListsFrameKinds() const {
    return toolClassTag == kCRectDToolClassTag && ListProvider() && ListProvider()->Count() > 0;
}

uint32_t CToolCommand::FrameKindOfItem(int32_t item) {
    TValue value;
    // Items count from 1. Item 0, an item whose value cannot be read and a value that is not a
    // class tag all come out as 0, the kind of plain objects.
    if (item <= 0 || !ListsFrameKinds() || !ListProvider() ||
        !ListProvider()->GetValue(item, &value))
        return 0;
    return FrameKindOf(&value);
}

void CToolCommand::GetInfo(CObject* context, TCommandInfo* info) {
    // The base answers first; what follows only sets or clears bit 0 of the state, the mark, and
    // keeps the other bits as the base left them.
    CMouseCommand::GetInfo(context, info);
    if (ListsFrameKinds()) {
        // An entry of a frame kind (by its value, or by its item of the list) is marked while
        // the tool makes that kind; the plain entry while it makes plain objects.
        if (!info->state) return;
        const uint32_t kind =
            info->item > 0 ? FrameKindOfItem(info->item) : FrameKindOf(info->parameter);
        if (IsCurrent() && kind == frameKind)
            *info->state |= 1;
        else
            *info->state &= static_cast<uint16_t>(~1u);
        return;
    }
    // Of the entries of the tool, only the one of the kind it makes is marked.
    if (info->item == 0 && info->state && FrameKindOf(info->parameter) != frameKind)
        *info->state &= static_cast<uint16_t>(~1u);
    // With the tool current and currentItem 3, item 3 gets the mark; with another tool current,
    // item 1 does, since a Perform without an item would then go back to 1. This step sets marks
    // and does not clear them.
    if (info->item > 0 && info->state) {
        const bool marked = IsCurrent() ? info->item == currentItem : info->item == 1;
        if (marked) *info->state |= 1;
    }
}

int32_t CToolCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                              uint16_t flags) {
    // Settled before the base runs, while IsCurrent still tells whether the tool was current on
    // entry. A current tool performed with item 0 keeps the item it has.
    if (item > 0)
        currentItem = item;
    else if (!IsCurrent())
        currentItem = 1;
    // A shortcut of a frame kind gives its value; the tool's pop-up list its item.
    const uint32_t kind = parameter ? FrameKindOf(parameter) : FrameKindOfItem(item);
    // Compared before frameKind is overwritten. After the assignment the difference would be lost,
    // and a new kind chosen on a current tool would go on to the base instead of keeping the tool.
    const bool otherKind = kind != frameKind;
    frameKind = kind;
    int32_t answer = 0;
    // An item or another kind of frame chosen while the tool is current keeps the tool.
    if (!(IsCurrent() && (menuBuilt || item > 0 || otherKind)))
        answer = CMouseCommand::Perform(context, parameter, item, flags);
    // The flag covers one Perform only. After the menu was built, the first call on a current tool
    // skips the base and answers 0; the next one with item 0 and the same kind reaches the base.
    menuBuilt = false;
    return answer;
}

int32_t CToolCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropCommandMenu) {
        // The tool's pop-up menu: one list item of this command, whose entries are the tool's
        // variants.
        TempRef<Sorvex::ISorvexMenuService> service(static_cast<Sorvex::ISorvexMenuService*>(
            AcquireSorvexMenuService(Sorvex::IID_ISorvexMenuService)));
        if (!service.Get()) ThrowError(kStatusMissing);
        TempRef<Sorvex::ISorvexMenu> menu(static_cast<Sorvex::ISorvexMenu*>(
            service->CreateMenu(kMenuKindToolPopUp, Sorvex::IID_ISorvexMenu)));
        if (!menu.Get()) ThrowError(kStatusMissing);
        TSafeObjPtr item(new CCommandListMenuItem(this, 0));
        auto* element = static_cast<Sorvex::ISorvexMenuElement*>(
            static_cast<CCommandListMenuItem*>(item.Get())
                ->AcquireInterface(Sorvex::IID_ISorvexMenuElement));
        if (!element) ThrowError(kStatusMissing);
        // Takes over the reference that AcquireInterface returned, so it is given up at the end of
        // the branch and also when a later call throws.
        TempRef<Sorvex::ISorvexMenuElement> held(element);
        menu->InsertElementBefore(menu->Count(), element);
        out->AddToList(menu.Get(), true);
        // Set last, so that a failure above leaves the next Perform acting as if no menu had been
        // built.
        menuBuilt = true;
        return 0;
    }
    if (tag == kParamToolClassTag) {
        out->AddToList(kTypeTag, toolClassTag, true);
        return 0;
    }
    return CMouseCommand::GetProperty(tag, out, parameter, flag);
}

IVLUnknown* CToolCommand::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_IMouseEvents) {
        // The events object is a member of the command and lives no longer than it does, so the
        // reference handed to the caller is counted on the command itself.
        AddRef();
        return &events;
    }
    return CMouseCommand::AcquireInterface(iid);
}

void CToolCommand::Activated(bool on, CMouseCommand* other, uint16_t flags) {
    // hookId 0 means not registered; hookId set with passive false, registered as the chosen tool;
    // hookId set with passive true, registered but waiting for a Ctrl click. Choosing the tool
    // again from the last state only clears passive, so the hook is not added twice.
    if (on) {
        if (passive) {
            passive = false;
        } else if (!hookId) {
            TempRef<Sorvex::IMouseHookService> hooks(Sorvex::AcquireMouseHookService());
            hookId = hooks->AddMouseHook(Sorvex::kFirstDocumentWindowKind,
                                         Sorvex::kLastDocumentWindowKind, 0, &events);
        }
    } else if (hookId) {
        passive = true;
    }
    CMouseCommand::Activated(on, other, flags);
    // The coordinate palette leaves a drag's display and shows the selection again.
    if (CDrawSelection* selection = FrontDrawSelection())
        if (CDCoordCommand* coords = selection->CoordCommand()) {
            coords->ClearCoordState(kCoordDragState);
            TCDCoordinates* coordinates = nullptr;
            selection->GetCoordinates(&coordinates);
            coords->SetCoords(coordinates);
        }
}

int32_t CToolCommand::UnregisterHook() {
    if (!passive) return 0;
    if (hookId) {
        TempRef<Sorvex::IMouseHookService> hooks(Sorvex::AcquireMouseHookService());
        hooks->RemoveMouseHook(hookId);
    }
    // Both fields go back to their starting values together. If passive stayed true, the next
    // Activated with on set would take its first branch and the tool would be current without a
    // hook.
    hookId = 0;
    passive = false;
    return 1;
}

int32_t CToolCommand::HookMouseDown(CView* view, uint8_t buttons, int32_t clicks,
                                    const TPoint& point, uint32_t time, uint8_t modifiers) {
    if (!view) ThrowError(kStatusMissing);
    // A passive tool wants Ctrl alone: once the kModifierIgnored bits are masked off, a further
    // modifier makes the comparison fail, and so does a click without Ctrl. If sReservedMods holds
    // Ctrl, the click is passed on as well.
    if (passive && ((CMouseCommand::sReservedMods & kModifierCtrl) ||
                    (modifiers & ~kModifierIgnored) != kModifierCtrl))
        return 0;
    // A view that keeps the Ctrl click for itself (a drawing's object clicked to extend the
    // selection) gets it, as the arrow's switch-back leaves it to it.
    if (passive && ViewClaimsCtrl(view, point, modifiers)) return 0;
    // Answering 1 takes the mouse-down although nothing is created, while a hit test that finds no
    // accepting view answers 0 and lets it go on.
    if (!CheckWindow(view)) return 1;
    TMouseHit hit;
    hit.buttons = buttons;
    CView* found = HitTest(view, point, modifiers, kHitMouseDown, kDrawToolRequester, &hit);
    if (!found || !hit.accepted) return 0;
    TPoint at = point;
    return HandleMouseDown(view, buttons, &at, time, modifiers, clicks, nullptr);
}

int16_t CToolCommand::HookCursor(CView* view, const TPoint& point, uint8_t modifiers) {
    if (passive) return Sorvex::kCursorUndecided;
    if (!view) ThrowError(kStatusMissing);
    IMouseCommandViews* views = gMouseCommandViews;
    if (!views) return 0;
    CObject* window = views->WindowOfView(view);
    // The front test applies only when the view has a window; without one the hit test decides.
    if (window && !views->IsFrontWindow(window)) return 0;
    TMouseHit hit;
    CView* found = HitTest(view, point, modifiers, kHitCursor, kDrawToolRequester, &hit);
    if (!found) return 0;
    // A view can be found and still not accept the tool. Only an accepted hit shows a cursor for
    // drawing out; otherwise the answer comes from the found view.
    if (hit.accepted) {
        // A tool without a cursor of its own shows the drawing's cursor for drawing out.
        if (Cursor().id)
            ShowCursor();
        else
            found->LookupCursor(kCursorCreate);
        return kToolCursorShown;
    }
    return static_cast<int16_t>(ViewCursorAnswer(found, hit));
}

CDrawView* CToolCommand::DrawViewAt(CView* view, const TPoint& point, uint8_t modifiers) {
    TMouseHit hit;
    // The drawing view's class tag stands where the other hit tests pass kHitMouseDown or
    // kHitCursor. Whether the hit was accepted is not looked at: the class of the found view alone
    // decides.
    CView* found = HitTest(view, point, modifiers, kCDrawViewClassTag, kDrawToolRequester, &hit);
    return CObject::IsA(found, kCDrawViewClassTag) ? static_cast<CDrawView*>(found) : nullptr;
}

bool CToolCommand::WantsSwitchBack(CView* view, uint8_t clickModifiers, const TPoint& point,
                                   uint8_t modifiers) {
    // The base is asked first, so the hit test runs only when the base already wants the switch.
    return CMouseCommand::WantsSwitchBack(view, clickModifiers, point, modifiers) &&
           DrawViewAt(view, point, modifiers) != nullptr;
}

int32_t CToolCommand::HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                                      uint8_t modifiers, int32_t clicks, TEventData* event) {
    if (!view) ThrowError(kStatusMissing);
    if (!CheckWindow(view)) return 1;
    const TPoint at = point ? *point : TPoint();
    CDrawView* drawView = DrawViewAt(view, at, modifiers);
    CDrawTool* tool = nullptr;
    try {
        if (CDrawModule::sDrawModule)
            tool = CDrawModule::sDrawModule->LookupTool(toolClassTag, true);
    } catch (CException* e) {
        e->Release(); // a tool that cannot be made is no tool here
    }
    // These checks come before the switch below, so a beep leaves the current command as it was.
    // The mouse-down still counts as handled.
    if (!drawView || !tool || !drawView->Contents()) {
        HostBeep();
        return 1;
    }
    // A passive tool (the arrow's Ctrl click) becomes the current one for the creation, and the
    // arrow comes back after it whatever the creation answers.
    const bool once = !IsCurrent();
    if (once) {
        if (CMouseCommand* current = Current())
            current->SwitchTo(this, 0);
        else
            SwitchOn(0);
    }
    TPoint where = at;
    // The point starts in the coordinates of the view that got the click and is turned into those
    // of the drawing view, which both branches below use.
    view->TransformPoints(&where, drawView, 1);
    bool keep = false;
    int32_t answer = 1;
    CDrawSelection* selection = nullptr;
    try {
        if (buttons & kMouseButtonPrimary) {
            ShowCursor();
            CDrawContents* contents = drawView->Contents();
            selection = contents->GetOrCreateSelection(drawView);
            // Holds the selection across the creation; the failure path and the normal end each
            // give this reference back once.
            if (selection) selection->AddRef();
            TempRef<IFocus> focus(drawView->Focus(kFocusEvenHidden));
            TRecord parameters;
            // The frame kind goes before the item. With frameKind 0, item 3 is sent as the number
            // 3 and item 1 as kCreateVariantPlain; with a frame kind set, the item is not looked
            // at. An item number travels under kTypeTag just as a class tag does.
            const uint32_t made = frameKind != 0    ? frameKind
                                  : currentItem > 1 ? static_cast<uint32_t>(currentItem)
                                                    : kCreateVariantPlain;
            TValue variant(kTypeTag, made);
            parameters.AddElement(kElemCreateVariant, &variant, true);
            answer = tool->MouseCreate(contents, focus.Get(), selection, TrackerButtons(buttons),
                                       where, time, contents->AnchorCenter(), &parameters);
            // Reads the creation's answer before the next line replaces it with 1. For a tool that
            // was already current, answer 0x10 gives false and 0x01 gives true; for a tool
            // switched on for this click it is false either way.
            keep = !once && !(answer & kCreationEndsTool);
            answer = 1;
        } else {
            // On this path keep stays false, so the tool is left once the view has handled the
            // button, and selection stays null, so curve-edit mode is not touched.
            answer = drawView->DispatchMouseDown(
                buttons, where, modifiers, static_cast<uint8_t>(clicks), 0, 0, nullptr, event);
        }
    } catch (...) {
        // The tool goes back before the failure goes on.
        if (CMouseCommand* current = Current(); current == this) SwitchTo(nullptr, 0);
        // Null when the failure came before a selection was obtained, or while another button was
        // being dispatched.
        if (selection) {
            selection->SetCurveEditMode(false, 0);
            selection->Release();
        }
        throw;
    }
    if (!keep) {
        // The current command may have changed during the creation; testing for this one leaves
        // such a newer choice in place.
        if (Current() == this) SwitchTo(nullptr, 0);
        if (selection) selection->SetCurveEditMode(false, 0);
    }
    if (selection) selection->Release();
    return answer;
}

// ---- the curve-edit commands ----

void CCurveEditCommand::RegisterClass() {
    if (!gConstructorList) return;
    AddParameters(RegisterMaker(kCCurveEditCommandClassTag, &MakeCurveEditCommand),
                  {{kParamToolCommandId, kTypeInt16, 2},
                   {kParamToolCommandScript, kTypeScriptRef, 4},
                   {kParamToolCommandIcon, kTypeIconResource, 4},
                   {kParamToolCommandTag, kTypeTag, 4},
                   {kParamToolCommandFlags, kTypeUInt16, 2}});
}

// The flags go to the base unchanged, without the kToolSwitchable that a tool command adds, and
// the owner is null.
CCurveEditCommand::CCurveEditCommand(int16_t id, ICommandScript* script, const TResSpec* icon,
                                     uint32_t tag, uint16_t flags)
    : CMouseCommand(id, nullptr, script, icon, 0, flags) {
    SetCommandTag(tag);
}

int32_t CCurveEditCommand::HandleMouseDown(CView* view, uint8_t buttons, TPoint* point,
                                           uint32_t time, uint8_t modifiers, int32_t clicks,
                                           TEventData* event) {
    if (!view) ThrowError(kStatusMissing);
    if (!CheckWindow(view)) return 1;
    const TPoint at = point ? *point : TPoint();
    TMouseHit hit;
    hit.buttons = buttons;
    // The command's own tag is the requester, so acceptance is asked for this particular edit,
    // where tool commands share kDrawToolRequester. The same tag goes along with the dispatch
    // below.
    CView* found = HitTest(view, at, modifiers, kHitMouseDown, CommandTag(), &hit);
    if (!found || !hit.accepted || !gMouseCommandViews) return 0;
    return gMouseCommandViews->DispatchMouseDown(found, buttons, at, time, modifiers, clicks,
                                                 CommandTag(), this, event);
}

IVLUnknown* CCurveEditCommand::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_IMouseEvents) {
        AddRef();
        return &events;
    }
    return CMouseCommand::AcquireInterface(iid);
}

int16_t CCurveEditCommand::HookCursor(CView* view, const TPoint& point, uint8_t modifiers) {
    if (!view) ThrowError(kStatusMissing);
    IMouseCommandViews* views = gMouseCommandViews;
    if (!views) return 0;
    CObject* window = views->WindowOfView(view);
    if (window && !views->IsFrontWindow(window)) return 0;
    TMouseHit hit;
    CView* found = HitTest(view, point, modifiers, kHitCursor, CommandTag(), &hit);
    if (!found) return 0;
    // No cursor is set here: whether or not the hit was accepted, the found view gives the answer.
    return static_cast<int16_t>(ViewCursorAnswer(found, hit));
}

void CCurveEditCommand::Activated(bool on, CMouseCommand* other, uint16_t flags) {
    // hookId alone holds the state: choosing registers only when it is 0 and leaving removes only
    // when it is set, so a repeated call does not touch the hook. Leaving resets it to 0 so that
    // the next choice registers again.
    if (on && !hookId) {
        TempRef<Sorvex::IMouseHookService> hooks(Sorvex::AcquireMouseHookService());
        hookId = hooks->AddMouseHook(Sorvex::kFirstDocumentWindowKind,
                                     Sorvex::kLastDocumentWindowKind, 0, &events);
    } else if (!on && hookId) {
        TempRef<Sorvex::IMouseHookService> hooks(Sorvex::AcquireMouseHookService());
        hooks->RemoveMouseHook(hookId);
        hookId = 0;
    }
    CMouseCommand::Activated(on, other, flags);
    // Leaving the command stops here; only choosing it looks for a selection, and one that already
    // edits handles is left as it is.
    if (!on) return;
    if (CDrawSelection* selection = FrontDrawSelection())
        if (!selection->EditsHandles()) selection->SetCurveEditMode(true, 0);
}

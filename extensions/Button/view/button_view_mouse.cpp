// How a button view answers the mouse: the press of an item with its feedback in an overlay,
// the change it posts to the button, the pop-up menu, selecting the button, and the hit tests
// and properties that tool tips and drops ask for.
#include "extensions/Button/view/button_view.h"

#include "components/commands/enum_prop_command.h"
#include "components/kernel/containers.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/services/service_registry.h"
#include "core/templates/constructor_service.h"
#include "desktop/window_behaviors/win_list_box.h"
#include "extensions/Button/contents/button_contents.h"
#include "extensions/Button/selection/button_selection.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/window_access.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/point_to_pixel.h"
#include "graphics/values/style.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/modification_values.h"
#include "storage/item_addresses/address.h"
#include "text/styles/char_style.h"
#include "ui/menus/command_list_menu_item.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/ants_interfaces.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_overlay_interfaces.h"
#include "ui/views/window_target_hold.h"

#include <algorithm>

namespace {

// The hit messages of the view and their elements.
constexpr uint32_t kMsgBtHitToAddress = 0x1456024;
constexpr uint32_t kElemBtHitAddress = 0x1456027;
constexpr uint32_t kTypeBtAddressPtr = 0x1452050;
constexpr uint32_t kMsgBtHitToToken = 0x65044;
constexpr uint32_t kElemBtHitValue = 0x65107;
constexpr uint32_t kElemBtHitToken = 0x65117;
constexpr uint32_t kTypeBtHitValuePtr = 0x41850;
constexpr uint32_t kTypeBtTokenPtr = 0x64050;
// The modification that decides whether a click presses or selects the button.
constexpr uint32_t kModBtClick = 0x1D4E014;
constexpr uint32_t kModBtSelects = 0x1D4E017;
// Tool tips and the status help of a push or invisible button.
constexpr uint32_t kPropBtToolTip = 0x3C03A;
constexpr uint32_t kPropBtStatusHelp = 0x3C04A;
// The drop of a command, and the data kind a button takes.
constexpr uint32_t kDropBtCommand = 0x6A0BA;
// The pop-up's command: the value and the list of the titles.
constexpr uint16_t kBtPopupCommandFlags = 0x2000;
constexpr int32_t kBtPopupMenuKind = 5;
// The mouse buttons of a press.
constexpr int32_t kBtMainButton = 0x01;

// The int32_t result goes through uint32_t before it widens to uintptr_t, so a negative result
// would arrive with its upper half zero on a 64-bit build and not sign-extended.
uintptr_t HitToAddressHandler(CObject* self, TMessage*, void* address) {
    return static_cast<uint32_t>(
        static_cast<CButtonView*>(self)->HitToAddress(static_cast<TAddress*>(address)));
}

// The hit value is left unnamed because the answer does not depend on it: whichever item was hit,
// the token names the whole button.
uintptr_t HitToTokenHandler(CObject* self, TMessage*, const TValue*, TToken* token) {
    return static_cast<uint32_t>(static_cast<CButtonView*>(self)->HitToToken(token));
}

TToken ButtonToken(CButtonContents* button) {
    return TToken(button, nullptr);
}

} // namespace

// Each AddParameter call needs the index that RegisterMessageMethod returned for its own message,
// so `at` is renewed before the second message gets its elements. The elements of the token
// message are added in the order its handler takes them, value first and then token.
void CButtonView::RegisterMouseMessages() {
    int32_t at = RegisterMessageMethod(&sClass, kMsgBtHitToAddress, &HitToAddressHandler);
    AddParameter(&sClass, at, kElemBtHitAddress, kTypeBtAddressPtr, 0, 4, 0);
    at = RegisterMessageMethod(&sClass, kMsgBtHitToToken, &HitToTokenHandler);
    AddParameter(&sClass, at, kElemBtHitValue, kTypeBtHitValuePtr, 0, 4, 0);
    AddParameter(&sClass, at, kElemBtHitToken, kTypeBtTokenPtr, 0, 4, 0);
}

// A null address is accepted and leaves nothing to fill in. The result is 0 in both cases.
int32_t CButtonView::HitToAddress(TAddress* address) {
    if (address) *address = TAddress(Button(), 0);
    return 0;
}

int32_t CButtonView::HitToToken(TToken* token) {
    if (token) token->SetToken(Button(), nullptr);
    return 0;
}

// ---- hit tests and properties ----

bool CButtonView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    // The base class is asked first and its answer is returned unchanged at the end. The cases
    // below run only when it answered true, and they report through `hit` and the fields of
    // `test`.
    const bool answer = CMivoView::DoHitTest(test, hit, goOn);
    CButtonContents* button = Button();
    if (!test || !button || !answer) return answer;
    const bool aggregated = button->ComponentFlags() & kCompBtAggregated;
    switch (test->message) {
    // A mouse-down counts anywhere in the view, even beside every item, because HandleMouseDown
    // turns a press on item 0 into a selection of the button.
    case kHitTestMouseDown:
        *hit = true;
        break;
    case kHitTestEveryView: {
        const int32_t item = ItemAt(test->point);
        // Unlike a mouse-down, this test leaves `hit` as the base class set it when the point is
        // on no item.
        if (!item) break;
        *hit = true;
        // The tag says only that some item was hit, not which one, so radio items 1 and 2 give the
        // same result. When the result already holds the tag, neither it nor `changed` is touched.
        // GetProperty looks for this same tag in its parameter.
        if (test->result &&
            !(test->result->Type() == kTypeTag && test->result->GetTag() == kBtViewHitTag)) {
            test->result->Set(kTypeTag, kBtViewHitTag);
            test->changed = 0;
        }
        break;
    }
    case kHitTestDrag:
        // A command dropped on a push or invisible button becomes what it does.
        if (!aggregated && (button->Kind() == kBtKindPush || button->Kind() == kBtKindInvisible) &&
            test->dragger) {
            // Only the success of the query counts here, a result of 0 or more; the flavours it
            // returns are not looked at.
            TValue flavours;
            if (test->dragger->GetProperty(kDropBtCommand, &flavours, nullptr, false) >= 0) {
                test->dropHit = true;
                test->dropTaker = this;
                *hit = true;
            }
        }
        break;
    default:
        break;
    }
    return answer;
}

int32_t CButtonView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    CButtonContents* button = Button();
    if (button && out) {
        const int16_t kind = button->Kind();
        const bool pressable = kind == kBtKindPush || kind == kBtKindInvisible;
        // True when the caller passes back the tag that DoHitTest stored, so the help properties
        // below are answered for a press area and not for the rest of the view.
        const bool onItem =
            parameter && parameter->Type() == kTypeTag && parameter->GetTag() == kBtViewHitTag;
        // When the button has no help text to give, control falls through to the base class at the
        // end, as it does for every tag not answered here.
        if (pressable && onItem && tag == kPropBtToolTip && button->GetHelpText(out, parameter, 0))
            return 0;
        // The status help comes from the button's command, which receives the request unchanged. A
        // button without a command leaves the answer to the base class.
        if (pressable && onItem && tag == kPropBtStatusHelp) {
            if (CCommand* command = button->LoadCommand())
                return command->HandleGetProp(tag, out, parameter, flag);
        }
        if (pressable && tag == kPropBtViewHitRect) {
            // Push and invisible buttons have a single item, so item 1 stands for the whole
            // button.
            TRect rect = HitRect(1);
            out->AddToList(kTypeFixedRect, &rect, int16_t(sizeof rect), false, true);
            return 0;
        }
        if (kind == kBtKindRadio && tag == kPropBtViewItemRects) {
            // The rectangles are added in item order, so the first entry belongs to radio item 1.
            // A group without items adds nothing and still returns 0.
            for (TRect rect : items)
                out->AddToList(kTypeFixedRect, &rect, int16_t(sizeof rect), false, true);
            return 0;
        }
    }
    return CMivoView::GetProperty(tag, out, parameter, flag);
}

// ---- the mouse ----

void CButtonView::PostPress(int32_t item) {
    CButtonContents* button = Button();
    // The button is fetched again here because it may have gone while the mouse was being tracked;
    // the press then has no effect.
    if (!button || !gApplication || !gApplication->MsgDispatcher()) return;
    TempRef<TMessage> message;
    TToken token = ButtonToken(button);
    switch (button->Kind()) {
    case kBtKindPush:
    case kBtKindInvisible:
        message.Attach(new TMessage(kMsgBtExecute, this));
        message->SetElement(kElemTarget, &token, false);
        break;
    case kBtKindRadio:
    case kBtKindCheckBox: {
        // A radio group takes the item number itself as its value, so a press on the third item
        // sets 3. A check box ignores the item and flips: 0 becomes 1, and 1 or any other non-zero
        // value becomes 0.
        const int32_t chosen =
            button->Kind() == kBtKindRadio ? item : (button->Value() == 0 ? 1 : 0);
        // The target is the value property of the button, not the button as a whole as in the
        // execute message above.
        TToken value(button, kPropBtGenericValue, nullptr);
        message.Attach(new TMessage(kMsgSetData, this));
        message->SetElement(kElemTarget, &value, false);
        TValue number(kTypeInt32, uint32_t(chosen));
        message->SetElement(kElemData, &number, false);
        break;
    }
    // A pop-up button posts nothing from here; its value is changed by the command that PopUp
    // builds.
    default:
        return;
    }
    gApplication->MsgDispatcher()->PostMessage(message.Get(), button, nullptr, kPostRecord);
}

void CButtonView::SelectButton(uint8_t clicks) {
    CButtonContents* button = Button();
    if (!button) return;
    TWindowTargetHold target(this);
    CSelection* current = target.Open() ? target->TopSelection() : nullptr;
    // When this button is already the selected one, its selection is kept and only told to use
    // this view, which matters when the same button is shown in several views.
    if (CObject::IsA(current, kCButtonSelectionClassTag) &&
        static_cast<CButtonSelection*>(current)->Button() == button) {
        static_cast<CButtonSelection*>(current)->SetFocusView(this);
    } else if (target.Open()) {
        TempRef<CButtonSelection> made(
            new CButtonSelection(button, target.Get(), ContainerNumber(), this));
        // A window that closed meanwhile keeps no selection to open.
        current = target.Set(made.Get(), 0) ? made.Get() : nullptr;
    }
    // A double click opens the button's window on the selection, posted so that the changes
    // made there are one step of Edit > Undo.
    if (clicks < 2 || !CObject::IsA(current, kCButtonSelectionClassTag) || !gApplication ||
        !gApplication->MsgDispatcher())
        return;
    // The message goes to the selection, not to the button. In a usual double click the first
    // press arrives with clicks 1, makes the selection and returns above; the second arrives with
    // clicks 2, finds that selection and gets here.
    TempRef<TMessage> open(new TMessage(kMsgSelOpenGetInfo, this));
    gApplication->MsgDispatcher()->PostMessage(open.Get(), current, nullptr, kPostRecord);
}

void CButtonView::TrackItem(int32_t item, const TPoint& where, uint8_t mouseButton,
                            uint8_t modifiers, TEventData* event) {
    // The caller must have checked that the button exists and that the item is 1 or more, since
    // neither is tested here. HandleMouseDown does both before it calls.
    CButtonContents* button = Button();
    const int16_t kind = button->Kind();
    const TRect hit = HitRect(item);
    // `input` below keeps working with this tracker through a plain pointer, so the tracker is
    // declared first and is released after it.
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(this, mouseButton, where, modifiers, 0, event));
    tracker->PinAutoScrolling();
    // The look of the press: the pressed push button, else the mark, the box or the view filled.
    std::function<void(IFocus*)> look;
    if (kind == kBtKindPush) {
        // The button is looked up at each drawing and not captured, because the look is drawn
        // while the mouse is held and the button or its style may have changed since the press
        // began.
        look = [this](IFocus* focus) {
            CButtonContents* pressedButton = Button();
            if (pressedButton && pressedButton->Style() == kBtStyleMac)
                DrawMacPushButton(focus, true);
            else
                DrawWinPushButton(focus, true);
        };
    } else {
        const TPoint pixel = DevicePixels(1);
        // An invisible button has no mark, so its whole view is the area and the shape keeps its
        // default fill. The other kinds use the mark or box, drawn in by one device pixel on each
        // side and only framed: a mark 12 pixels wide gets a frame area 10 wide.
        TRect area = kind == kBtKindInvisible ? TRect(0, 0, Size().x, Size().y) : MarkRect(item);
        if (kind != kBtKindInvisible) area.Inset(pixel.x, pixel.y);
        RShape shape(kind == kBtKindRadio ? kShapeOval : kShapeRect, &area, kShapeCopy);
        if (kind != kBtKindInvisible) shape.SetFill(kFillClosedFrame);
        look = [shape](IFocus* focus) { focus->DrawShape(shape); };
    }
    TTrackerPressInput input(tracker.Get());
    // This returns once the press is over. A press that does not complete gives false, and nothing
    // is posted to the button.
    const bool pressed = TrackPressWithLook(this, hit, where, &input, look);
    if (pressed) PostPress(item);
}

void CButtonView::PopUp(const TPoint& where) {
    CButtonContents* button = Button();
    const bool mac = button->Style() == kBtStyleMac;
    // Both the test below and the Mac menu use the first item, so an empty list has to be turned
    // away before either.
    if (items.empty()) return;
    // In the Mac look the press must be on item 1. In a Windows look that fills its container the
    // whole view opens the list, so with an item ending at 80 in a view 100 wide, a press at 90
    // opens it there but not on the Mac.
    if (!items.front().Contains(where) && (mac || !FillsContainer())) return;
    // One command serves both looks: it ties the button's pop-up value to its title list, so the
    // Mac menu and the Windows list box make the same change.
    TempRef<CEnumPropCommand> command(new CEnumPropCommand(0, button, 0, nullptr, kPropBtPopupValue,
                                                           button, kPropBtTitleList, nullptr,
                                                           nullptr, 0, kBtPopupCommandFlags));
    CCharStyle* charStyle = button->CharStyle();
    if (mac) {
        TempRef<Sorvex::ISorvexMenuService> menus(static_cast<Sorvex::ISorvexMenuService*>(
            AcquireSorvexMenuService(Sorvex::IID_ISorvexMenuService)));
        if (!menus) return;
        TempRef<Sorvex::ISorvexMenu> menu(static_cast<Sorvex::ISorvexMenu*>(
            menus->CreateMenu(kBtPopupMenuKind, Sorvex::IID_ISorvexMenu)));
        if (!menu) return;
        if (charStyle) menu->SetMenuStyle(charStyle->GetDrawingStyle().Record());
        TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), 0));
        TempRef<Sorvex::ISorvexMenuElement> element(static_cast<Sorvex::ISorvexMenuElement*>(
            item->AcquireInterface(Sorvex::IID_ISorvexMenuElement)));
        if (!element) return;
        // Inserting at Count() puts the element at the end of the menu. This has to come before
        // the item is asked to pop up, since the item opens the menu it belongs to.
        menu->InsertElementBefore(menu->Count(), element.Get());
        item->PopUpMenuSelect(this, 0, items.front());
        return;
    }
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    // A missing registry gives a null factory service too, so the one test below covers both
    // failures. The list then simply does not open.
    TempRef<ISorvexFactoryService> factories(
        registry ? static_cast<ISorvexFactoryService*>(
                       registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService))
                 : nullptr);
    if (!factories) return;
    TempRef<Sorvex::Win::IWinListBox> list(
        static_cast<Sorvex::Win::IWinListBox*>(factories->CreateInstance(
            Sorvex::Win::IID_IWinListBox, nullptr, Sorvex::Win::IID_IWinListBox)));
    if (!list) return;
    RStyle style = charStyle ? charStyle->GetDrawingStyle() : RStyle::PrintableDefStyle(0);
    // With a coordinate unit of 1 the text size is multiplied by the horizontal point-to-pixel
    // factor: at a factor of 1.5, size 12 becomes 18. In any other unit the size stays as it is.
    if (CoordUnit() == 1) style.SetSize(FixMul(style.GetSize(), gPointToPixel.x));
    // The list opens over the button, in the client pixels of the platform window it is in.
    TRect rect = ButtonRect();
    TPoint corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    // The climb starts at this view and stops at the nearest one that offers window access. The
    // corners are converted only when that is a super-view; if it is this view, they are already
    // in the right coordinates.
    for (CView* at = this; at; at = at->SuperView()) {
        TempRef<IVLUnknown> access(at->AcquireInterface(IID_IWinWindowAccess));
        if (!access) continue;
        if (at != this) TransformPoints(corners, at, 2);
        break;
    }
    const TRect placed(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    list->Show(this, &placed, &style, command.Get(), button);
}

int32_t CButtonView::HandleMouseDown(int32_t mouseButton, const TPoint& where, uint32_t modifiers,
                                     uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                     TEventData* event) {
    // TempRef takes over a reference without adding one, as its use with `new` shows, so the
    // reference is added by hand first. It keeps the view alive until the end of the method, even
    // if its window drops it during the press or the menu.
    AddRef();
    TempRef<CButtonView> hold(this);
    CButtonContents* button = Button();
    if (!button) return 1;
    const auto mods = static_cast<uint8_t>(modifiers);
    const int32_t item = ItemAt(where);
    // Item 0 means the press is beside every item. A press without the main button's bit selects
    // as well: button 0x02 gives 0x02 & 0x01 = 0.
    bool selects = item == 0 || !(mouseButton & kBtMainButton);
    // The modifiers are not consulted for an aggregated button, so a main-button press on one of
    // its items goes on to press it whatever keys are held.
    if (!selects && !(button->ComponentFlags() & kCompBtAggregated)) {
        const std::vector<uint32_t> actions = ModificationValues(kModBtClick, mods, clicks);
        selects = std::find(actions.begin(), actions.end(), kModBtSelects) != actions.end();
    }
    // This comes before the disabled test, so a disabled button can still be selected with the
    // modifier or by a press beside its items; only an ordinary press on it is ignored.
    if (selects) {
        SelectButton(clicks);
        return 1;
    }
    // A disabled button neither presses nor selects.
    if (button->Flags() & kBtFlagDisabled) return 1;
    // The level is saved before the outline is taken away for the press, and put back afterwards
    // both on the normal path and when an exception passes through. Zero and kHiliteLevelNone both
    // mean there was no outline to restore.
    const uint8_t shown = hilite;
    if (ants) UpdateAnts(kHiliteLevelNone);
    try {
        if (button->Kind() == kBtKindPopup)
            PopUp(where);
        else
            TrackItem(item, where, kTrackLeftButton, mods, event);
    } catch (...) {
        if (shown && shown != kHiliteLevelNone) UpdateAnts(shown);
        throw;
    }
    if (shown && shown != kHiliteLevelNone) UpdateAnts(shown);
    return 1;
}

// CToolCommand: the mouse command of one drawing tool. While it is the current tool, a
// primary-button mouse-down in a drawing view drags out a new object of its tool (one posted
// creation, so one undo step); the tool stays chosen unless the creation's answer ends it (bit
// 0x10), in which case the arrow is chosen again. Another button is handled as the arrow would
// and then switches back. Choosing an item of the tool's list makes it the current item.
#pragma once

#include "components/commands/mouse_command.h"
#include "ui/mouse/mouse_hook_interfaces.h"

#include <cstdint>

class CDrawView;

constexpr uint32_t kCToolCommandClassTag = 0x014F7042;
// The parameters by which the constructor list makes a tool command.
constexpr uint32_t kParamToolCommandId = 0x0006A08A;
constexpr uint32_t kParamToolCommandOwner = 0x0009101A;
constexpr uint32_t kParamToolCommandScript = 0x0006A06A;
constexpr uint32_t kParamToolCommandIcon = 0x000A101A;
constexpr uint32_t kParamToolCommandTag = 0x000A102A;
constexpr uint32_t kParamToolCommandFlags = 0x0006A017;
constexpr uint32_t kParamToolClassTag = 0x014F701A;
// The creation parameter that names the tool's variant, and its value for the plain tool.
constexpr uint32_t kElemCreateVariant = 0x0145181A;
constexpr uint32_t kCreateVariantPlain = 0x014A8840;
// The rectangle tool's list of values: the kinds of frame it drags out, each named and given by
// the class of the component its frame shows (so that each has its own keyboard shortcuts).
constexpr int16_t kFrameKindsList = 1950;
// Bit of a creation's answer: the tool command ends and the arrow is chosen again.
constexpr int32_t kCreationEndsTool = 0x10;
// The selection's curve-edit property.
constexpr uint32_t kPropCurveEdit = 0x014F181A;
// Where a tool command says it is to be asked for its pop-up menu.
constexpr uint32_t kPropCommandMenu = 0x0019904A;
// The kind of menu a tool's pop-up menu is.
constexpr int32_t kMenuKindToolPopUp = 5;

class CToolCommand : public CMouseCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The command `tag` (resource `id`) of the tool of class `toolClassTag`; it may switch on
    // when used and switch back. The rectangle's command becomes the arrow's last tool.
    CToolCommand(int16_t id, CObject* owner, ICommandScript* script, const TResSpec* icon,
                 uint32_t tag, uint16_t flags, uint32_t toolClassTag);

    uint32_t ToolClassTag() const { return toolClassTag; }
    int16_t CurrentItem() const { return currentItem; }
    // The class of the component each new object of the tool shows (a frame of that kind), as
    // the menu entry chosen last names it; 0 for plain objects.
    uint32_t FrameKind() const { return frameKind; }

    // Item n is marked when the command is current and n is its item, or when it is not
    // current and n is 1. Of its menu entries, each naming a kind of frame by its value (or by
    // its item of the frame kinds), only the entry of the current kind is marked.
    void GetInfo(CObject* context, TCommandInfo* info) override;
    // An item above 0 becomes the current item; a command not current goes back to item 1.
    // A class tag as the value (or an item of the frame kinds) chooses frames showing a new
    // component of that class (none: plain objects); choosing another kind while the tool is
    // current keeps the tool.
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;
    // The tool class tag (kParamToolClassTag); its pop-up menu (kPropCommandMenu), a menu of
    // the menu service holding one list item of the command (0x80041018 without the service).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The arrow hands a Ctrl click over a drawing view to the last tool.
    bool WantsSwitchBack(CView* view, uint8_t clickModifiers, const TPoint& point,
                         uint8_t modifiers) override;
    // A primary-button mouse-down in a drawing view creates an object of the tool; another
    // button goes to the view as the arrow's would. Without a tool or a drawing view under the
    // point the computer beeps. After the creation (or a failure, raised again once the tool is
    // back) the arrow is chosen again unless the creation kept the tool.
    int32_t HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                            uint8_t modifiers, int32_t clicks, TEventData* event) override;

    // IMouseEvents answers the command's mouse-hook side (referenced).
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    // The mouse-hook side. A passive command (not the current tool) takes only a Ctrl
    // mouse-down over a view that takes the drawing tools, and then creates once; a current
    // one takes every such mouse-down. 0 passes the mouse-down on.
    int32_t HookMouseDown(CView* view, uint8_t buttons, int32_t clicks, const TPoint& point,
                          uint32_t time, uint8_t modifiers);
    // The cursor over a view: 4 (undecided) while passive or when the view's cursor cannot be
    // found, 0 without a view under the point or with the window behind, else 1 (plus 2 when
    // it depends on the modifier keys).
    int16_t HookCursor(CView* view, const TPoint& point, uint8_t modifiers);
    // Gives up the registration of a passive command: 1; a current one keeps it: 0.
    int32_t UnregisterHook();
    int32_t HookId() const { return hookId; }
    bool Passive() const { return passive; }

protected:
    // Chosen the first time, the command registers with the mouse-hook service for the
    // document windows (0x80041018 without it) and keeps the registration when another tool
    // is chosen, as a passive hook.
    void Activated(bool on, CMouseCommand* other, uint16_t flags) override;

private:
    // The drawing view under the point (not counted), or null.
    CDrawView* DrawViewAt(CView* view, const TPoint& point, uint8_t modifiers);
    // Whether the tool's list is the frame kinds (the rectangle's, when its resource is there),
    // and the kind of its item n (0: none).
    bool ListsFrameKinds() const;
    uint32_t FrameKindOfItem(int32_t item);

    uint32_t toolClassTag;
    int16_t currentItem = 1;
    uint32_t frameKind = 0;
    bool menuBuilt = false;
    Sorvex::TMouseHookEvents<CToolCommand> events{this};
    int32_t hookId = 0;
    bool passive = false;
};

// CCurveEditCommand: the mouse command of one curve-edit mode (adding, deleting, converting or
// otherwise editing the points of polygons and Bezier paths). Chosen, it puts the front
// window's drawing selection into curve-edit mode; a mouse-down goes to the drawing view under
// it with the command's tag, so that the curve tools know which edit is meant.
class CCurveEditCommand : public CMouseCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CCurveEditCommand(int16_t id, ICommandScript* script, const TResSpec* icon, uint32_t tag,
                      uint16_t flags);

    // A drawing view under the point that takes the command's tag gets the mouse-down with it;
    // 0 when none does.
    int32_t HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                            uint8_t modifiers, int32_t clicks, TEventData* event) override;

    // IMouseEvents answers the command's mouse-hook side (referenced).
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    // The mouse-hook side: the mouse-down as HandleMouseDown; the views' cursor (4 when it
    // cannot be found, 0 without a view or with the window behind, else 1 plus 2 when it
    // depends on the modifier keys).
    int32_t HookMouseDown(CView* view, uint8_t button, int32_t clicks, const TPoint& point,
                          uint32_t time, uint8_t modifiers) {
        TPoint at = point;
        return HandleMouseDown(view, button, &at, time, modifiers, clicks, nullptr);
    }
    int16_t HookCursor(CView* view, const TPoint& point, uint8_t modifiers);
    int32_t HookId() const { return hookId; }

protected:
    // Chosen, the command registers with the mouse-hook service for the document windows
    // (0x80041018 without it) and the front window's drawing selection enters curve-edit
    // mode; left, it gives the registration up.
    void Activated(bool on, CMouseCommand* other, uint16_t flags) override;

private:
    Sorvex::TMouseHookEvents<CCurveEditCommand> events{this};
    int32_t hookId = 0;
};

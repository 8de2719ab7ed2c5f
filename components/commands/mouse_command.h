// CMouseCommand: a tool of the program. Exactly one is current (gMouseCommand) from the moment
// the command list is made; it gets every mouse-down and cursor question that no mouse hook
// took. Performing a tool makes it current (performing the current one again goes back to the
// default tool); a double click also performs the tool's follow-up command. CArrowCommand, the
// arrow, remembers the last other tool so that a click with Ctrl alone goes to it.
//
// The tools reach the views and windows through IMouseCommandViews, which the views install.
#pragma once

#include "components/commands/command.h"
#include "core/kernel/resource_spec.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CDomain;
class CView;

constexpr uint32_t kCMouseCommandClassTag = ClassId(322); // 0xA1042
constexpr uint32_t kCArrowCommandClassTag = 0xC2042;

// Command flag: the tool is switched to when a view accepts it (and the arrow's Ctrl click
// goes to it).
constexpr uint16_t kToolSwitchable = 0x0080;
// A double click: a parameter of this type, its click count in the second payload byte.
constexpr uint32_t kTypeClickParameter = 0xB4800;
// The queries of a hit test: a mouse-down, the cursor, the arrow's switch-back question.
constexpr uint32_t kHitMouseDown = 0x65034;
constexpr uint32_t kHitCursor = 0x650A7;
constexpr uint32_t kHitSwitchBack = 0xA1027;
// The answer of a view that claims Ctrl itself (bit 0x10 of its first byte).
constexpr uint32_t kTypeClaimsCtrl = 0x368C0;
constexpr uint8_t kClaimsCtrlBit = 0x10;
// A cursor answer value names a cursor by this tag type; the arrow's own cursor.
constexpr uint32_t kTypeCursorTag = 0x3E800;
constexpr uint32_t kArrowCursorTag = 0x650E7;
// Modifier bits of a click: Ctrl, and the bit the switch-back ignores.
constexpr uint8_t kModifierCtrl = 0x10;
constexpr uint8_t kModifierIgnored = 0x04;
// The window kinds that a click in the front window selects.
constexpr int32_t kFirstSelectedWindowKind = 101;
constexpr int32_t kLastSelectedWindowKind = 120;
// A cursor answer: the tool's cursor; the cursor depends on the modifiers.
constexpr int32_t kToolCursorShown = 1;
constexpr int32_t kToolCursorModifiers = 2;
constexpr int32_t kToolCursorLeftToView = 4;

// A hit test: the point, the modifiers and the query; the view under the point fills in
// whether it accepts the asking tool (by its identity) and its answer value.
struct TMouseHit {
    TPoint point;
    uint8_t modifiers = 0;
    uint8_t buttons = 0; // of a mouse-down: the views' mouse masks are compared with them
    uint32_t query = 0;
    uint32_t identity = 0; // the asking tool: 0xA1042, or a generic tool's command tag
    bool accepted = false;
    bool modifiersMatter = false; // the answer depends on the modifiers
    TValue answer;
};

// What the tools ask of the views and windows; installed by the views (null: no windows).
class IMouseCommandViews {
public:
    // The view's window (not counted), or null.
    virtual CObject* WindowOfView(CView* view) = 0;
    virtual bool IsFrontWindow(CObject* window) = 0;
    virtual int32_t WindowKind(CObject* window) = 0;
    // Brings the window forward later; selects it now.
    virtual void PostSelect(CObject* window) = 0;
    virtual void Select(CObject* window) = 0;
    // The view under the point (not counted), or null; it fills in the hit record, whose
    // point it leaves in the found view's coordinates.
    virtual CView* FindViewAt(CView* view, TMouseHit* hit) = 0;
    virtual int32_t DispatchMouseDown(CView* view, uint8_t buttons, const TPoint& point,
                                      uint32_t when, uint8_t modifiers, int32_t clicks,
                                      uint32_t commandTag, CCommand* tool, TEventData* event) = 0;
    virtual bool LookupCursor(CView* view, uint32_t cursorTag) = 0;
    // Shows a cursor resource; the standard cursor.
    virtual void SetCursor(int16_t number, CDomain* domain) = 0;
    virtual void SetStdCursor() = 0;

protected:
    ~IMouseCommandViews() = default;
};
extern IMouseCommandViews* gMouseCommandViews;

class CMouseCommand : public CCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CMouseCommand(const CObject* owner = nullptr) : CCommand(owner) {}
    CMouseCommand(int16_t resourceNumber, CObject* target, ICommandScript* script,
                  const TResSpec* cursor, uint32_t followUp, uint16_t flags);
    ~CMouseCommand() override;

    // Switches from this (the current) tool to `command` (null: the default tool); nothing
    // while locked.
    virtual void SwitchTo(CMouseCommand* command, uint16_t flags);
    // Makes this tool the current one.
    virtual void SwitchOn(uint16_t flags);
    // Whether a click (with these modifiers) should go to this tool instead of the arrow.
    virtual bool WantsSwitchBack(CView* view, uint8_t clickModifiers, const TPoint& point,
                                 uint8_t modifiers);
    // A mouse-down at `point` (the view's coordinates) with the buttons, the time, the
    // modifiers, the click count and the window's event; 1 when handled.
    virtual int32_t HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                                    uint8_t modifiers, int32_t clicks, TEventData* event);
    // The cursor at (x, y) in the view: 0 when the tool has none there, else 1 or 4, with bit
    // 0x02 when it depends on the modifier keys; `validArea` where it stays valid.
    virtual int32_t HandleCursor(CView* view, Fixed x, Fixed y, uint8_t modifiers,
                                 TRect* validArea);

    void GetInfo(CObject* context, TCommandInfo* info) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    bool Locked() const { return (lock & 1) != 0; }
    void SetLocked(bool on) { lock = on ? 1 : 0; }
    uint32_t FollowUp() const { return followUp; }
    const TResSpec& Cursor() const { return cursor; }
    bool IsCurrent() const { return gMouseCommand == this; }

    // Whether the view under the point keeps a click with these modifiers for itself (it
    // answers the switch-back question with the Ctrl bit), so that no tool takes it.
    bool ViewClaimsCtrl(CView* view, const TPoint& point, uint8_t modifiers);
    // A modifier mask someone else reserved; 0x10 turns the arrow's Ctrl rule off.
    static uint8_t sReservedMods;
    // The active selection keeps these modifiers for its own clicks (0 gives them back).
    static void ReserveModifiers(uint8_t modifiers) { sReservedMods = modifiers; }
    // The current tool as a mouse command, or null.
    static CMouseCommand* Current();

protected:
    // Told that it became (on) or stopped being the current tool; `other` is the tool before
    // or after it.
    virtual void Activated(bool on, CMouseCommand* other, uint16_t flags);
    // A window behind the modal one beeps and fails; a window not in front is brought forward
    // later and fails; a front window of kind 101..120 is selected.
    bool CheckWindow(CView* view);
    // The view under the point for the query (not counted), or null.
    CView* HitTest(CView* view, const TPoint& point, uint8_t modifiers, uint32_t query,
                   uint32_t identity, TMouseHit* hit);
    // The view under the cursor for the cursor query, or null; over a window that is not in
    // front the standard cursor is shown and *shown is set instead.
    CView* CursorHit(CView* view, Fixed x, Fixed y, uint8_t modifiers, TMouseHit* hit, bool* shown);
    // The cursor answer of a hit for a view that does not take the tool.
    int32_t ViewCursorAnswer(CView* view, const TMouseHit& hit);
    void ShowCursor();

    TResSpec cursor;
    uint32_t followUp = 0;
    uint16_t lock = 0;
};

class CArrowCommand : public CMouseCommand {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CArrowCommand(const CObject* owner = nullptr) : CMouseCommand(owner) {}
    CArrowCommand(int16_t resourceNumber, uint16_t flags);
    ~CArrowCommand() override;

    int32_t HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                            uint8_t modifiers, int32_t clicks, TEventData* event) override;
    int32_t HandleCursor(CView* view, Fixed x, Fixed y, uint8_t modifiers,
                         TRect* validArea) override;

    // The remembered tool while it lives, else null.
    CMouseCommand* LastMouseCmd() const;
    void SetLastMouseCmd(CMouseCommand* command);

protected:
    void Activated(bool on, CMouseCommand* other, uint16_t flags) override;

private:
    CMouseCommand* lastMouseCmd = nullptr; // zombie-held
};

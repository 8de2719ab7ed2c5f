// CSelection: what the user has selected in a view, the target of typed keys and commands. So
// far the least that the event dispatch and the targets ask of it: its flags, its first look at
// a key, its owner, its milieu, its place in a context target's stack and its notices.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/actor.h"
#include "runtime/event_data.h"

#include <cstdint>

class CContextTarget;
class TShortcutDesc;
struct TPolygon;

constexpr uint32_t kCSelectionClassTag = ClassId(271);

// Selection flags: recording needed; temporary (replaces the top without becoming the
// remembered target); the selection adds its milieu to the target's; a pop is pending.
constexpr uint16_t kSelNeedsRecording = 0x01;
constexpr uint16_t kSelTemporary = 0x02;
constexpr uint16_t kSelAddsMilieu = 0x40;
constexpr uint16_t kSelPopPending = 0x80;
// Selection flags: the selection takes text (a printable key is typed, not a shortcut), and
// keeps Tab, Return and keypad Enter to itself when they come without modifiers.
constexpr uint16_t kSelTakesText = 0x04;
constexpr uint16_t kSelKeepsTab = 0x08;
constexpr uint16_t kSelKeepsReturn = 0x10;
constexpr uint16_t kSelKeepsEnter = 0x20;

// Answers of HandleKeyEvent (the running mouse command answers the same way): 0 not handled
// (a shortcut is performed), 1 handled, bit 0x02 go on without the shortcut.
constexpr int32_t kKeyNotHandled = 0;
constexpr int32_t kKeyHandled = 1;
constexpr int32_t kKeyDropShortcut = 0x02;

// The contextual menu of a selection: a menu resource reference (kTypeMenuResource) or a value
// that offers the stand-alone menu interface.
constexpr uint32_t kPropContextMenu = 0x878AA;
// A menu resource reference: a TResSpec naming a menu resource list.
constexpr uint32_t kTypeMenuResource = 0x1F7040;
// The menu resource list of the program's own contextual menu.
constexpr int16_t kResIdContextMenu = 700;

class CSelection : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A selection in `ownerObject` whose next actor is `target`.
    explicit CSelection(const CObject* owner = nullptr, CContextTarget* target = nullptr,
                        CObject* ownerObject = nullptr);

    virtual uint16_t SelFlags() const { return selFlags; }
    void SetSelFlags(uint16_t bits, bool on) {
        selFlags = static_cast<uint16_t>(on ? selFlags | bits : selFlags & ~bits);
    }
    bool Temporary() const { return (selFlags & kSelTemporary) != 0; }
    bool AddsMilieu() const { return (selFlags & kSelAddsMilieu) != 0; }
    // The shortcut context the selection contributes (0: none).
    uint32_t Milieu() const { return milieu; }
    void SetMilieu(uint32_t m) { milieu = m; }
    // The selection below this one in the stack (null at the bottom), and the context target
    // whose stack holds it.
    CSelection* Pushed() const { return pushed; }
    void SetPushed(CSelection* below) { pushed = below; }
    CContextTarget* ContextTarget() const { return contextTarget; }
    // Stores the context target; the next actor becomes the pushed selection, else the
    // context target (none with a null target).
    virtual void BeInTargetObj(CContextTarget* target);

    // A notice of the selection stack: code 0 became current, 1 about to be left (may throw
    // to refuse), 2 left, 3 the announced change was cancelled.
    virtual void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other);
    virtual bool OwnedBy(CObject* object) { return object == ownerObject; }
    CObject* OwnerObject() const { return ownerObject; }
    // The selection (on) takes the platform keyboard focus.
    virtual void SetPlfmFocus(bool) {}
    // Moves the selection on to the next (or previous) view that takes one; true when taken.
    virtual bool SelectNext(bool) { return false; }
    void SetPopPending() { SetSelFlags(kSelPopPending, true); }
    void ClearPopPending() { SetSelFlags(kSelPopPending, false); }
    // Pops the selection through its context target.
    void Pop(uint16_t flags);
    // The script recorder is set and the selection has not been recorded since its change.
    bool NeedsRecording() const;
    void InvalRecorded();
    // Before and after the selection changes what it selects.
    void WillChangeSel(uint16_t how);
    virtual void SelectionChanged();
    // Somebody listens (true) or nobody does: the selection reports its changes only then.
    virtual void SwitchNotifications(bool) {}

    // The selection's look at a key down and the shortcut it would perform (may be null).
    virtual int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                                   TShortcutDesc* shortcut);

    // The area to bring into view for the selection: a polygon from Malloc that the caller
    // frees, or null (the base has none).
    virtual TPolygon* CalcRevealShape(uint16_t how);
    // Property kPropContextMenu: the program's contextual menu resource.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

private:
    CObject* ownerObject = nullptr; // not counted
    uint16_t selFlags = 0;
    uint32_t milieu = 0;
    CSelection* pushed = nullptr; // not counted: the context target holds the stack
    CContextTarget* contextTarget = nullptr;

public:
    // A selection read from a document (component selections are stored with it).
    CSelection(const RItem& item, TClassInstanceSize size) : CActor(item, size) {}
};

// CSelection: what the user has selected in a view, the target of typed keys and commands. So
// far the least that the event dispatch and the targets ask of it: its flags, its first look at
// a key, its owner, its milieu, its place in a context target's stack and its notices.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/actors/actor.h"
#include "runtime/hooks/drag_source.h"
#include "core/kernel/value.h"
#include "runtime/hooks/event_data.h"
#include "host/window/window_types.h"

#include <cstdint>

class CContextTarget;
class CSelection;
class CUndoBehavior;
class TCharEvents;
class TShortcutDesc;
class TToken;
struct TPoint;
struct TPolygon;
struct TXferRequest;

constexpr uint32_t kCSelectionClassTag = ClassId(271);

// The selection's stored fields: owner object, selection flags, second flag word, milieu.
constexpr uint32_t kFieldSelOwner = 0x87845;
// The Select All command, which a selection answers by selecting all it can.
constexpr uint32_t kMsgSelectAllCommand = 0x000678D0;
constexpr uint32_t kFieldSelFlags = 0x87815;
constexpr uint32_t kFieldSelSecondFlags = 0x87855;
constexpr uint32_t kFieldSelMilieu = 0x87825;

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
// Tab, and the modifiers it may come with and still move on: Shift (backwards) and the bit
// lookups ignore.
constexpr uint16_t kSelKeyTab = 9;
constexpr uint8_t kSelTabBackwards = 0x02;
constexpr uint8_t kSelTabModifiers = kSelTabBackwards | 0x04;

// The contextual menu of a selection: a menu resource reference (kTypeMenuResource) or a value
// that offers the stand-alone menu interface.
constexpr uint32_t kPropContextMenu = 0x878AA;
// A menu resource reference: a TResSpec naming a menu resource list.
constexpr uint32_t kTypeMenuResource = 0x1F7040;
// The menu resource list of the program's own contextual menu.
constexpr int16_t kResIdContextMenu = 700;

// Messages a selection answers and the elements they carry.
constexpr uint32_t kMsgSelSelectNext = 0x87840;
constexpr uint32_t kMsgSelPaste = 0x7D160;
constexpr uint32_t kMsgSelPasteSpecial = 0x87820;
constexpr uint32_t kMsgSelCopy = 0x7D150;
constexpr uint32_t kMsgSelCut = 0x7D140;
constexpr uint32_t kMsgSelDelete = 0x7D060;
constexpr uint32_t kMsgSelSelectAll = 0x678D0;
constexpr uint32_t kMsgSelOpenGetInfo = 0x87810;
constexpr uint32_t kMsgSelSetData = 0x7D014;
constexpr uint32_t kMsgSelChangeData = 0x7D1E4;
constexpr uint32_t kMsgSelGetData = 0x7D024;
constexpr uint32_t kMsgSelXferRequest = 0x9E854;
constexpr uint32_t kMsgSelPreparePrint = 0x87014;
constexpr uint32_t kMsgSelAnyMessage = 0x5004;
constexpr uint32_t kMsgSelCreateElement = 0x7D034;
constexpr uint32_t kMsgSelMoveData = 0x7D0D4;
constexpr uint32_t kMsgSelCopyData = 0x7D0F4;
constexpr uint32_t kMsgSelClipboard = 0x7D194;
constexpr uint32_t kMsgSelCopyDone = 0x7D154;
constexpr uint32_t kMsgSelCutDone = 0x7D144;
constexpr uint32_t kMsgSelDeleteData = 0x7D064;
constexpr uint32_t kMsgSelChanged = 0x3C334;
constexpr uint32_t kMsgSelFlavorQuery = 0x87834;
constexpr uint32_t kMsgSelShowInfo = 0x87814;
constexpr uint32_t kElemSelValue = 0x7D017;
constexpr uint32_t kElemSelChangeAmount = 0x7D187;
constexpr uint32_t kElemSelRequestedType = 0x7D077;
constexpr uint32_t kElemSelResult = 0x7D067;
constexpr uint32_t kElemSelPosition = 0x7D037;
constexpr uint32_t kElemSelClipboardMode = 0x7D1D7;
constexpr uint32_t kElemSelPastingSelection = 0x7D227;
constexpr uint32_t kElemSelDropView = 0x7D1F7;
constexpr uint32_t kElemSelPasteFlags = 0x92817;
constexpr uint32_t kElemSelXferRequest = 0x9E817;
// Clipboard modes: copy, cut, paste.
constexpr int16_t kClipboardCopy = 15;
constexpr int16_t kClipboardCut = 4;
constexpr int16_t kClipboardPaste = 16;
// The paste flag a pasting selection sets in the caller's flags.
constexpr uint32_t kPasteFlagBySelection = 0x02;
// Availability properties: copy, delete, paste, paste special, info window.
constexpr uint32_t kPropSelCanCopy = 0x8781A;
constexpr uint32_t kPropSelCanDelete = 0x8784A;
constexpr uint32_t kPropSelCanPaste = 0x8785A;
constexpr uint32_t kPropSelPasteSpecial = 0x8786A;
constexpr uint32_t kPropSelInfoWindow = 0x8787A;
// Whether something may be inserted at the selection, and whether it holds a range.
constexpr uint32_t kPropSelCanInsert = 0x7D3AA;
constexpr uint32_t kPropSelHasRange = 0x7D3BA;
// The selection's own properties.
constexpr uint32_t kPropSelItself = 0x6403A;
constexpr uint32_t kPropSelName = 0x7D3EA;
constexpr uint32_t kPropSelToken = 0x87842;
constexpr uint32_t kPropSelPieceCount = 0x8789A;
// What an operation that needs something selected answers without it.
constexpr int32_t kErrNothingSelected = static_cast<int32_t>(0x80087818);
// The property a selection is described as in a script.
constexpr uint32_t kPropSelDescription = 0x7D10A;
// The kinds of window that enclose a selection in a script (others: the application).
constexpr int32_t kSelEnclosingWindowKindFirst = 51;
constexpr int32_t kSelEnclosingWindowKindLast = 100;
constexpr uint32_t kTypeSelProperty = 0x77800;
constexpr uint32_t kClassSelPasting = 0x87852;
// The string of a selection's name in the program's list 700.
constexpr int32_t kStringSelectionName = 95;
// Drop effects: move, copy, delete; the flags of the posted drop.
constexpr uint32_t kSelDropEffectMove = 0xAE837;
constexpr uint32_t kSelDropEffectCopy = 0xAE847;
constexpr uint32_t kSelDropEffectDelete = 0xAE857;
constexpr uint16_t kDropPostFlags = 0x11;
// Errors of the selection's messages.
constexpr int32_t kStatusSelBothValueAndAmount = static_cast<int32_t>(0x8007D0B8);
constexpr int32_t kStatusSelNoValueNorAmount = static_cast<int32_t>(0x8007D0A8);
constexpr int32_t kStatusSelNotAnObject = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusSelNoPieces = static_cast<int32_t>(0x8007D018);
constexpr int32_t kStatusSelScrapEmpty = static_cast<int32_t>(0x80067038);
constexpr int32_t kStatusSelXferMode = static_cast<int32_t>(0x8009E818);
constexpr int32_t kStatusSelXferTokenSize = static_cast<int32_t>(0x8009E828);
// Kinds of transfer request a selection serves: data, a token.
constexpr uint32_t kXferKindData = 0x4C040;
constexpr uint32_t kXferKindToken = 0x64040;

// What a drag running the selection offers its source: the drop target may take the drop
// itself; the view dropped on; the tokens and outline of the drag.
// A drag that names no part of its source.
constexpr int32_t kSelDragNoSourceReference = static_cast<int32_t>(0x80000000);

class ISelectionDragger {
public:
    virtual ~ISelectionDragger() = default;
    virtual bool DoTargetDrop(uint32_t effect) = 0;
    virtual CObject* DropView() = 0;
    virtual void AddDragToken(const TToken& token) = 0;
    virtual void AddOutlineSquare(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // The selection the drag carries (not counted), or null.
    virtual CSelection* SourceSelection() { return nullptr; }
    // The part of the source the drag started on (a container reference), or
    // kSelDragNoSourceReference.
    virtual int32_t SourceReference() { return kSelDragNoSourceReference; }
    // The value the drag keeps for its source (null: none), and the source's new value.
    virtual const TValue* SourceRefCon() const { return nullptr; }
    virtual void SetSourceRefCon(const TValue&) {}
};

// Whether the window moves the focus with Tab itself (a dialog); installed by the windows.
extern bool (*gWindowTakesDialogKeys)(CObject* window);
// The events a selection needs: key downs.
constexpr uint32_t kSelNeedsKeys = 0x04;
// Connects the view's scroll targets to it (the views install it); absent: nothing.
extern void (*gSetScrollTargeteers)(CObject* view);
// The host window that takes the keyboard focus for the selection: its owner view's or the
// nearest enclosing view's, else that of its target's window; installed by the views. The host
// window the frame names for it when that finds none, and the frame's update suppression
// (raised by one while a temporary selection takes the focus); installed by the frame.
extern HWND (*gSelectionFocusWindow)(CSelection* selection);
extern HWND (*gFrameFocusWindow)(CSelection* selection);
extern void (*gFrameSuppressUpdates)(int32_t delta);
// Asks the views after the owner view, up to its window, to take the selection (request
// kSelectNextForwards or kSelectNextBackwards); installed by the views. Absent: not taken.
extern bool (*gSelectNextView)(CObject* ownerView, uint16_t request);
constexpr uint16_t kSelectNextForwards = 5;
constexpr uint16_t kSelectNextBackwards = 7;
// Shows a contextual menu (a menu resource or an interface value) for the view at the point
// (16.16); installed by the menus. Absent: nothing happens.
extern bool (*gShowContextMenu)(CObject* view, const TValue& menu, uint16_t how,
                                const TPoint& point, CSelection* selection);

// Clones the piece the token names into the document and names the clone in `result`;
// installed by the documents. Absent: nothing is cloned.
extern void (*gClonePieceIntoDocument)(CDocument* document, const TToken& piece, TToken* result);

// The part of a selection that a request names: the part code that a value of type
// kTypeSelProperty holds in itself (there is no conversion of it to a tag); 0 for no value or
// a value of another type.
uint32_t SelPartCodeOf(const TValue* part);

class CSelection : public CActor, public Sorvex::IDragSource {
public:
    static TClass sClass;
    static void RegisterClass();
    // Enters the stored fields with the class list (the class is not made on its own).
    static void RegisterFields();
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
    // The owning object went away (not counted).
    void SetOwnerObject(CObject* object) { ownerObject = object; }
    // The selection (on) gives the keyboard focus to its host window, on the main thread; off
    // does nothing.
    virtual void SetPlfmFocus(bool on);
    // Moves the selection on to the next (or previous) view that takes one; true when taken.
    // Only a selection in a view moves on.
    virtual bool SelectNext(bool backwards);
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

    // The selection's look at a key down and the shortcut it would perform (may be null): Tab
    // without a shortcut (Shift-Tab backwards) moves to the next selection unless the window
    // moves the focus itself; other keys go to the pushed selection.
    virtual int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                                   TShortcutDesc* shortcut);
    // Typed characters: the pushed selection's, else not taken.
    virtual bool HandleChar(TCharEvents* events);
    // The events the selection wants: key downs, and what the pushed selection wants.
    virtual uint32_t NeededEvents();
    // Hands the recorder a select message (0x7D134) of the selection token; the selection is
    // recorded then.
    virtual void RecordSelection(void (*recorder)(int phase, TMessage* message, CObject* receiver));

    // The area to bring into view for the selection: a polygon from Malloc that the caller
    // frees, or null (the base has none).
    virtual TPolygon* CalcRevealShape(uint16_t how);
    // ---- messages, properties and drag and drop ----
    // Fills `out` with the tokens of what is selected (a token or a token list; empty: nothing
    // selected). The base selects nothing.
    virtual void GetSelectionToken(TValue* out);
    // The selection token, filled on first use and kept until the selection changes.
    const TValue& SelectionToken();
    void ForgetSelectionToken() { selToken.Dispose(); }
    // Answer merging: messages (and reads, from `start`), writes (a change stays).
    static int32_t MergeAnswer(int32_t merged, int32_t answer, int32_t start);
    static int32_t MergeWrite(int32_t merged, int32_t answer);
    // Sends the message to the object of each selected token with that token as its direct
    // object and merges the answers; a part of type kTypeSelProperty is resolved first.
    int32_t Dispatch(TMessage* message, const TValue* directObject);
    // File > Export…: what the selection names is exported once, into one file; the query form
    // answers whether some format takes it.
    int32_t Export(TMessage* message, const TValue* directObject);
    // The command handlers.
    int32_t Copy(TMessage* message);
    int32_t Cut(TMessage* message);
    int32_t Delete(TMessage* message, const TValue* directObject);
    int32_t Paste(TMessage* message, const TValue* pasteFlags);
    int32_t PasteSpecial(TMessage* message);
    int32_t OpenGetInfo(TMessage* message);
    int32_t SetOrChangeData(TMessage* message, const TValue* directObject, const TValue* value,
                            const TValue* amount);
    int32_t GetData(TMessage* message, const TValue* directObject, TValue* result);
    int32_t XferRequest(TMessage* message, const TValue* directObject, TXferRequest* request);
    int32_t PreparePrint(TMessage* message);
    int32_t SelectNextMessage(TMessage* message, const TValue* code);
    // Brings the selection into view (the base has nothing to show).
    virtual void RevealSelection(uint16_t) {}
    // Sends 0x87814 to the selection itself; a negative answer is thrown.
    void SendOpenGetInfo();
    // The selected objects of the class as a token list in `out`: 0, or 0x8007D018 when none.
    int32_t ResolveSelProp(uint32_t classTag, TValue* out);
    // The list of tokens a distributed message reaches for the direct object: the selection
    // token, or a selection property resolved into `resolved`. Answers 0, not handled for a
    // part of another kind, or a failure; a token naming another object throws.
    int32_t ListToReach(const TValue* directObject, TValue* resolved, const TValue** list);
    // The pushed selection gets the message first; true when it took it (answer in `answer`).
    // A selection may keep some messages to itself.
    virtual bool OfferMsgToPushed(TMessage* message, int32_t* answer);

    // Properties: distributed over the selected tokens; the pushed selection answers what
    // none of them does. Own answers of the selection (GetSelProperty) come first for
    // kPropContextMenu and the selection's own tags.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    virtual int32_t GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag);
    virtual int32_t SetSelProperty(uint32_t tag, const TValue* value, const TValue* parameter);
    virtual int32_t HandleChangeProp(uint32_t tag, const TValue* amount, const TValue* parameter);
    // Records the current values of the property of the selected tokens in `undo`.
    virtual void MakePropertyUndo(uint32_t tag, const TValue* parameter, CUndoBehavior* undo,
                                  uint32_t messageTag);
    // Whether this selection can tell, after a set of the property (with the part), that the set
    // left everything as it was: only then does the set's undo wait for its answer. The base
    // cannot tell: false, and the set records its undo as it goes.
    virtual bool CanTellPropertySetChangedNothing(uint32_t, const TValue*) const { return false; }
    // Whether the set of a property that answered `answer` left everything as it was, so that
    // the undo recorded for it is dropped; asked only where the selection can tell.
    virtual bool PropertySetChangedNothing(uint32_t, int32_t) { return false; }
    // The answer of AquireSel: the owner actor's, else 1.
    int32_t AquireSel(uint16_t how) override;
    // Token requests: the enclosing object (8) and the description for a script (9); others
    // are not supported.
    int32_t TokenAccessor(int32_t request, void* params) override;

    // A drop of the selection: the target takes it, or a move, copy or delete message is
    // posted to the application's dispatcher.
    void DropAt(const TToken* position, uint32_t effect, ISelectionDragger* dragger) override;
    // The selection's contextual menu at the point (null: 5 units right of and below the
    // first point of the reveal shape); false without a view or a menu.
    bool DoContextMenu(CObject* view, const TPoint* point, uint16_t how);
    // The value a drag of the selection carries: the selection token, a list's first token;
    // false when nothing is selected.
    bool GetPropertyValue(TValue* value) override;
    // The square a drag of the selection outlines, 20 units wide around the mouse, and the
    // tokens it carries.
    void PrepareDrag(ISelectionDragger* dragger, bool withData) override;
    // The interface of the selection's document, else of the one document all selected pieces
    // are in (null when they differ, when none is selected, or without a document).
    IVLUnknown* AcquireDocument(const TGUID& iid) override;
    // Clones what is selected into the block's destination document and answers null: the
    // clone goes into the block (one piece: its object, with a reference, and its part; several
    // pieces: their list). A block already done or holding a result is left alone.
    CObject* Clone(TClonePB* pb) override;

    // ---- the object and its stored fields ----
    // The drag-source interface besides the object's own.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CActor::AddRef(); }
    int32_t Release() override { return CActor::Release(); }
    // Stored with the selection; no meaning of its own here.
    uint16_t SecondFlags() const { return secondFlags; }
    void SetSecondFlags(uint16_t value) { secondFlags = value; }
    // Reports the change to the selection's observers, then through its context target.
    virtual void SelectedChanged(uint32_t changeTag, bool post);
    // Hands the notice to the selection's observers and on through its context target.
    void NotifySelObservers(TMessage* message, bool post);

private:
    CObject* ownerObject = nullptr; // not counted
    uint16_t selFlags = 0;
    uint16_t secondFlags = 0;
    uint32_t milieu = 0;
    CSelection* pushed = nullptr; // not counted: the context target holds the stack
    CContextTarget* contextTarget = nullptr;
    TValue selToken; // the cached selection token

public:
    // A selection read from a document (component selections are stored with it).
    CSelection(const RItem& item, TClassInstanceSize size) : CActor(item, size) {}
};

// CWindow: a window of the desktop (a document window, a palette, a dialog), a panel with a
// kind byte and the host window it shows in. So far the least the event loop asks: the kind,
// whether the window handles dialog keys itself, its host window, its current selection, and
// closing it.
#pragma once

#include "components/commands/command_target.h"
#include "core/kernel/identifier.h"
#include "host/window/window_types.h"
#include "ui/views/container.h"
#include "ui/views/panels/panel.h"
#include "ui/views/windows/window_impl.h"

#include <cstdint>
#include <string>

class CContextTarget;
class CScript;
struct TResSpec;
class CDocument;
class RStyle;
class CSelection;
class CVarList;
namespace Sorvex {
class IDictionary;
class IMutableDictionary;
class ITaggedAccess;
class IWindowOwner;
} // namespace Sorvex
class TMessage;
class TRecord;

// kCWindowClassTag lives with the view classes' tags in ui/views/view.h.
// The panel flag of a window that becomes the document targeteer's target with the activation.
constexpr uint16_t kPanelFlagDocumentTarget = 0x0080;
// Bits of the window's option word: keep the current position when placed; fixed size; the
// window is being closed (views that compute their contents later leave it alone).
constexpr uint16_t kWindowKeepsPosition = 0x0100;
constexpr uint16_t kWindowFixedSize = 0x0400;
constexpr uint16_t kWindowClosing = 0x0800;
// The panel flag of a window that keeps its state in the preferences (without a document);
// with the second flag such a window is found there by its title rather than its view tag.
constexpr uint16_t kPanelFlagStateInPreferences = 0x0400;
constexpr uint16_t kPanelFlagStateByName = 0x0800;
// The entry of the preferences that holds the persistent list of windows without a document.
constexpr uint32_t kPrefWindowStates = 0x67047;
// Elements of a window's persistent record: the persistent flags, the position and the size.
constexpr uint32_t kElemWindowPersFlags = 0x6617A;
constexpr uint32_t kTypeWindowPersFlags = 0x34080;
constexpr uint32_t kElemWindowPos = 0x6616A;
constexpr uint32_t kTypeWindowPos = 0x79040;
constexpr uint32_t kElemWindowSize = 0x6615A;
constexpr uint32_t kTypeWindowSize = 0x8C000;
// The stored size of a window position (two 32-bit centres, two 16-bit fractions, a byte and
// a spare byte) and of a window size (two 16-bit pixel counts).
constexpr int32_t kStoredWindowPosSize = 14;
constexpr int32_t kStoredWindowSizeSize = 4;
// FlattenExtra codes of a window's state: saved into and restored from the persistent record
// (40, 41), written into and read from the information dictionary (42, 43).
constexpr int16_t kFlattenSavePersState = 40;
constexpr int16_t kFlattenRestorePersState = 41;
constexpr int16_t kFlattenSaveGeometry = 42;
constexpr int16_t kFlattenRestoreGeometry = 43;

// Window kinds 1 to this handle dialog keys themselves.
constexpr int8_t kLastDialogKeysKind = 60;
// Properties of a window by its kind: above 30, a document window, modal (below 51); one that
// is not supported.
constexpr uint32_t kPropWindowAbove30 = 0x660CA;
constexpr uint32_t kPropWindowIsDocument = 0x660EA;
constexpr uint32_t kPropWindowIsModal = 0x660FA;
constexpr uint32_t kPropWindowUnsupported = 0x7D17A;
// The creation flags of a window (Init): its own context target, an undo behaviour of its
// own, a title with parameters that follows the panel's target object.
constexpr uint16_t kWindowFlagOwnContextTarget = 0x0001;
constexpr uint16_t kWindowFlagOwnUndo = 0x0002;
constexpr uint16_t kWindowFlagTitleFollowsTarget = 0x0080;
// View flags every window made by kind gets, and the one kind 111 adds.
constexpr uint16_t kWindowViewFlags = 0x0802;
constexpr uint16_t kWindowViewFlagKind111 = 0x0001;
// The select messages of a window, and the print preparation a window hands its selection.
constexpr uint32_t kMsgWindowSelect = 0x7D134;
constexpr uint32_t kMsgWindowSelectView = 0x66044;
constexpr uint32_t kMsgPreparePrint = 0x87014;
// A window's answer to ShowModal on a thread that is no user-interface thread.
constexpr int32_t kStatusModalNeedsUIThread = static_cast<int32_t>(0x8007C818);
// The open message of a window, and the close message's cancel byte (8 bits).
constexpr uint32_t kMsgWindowOpen = 0x7D084;
constexpr uint32_t kElemCloseCancel = 0x78057;
constexpr uint32_t kTypeCloseCancel = 0x328C0;

class CWindow : public CPanel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CWindow(const CObject* owner = nullptr, int8_t kind = 0);
    // The window of the registered constructor: its panel of the given frame, view tag,
    // layout, script and target, with the view flags and kWindowViewFlags; the implementation
    // of `implClass` (0 or the pop-up one: chosen by kind); then Init. `spec` is not used.
    CWindow(const CObject* owner, int16_t kind, const TRect* frame, uint32_t viewTag,
            uint32_t layoutClass, const TResSpec* layoutSpec, CScript* script,
            CObject* targetObject, uint32_t targetElement, uint32_t targetSetup,
            uint16_t windowFlags, const CStr* title, const TResSpec* spec, uint16_t panelFlags,
            uint16_t viewFlags, uint32_t implClass);
    // A window over a host window made elsewhere: no frame, view tag, script or title, always
    // the pop-up implementation.
    CWindow(const CObject* owner, HWND window, int16_t kind, uint32_t layoutClass,
            const TResSpec* layoutSpec, CObject* targetObject, uint32_t targetElement,
            uint32_t targetSetup, uint16_t windowFlags, uint16_t panelFlags, uint16_t viewFlags);
    // A window that brings its own platform side (the application frame) makes none by kind.
    struct TOwnPlatformSide {};
    CWindow(const CObject* owner, int8_t kind, TOwnPlatformSide);

    // A window is its own window.
    CView* GetWindow() override { return this; }
    // A view inside whose moves and resizes matter to the window's zoom changed: the zoom state
    // is worked out again. The host window does that; without one there is nothing to do.
    virtual void InvalidateZoomState() {}

    int8_t Kind() const { return kind; }
    void SetKind(int8_t k) { kind = k; }
    // Kinds 1 to 60, and every kind whose byte is negative, handle the keys of a dialog.
    bool TakesDialogKeys() const { return kind != 0 && kind <= kLastDialogKeysKind; }

    // The host window (not owned), or null.
    HWND WinWindow() const { return winWindow; }
    void SetWinWindow(HWND window) { winWindow = window; }
    // The host window the window shows in: that of its platform window behaviour, else the
    // one it was given.
    HWND HostWindow();
    // The selection that keys go to (not counted).
    CSelection* CurrentSelection() const { return selection; }
    void SetCurrentSelection(CSelection* s) { selection = s; }
    bool IsModal() const { return modal; }
    void SetModal(bool on) { modal = on; }
    // The option word (kWindowKeepsPosition, kWindowFixedSize, kWindowClosing).
    uint16_t OptionFlags() const { return optionFlags; }
    void SetOptionFlags(uint16_t flags) { optionFlags = flags; }

    // Closes the window, on the main thread: its owner is told, its state stored when it was
    // shown, it leaves its document and the desktop, its views and behaviours go. `how` says
    // why (1: cancelled).
    virtual void CloseWindow(int32_t how);
    int32_t Closes() const { return closes; }

private:
    int8_t kind;
    bool modal = false;
    HWND winWindow = nullptr;
    CSelection* selection = nullptr;
    int32_t closes = 0;
    uint16_t optionFlags = 0;

    // ---- Targets and milieu ----
public:
    ~CWindow() override;
    // A document window shows a document's content; the milieu of other windows follows the
    // front document window.
    bool IsDocumentWindow() const { return documentWindow; }
    void SetDocumentWindow(bool on) { documentWindow = on; }
    // The window's context target (one reference held), or null.
    CContextTarget* ContextTarget() const { return contextTarget; }
    void SetContextTarget(CContextTarget* target);
    // The views of a window find their context target here; without one the search goes on
    // up the view hierarchy.
    CContextTarget* TargetObject(uint16_t* flags) override {
        return contextTarget ? contextTarget : CPanel::TargetObject(flags);
    }
    // The window's own shortcut context (0: none).
    uint32_t MilieuProperty() const { return milieuProperty; }
    void SetMilieuProperty(uint32_t m) { milieuProperty = m; }
    // The milieu in `out` (five entries, ending with 0): that of the context target, else the
    // window's own milieu alone; false when it has neither.
    bool Milieu(uint32_t* out);

private:
    bool documentWindow = false;
    CContextTarget* contextTarget = nullptr;
    uint32_t milieuProperty = 0;

    // ---- Windows made from templates ----
public:
    // A new window (one reference) made from the view template: `parent` becomes the superview
    // of the window (null for a window of its own), `owner` the window's owner, and `value`
    // and `parameters` go to the factory as CView::CreateFromTemplate takes them. A template
    // that makes no window throws CConversionException; one that does not exist 0x80044818.
    // Runs on the main thread.
    static CWindow* CreateFromTemplate(uint32_t templateId, CView* parent, CObject* owner,
                                       uint32_t value, TRecord* parameters);
    // The object the window shows and changes (one reference held), or null.
    CObject* WindowData() const { return data; }
    void SetWindowData(CObject* object);
    // The object that asked for the window (not counted), or null.
    CObject* OwnerObject() const { return ownerObject; }
    void SetOwnerObject(CObject* object) { ownerObject = object; }
    // Takes the tag, kind, frame and title of a template record's message.
    void TakeTemplateValues(TMessage* message);
    // The title a template gave the window (empty without one); never null.
    const CStr& Title() const;

private:
    CObject* data = nullptr;
    CObject* ownerObject = nullptr;
    CStr* title = nullptr; // one reference, made on first use

    // ---- The platform side, chosen by kind ----
public:
    // The constructor id of the implementation for a kind: 80 to 90 document windows, 101 to
    // 120 floating palettes, every other kind (dialogs, plain pop-ups) the pop-up one.
    static uint32_t ImplementationIdForKind(int8_t kind);
    // Makes the implementation through the constructor registry: the named constructor, and
    // when it makes nothing or fails the pop-up one; both failing throw 0x80041018. A program
    // whose registry knows neither (no platform side, as the view layer's own tests) leaves
    // the window without one. The constructor runs this with the kind's id.
    void MakeImplementation(uint32_t constructorId);
    // The implementation (the window's aggregate keeps it), or null.
    IWindowImpl* Implementation() const { return impl; }
    // Finishes the construction: the next actor (the window's document, else the desktop),
    // the own context target (kWindowFlagOwnContextTarget), the title (with
    // kWindowFlagTitleFollowsTarget resolved against the panel's target, which the window then
    // observes while the title has parameters), the implementation's set-up for kinds above 0,
    // and the own undo behaviour (kWindowFlagOwnUndo).
    void Init(uint16_t flags, const CStr* title);
    uint16_t WindowFlags() const { return windowFlags; }
    void SetWindowFlags(uint16_t flags) { windowFlags = flags; }
    // Kinds up to 50 and windows set modal: 1, or 3 when the window holds an edit text.
    virtual int32_t Modality();
    // The views below learn the window they enter or leave (record kHierachyRecordWindow).
    THierachyInfo* CollectHierachyInfo(uint16_t flag, THierachyInfo* info) override;
    // Whether a view of the window, at any depth, is an edit text.
    bool CanEdit();
    // White for kinds 70, 80, 81 and 82, the button face for every other kind.
    RInk BackgroundInk() override;
    // The change notice 0x3C334: while the title follows the panel's target object, a change
    // of that object (but its deletion) resolves the title again. Answers kStatusPassToBase.
    int32_t ChangedNotification(TMessage* message, CObject* object, uint32_t change);
    // The unresolved title while the title follows its target (not counted), or null.
    const CStr* TitleTemplate() const { return titleTemplate; }
    // 4 inactive, 6 inactive but the front one, 8 active.
    void SetHiliteState(int32_t state) { hiliteState = state; }
    int32_t HiliteState() const { return hiliteState; }
    // The views of a window hilite their selections as the window's state allows.
    int32_t HiliteLimit() override { return hiliteState; }
    // The room (whole units) that the window's grow box takes below its content; a plain
    // window has none.
    virtual int32_t GrowIconSize() { return 0; }
    // Shown, a window without a superview first enters the desktop through its implementation.
    void SetVisible(bool visible) override;
    // Requests that go to the implementation (nothing, or false, without one).
    void Hide(bool hide);
    void Select();
    // A plain title: a title that followed its target stops following it.
    virtual void SetTitle(const CStr& text);
    // The title into `into` (null: a new string with one reference); without implementation
    // the template's title.
    CStr* GetTitle(CStr* into);
    bool InFront();
    bool IsAppTarget();
    // The window answers for its views: the implementation forgets the cursor worked out over
    // them (and the view it was worked out for), so that a view that moved, went or closed with
    // the window is neither trusted nor kept alive by it.
    void InvalidateMousePos(bool on) override;
    // Writes the window's placement into its information dictionary (code 42) or reads it back
    // (43, left to the desktop's placement).
    void FlattenGeometry(bool restore, Sorvex::IMutableDictionary* info);
    // The saved-state word a document's save sets; the position-or-size-changed flag.
    uint16_t SavedState() const { return savedState; }
    void SetSavedState(uint16_t state) { savedState = state; }
    void PersPosOrSizeChanged() { persChanged = true; }
    // The persistent flags and the placement both count as changed (a window that stores its
    // state elsewhere as it closes).
    void MarkPersStateChanged() {
        persFlagsChanged = true;
        persChanged = true;
    }
    bool PosOrSizeChanged() const { return persChanged; }
    // 0 while the window is not docked.
    int32_t DockState() const { return dockState; }
    void SetDockState(int32_t state) { dockState = state; }

    // ---- The older persistent window list ----
    // The list that holds the window's persistent record (one reference), or null: with a
    // document the document's list once the window has its index there; without one, for a
    // window that keeps its state in the preferences, the preferences' list of windows, in
    // which the window is found by its view tag (or by `name`, else its title, with
    // kPanelFlagStateByName). `create` is not used.
    CVarList* AcquirePersList(bool create, const CStr* name);
    // The window's index in its persistent list, 0 while it has none.
    int16_t PersListIndex() const { return persListIndex; }
    void SetPersListIndex(int16_t index) { persListIndex = index; }
    // Replays the window's record into its views (once) and reads the stored size and position
    // when asked (found flags set when present); the window counts as restored afterwards.
    // A window without a stored record reads the initial size and position instead, when it
    // was given them (a window opened with a state record, as an imported document's is).
    virtual void RestorePersState(const CStr* name, TIntPoint* size, bool* sizeFound,
                                  TWindowPos* pos, bool* posFound);
    // The size (pixels) and position the window is placed at when it has no stored record;
    // null leaves that part to the defaults. The same checks apply as to a stored record.
    void SetInitialPlacement(const TIntPoint* size, const TWindowPos* pos);
    void DoRestorePersState(Sorvex::ITaggedAccess* access, TIntPoint* size, bool* sizeFound,
                            TWindowPos* pos, bool* posFound);
    // Saves the window's views into `access`, or without one into its record of the list.
    virtual void SavePersState(Sorvex::ITaggedAccess* access);
    bool PersStateRestored() const { return persRestored; }
    // The implementation's size and position; `saveFlags` when the persistent flags changed
    // since they were stored or the window has no index.
    void PersistentInfo(bool* saveFlags, TIntPoint* size, bool* sizeValid, TWindowPos* pos,
                        bool* posValid);
    uint16_t PersFlags() const { return persFlags; }
    // false when unchanged; else the flags are kept and count as changed.
    bool SetPersFlags(uint16_t flags);
    // Codes 40 and 41 carry a TPersStatePB, 42 and 43 a TWindowFlattenPB.
    void FlattenExtra(int16_t code, void* data) override;

    // ---- The information dictionary ----
    // The window's dictionary of state, with a reference, or null. A window that keeps its
    // state in the preferences (kPanelFlagStateInPreferences) finds it under its key
    // (InfoDictKey) in the child "Windows" of the preferences' root (kinds above 10; else, or
    // without preferences, in a dictionary the program keeps while it runs); with `create` it
    // is made there when missing, and a window found nowhere gets a fresh one. The window
    // keeps what it found.
    Sorvex::IMutableDictionary* AcquireInfoDict(bool create);
    // Replaces the kept dictionary (null: none).
    void SetInfoDict(Sorvex::IMutableDictionary* dictionary);
    Sorvex::IMutableDictionary* InfoDict() const { return infoDict; }
    // Every view of the window, the window first, writes its state into the dictionary (null:
    // the window's own, made when missing) or reads it back (null: the window's own, if any).
    void SavePersistentState(Sorvex::IMutableDictionary* dictionary);
    void RestorePersistentState(Sorvex::IDictionary* dictionary);
    // At quit: the state is stored now (the dictionary of a window that has one or no
    // document, else the persistent list), and the window no longer counts as shown, so that
    // its closing does not store it again.
    void SavePersistentStateDuringQuit();
    // The window was shown since it was made (or since the quit stored its state).
    bool WasShown() const { return shown; }

    static constexpr int8_t kLastModalKind = 50;

private:
    // The title template anew from the panel's target.
    void AutoUpdateTitle();
    // The window stops observing its title's target and lets the template go.
    void DropTitleTemplate();
    // The title kept without implementation.
    void SetTitleText(const CStr& text);
    IWindowImpl* impl = nullptr;    // not counted: the aggregate holds it
    CStr* titleTemplate = nullptr;  // one reference
    CObject* titleTarget = nullptr; // observed, not counted
    uint16_t windowFlags = 0;
    int32_t hiliteState = 4;
    uint16_t savedState = 0;
    bool persChanged = false;
    int32_t dockState = 0;
    int16_t persListIndex = 0;
    bool initialSizeSet = false;
    bool initialPosSet = false;
    TIntPoint initialSize;
    TWindowPos initialPos;
    uint16_t persFlags = 0;
    bool persFlagsChanged = false;
    bool persRestored = false;
    bool shown = false;
    Sorvex::IMutableDictionary* infoDict = nullptr; // one reference

    // ---- What the kind decides ----
public:
    // Kinds up to 50 are modal; 101 to 120 are document windows.
    static bool IsModalKind(int8_t kind) { return kind > 0 && kind <= kLastModalKind; }
    static bool IsDocumentKind(int8_t kind) { return kind >= 101 && kind <= 120; }
    // The answer to the close query 0x7D07C: a modal window refuses (kStatusModalRefusesClose).
    int32_t CloseQuery() const { return IsModalKind(kind) ? kStatusModalRefusesClose : 0; }
    // 0 for a document kind without own context target, else 1.
    virtual int32_t WantToBeTarget() const {
        return IsDocumentKind(kind) && !contextTarget ? 0 : 1;
    }
    // Where a window of `size` (null: none) first stands, into `out`; false when the kind needs
    // a size and none is given. `area` gets the answer of AvailableArea (0 when not asked).
    // Kinds up to 60 centre horizontally, vertically at a fifth of the free height for kind
    // 10 and a third for the others; later kinds stagger.
    virtual bool DefaultPos(const TPoint* size, TPoint* out, int32_t* area);
    // The area windows are placed in: the superview's bounds at 0, 0, else the screens' that
    // the desktop gives; 0.
    int32_t AvailableArea(TRect* out);
    // Properties the kind answers (0x660CA, 0x660EA, 0x660FA); 0x7D17A is not supported.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    static constexpr int32_t kStatusModalRefusesClose = static_cast<int32_t>(0x80066018);
    // The text of the window's key among the stored states of windows without document: with
    // kPanelFlagStateByName its title in UTF-8 (an empty title gives the empty text), else the
    // view tag as "tag%08X". False for a view tag of 0, which gives no key.
    bool InfoDictKey(std::string* out);

    // ---- Opening and closing by message ----
public:
    // The open message 0x7D084: while a modal window stands in front of this one,
    // kStatusBehindModal; else the window is shown and selected, 0.
    int32_t Open();
    // The close message 0x7D074. A token naming another object: kStatusNotMyToken. The
    // window's document may take the close (0, the window stays). With `cancel` the panel's
    // edits are cancelled and the window closes without Perform; else Perform(0) runs first,
    // and when it throws the window stays open and the exception passes on.
    int32_t Close(TMessage* message, const TValue* token, bool cancel);
    // Sends the close message to the window at once; with `cancel` it carries the cancel byte.
    void RequestClose(bool cancel);
    static constexpr int32_t kStatusBehindModal = static_cast<int32_t>(0x80066028);

    // The select messages 0x7D134 and 0x66044. Behind a modal window kStatusBehindModal; for
    // 0x7D134 the token must name the window. A token of another object goes to the window's
    // views first (the first answer that is not negative wins); a token of the window with a
    // view tag as its part lets the view of that tag take the selection. Then the window is
    // selected while it lives.
    int32_t SelectMsg(TMessage* message, const TValue* token);
    // Posts 0x7D134 naming the window to the application's message dispatcher.
    void PostSelect();
    // The print preparation 0x87014: a window with its own context target pops the temporary
    // selections and hands the message to the current selection; else 0.
    int32_t PreparePrint(TMessage* message);
    // With an own context target: mode bit 0x0008 removes the selection, else the window's own
    // selection (made when missing) becomes current. Without one: a temporary selection of a
    // view inside this window in the modeless target window is popped.
    void RemoveSelections(uint16_t mode);
    // Shows the window modally and waits, dispatching, until it closes; takes over the
    // caller's reference. A close with the cancel byte throws the cancellation. On a thread
    // that is no user-interface thread the window is closed and kStatusModalNeedsUIThread
    // thrown.
    void ShowModal();
    // The window this one is modal to (zombie-held; null: none); `contextModal` allows a
    // context-modal parent.
    void SetModalParent(CWindow* parent, bool contextModal);
    // The parent with a reference, or null when there is none or it is gone.
    CWindow* AcquireModalParent();
    bool IsContextModalAllowed() const;
    // The owner that is asked before a close and told after it (null clears it); an object
    // without the owner interface throws.
    void SetOwner(IVLUnknown* object);
    // An interface of the owner with a reference; null without owner.
    IVLUnknown* AcquireOwner(const TGUID& iid);

private:
    // The closing steps, on the main thread.
    void RunClosing(int32_t how);
    Sorvex::IWindowOwner* owner = nullptr; // one reference
    CWindow* modalParent = nullptr;        // zombie-held
    bool contextModalAllowed = false;

protected:
    // A window that brings its own platform side gives its implementation here.
    void SetOwnImplementation(IWindowImpl* implementation) { impl = implementation; }
};

// The document a window shows (not counted), or null (also for no window).
CDocument* WindowDocument(const CWindow* window);
// Deletes the entry at the index of the document's persistent-window list; the document's
// windows whose entries lay behind it keep theirs (their indices move down by one).
void DeletePersWindowEntry(CDocument* document, int16_t index);

// The user-interface text style in which the controls of palettes and of the frame draw.
constexpr int16_t kControlTextStyleIndex = 15;
// The windows whose controls take the control text style by default: the floating palettes
// and the frame.
constexpr int8_t kFirstPaletteWindowKind = 101;
constexpr int8_t kLastPaletteWindowKind = 120;
constexpr int8_t kFrameWindowKindCode = 70;
// Whether a window of the kind gives its labels and fields the control text style.
constexpr bool WindowKindTakesControlStyle(int8_t kind) {
    return (kind >= kFirstPaletteWindowKind && kind <= kLastPaletteWindowKind) ||
           kind == kFrameWindowKindCode;
}
// The shared text style of controls: one handle made from the control text style and answered
// on every later call (taken again only when that user-interface style itself was replaced, as
// the typography start-up does once).
const RStyle& GetControlTextStyle();

// What codes 40 and 41 of a window's FlattenExtra carry: the record of the window's state.
struct TPersStatePB {
    Sorvex::ITaggedAccess* access = nullptr; // not counted
};

// A window position in its stored form and back; `swapped` for the other byte order than the
// machine's.
void StoreWindowPos(const TWindowPos& pos, uint8_t (&out)[kStoredWindowPosSize],
                    bool swapped = false);
TWindowPos ReadStoredWindowPos(const uint8_t (&in)[kStoredWindowPosSize], bool swapped = false);
// The byte-order change of a stored window position: the two 32-bit and the two 16-bit fields
// swap, the two bytes stay.
void ChangeWindowPosOrder(uint8_t (&bytes)[kStoredWindowPosSize]);
// The type manager of stored window positions (type kTypeWindowPos).
uint32_t WindowPosTypeManager(int32_t operation, void* block);
// Whether a stored position puts the window where it can be seen: its centre within the area
// and some of its width and height visible.
bool WindowPosShowsOnScreen(const TWindowPos& pos);
// Reads a window's persistent record, which is outside data: each element counts only with
// its own type and size and a sound value (a position that shows, a size above 0); the
// validity flags of the others stay false. Null arguments are not read; `swapped` for a record
// in the other byte order than the machine's. True when any counted.
bool ReadWindowRecord(Sorvex::ITaggedAccess* access, TWindowPos* pos, bool* posValid,
                      TIntPoint* size, bool* sizeValid, uint16_t* flags, bool swapped = false);

// Makes the window of a template record (the message of the record): the window layer installs
// one that gives the window its host window; without one a plain CWindow is made. Answers the
// maker it replaces (tests put it back).
using TTemplateWindowMaker = CWindow* (*)(TMessage* message);
TTemplateWindowMaker SetTemplateWindowMaker(TTemplateWindowMaker maker);

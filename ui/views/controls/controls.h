// The least controls of windows made from templates: a control with a title, a static text and
// a push button. The window layer shows them as host controls of its own when it poses the
// window; a window shown modeless shows the buttons through their platform parts.
#pragma once

#include "core/kernel/identifier.h"
#include "components/commands/command_script.h"
#include "runtime/hooks/alert_windows.h"
#include "runtime/hooks/event_data.h"
#include "core/services/view_notification.h"
#include "ui/views/container.h"
#include "graphics/values/ink.h"
#include "ui/views/view_template.h"

#include <cstdint>

class CStr;
class TMessage;

constexpr uint32_t kCControlClassTag = 0x71042;
constexpr uint32_t kCPushButtonClassTag = 0x191842;
constexpr uint32_t kCStaticTextClassTag = 0x193042;
// The panel box (ui/panels), which views inside its panels look for.
constexpr uint32_t kCPanelBoxClassTag = 0x19C042;

// Template formats of the view classes, and the parameters their records carry.
constexpr uint32_t kFmtTemplateWindow = 0x66040;
constexpr uint32_t kFmtPushButton = 0x191840;
constexpr uint32_t kFmtStaticText = 0x193040;
constexpr uint32_t kElemTemplateViewTag = 0x65027;   // int32: the view's tag
constexpr uint32_t kElemTemplateViewFrame = 0x65037; // frame in the superview, scaled
constexpr uint32_t kElemTemplateTitle = 0x71017;     // text: the title or the static text
constexpr uint32_t kElemButtonAnswer = 0x191817;     // int16: how a click ends the window
constexpr uint32_t kElemButtonDefault = 0x191827;    // int16: not 0 for the default button
constexpr uint32_t kElemWindowKind = 0x66017;        // int16: the window's kind

// Properties of controls: the title (text), and kPropDefaultButton (boolean) whether a push
// button is the default (the alerts name both for their buttons).
constexpr uint32_t kPropControlTitle = kPropButtonTitle;

class CCommand;
class CPanel;
class CScript;
class CSelection;
class TShortcutDesc;
class TStrSpec;
struct TResSpec;
struct TStyleData;

// Control ids that GetNewControlID hands out, counting down.
constexpr int16_t kFirstControlID = 32763;
constexpr int16_t kLastControlID = 257;
// The parameters of a layout a control makes: the control and its resource specification.
constexpr uint32_t kElemLayoutOwner = 0x3C037;
constexpr uint32_t kElemLayoutResSpec = 0x6D81A;
// AquireSel: the answer of a control that takes the keyboard; the selection flag added for a
// request not meant for a view.
constexpr int32_t kAquireSelTakenByControl = 40;
constexpr uint16_t kSelectionFlagFromControl = 0x8000;
// Kinds of command information a control asks for: its value, the title, the help texts.
constexpr uint16_t kInfoValueRequest = 2;
constexpr uint16_t kInfoTitle = 3;
constexpr uint16_t kInfoHelp = 32;

// Control flags.
constexpr uint16_t kControlHiddenWhenUnavailable = 0x0001; // and kept registered when hidden
constexpr uint16_t kControlCommandWithMessage = 0x0004;
constexpr uint16_t kControlUnavailable2 = 0x0010; // the second unavailable state
constexpr uint16_t kControlUnavailable = 0x0020;
constexpr uint16_t kControlAvailabilityBits = 0x0030;
constexpr uint16_t kControlDirty = 0x0080;
constexpr uint16_t kControlNoCommandHelp = 0x0100;
constexpr uint16_t kControlPanelTarget = 0x0400; // the command acts on the panel's target

// The feature of a control that draws its own face and takes its own clicks (a grid of
// pictures, a sample): a posed window shows it as it draws itself.
constexpr uint32_t kFeatureDrawsOwnFace = 0x710D7;

// Properties of controls.
constexpr uint32_t kPropFourFifthsPoint = 0x650EA;
constexpr uint32_t kPropViewFrame = 0x6501A;
constexpr uint32_t kPropControlCommandScript = 0x6A06A;
constexpr uint32_t kPropScript = 0x7103A;
constexpr uint32_t kPropUnavailable2 = 0x7105A;
constexpr uint32_t kPropUnavailable = 0x7106A;
constexpr uint32_t kPropDirty = 0x710CA;
constexpr uint32_t kPropControlValue = 0x7110A;
constexpr uint32_t kPropControlCommand = 0x7114A;
constexpr uint32_t kPropControlCommandTag = 0x711AA;
constexpr uint32_t kPropSelectionToken = 0x8801A;
// Value types of controls.
constexpr uint32_t kTypeFixedPointValue = 0x74040;
constexpr uint32_t kTypeSenderObject = 0x85000;
// Status codes of controls.
constexpr int32_t kStatusValueNotSupported = static_cast<int32_t>(0x80071018);
constexpr int32_t kStatusFormNotSupported = static_cast<int32_t>(0x8003C098);
// The messages of control scripts (and their query form, bit 3).
constexpr uint32_t kMsgScriptMessage = 0x197804;
// Script events of controls.
constexpr uint32_t kScriptEventMessage = 0x200;
constexpr uint32_t kScriptEventQuery = 0x400;
// The entry of a hierarchy record that names a panel (the panel pointer).
constexpr uint32_t kHierachyRecordPanel = 0x78047;

// The base of every control: a container with a command that it shows and performs, a script
// for its events, a title with an access key, a text style, availability and a dirty state,
// help texts and properties by tag. Its panel's target is what its command acts on.
class CControl : public CContainer, public Sorvex::IViewNotification {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CControl(const CObject* owner = nullptr);
    CControl(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
             uint32_t layoutClass, const TResSpec* resSpec, CScript* script, int16_t textStyle,
             uint16_t controlFlags, uint16_t viewFlags);
    ~CControl() override;

    // IVLUnknown: the view's.
    IVLUnknown* AcquireInterface(const TGUID& iid) override { return CView::AcquireInterface(iid); }
    int32_t AddRef() override { return CView::AddRef(); }
    int32_t Release() override { return CView::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    // IViewNotification, told when the control comes on screen again (shown, scrolled back
    // into sight, its window shown again) and when it leaves it: becoming visible registers
    // with the command and sets up, so it shows the state of now; becoming invisible
    // unregisters (unless the control stays registered).
    void VisibilityWillChange(bool visible) override;
    void SubViewNotification(int32_t, CView*) override {}

    // ---- The operations subclasses change ----
    // Runs the script's set-up event; a failing script is dropped.
    virtual void Setup(uint16_t flags);
    virtual int32_t SetValue(const TValue* value, CObject* sender);
    virtual void Bescheid(uint32_t, uint32_t) {}
    virtual uint16_t HandleKeyEvent(CSelection* selection, int32_t, int32_t, uint16_t,
                                    const TEventData& event, const TShortcutDesc* shortcut);
    virtual void SetCommand(CCommand* command);
    // The title with a new reference, or null.
    virtual const CStr* AcquireTitle();

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t AquireSel(uint16_t how) override;
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // A posed window that draws the control's face hands it the drag after a press it took: at
    // the press (where it was), at each move of the held button and at the release, in the
    // control's coordinates. True when the control follows the drag (after the press: it wants
    // the moves). None does here.
    virtual bool FaceDrag(const TPoint&, bool) { return false; }

    // The next free control id: 32763 down to 257, then again from 32763.
    static int16_t GetNewControlID();
    // Asks the constructor list for the control's implementation by constructor tag, with the
    // control and its aggregate's unknown as the two parameters (`swapped`: in the other
    // order); the aggregate keeps what is made. Answers its interface `iid` with a reference,
    // or null when no implementation is registered or it does not answer `iid`.
    IVLUnknown* AcquireImplementation(uint32_t constructorTag, const TGUID& iid,
                                      bool swapped = false, bool* made = nullptr);
    // The same, but nothing registered or made throws 0x80041018 and a missing interface the
    // missing-interface exception; and the answer is the control's to keep. An implementation
    // that joined the control's aggregate answers with a count on the control itself, which
    // would keep the control alive for ever: that count is dropped at once (the aggregate keeps
    // the implementation as long as the control lives). ReleaseImplementation lets the answer go.
    IVLUnknown* RequireImplementation(uint32_t constructorTag, const TGUID& iid,
                                      bool swapped = false);
    // The same, but a constructor that makes nothing answers null (the control then does
    // without): only an object without the interface throws.
    IVLUnknown* ImplementationIfMade(uint32_t constructorTag, const TGUID& iid);
    void ReleaseImplementation(IVLUnknown* answer);
    // Sets the command from a command or control, a command class made from the message,
    // or the application's command list.
    void MakeCommand(CObject* source, uint32_t commandTag, CObject* target, TMessage* message);
    CCommand* Command() const { return command; }
    CScript* Script() const { return script; }
    void SetScript(CScript* script);
    // Runs Setup on the main thread, unless the control went away meanwhile, and marks the
    // control changed; an exception of Setup comes back after the control is let go.
    void DoSetup(uint16_t flags);
    // false without a script, when no handler took the events or when the script failed.
    bool RunScript(uint32_t events);
    int32_t ScriptMessage(TMessage* message);
    int32_t ChangedNotification(TMessage* message, uint32_t tag);

    // Titles. An overwrite access-key string changes only the access-key position; false
    // when nothing changed. Flag bit 0 fills the placeholders from the control's values.
    bool SetTitle(const CStr* title, uint16_t flags);
    void UpdateControlTitle(uint16_t flags);
    bool TitleFromCommand(int32_t index, const TValue* value, TStrSpec* out) const;
    void UpdateTitleFromCommand(int32_t index, const TValue* value);
    // The title (for a static text: its text); never null.
    const CStr& Title() const;
    virtual void SetTitle(const CStr& text) { SetTitle(&text, 0); }

    bool GetHelpText(uint32_t kind, TValue* out, const TValue* parameter, int16_t index);
    bool Dirty();
    void ResetDirty();
    // Writes property 0x7106A: a negative number as that number, else whether unavailable.
    int32_t SetAvailable(int32_t available);
    void SetAvailabilityFlags(uint16_t flags) {
        controlFlags = static_cast<uint16_t>((controlFlags & ~kControlAvailabilityBits) |
                                             (flags & kControlAvailabilityBits));
    }
    uint16_t ControlFlags() const { return controlFlags; }
    void SetControlFlags(uint16_t flags) { controlFlags = flags; }
    int32_t SetSubViewsProperty(uint32_t tag, TValue* value);
    // The control itself or its nearest ancestor that is a panel, or null.
    CPanel* Panel();
    // The panel the control was inserted into last (not counted), or null.
    CPanel* InsertedPanel() const { return panel; }
    CControl* GetControl(uint32_t tag, CControl* unused);
    // false when the control's panel delays commands.
    bool SendImmediate();
    TStyleData* TextStyle() const;
    int16_t TextStyleIndex() const { return textStyle; }
    void SetTextStyleIndex(int16_t index) { textStyle = index; }

    // Takes the tag, the frame and the title of the template record's message and enters the
    // control into the view the template made it for (the record's parent, when a view).
    void TakeTemplateValues(TMessage* message);

private:
    int32_t SetAvailability(uint32_t tag, const TValue* value);

    uint16_t controlFlags = 0;
    CCommand* command = nullptr; // counted
    CScript* script = nullptr;   // counted
    CPanel* panel = nullptr;     // not counted
    int16_t textStyle = 0;
    CStr* title = nullptr;             // counted; may be a CAccessKeyStr
    bool implementationCounted = true; // what RequireImplementation answered holds a count
};

// Makes the platform part of a view through the constructor list by tag, with the view and the
// outer unknown of its aggregate as the two parameters, and answers its interface `iid`. The
// aggregate keeps the part as long as the view lives, so the answer holds no count of its own
// (else view and part would keep each other alive). No part: 0x80041018; a part without the
// interface: the missing-interface exception. A half-made view counts on itself again.
IVLUnknown* MakeViewImplementation(CView* view, uint32_t constructorTag, const TGUID& iid,
                                   const char* where);

// Makes the view's layout of the class through the constructor list (nothing for class 0).
void MakeLayoutFromClass(CView* view, uint32_t layoutClass, const TResSpec* resSpec);
// Tells the command to act on the panel's target.
void UsePanelTarget(CCommand* command, CPanel* panel);

// Elements of the controls' construction messages.
constexpr uint32_t kElemCtlOwner = 0x3C037;
constexpr uint32_t kElemCtlParent = 0x65027;
constexpr uint32_t kElemCtlFrame = 0x6501A;
constexpr uint32_t kElemCtlViewTag = 0x6506A;
constexpr uint32_t kElemCtlCommand = 0x7114A;
constexpr uint32_t kElemCtlCommandTag = 0x6A02A;
constexpr uint32_t kElemCtlCommandTarget = 0x9101A;
constexpr uint32_t kElemCtlScript = 0x7103A;
constexpr uint32_t kElemCtlTitle = 0x7D01A;
constexpr uint32_t kElemCtlTextStyle = 0x7A017;
constexpr uint32_t kElemCtlJustification = 0x19301A;
constexpr uint32_t kElemCtlLines = 0xFA0BA;
constexpr uint32_t kElemCtlWidthInChars = 0xFA0CA;
constexpr uint32_t kElemCtlControlFlags = 0x71047;
constexpr uint32_t kElemCtlViewFlags = 0x65037;
constexpr uint32_t kElemCtlMessage = 0x44827;

// Control flags of static texts and buttons.
constexpr uint16_t kControlCancelButton = 0x0040;
constexpr uint16_t kControlChoiceName = 0x0800;
constexpr uint16_t kControlDefaultButton = 0x0800;
constexpr uint16_t kControlTemplateText = 0x1000;
constexpr uint16_t kControlClosesWindow = 0x2000;
constexpr uint16_t kControlEntrySized = 0x2000;
constexpr uint16_t kControlOKButton = 0x4000;
constexpr uint16_t kControlWhiteBackground = 0x4000;
constexpr uint16_t kControlTitleParams = 0x8000;
constexpr uint16_t kControlNoLayoutSetup = 0x8000;
// Constructor tags of the static texts and the push button.
constexpr uint32_t kStaticTextPlainConstructor = 0x193016;
constexpr uint32_t kStaticTextCommandConstructor = 0x193026;
constexpr uint32_t kPushButtonCommandConstructor = 0x191816;
// The push button's press message (the panel sends its query-free form 0x71044 to its default
// button).
constexpr uint32_t kMsgPressButton = 0x71040;
// The view tags an OK and a cancel push button without a tag get.
constexpr uint32_t kOKButtonViewTag = 0x71014;
constexpr uint32_t kCancelButtonViewTag = 0x71024;
// The tool-tip text of a control, which the buttons refuse.
constexpr uint32_t kPropControlToolTipText = 0x3C04A;
// View flags: clip to own bounds; flexible width and height.
constexpr uint16_t kViewFlagClip = 0x0100;
constexpr uint16_t kViewFlagsFlexible = 0x0018;

class IPushButtonImpl;

// The label of dialogs, palettes and rulers: a text drawn by the control itself, wrapped to its
// width, in its text style and colour; it may show its command's value or a template filled
// from the target.
class CStaticText : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A label that takes its frame, text and style from a template record afterwards; it draws
    // itself as every label does.
    explicit CStaticText(const CObject* owner = nullptr);
    CStaticText(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                const CStr* text, int16_t textStyle, int16_t justification, uint16_t controlFlags,
                uint16_t viewFlags);
    CStaticText(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                uint32_t commandTag, CObject* commandTarget, CScript* script, const CStr* text,
                int16_t textStyle, int16_t justification, int16_t lines, int16_t widthInChars,
                uint16_t controlFlags, uint16_t viewFlags, TMessage* message);
    CStaticText(const CObject* owner, CView* parent, CCommand* command, int16_t justification,
                int16_t lines, int16_t widthInChars, uint16_t controlFlags, uint16_t viewFlags);
    ~CStaticText() override;

    // The alerts' form: the text as given, no template.
    void SetText(const CStr& text);
    // The shown text (empty when none).
    const CStr& Text() const;
    // 0x3C028 when the shown text changed, else 0; an empty text counts as none.
    int32_t SetText(const CStr* text);
    const CStr* AcquireText() const;
    void SetTextColor(const RInk& colour) { ink = colour; }
    const RInk& TextColor() const { return ink; }
    int32_t Justification() const { return justification; }
    int16_t Lines() const { return lines; }
    int16_t WidthInChars() const { return widthInChars; }
    bool Observing() const { return observing != 0; }
    // Invalidates the shown text when the view has a focus.
    void Update();
    // Times the text was drawn and whether the last drawing had the disabled look.
    int32_t Redraws() const { return redraws; }
    bool DrawnDisabled() const { return drawnDisabled; }

    void Setup(uint16_t flags) override;
    int32_t SetValue(const TValue* value, CObject* sender) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The desired size for a width offered: kind 0 free, others narrow it (at most `width`).
    // Answers width, height and baseline in 16.16 points.
    void DesiredSize(int32_t widthKind, Fixed width, Fixed* outWidth, Fixed* outHeight,
                     Fixed* outBaseline);
    // The label's shape as drawn at its size: the wrapped text with its ink, or the disabled
    // look (empty without a text). Counts the drawings.
    RShape TextShape();
    // Pass 0x4000: the white background of control flag 0x4000, then the text.
    void Draw(IFocus* focus, uint16_t pass) override;
    // Kind 1: the label's extent grown by 2.0 points on every side; others empty.
    RShape GetViewShape(int16_t kind) override;
    // Besides the control's interfaces the label is measured directly (ISimpleLayoutable).
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

private:
    // Fills a template or text from the command's target, else the panel's target; `filledFrom`
    // gets the object that filled it.
    void FillParams(CStr* text, CObject** filledFrom);

    // The label's measure for the layout service (ISimpleLayoutable), made on first use.
    class XLayoutable;
    XLayoutable* layoutable = nullptr;
    CStr* text = nullptr;  // counted
    CStr* templ = nullptr; // counted
    RInk ink;
    int16_t justification = 0;
    int16_t lines = 0;
    int16_t widthInChars = 0;
    uint8_t linesFromText = 0;
    uint8_t observing = 0;
    int32_t redraws = 0;
    bool drawnDisabled = false;
};

class CPushButton : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPushButton(const CObject* owner = nullptr) : CControl(owner) {}
    // From the application's command list by tag.
    CPushButton(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                CScript* script, uint32_t commandTag, const CStr* title, int16_t textStyle,
                uint16_t controlFlags, uint16_t viewFlags);
    // A command made from the tag, target and message.
    CPushButton(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                uint32_t commandTag, CObject* commandTarget, CScript* script, const CStr* title,
                int16_t textStyle, uint16_t controlFlags, uint16_t viewFlags, TMessage* message);
    ~CPushButton() override;

    // What a click on the button ends its posed window with (0: the click ends nothing).
    int32_t Answer() const { return answer; }
    void SetAnswer(int32_t a) { answer = a; }
    bool IsDefault() const { return isDefault || (ControlFlags() & kControlDefaultButton); }
    void SetDefault(bool on) { isDefault = on; }
    // Whether a click on the button closes its modeless window cancelled, as Click does: the
    // window's own Close (or Cancel) button.
    bool ClosesWindowCancelled() const;
    // A window template's button: answer, default flag, tag, frame, title and script from the
    // record, and the platform's button where the window layer makes one, so that a modeless
    // window shows it (a posed window makes host buttons of its own).
    void TakeTemplateRecord(TMessage* record);
    // The implementation's click: runs the button's script, or else performs its command, then
    // does the panel action; `fromKeyboard` is kept for the host button's callers.
    virtual void Press(bool fromKeyboard);
    // The click: `panelOnly` skips script and command.
    void Click(bool panelOnly);
    // The press message: 0x8003B038 while read-only or disabled.
    int32_t PressMessage(TMessage* message);
    int32_t FeedbackMessage(TMessage* message);
    // The default button has the feature its panel's SelectDefButton looks for.
    bool HasFeature(uint32_t feature) override;
    void Setup(uint16_t flags) override;
    IPushButtonImpl* Impl() const { return impl; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    void MakeImpl();
    void TakeTitle(const CStr* title);

    IPushButtonImpl* impl = nullptr; // counted
    int32_t answer = 0;
    bool isDefault = false;
};

// The record message a construction message carries in its element 0x44827, or null.
TMessage* ConstructionRecord(TMessage* message);
// Enters a control's maker that takes the construction message itself.
void EnterControlMaker(uint32_t tag, CObject* (*make)(uintptr_t));
// The integer element of a construction message, or `otherwise` when it has none.
int32_t TemplateElement(TMessage* message, uint32_t tag, int32_t otherwise);
// The object element of a construction message (no reference of its own), or null.
CObject* TemplateObject(TMessage* message, uint32_t tag);
// The string element of a construction message with a reference (a text converted), or null.
CStr* AcquireTemplateText(TMessage* message, uint32_t tag);
// The rectangle element of a construction message, if it has one.
bool TemplateRect(TMessage* message, uint32_t tag, TRect* out);
// Places the view at the frame a construction message gives, if it gives one.
void TakeTemplateFrame(CView* view, TMessage* message);
// The maker (for EnterControlMaker) of a control that draws itself in a window template: made
// from the construction record when the message carries one, else from the owner, the super
// view, the frame and the view flags the message gives. TControl has the constructors
// (owner) and (owner, super view, frame or null, view flags).
template <class TControl>
CObject* MakeTemplateControl(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    if (TMessage* record = ConstructionRecord(m)) {
        auto* view = new TControl(nullptr);
        try {
            view->TakeTemplateValues(record);
        } catch (...) {
            view->Release();
            throw;
        }
        return view;
    }
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    CObject* parent = TemplateObject(m, kElemCtlParent);
    return new TControl(TemplateObject(m, kElemCtlOwner),
                        CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent)
                                                             : nullptr,
                        hasFrame ? &frame : nullptr,
                        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)));
}
// The view a template record's object enters: the template's first object when it is a view
// that contains others and the record names it as its parent; else null.
CView* TemplateSuperView(TMessage* message);
// The resources a template record comes from (its module's file or domain), if it names them.
bool TemplateResourceContext(TMessage* message, TResSpec* out);

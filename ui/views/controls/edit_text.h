// CEditText: the framework's edit-text control. It knows nothing of the window system: it
// asks the constructor list for its implementation, configures it and attaches it with a
// backlink through which the implementation tells it of typed text, of becoming the target
// and of the end of an entry. What the control decides is the value protocol: when the text
// counts as changed, when it is sent to the command, and what a refused value does.
#pragma once

#include "components/commands/prop_command.h"
#include "core/kernel/data_exchange.h"
#include "graphics/values/style.h"
#include "runtime/application/selections/selection.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/edit_text_interfaces.h"

#include <cstdint>

class CException;
class CTimedAction;
class CWindow;
class CTransfer;

constexpr int32_t kEditTextDefaultMaxLength = 0x7FFF;
constexpr uint32_t kCEditTextSelectionClassTag = 0x1B8842;

// Constructor tags: from a frame template (the class tag) and from a command.
constexpr uint32_t kEditTextFrameConstructor = 0x194042;
constexpr uint32_t kEditTextCommandConstructor = 0x194026;
constexpr uint32_t kElemEditMaxLength = 0x19401A;
constexpr uint32_t kElemEditFlags = 0x194027;

// Edit flags.
constexpr uint16_t kEditReturnInserts = 0x0001;
constexpr uint16_t kEditFlag2 = 0x0002;
constexpr uint16_t kEditScrollBar = 0x0004;
constexpr uint16_t kEditNoSuggestions = 0x0020;
constexpr uint16_t kEditSendTimed = 0x0080;
constexpr uint16_t kEditSendEveryChange = 0x0100;
constexpr uint16_t kEditSendEveryChange2 = 0x0200;
constexpr uint16_t kEditPassedFlags = 0x0800 | 0x1000 | 0x2000 | 0x4000;
// State bits.
constexpr uint16_t kEditStateSettingText = 0x0001;
constexpr uint16_t kEditStateAutomaticSend = 0x0002;
constexpr uint16_t kEditStateInPlace = 0x0004;
// The user-interface text style of a field without its own outside palettes and the frame.
constexpr int16_t kEditTextWindowStyle = 19;
// How long after the last change a timed field sends, in milliseconds.
constexpr uint32_t kEditTimedSendDelay = 2000;
// Send modes.
constexpr uint16_t kSendExplicit = 0;
constexpr uint16_t kSendTimed = 1;
constexpr uint16_t kSendEveryChange = 2;

// Messages, elements and answers of the field.
constexpr uint32_t kMsgEditSendValue = 0x6A024;
constexpr uint32_t kMsgEditAccept = 0x71010;
constexpr uint32_t kMsgEditCancel = 0x71020;
constexpr uint32_t kMsgEditAcceptExact = 0x71014;
constexpr uint32_t kMsgEditInsertTransfer = 0x7D1B4;
constexpr uint32_t kMsgEditSelect = 0x7D134;
constexpr uint32_t kMsgInPlaceCancelled = 0x104034;
constexpr uint32_t kElemTransferOrigin = 0x7D1D7;
constexpr uint32_t kElemTransferDataType = 0x7D167;
constexpr uint32_t kElemTransferSelect = 0x7D217;
constexpr int16_t kTransferOriginSelect = 16;
constexpr uint32_t kElemNoticeException = 0x67057;
constexpr uint32_t kElemNoticeMessage = 0x670B7;
constexpr uint32_t kElemFailedSender = 0x6A087;
constexpr uint32_t kPropDeliverableTypes = 0x7D15A;
constexpr uint32_t kTypeTextValue = 0x4C040;
constexpr uint32_t kTypeSeveralValues = 0x42040;
constexpr int32_t kStatusQueryAvailable = 0x92818;
constexpr int32_t kStatusNoEditSelection = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusEditCannot = static_cast<int32_t>(0x80087818);
constexpr int32_t kStatusEditReadOnly = static_cast<int32_t>(0x8007D068);
constexpr int32_t kStatusEditTokenIsPart = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusEditCopyInert = static_cast<int32_t>(0x8003B038);
// The most bytes a transfer may hand the field: the longest text in the widest encoding.
constexpr int32_t kEditTransferLargest = kEditTextDefaultMaxLength * 4;
// Selection messages.
constexpr uint32_t kMsgSelClear = 0x7D060;
constexpr uint16_t kSelFlagEditText = 0x0004;
constexpr uint16_t kSelFlagMultiline = 0x0010;
constexpr uint16_t kSelFlagMode2 = 0x0002;

class CEditText;

// The selection that stands for a field while the field is its context target's selection.
class CEditTextSelection : public CSelection {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CEditTextSelection(CEditText* edit, CContextTarget* target);
    CEditText* Edit() const;
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override;
    int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                           TShortcutDesc* shortcut) override;
    // While the field's native window takes the characters (edit state 1 or 2) false; else
    // the implementation's answer.
    bool HandleChar(TCharEvents* events) override;
    void ChangeHilite(uint8_t mode, IFocus* focus);
    // The field's selection as a token.
    void GetSelectionToken(TValue* out) override;
    // The deliverable value types like the field; every other property is the selection's
    // own, else the one it was pushed over answers.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Changes and their undo belong to the selection the field's was pushed over (0x8003C038
    // without one).
    int32_t HandleChangeProp(uint32_t tag, const TValue* amount, const TValue* parameter) override;
    void MakePropertyUndo(uint32_t tag, const TValue* parameter, CUndoBehavior* undo,
                          uint32_t messageTag) override;
};

class CEditText : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CEditText(const CObject* owner = nullptr);
    // From a frame template: a command made from the object, tag and target given.
    CEditText(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
              CObject* commandObject, uint32_t commandTag, CObject* commandTarget, CScript* script,
              int16_t maximumLength, int16_t textStyle, int16_t lines, int16_t widthInChars,
              uint16_t editFlags, uint16_t controlFlags, uint16_t viewFlags, TMessage* message);
    // For a command (the command's standard entry field).
    CEditText(const CObject* owner, CView* parent, CCommand* command, int16_t justification,
              int16_t maximumLength, int16_t textStyle, int16_t lines, int16_t widthInChars,
              uint16_t editFlags, uint16_t controlFlags, uint16_t viewFlags);
    // The in-place editor: made at once at the base point, with the style and text given, and
    // made the target.
    CEditText(const CObject* owner, CView* parent, CCommand* command, const ::TPoint& basePoint,
              int32_t width, int16_t justification, int16_t lines, TStyleData* style,
              const CStr* text, int16_t maximumLength, uint16_t editFlags, uint16_t controlFlags,
              uint16_t viewFlags);
    ~CEditText() override;

    struct TSettings {
        int32_t justification = 0;
        int32_t maxLength = kEditTextDefaultMaxLength;
        int16_t widthInChars = 0;
        int16_t lines = 1;
        bool returnEndsEntry = true;
        uint16_t creationFlags = kEditCreateAlways;
        int8_t editable = kEditEditable;
    };
    // Makes, configures and attaches the implementation; a list command makes it an edit
    // combo box. False when no implementation is registered.
    bool MakeImplementation(const TSettings& settings, CCommand* listCommand);
    // Makes the implementation from the field's own settings when it is missing: 0x80041018
    // when none is registered.
    void ForceImplementation() override;
    // The settings the field's own fields give the implementation.
    TSettings OwnSettings() const;
    // Gives the implementation the field's text style in the window: a field without its own
    // takes the control text style in palettes and the frame, else style 19.
    void StyleFromWindow(CWindow* window);
    // Entering a window gives the implementation its style there, or makes the implementation.
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // Without an implementation: makes it and lets its view behaviour answer.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // The style the field draws in (the in-place editor's own, else its text style's).
    TStyleData* FieldStyle() const;

    ITextEditImpl* Impl() const { return impl; }
    // The implementation's text access and selection (with a reference), or null.
    ISorvexBasicTextAccess* AcquireTextAccess();
    ISorvexTextSelection* AcquireTextSelection();

    // The backlink's calls.
    virtual CContextTarget* Target();
    virtual bool MakeTarget();
    virtual void TextChanged();
    virtual void OKOrCancel(bool ok);
    void OKOrCancel(CSelection* selection, bool accept);
    int32_t TextChanges() const { return textChanges; }
    int32_t Endings() const { return endings; }
    bool LastEndingOK() const { return lastEndingOK; }

    // ---- The value protocol ----
    void Setup(uint16_t flags) override;
    int32_t SetValue(const TValue* value, CObject* sender) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Sends the text to the command (mode 0 explicit, 1 timed, 2 on every change).
    void SendValue(uint16_t mode);
    // What a refused value does; the exception is not released.
    void FailedValue(CException* failure);
    // The command's text for its value, without marking the field dirty.
    void UpdateText(const CStr* text);
    void MarkAsDirty();
    void CancelChanges();
    // The text (empty without an implementation).
    CStr Text();
    void SetText(const CStr* text);
    void SelectRange(int32_t start, int32_t end);

    // Messages.
    int32_t AcceptOrCancelMessage(TMessage* message);
    int32_t FieldChangedNotification(TMessage* message, uint32_t notice);
    int32_t InsertTransferred(TMessage* message);
    int32_t SelectMessage(TMessage* message);
    // A selection command on the field: the query answer or, performed, 0.
    int32_t SelectionCommand(uint32_t tag, bool query, const TValue* directObject);

    // The rich text of the implementation (0x80041018 without one, CMissingInterface when it
    // has no rich text).
    void SetRichText(const TValue* value, const TToken* where);
    void GetRichText(const TToken* where, TValue* into);
    // The selected text replaced, as the user's change.
    void ReplaceSelected(const CStr* text);
    // The suggestion list (counted by the field), while the command offers suggestions.
    ITextEditAdvicePopupImpl* SuggestionList() const { return suggestionList; }
    // Asks the command again whether it offers suggestions and attaches or drops the list.
    void EvaluateSuggestions();

    // The field's own interfaces besides the view's.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    CEditTextSelection* Selection() const { return selection; }
    virtual CEditTextSelection* CreateSelection(CContextTarget* target);
    // A selection of this field that became current is the field's selection, also one the
    // field let go of when it was left and that its stack then made current again (the field
    // took the focus back while its selection was being removed): the field has one selection.
    void HoldCurrentSelection(CEditTextSelection* current);
    // A key the field's owner takes before the field does (a table's edit moving on with Tab);
    // the answers of HandleKeyEvent.
    virtual int32_t HandleFieldKey(bool, uint16_t, uint8_t, TShortcutDesc*) {
        return kKeyNotHandled;
    }
    virtual void SelectionNotification(int32_t kind, uint16_t flags, int32_t phase,
                                       CSelection* other);

    uint16_t EditFlags() const { return editFlags; }
    uint16_t State() const { return state; }
    bool ChangesAnnounced() const { return announced != 0; }
    int16_t Lines() const { return lines; }
    int16_t MaximumLength() const { return maxLength; }
    int16_t WidthInChars() const { return widthInChars; }
    int16_t JustificationValue() const { return justification; }
    // The windows the failed-value handling brought forward (counted for callers that watch).
    int32_t WindowRaises() const { return raises; }

private:
    void InitFields(int16_t maximumLength, int16_t lines, int16_t widthInChars, uint16_t editFlags);
    void Announce();
    void Unannounce();
    // The value text of the command into the field.
    void ShowCommandValue();
    static void TimedSend(CTimedAction* action, uintptr_t data);

    class TEditTextBacklink final : public ITextEditBacklink {
    public:
        explicit TEditTextBacklink(CEditText* c) : control(c) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return iid == IID_ITextEditBacklink || iid == IID_IVLUnknown ? this : nullptr;
        }
        int32_t AddRef() override { return 1; }
        int32_t Release() override { return 1; }
        CObject* Target() override;
        void MakeTarget() override { control->MakeTarget(); }
        void Reserved(int32_t) override {}
        void TextChanged() override { control->TextChanged(); }
        void SelectionChanged() override;
        bool KeyFilter(int32_t, int32_t, int32_t, int32_t, int32_t) override { return false; }
        void OKOrCancel(bool ok) override { control->OKOrCancel(ok); }

    private:
        CEditText* control;
    };

    // The interfaces through which the rest of the program reads and writes the text: each
    // counts on the field and forwards to it.
    class XBasicAccess final : public ISorvexBasicTextAccess {
    public:
        explicit XBasicAccess(CEditText* c) : control(c) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override;
        int32_t Release() override;
        void MakeToken(int32_t start, int32_t end, TToken* token) override;
        int32_t ResolveToken(const TToken* token, int32_t* start, int32_t* end) override;
        void SetText(const CStr* text, const TToken* where) override;
        void GetText(const TToken* where, CStr* into) override;

    private:
        CEditText* control;
    };
    class XRichAccess final : public ISorvexRichTextAccess {
    public:
        explicit XRichAccess(CEditText* c) : control(c) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override;
        int32_t Release() override;
        void SetRichText(const TValue* value, const TToken* where) override;
        void GetRichText(const TToken* where, TValue* into) override;

    private:
        CEditText* control;
    };
    class XTextSelection final : public ISorvexTextSelection {
    public:
        explicit XTextSelection(CEditText* c) : control(c) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override;
        int32_t Release() override;
        void GetSelectionToken(TToken* token) override;
        void Select(const TToken* token) override;
        void ReplaceSelected(const CStr* text) override;
        void Cut() override;
        void Copy() override;
        void Paste() override;
        void Delete() override;
        uint16_t EditStatus() override;

    private:
        // The implementation's selection access, the implementation made first.
        ISorvexTextSelection* Forced();
        CEditText* control;
    };
    class XTextControl final : public ISorvexTextControl {
    public:
        explicit XTextControl(CEditText* c) : control(c) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override;
        int32_t Release() override;
        void UpdateText(const CStr* text) override { control->UpdateText(text); }
        void MarkAsDirty() override { control->MarkAsDirty(); }

    private:
        CEditText* control;
    };
    class XCommandUIElement final : public ICommandUIElement {
    public:
        explicit XCommandUIElement(CEditText* c) : control(c) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override;
        int32_t Release() override;
        void TriggerPerform() override { control->SendValue(kSendExplicit); }
        void CancelChanges() override { control->CancelChanges(); }

    private:
        CEditText* control;
    };

    TEditTextBacklink backlink{this};
    XBasicAccess basicAccess{this};
    XRichAccess richAccess{this};
    XTextSelection textSelection{this};
    XTextControl textControl{this};
    XCommandUIElement commandUIElement{this};
    ITextEditImpl* impl = nullptr;                      // counted
    ITextEditAdvicePopupImpl* suggestionList = nullptr; // counted
    CTimedAction* delayedSend = nullptr;                // the loom's
    CEditTextSelection* selection = nullptr;            // counted
    RStyle placedStyle;                                 // the in-place editor's own style
    uint16_t editFlags = 0;
    uint16_t state = 0;
    uint8_t scriptWatchesChanges = 0;
    uint8_t announced = 0;
    int16_t maxLength = kEditTextDefaultMaxLength;
    int16_t widthInChars = 0;
    int16_t lines = 1;
    int16_t justification = 0;
    int32_t textChanges = 0;
    int32_t endings = 0;
    int32_t raises = 0;
    bool lastEndingOK = false;
};

// The text a transfer offers in the data type: its source string for a string transfer,
// else the bytes of a size and a copy request in the encoding the transfer reports. A
// failing request throws its status; a size that is negative, beyond kEditTransferLargest or
// beyond what the copy delivered throws 0x8003B018. The answer carries one reference.
CStr* AcquireTransferredText(CTransfer* transfer, uint32_t dataType);

// CWinEditText: the desktop's object behind a framework edit-text control. It draws nothing and
// owns no window: on attachment it makes the native control behaviour that does (a native
// field, or an edit combo box when the control's command offers a list) and talks to it
// through the small text-control interface below; it reports to the control through its
// backlink.
#pragma once

#include "core/kernel/object.h"
#include "graphics/values/style.h"
#include "host/window/window_types.h"
#include "ui/views/controls/edit_text_interfaces.h"

#include <cstdint>
#include <string>

class CWinControlBehavior;

constexpr uint32_t kCWinEditTextClassTag = 0x32C042;
// The part value of a range token: start and end, 32 bits each.
constexpr uint32_t kTypeEditTextRange = 0x351840;
// Elements of a record part of a token.
constexpr uint32_t kElemRangeStart = 0x7D2F7;
constexpr uint32_t kElemRangeEnd = 0x7D307;
// The selection's class tag as a part value: the field's current selection.
constexpr uint32_t kSelectionPartTag = 0x87842;
// A token part of no known kind; a record part without start and end.
constexpr int32_t kStatusBadTokenPart = static_cast<int32_t>(0x8007D038);
constexpr int32_t kStatusNoRangeInRecord = static_cast<int32_t>(0x8007D138);
// Key codes the field takes, and those that end an entry.
constexpr uint16_t kKeyBackspace = 8;
constexpr uint16_t kKeyReturn = 13;
constexpr uint16_t kKeyEscape = 27;
constexpr uint16_t kKeyEnd = 35;
constexpr uint16_t kKeyDownArrow = 40;
constexpr uint16_t kKeyDelete = 46;
constexpr uint16_t kKeyEnter = 4096;

// What an edit text asks of its native control.
class TWinTextControlProxy {
public:
    virtual void DetachText() = 0;
    // The characters [start, end), cut to the text.
    virtual std::u16string GetText(int32_t start, int32_t end) = 0;
    // Replaces [start, end) by the text (null: empty); true when the text changed.
    virtual bool ReplaceText(const std::u16string* text, int32_t start, int32_t end) = 0;
    // (0, kTextEnd) without a window.
    virtual void GetSelection(int32_t* start, int32_t* end, int32_t* max) = 0;
    virtual void SetSelection(int32_t start, int32_t end, int32_t anchor) = 0;
    virtual void SetTextStyle(const RStyle* style) = 0;
    virtual void Highlight(int32_t state, int32_t mode, CObject* target) = 0;
    virtual void Prepare() = 0;
    virtual void UpdateList() = 0;
    // The native window (null before it exists).
    virtual HWND TextWindow() = 0;

protected:
    ~TWinTextControlProxy() = default;
};

class CWinEditText : public CObject,
                     public ITextEditImpl,
                     public ITextEditAdvicePopupImpl,
                     public ISorvexBasicTextAccess,
                     public ISorvexRichTextAccess,
                     public ISorvexTextSelection,
                     public ISorvexEditTextSettings {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinEditText();
    ~CWinEditText() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // ITextEditImpl
    TWinTextControlProxy* Attach(CControl* control, IVLUnknown* aggregation,
                                 ITextEditBacklink* backlink, CCommand* listCommand,
                                 uint16_t creationFlags) override;
    void PlaceTextAt(const ::TPoint& origin, Fixed width) override;
    void DetachBacklink() override { backlink = nullptr; }
    void SetTextStyle(const RStyle* style) override;
    void GetTextStyle(RStyle* out) override;
    void ChangeHilite(int32_t, IFocus*) override {}
    void SelectionNotification(int32_t type, uint32_t flags, bool hasSelection,
                               const TToken* selection) override;
    bool HandleChar(TCharEvents*) override { return false; }
    int32_t HandleKeyEvent(int32_t kind, uint16_t key, uint32_t modifiers, TEventData* eventData,
                           TShortcutDesc* shortcut) override;
    bool SetEditable(int8_t state) override;
    int8_t Editable() override { return editable; }
    // ITextEditAdvicePopupImpl
    void SetAdviceCommand(CCommand* command) override;
    void CloseAdvice() override {}
    void UpdateAdvice() override;
    // ISorvexBasicTextAccess
    void MakeToken(int32_t start, int32_t end, TToken* token) override;
    int32_t ResolveToken(const TToken* token, int32_t* start, int32_t* end) override;
    void SetText(const CStr* text, const TToken* token) override;
    void GetText(const TToken* token, CStr* out) override;
    // ISorvexRichTextAccess
    void SetRichText(const TValue* value, const TToken* token) override;
    void GetRichText(const TToken*, TValue*) override {}
    // ISorvexTextSelection
    void GetSelectionToken(TToken* token) override;
    void Select(const TToken* token) override;
    void ReplaceSelected(const CStr* text) override;
    void Cut() override;
    void Copy() override;
    void Paste() override;
    void Delete() override;
    uint16_t EditStatus() override;
    // ISorvexEditTextSettings
    int32_t Justification() override { return justification; }
    void SetJustification(int32_t j) override { justification = j; }
    int32_t MaxLength() override { return maxLength; }
    void SetMaxLength(int32_t length) override { maxLength = length; }
    int16_t WidthInChars() override { return widthInChars; }
    void SetWidthInChars(int16_t chars) override { widthInChars = chars; }
    int16_t Lines() override { return lines; }
    void SetLines(int16_t l) override { lines = l; }
    bool ReturnEndsEntry() override { return returnEndsEntry; }
    void SetReturnEndsEntry(bool on) override { returnEndsEntry = on ? 1 : 0; }
    void SetTextFilter(IVLUnknown* filter) override;
    // The filter of typed characters (its ISorvexEditTextFilter), or null.
    ISorvexEditTextFilter* TextFilter() const {
        return static_cast<ISorvexEditTextFilter*>(textFilter);
    }

    // What the behaviours read and tell.
    ITextEditBacklink* Backlink() const { return backlink; }
    const RStyle& TextStyle() const { return textStyle; }
    bool TextPlaced() const { return textPlaced; }
    uint16_t CreationFlags() const { return creationFlags; }
    CWinControlBehavior* Behaviour() const { return behaviour; }
    TWinTextControlProxy* Proxy() const { return proxy; }
    void BehaviourGone() {
        behaviour = nullptr;
        proxy = nullptr;
    }
    // The framework control's window is modal.
    bool InModalWindow() const;

private:
    void SendToField(uint32_t message);

    CWinControlBehavior* behaviour = nullptr; // not counted
    TWinTextControlProxy* proxy = nullptr;
    ITextEditBacklink* backlink = nullptr;
    CControl* control = nullptr;
    RStyle textStyle;
    int32_t maxLength = 32757;
    int16_t lines = 1;
    int16_t widthInChars = 0;
    int32_t justification = 0;
    IVLUnknown* textFilter = nullptr; // counted
    uint8_t textPlaced = 0;
    uint8_t returnEndsEntry = 1;
    uint16_t creationFlags = 0;
    int8_t editable = kEditEditable;
};

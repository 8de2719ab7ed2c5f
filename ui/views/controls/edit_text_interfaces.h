// The framework's edit-text control and the platform object behind it: the control asks the
// constructor list for an implementation (ITextEditImpl), configures it, attaches it and then
// reads and changes the text and selection through the text-access interfaces; the platform
// side reports back through the control's backlink.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"
#include "runtime/hooks/event_data.h"

#include <cstdint>

class CCommand;
class CControl;
class CObject;
class CStr;
class IFocus;
class RStyle;
class TToken;
class TValue;
class TCharEvents;
class TShortcutDesc;
class TWinTextControlProxy;

// The implementation's constructor tag.
constexpr uint32_t kEditTextImplTag = 0x11E816;

// Creation flags of Attach.
constexpr uint16_t kEditCreateAlways = 0x0001;
constexpr uint16_t kEditCreateFlag2 = 0x0002;
constexpr uint16_t kEditCreateWrapping = 0x0004;
constexpr uint16_t kEditCreateCaretAtEnd = 0x0008;
constexpr uint16_t kEditCreateNeverTarget = 0x4000;

// Editable states: the control does not apply, is disabled (read-only), or is editable.
constexpr int8_t kEditInert = 0;
constexpr int8_t kEditReadOnly = -1;
constexpr int8_t kEditEditable = 1;
// The native window takes the characters itself, as while editable.
constexpr int8_t kEditStateNativeTyping = 2;

// EditStatus bits.
constexpr uint16_t kEditCanCut = 1;
constexpr uint16_t kEditCanCopy = 2;
constexpr uint16_t kEditCanPaste = 4;
constexpr uint16_t kEditCanDelete = 8;

// The end position that means the end of the text.
constexpr int32_t kTextEnd = 0x7FFFFFFF;

// {57F239EE-B574-4D25-B9B4-9476B98158F4}
inline constexpr TGUID IID_ITextEditImpl = {
    0x57F239EE, 0xB574, 0x4D25, {0xB9, 0xB4, 0x94, 0x76, 0xB9, 0x81, 0x58, 0xF4}};
// {DB584D2E-4238-11D6-B382-000A27D760C8}
inline constexpr TGUID IID_ITextEditAdvicePopupImpl = {
    0xDB584D2E, 0x4238, 0x11D6, {0xB3, 0x82, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {D0E08076-852A-4E61-8DB7-7DF74087FADF}
inline constexpr TGUID IID_ISorvexBasicTextAccess = {
    0xD0E08076, 0x852A, 0x4E61, {0x8D, 0xB7, 0x7D, 0xF7, 0x40, 0x87, 0xFA, 0xDF}};
// {90751C2A-1E65-11D7-936E-000393B0893C}
inline constexpr TGUID IID_ISorvexRichTextAccess = {
    0x90751C2A, 0x1E65, 0x11D7, {0x93, 0x6E, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {0BBC0634-6FCC-43F6-A6CA-2C2715B90196}
inline constexpr TGUID IID_ISorvexTextSelection = {
    0x0BBC0634, 0x6FCC, 0x43F6, {0xA6, 0xCA, 0x2C, 0x27, 0x15, 0xB9, 0x01, 0x96}};
// {C88CFAC8-AE9C-4360-92CD-7D58409F73D8}
inline constexpr TGUID IID_ISorvexTextControl = {
    0xC88CFAC8, 0xAE9C, 0x4360, {0x92, 0xCD, 0x7D, 0x58, 0x40, 0x9F, 0x73, 0xD8}};
// {DED1DF54-2241-4287-9731-7A179689E15D}
inline constexpr TGUID IID_ICommandUIElement = {
    0xDED1DF54, 0x2241, 0x4287, {0x97, 0x31, 0x7A, 0x17, 0x96, 0x89, 0xE1, 0x5D}};
// {A6EEF4E1-F66D-11D6-8327-000393B0893C}
inline constexpr TGUID IID_ISorvexEditTextSettings = {
    0xA6EEF4E1, 0xF66D, 0x11D6, {0x83, 0x27, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {BC59AC59-FB8C-46A0-9701-E06EF161E713}
inline constexpr TGUID IID_ITextEditBacklink = {
    0xBC59AC59, 0xFB8C, 0x46A0, {0x97, 0x01, 0xE0, 0x6E, 0xF1, 0x61, 0xE7, 0x13}};
// {F3A4C4C1-8CC8-4599-9165-8519E537CCF3}
inline constexpr TGUID IID_ISorvexEditTextFilter = {
    0xF3A4C4C1, 0x8CC8, 0x4599, {0x91, 0x65, 0x85, 0x19, 0xE5, 0x37, 0xCC, 0xF3}};

// What the platform side tells the control.
class ITextEditBacklink : public IVLUnknown {
public:
    virtual CObject* Target() = 0;
    virtual void MakeTarget() = 0;
    virtual void Reserved(int32_t) = 0;
    virtual void TextChanged() = 0;
    virtual void SelectionChanged() = 0;
    virtual bool KeyFilter(int32_t, int32_t, int32_t, int32_t, int32_t) = 0;
    virtual void OKOrCancel(bool ok) = 0;

protected:
    ~ITextEditBacklink() = default;
};

class ITextEditImpl : public IVLUnknown {
public:
    virtual TWinTextControlProxy* Attach(CControl* control, IVLUnknown* aggregation,
                                         ITextEditBacklink* backlink, CCommand* listCommand,
                                         uint16_t creationFlags) = 0;
    virtual void PlaceTextAt(const ::TPoint& origin, Fixed width) = 0;
    virtual void DetachBacklink() = 0;
    virtual void SetTextStyle(const RStyle* style) = 0;
    virtual void GetTextStyle(RStyle* out) = 0;
    virtual void ChangeHilite(int32_t state, IFocus* focus) = 0;
    virtual void SelectionNotification(int32_t type, uint32_t flags, bool hasSelection,
                                       const TToken* selection) = 0;
    // A character the field's selection was offered; true when taken.
    virtual bool HandleChar(TCharEvents* events) = 0;
    // 2 the field takes the key, 1 it ended the entry, 0 not handled.
    virtual int32_t HandleKeyEvent(int32_t kind, uint16_t key, uint32_t modifiers,
                                   TEventData* eventData, TShortcutDesc* shortcut) = 0;
    virtual bool SetEditable(int8_t state) = 0;
    virtual int8_t Editable() = 0;

protected:
    ~ITextEditImpl() = default;
};

class ITextEditAdvicePopupImpl : public IVLUnknown {
public:
    virtual void SetAdviceCommand(CCommand* command) = 0;
    virtual void CloseAdvice() = 0;
    virtual void UpdateAdvice() = 0;

protected:
    ~ITextEditAdvicePopupImpl() = default;
};

class ISorvexBasicTextAccess : public IVLUnknown {
public:
    virtual void MakeToken(int32_t start, int32_t end, TToken* token) = 0;
    // The range of the token into the non-null outputs; answers the end.
    virtual int32_t ResolveToken(const TToken* token, int32_t* start, int32_t* end) = 0;
    virtual void SetText(const CStr* text, const TToken* token) = 0;
    virtual void GetText(const TToken* token, CStr* out) = 0;

protected:
    ~ISorvexBasicTextAccess() = default;
};

class ISorvexRichTextAccess : public IVLUnknown {
public:
    virtual void SetRichText(const TValue* value, const TToken* token) = 0;
    virtual void GetRichText(const TToken* token, TValue* value) = 0;

protected:
    ~ISorvexRichTextAccess() = default;
};

class ISorvexTextSelection : public IVLUnknown {
public:
    virtual void GetSelectionToken(TToken* token) = 0;
    virtual void Select(const TToken* token) = 0;
    virtual void ReplaceSelected(const CStr* text) = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    virtual void Delete() = 0;
    virtual uint16_t EditStatus() = 0;

protected:
    ~ISorvexTextSelection() = default;
};

// How a command hands a field its value text, and marks it changed, without the field counting
// that as the user's change.
class ISorvexTextControl : public IVLUnknown {
public:
    virtual void UpdateText(const CStr* text) = 0;
    virtual void MarkAsDirty() = 0;

protected:
    ~ISorvexTextControl() = default;
};

// What a command asks of a user-interface element that holds a change of its value: send it
// now, or drop it and show the command's value again.
class ICommandUIElement : public IVLUnknown {
public:
    virtual void TriggerPerform() = 0;
    virtual void CancelChanges() = 0;

protected:
    ~ICommandUIElement() = default;
};

class ISorvexEditTextSettings : public IVLUnknown {
public:
    virtual int32_t Justification() = 0;
    virtual void SetJustification(int32_t justification) = 0;
    virtual int32_t MaxLength() = 0;
    virtual void SetMaxLength(int32_t length) = 0;
    virtual int16_t WidthInChars() = 0;
    virtual void SetWidthInChars(int16_t chars) = 0;
    virtual int16_t Lines() = 0;
    virtual void SetLines(int16_t lines) = 0;
    virtual bool ReturnEndsEntry() = 0;
    virtual void SetReturnEndsEntry(bool on) = 0;
    virtual void SetTextFilter(IVLUnknown* filter) = 0;

protected:
    ~ISorvexEditTextSettings() = default;
};

// A filter of typed characters that a field's owner installs on the field: every character
// typed passes through it and the answer is typed instead.
class ISorvexEditTextFilter : public IVLUnknown {
public:
    virtual char16_t Filter(char16_t ch) = 0;

protected:
    ~ISorvexEditTextFilter() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ITextEditImpl>) {
    return IID_ITextEditImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ITextEditAdvicePopupImpl>) {
    return IID_ITextEditAdvicePopupImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexBasicTextAccess>) {
    return IID_ISorvexBasicTextAccess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexRichTextAccess>) {
    return IID_ISorvexRichTextAccess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexTextSelection>) {
    return IID_ISorvexTextSelection;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexTextControl>) {
    return IID_ISorvexTextControl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ICommandUIElement>) {
    return IID_ICommandUIElement;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexEditTextSettings>) {
    return IID_ISorvexEditTextSettings;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexEditTextFilter>) {
    return IID_ISorvexEditTextFilter;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ITextEditBacklink>) {
    return IID_ITextEditBacklink;
}

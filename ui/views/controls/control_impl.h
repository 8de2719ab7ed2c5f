// The implementation interfaces of the native-looking controls. A framework control knows
// nothing of the window system: when it is made it asks the constructor list, by the
// constructor tag of its kind, for an implementation object and talks to it only through the
// interface of that kind. The implementation joins the control's aggregate; its first own
// operation is always Attach.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_point.h"

#include <cstdint>

class CControl;
class CObject;

// The two parameters of every implementation's constructor: the framework control (an
// uncounted object pointer) and the unknown of its aggregate (an uncounted interface pointer).
constexpr uint32_t kElemControlImplControl = 0x3C037;
constexpr uint32_t kTypeControlImplControl = 0x3C052;
constexpr uint32_t kElemControlImplOuter = 0x3C077;
constexpr uint32_t kTypeControlImplOuter = 0x44053;

// Constructor tags of the implementations.
constexpr uint32_t kPushButtonImplTag = 0x191826;
constexpr uint32_t kCheckBoxImplTag = 0x192816;
constexpr uint32_t kCheckBoxImplSwappedTag = 0x192836; // the two parameters the other way round
constexpr uint32_t kRadioButtonImplTag = 0x192026;
constexpr uint32_t kItemBoxImplTag = 0x190826;
constexpr uint32_t kProgressBarImplTag = 0x0FE016;
constexpr uint32_t kScrollbarImplTag = 0x103816;
constexpr uint32_t kSliderImplTag = 0x1A9016;

// Flags of Attach: hide the control while its command does not apply; the scroll bar hides
// while its whole range is visible; the push button is the default button; the push button is
// not widened to the minimum width.
constexpr uint32_t kAttachHideIfDoesNotApply = 0x0001;
constexpr uint32_t kAttachScrollAutoHide = 0x0002;
constexpr uint32_t kAttachDefaultButton = 0x0800;
constexpr uint32_t kAttachNoMinimumWidth = 0x1000;

// {A592B28E-575F-41F1-98FD-AC233F63FD0B}
inline constexpr TGUID IID_IPushButtonImpl = {
    0xA592B28E, 0x575F, 0x41F1, {0x98, 0xFD, 0xAC, 0x23, 0x3F, 0x63, 0xFD, 0x0B}};
// {BF83DD0A-A55A-11D6-BA82-000393B0893C}
inline constexpr TGUID IID_ICheckBoxImpl = {
    0xBF83DD0A, 0xA55A, 0x11D6, {0xBA, 0x82, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {AA268E5A-A55A-11D6-8321-000393B0893C}
inline constexpr TGUID IID_IRadioButtonImpl = {
    0xAA268E5A, 0xA55A, 0x11D6, {0x83, 0x21, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {17F1B2A4-A606-11D6-BAD2-000393B0893C}
inline constexpr TGUID IID_IItemBoxImpl = {
    0x17F1B2A4, 0xA606, 0x11D6, {0xBA, 0xD2, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {D29EE210-D3C0-11D7-A997-000A958A2DE0}
inline constexpr TGUID IID_IProgressBarImpl = {
    0xD29EE210, 0xD3C0, 0x11D7, {0xA9, 0x97, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {D2681A9E-5CEC-4302-B87D-DB00D0DCD9DC}
inline constexpr TGUID IID_IScrollbarImpl = {
    0xD2681A9E, 0x5CEC, 0x4302, {0xB8, 0x7D, 0xDB, 0x00, 0xD0, 0xDC, 0xD9, 0xDC}};
// {3E0931B6-F282-11D8-9D85-000393B08A22}
inline constexpr TGUID IID_ISliderImpl = {
    0x3E0931B6, 0xF282, 0x11D8, {0x9D, 0x85, 0x00, 0x03, 0x93, 0xB0, 0x8A, 0x22}};

class IPushButtonImpl : public IVLUnknown {
public:
    virtual void Attach(CControl* control, uint32_t flags) = 0;
    virtual void SetMode(int32_t mode) = 0;
    // Just before a press that did not come from the mouse.
    virtual void WillPress() = 0;

protected:
    ~IPushButtonImpl() = default;
};

class ICheckBoxImpl : public IVLUnknown {
public:
    virtual void Attach(CControl* control, uint32_t flags) = 0;
    // 0 clear, 1 checked, anything else indeterminate.
    virtual void SetValue(int32_t state) = 0;

protected:
    ~ICheckBoxImpl() = default;
};

class IRadioButtonImpl : public IVLUnknown {
public:
    virtual void Attach(CControl* control, uint32_t flags) = 0;
    virtual void SetValue(bool on) = 0;

protected:
    ~IRadioButtonImpl() = default;
};

class IItemBoxImpl : public IVLUnknown {
public:
    virtual void Attach(CControl* control, uint32_t flags) = 0;

protected:
    ~IItemBoxImpl() = default;
};

class IProgressBarImpl : public IVLUnknown {
public:
    virtual void Attach(CControl* control, bool flag) = 0;
    virtual void SetFlag(bool flag) = 0;
    // The fraction done, 0 to 1.
    virtual void SetValue(float fraction) = 0;
    virtual void Finish() = 0;

protected:
    ~IProgressBarImpl() = default;
};

class IScrollbarImpl : public IVLUnknown {
public:
    virtual void Attach(CControl* scrollbar, uint32_t flags) = 0;
    // The client that scrolls (it must answer ISorvexScrollEvents); null lets it go.
    virtual void SetTarget(IVLUnknown* client) = 0;
    // The mask's bits are the framework bar's (kScrollBarMax, kScrollBarVisible,
    // kScrollBarPosition in ui/scrolling/scrollbar_interfaces.h): the bar passes its mask on.
    virtual void SetState(int32_t max, int32_t visible, int32_t pos, uint32_t mask) = 0;
    // Each pointer may be null; all zero without a native window.
    virtual void GetState(int32_t* max, int32_t* visible, int32_t* pos) = 0;
    virtual void SetOption(int32_t option) = 0;
    virtual int32_t Option() = 0;

protected:
    ~IScrollbarImpl() = default;
};

class ISliderImpl : public IVLUnknown {
public:
    virtual void Attach(CControl* slider, bool hideIfDoesNotApply) = 0;
    // Tick kinds: 2 ticks above or left, 3 on both sides (none drawn), others below or right.
    virtual void SetRange(double min, double max, int32_t steps, int32_t ticks, int32_t tickKind,
                          int32_t vertical) = 0;
    virtual void SetValue(double value) = 0;

protected:
    ~ISliderImpl() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPushButtonImpl>) {
    return IID_IPushButtonImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ICheckBoxImpl>) {
    return IID_ICheckBoxImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IRadioButtonImpl>) {
    return IID_IRadioButtonImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IItemBoxImpl>) {
    return IID_IItemBoxImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IProgressBarImpl>) {
    return IID_IProgressBarImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IScrollbarImpl>) {
    return IID_IScrollbarImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISliderImpl>) {
    return IID_ISliderImpl;
}

// The disclosure triangle's implementation.
constexpr uint32_t kDisclosureImplTag = 0x1B2836;
// {6613CD52-BA01-11D8-8E05-0003931BAB54}
inline constexpr TGUID IID_IDisclosureControlImpl = {
    0x6613CD52, 0xBA01, 0x11D8, {0x8E, 0x05, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};

class IDisclosureControlImpl : public IVLUnknown {
public:
    virtual void Init(CControl* control, uint16_t controlFlags) = 0;
    virtual void SetState(int8_t open) = 0;

protected:
    ~IDisclosureControlImpl() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IDisclosureControlImpl>) {
    return IID_IDisclosureControlImpl;
}

class CCommand;
class CStr;
class CStrList;
class CView;
struct TDateStruct;
struct TResSpec;

// The tab control's, the date and time picker's, the pop-up menu's and the icon view's
// implementations.
constexpr uint32_t kTabControlImplTag = 0x1C5016;
constexpr uint32_t kDateTimeImplTag = 0x1AC016;
constexpr uint32_t kPopupMenuImplTag = 0x1A3026;
constexpr uint32_t kIconViewImplTag = 0x196826;
// Attach flags of the date and time picker: what it shows.
constexpr uint32_t kAttachShowDate = 0x0800;
constexpr uint32_t kAttachShowTime = 0x1000;
constexpr uint32_t kAttachShowSeconds = 0x2000;
constexpr uint32_t kAttachDateTimeMask = 0x3800;
// Init option of the icon view: it sizes the view but never draws.
constexpr uint32_t kIconViewNoDraw = 0x0002;

// {42ED6550-1BCB-11D6-8BF3-0000B45EFDE3}
inline constexpr TGUID IID_ITabControlImpl = {
    0x42ED6550, 0x1BCB, 0x11D6, {0x8B, 0xF3, 0x00, 0x00, 0xB4, 0x5E, 0xFD, 0xE3}};
// {69785B50-E7F1-11D6-88D0-000393B0893C}
inline constexpr TGUID IID_IDateTimeImpl = {
    0x69785B50, 0xE7F1, 0x11D6, {0x88, 0xD0, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {1122F85C-505C-4AF5-A347-D81C4A34BCEB}
inline constexpr TGUID IID_IENumPopUpMenuImpl = {
    0x1122F85C, 0x505C, 0x4AF5, {0xA3, 0x47, 0xD8, 0x1C, 0x4A, 0x34, 0xBC, 0xEB}};
// {D27F4DE2-30E2-11D6-9B4D-0003931BAB54}
inline constexpr TGUID IID_IIconViewImpl = {
    0xD27F4DE2, 0x30E2, 0x11D6, {0x9B, 0x4D, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};

// Tabs are numbered from 1.
class ITabControlImpl : public IVLUnknown {
public:
    virtual void Attach(CControl* tabControl, uint32_t flags) = 0;
    virtual void SelectTab(int32_t n) = 0;
    // Null removes every tab.
    virtual void SetTabs(CStrList* titles) = 0;
    virtual void SetTabTitle(int32_t n, const CStr* title) = 0;

protected:
    ~ITabControlImpl() = default;
};

class IDateTimeImpl : public IVLUnknown {
public:
    // The flags say what is shown (kAttachShowDate, kAttachShowTime, kAttachShowSeconds).
    virtual void Attach(CControl* control, uint32_t flags) = 0;
    // Year, month, day and the seconds of the day are read.
    virtual void SetValue(const TDateStruct& date) = 0;
    // All zero until a value was set or chosen; else the parts shown.
    virtual void GetValue(TDateStruct* out) = 0;

protected:
    ~IDateTimeImpl() = default;
};

class IENumPopUpMenuImpl : public IVLUnknown {
public:
    virtual void Attach(CControl* control, uint32_t flags, uintptr_t extra) = 0;
    virtual void SetCommand(CCommand* command) = 0;
    virtual void UpdateItems() = 0;
    // The width of the title beside the menu (16.16); answers it in whole pixels.
    virtual int32_t SetTitleWidth(Fixed width) = 0;
    virtual bool IsEmpty() = 0;

protected:
    ~IENumPopUpMenuImpl() = default;
};

class IIconViewImpl : public IVLUnknown {
public:
    // Joins the view and shows the icon (null: none); kIconViewNoDraw sizes without drawing.
    virtual bool Init(CView* view, uint32_t options, const TResSpec* icon) = 0;
    virtual void SetIcon(const TResSpec* icon) = 0;

protected:
    ~IIconViewImpl() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ITabControlImpl>) {
    return IID_ITabControlImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IDateTimeImpl>) {
    return IID_IDateTimeImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IENumPopUpMenuImpl>) {
    return IID_IENumPopUpMenuImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IIconViewImpl>) {
    return IID_IIconViewImpl;
}

// The icon control's implementations (a plain icon button, and one that opens a menu while the
// mouse is held on it) and the search field's.
constexpr uint32_t kIconControlImplTag = 0x199036;
constexpr uint32_t kIconMenuControlImplTag = 0x199056;
constexpr uint32_t kSearchFieldImplTag = 0x1CF816;
// Init option of the icon control: the icon is drawn without the lit look under the mouse.
constexpr uint16_t kIconControlNoHotLook = 0x0800;
// Attach flags of the search field: a clear button at its right end; the typed text is sent on
// every change.
constexpr uint32_t kSearchFieldClearButton = 0x0800;
constexpr uint32_t kSearchFieldSendEveryChange = 0x1000;

// {0A90D158-4258-11D6-8605-0003931BAB54}
inline constexpr TGUID IID_IIconControlImpl = {
    0x0A90D158, 0x4258, 0x11D6, {0x86, 0x05, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};
// {C299B66F-6FC0-11D9-B58D-000A95A27B30}
inline constexpr TGUID IID_ISearchFieldImpl = {
    0xC299B66F, 0x6FC0, 0x11D9, {0xB5, 0x8D, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

class IIconControlImpl : public IVLUnknown {
public:
    // Joins the control and shows the icon (null: none); kIconControlNoHotLook in the flags
    // drops the lit look.
    virtual bool Init(CView* control, uint32_t controlFlags, const TResSpec* icon) = 0;
    virtual void SetIcon(const TResSpec* icon) = 0;
    // The control's visual state (0x01 on, 0x04 lit, 0x08 pressed, 0x10 unavailable); the
    // control is redrawn when it changed.
    virtual void SetState(int16_t state) = 0;

protected:
    ~IIconControlImpl() = default;
};

class ISearchFieldImpl : public IVLUnknown {
public:
    // Fills the field with its text entry (and, with kSearchFieldClearButton, a clear button);
    // the maximum length and the width in characters go to the entry.
    virtual void Attach(CControl* field, int16_t maxLength, int16_t widthInChars,
                        uint32_t flags) = 0;
    // The text the empty field shows while it does not have the keyboard.
    virtual void SetCueBanner(const CStr* text) = 0;

protected:
    ~ISearchFieldImpl() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IIconControlImpl>) {
    return IID_IIconControlImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISearchFieldImpl>) {
    return IID_ISearchFieldImpl;
}

// The pop-down menu's and the radio bar's implementations.
constexpr uint32_t kPopDownMenuImplTag = 0x1AB016;
constexpr uint32_t kRadioBarImplTag = 0x1C9016;

// {D39E8972-50E2-11D8-B36D-0003931BAB54}
inline constexpr TGUID IID_IPopDownMenuImpl = {
    0xD39E8972, 0x50E2, 0x11D8, {0xB3, 0x6D, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};
// {543DF480-02C4-11D7-B0BE-000A27E132D0}
inline constexpr TGUID IID_IRadioBarImpl = {
    0x543DF480, 0x02C4, 0x11D7, {0xB0, 0xBE, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// A button that opens a menu of its command's entries, and of a menu resource when it names
// one.
class IPopDownMenuImpl : public IVLUnknown {
public:
    // `target` is not used; `menuResource` (null: none) names a 'Menu' or 'AMnu' resource.
    virtual void Attach(CControl* control, uint32_t flags, CObject* target,
                        const TResSpec* menuResource) = 0;
    virtual void SetCommand(CCommand* command) = 0;
    // True while the menu has no entry.
    virtual bool IsEmpty() = 0;

protected:
    ~IPopDownMenuImpl() = default;
};

// A row of icon segments of which one is chosen. Items count from 1.
class IRadioBarImpl : public IVLUnknown {
public:
    // Joins the view; `extraStates` + 1 items share one segment. The second and fourth
    // arguments are kept for the caller and not used.
    virtual bool Init(CView* view, int32_t controlFlags, int16_t extraStates, uintptr_t) = 0;
    // The object whose ICommandPerform hears the chosen item (null: none) and room for `count`
    // items; the items shown before are dropped.
    virtual void SetTarget(IVLUnknown* target, int32_t count) = 0;
    // Appends an item with the icon (null or an empty one: no icon).
    virtual void AddItem(const TResSpec* icon) = 0;
    // State 0 not chosen, 1 or 2 chosen (3 counts as 0); indexes outside the items are ignored.
    virtual void SetItemState(int32_t index, int16_t state) = 0;

protected:
    ~IRadioBarImpl() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPopDownMenuImpl>) {
    return IID_IPopDownMenuImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IRadioBarImpl>) {
    return IID_IRadioBarImpl;
}

// The box view's and the separator line's implementations.
constexpr uint32_t kBoxViewImplTag = 0x1CE016;
constexpr uint32_t kSeparatorLineImplTag = 0x1BA826;
// {88183868-08C0-11D9-99FB-000A95A27B30}
inline constexpr TGUID IID_IBoxViewImpl = {
    0x88183868, 0x08C0, 0x11D9, {0x99, 0xFB, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {CD884A55-B372-11D6-A07A-000393B0893C}
inline constexpr TGUID IID_ISeparatorLineImpl = {
    0xCD884A55, 0xB372, 0x11D6, {0xA0, 0x7A, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

class IBoxViewImpl : public IVLUnknown {
public:
    // Joins the box: its frame kind and flags.
    virtual void Init(CView* box, int16_t kind, uint16_t boxFlags) = 0;

protected:
    ~IBoxViewImpl() = default;
};

// The panel page's implementation: the native page of a panel box's panel, which holds the
// page's native controls.
constexpr uint32_t kPanelPageImplTag = 0x198816;
// {5B0E2C71-3D94-4E8A-A6F2-91C7D40B8E35}
inline constexpr TGUID IID_IPanelPageImpl = {
    0x5B0E2C71, 0x3D94, 0x4E8A, {0xA6, 0xF2, 0x91, 0xC7, 0xD4, 0x0B, 0x8E, 0x35}};

class IPanelPageImpl : public IVLUnknown {
public:
    // Joins the page with its control flags.
    virtual void Attach(CControl* page, int32_t controlFlags) = 0;

protected:
    ~IPanelPageImpl() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPanelPageImpl>) {
    return IID_IPanelPageImpl;
}

class ISeparatorLineImpl : public IVLUnknown {
public:
    // Joins the line: its line flags (the orientation among them) and control flags.
    virtual void Init(CView* line, uint16_t lineFlags, uint16_t controlFlags) = 0;

protected:
    ~ISeparatorLineImpl() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IBoxViewImpl>) {
    return IID_IBoxViewImpl;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISeparatorLineImpl>) {
    return IID_ISeparatorLineImpl;
}

// The status bar's implementation.
constexpr uint32_t kStatusbarImplTag = 0x1B3016;
// {E63DF1A9-91C9-4960-A7F6-1FC4ECE02591}
inline constexpr TGUID IID_IStatusbarImpl = {
    0xE63DF1A9, 0x91C9, 0x4960, {0xA7, 0xF6, 0x1F, 0xC4, 0xEC, 0xE0, 0x25, 0x91}};

// Parts are numbered from 0: the message text first, then the indicators.
class IStatusbarImpl : public IVLUnknown {
public:
    virtual void Attach(CView* statusbar) = 0;
    // Null clears the part; a long text is cut with an ellipsis.
    virtual void SetText(int32_t part, const CStr* text) = 0;
    // Turns an indicator part (1, 2 or 3) on or off.
    virtual void ToggleIndicator(int32_t part) = 0;

protected:
    ~IStatusbarImpl() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IStatusbarImpl>) {
    return IID_IStatusbarImpl;
}

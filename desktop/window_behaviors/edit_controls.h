// The two native control behaviours of an edit text: CWinEditControl, a native field of one or
// more lines, and CWinEditComboBox, a drop-down combo box whose edit field shows the text and
// whose list offers the command's values. Both keep the edit text informed through its
// backlink and answer its text-control interface.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/sorvex_zombie.h"
#include "desktop/window_behaviors/combo_box.h"
#include "desktop/window_behaviors/edit_text.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scrollbar_interfaces.h"

#include <cstdint>
#include <string>

constexpr uint32_t kCWinEditControlClassTag = 0x32C842;
constexpr uint32_t kCWinEditComboBoxClassTag = 0x321042;
// The selection the field answers without a window, and when it is never the target.
constexpr int32_t kEditAquireSelNoWindow = 80;
constexpr int32_t kEditAquireSelNever = -1000;
// The framework's formula edit field: while a mouse-reference mode runs it gets the focus back.
constexpr uint32_t kCFormulaEditClassTag = 0x154F842;
// The scroll kinds an edit field offers (its vertical bar, and either axis).
constexpr int32_t kEditScrollKindVertical = 1;
constexpr int32_t kEditScrollKindEither = 2;
constexpr uint32_t kEditScrollKinds =
    (1u << kEditScrollKindVertical) | (1u << kEditScrollKindEither);

class CWinEditControl;

// The scroll events an edit field hands out: the native field scrolls itself, so every event is
// ignored. It may outlive the field; then it answers only its zombie side.
using TMLTEScrollEventsBase =
    Sorvex::XBase<Sorvex::TInterfaceList<ISorvexScrollEvents, Sorvex::ISorvexZombie>>;

class TMLTEScrollEvents final : public TMLTEScrollEventsBase {
public:
    explicit TMLTEScrollEvents(CWinEditControl* control) : control(control) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    // The field goes.
    void CutLoose() { control = nullptr; }

    bool IsZombie() override { return control == nullptr; }
    bool ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool ScrollLine(IVLUnknown*, int32_t, bool, int32_t) override { return false; }
    bool ScrollPage(IVLUnknown*, int32_t, bool, int32_t) override { return false; }
    bool ScrollLines(IVLUnknown*, int32_t, int32_t, int32_t) override { return false; }
    bool StepScroll(IVLUnknown*, int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool ScrollBy(IVLUnknown*, int32_t, int32_t) override { return false; }

    // The interface of the list, for the field's own answers.
    IVLUnknown* OwnInterface(const TGUID& iid) {
        return TMLTEScrollEventsBase::AcquireInterface(iid);
    }

private:
    CWinEditControl* control; // not counted; null once the field is gone
};

class CWinEditControl : public CWinNativeControl, public TWinTextControlProxy {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CWinEditControl(CControl* control, IVLUnknown* outer, CWinEditText* editText);
    ~CWinEditControl() override;

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    int32_t AquireSel(uint16_t how) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    // TWinTextControlProxy
    void DetachText() override { editText = nullptr; }
    std::u16string GetText(int32_t start, int32_t end) override;
    bool ReplaceText(const std::u16string* text, int32_t start, int32_t end) override;
    void GetSelection(int32_t* start, int32_t* end, int32_t* max) override;
    void SetSelection(int32_t start, int32_t end, int32_t anchor) override;
    void SetTextStyle(const RStyle* style) override;
    void Highlight(int32_t, int32_t, CObject*) override {}
    void Prepare() override {}
    void UpdateList() override {}
    HWND TextWindow() override { return WinWindow(); }

    bool MultiLine() const { return multiLine; }
    ISorvexScrollbar* ConnectedScrollbar() const { return scrollbar; }
    // The scroll-events object, made on first demand (one reference).
    TMLTEScrollEvents* AcquireScrollEvents();
    bool ScrollBarHidden() const { return scrollBarHidden; }
    const std::u16string* StoredText() const { return hasStoredText ? &storedText : nullptr; }
    POINT DesiredSize(bool widthGiven, int32_t offeredWidth, bool atLeastOffered,
                      bool heightOffered, int32_t offeredHeight);

private:
    std::u16string CurrentText();
    void UpdateScrollBar();
    void ApplyMargins();

    class XLayout final : public TNativeControlPart<Sorvex::ISimpleLayoutable, CWinEditControl> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void CalcDesires(int8_t horizontalMode, float width, int8_t verticalMode, float height,
                         uint32_t, Sorvex::IAxisConstraints*, bool,
                         Sorvex::ILayoutResults* results) override;
    };

    class XConnectScrollbar final
        : public TNativeControlPart<ISorvexConnectScrollbar, CWinEditControl> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void ConnectScrollbar(ISorvexScrollbar* bar, int32_t axis) override;
    };
    class XScrollableView final
        : public TNativeControlPart<ISorvexScrollableView, CWinEditControl> {
    public:
        using TNativeControlPart::TNativeControlPart;
        uint32_t ScrollAxes() override { return kEditScrollKinds; }
        IVLUnknown* AcquireAxisInterface(int32_t kind, const TGUID& iid) override;
        bool AutoScrollSteps(const TPoint*, int8_t*, int8_t*) override { return false; }
        bool AutoScrollFreeRect(const TRect*, TRect*) override { return false; }
    };

    CWinEditText* editText;
    TMLTEScrollEvents* scrollEvents = nullptr; // one reference
    ISorvexScrollbar* scrollbar = nullptr;     // one reference
    uint8_t multiLine = 0;
    uint8_t scrollBarBusy = 0;
    uint8_t scrollBarHidden = 1;
    std::u16string storedText;
    bool hasStoredText = false;
    XLayout layout{this};
    XConnectScrollbar connect{this};
    XScrollableView scrollable{this};
};

class CWinEditComboBox : public CWinComboBox, public TWinTextControlProxy {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CWinEditComboBox(CControl* control, IVLUnknown* outer, CWinEditText* editText,
                     CCommand* command);
    ~CWinEditComboBox() override;

    void CreateWinWindow(CView* parentWinView) override;
    void PositionWindow(POINT pos, POINT size, CView* deltaView, uint16_t deltaFlags,
                        bool noRedraw) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    bool CommitSelection() override;
    int32_t SelectionChanged(int32_t code) override;

    // TWinTextControlProxy
    void DetachText() override { editText = nullptr; }
    std::u16string GetText(int32_t start, int32_t end) override;
    bool ReplaceText(const std::u16string* text, int32_t start, int32_t end) override;
    void GetSelection(int32_t* start, int32_t* end, int32_t* max) override;
    void SetSelection(int32_t start, int32_t end, int32_t anchor) override;
    void SetTextStyle(const RStyle* style) override;
    void Highlight(int32_t, int32_t, CObject*) override {}
    void Prepare() override {}
    void UpdateList() override { UpdateItems(); }
    HWND TextWindow() override { return WinWindow(); }

private:
    std::u16string WindowText();
    void SetWindowText(const std::u16string& text);

    CWinEditText* editText;
    int8_t commandDepth = 0;
    std::u16string textSnapshot;
    bool hasSnapshot = false;
    std::u16string typedAtDrop; // the field's text when the list opened
};

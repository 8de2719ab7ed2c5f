// The two native control behaviours of an edit text: CWinEditControl, a native field of one or
// more lines, and CWinEditComboBox, a drop-down combo box whose edit field shows the text and
// whose list offers the command's values. Both keep the edit text informed through its
// backlink and answer its text-control interface.
#pragma once

#include "desktop/window_behaviors/combo_box.h"
#include "desktop/window_behaviors/edit_text.h"

#include <cstdint>
#include <string>

constexpr uint32_t kCWinEditControlClassTag = 0x32C842;
constexpr uint32_t kCWinEditComboBoxClassTag = 0x321042;
// The selection the field answers without a window, and when it is never the target.
constexpr int32_t kEditAquireSelNoWindow = 80;
constexpr int32_t kEditAquireSelNever = -1000;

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

    CWinEditText* editText;
    uint8_t multiLine = 0;
    uint8_t scrollBarBusy = 0;
    uint8_t scrollBarHidden = 1;
    std::u16string storedText;
    bool hasStoredText = false;
    XLayout layout{this};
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

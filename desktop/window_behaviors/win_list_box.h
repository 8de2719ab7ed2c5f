// Sorvex::Win::IWinListBox: a free-standing pop-up list of a command's values, opened at a
// place in a view's window; the user picks one with the mouse or the keyboard, the command
// performs it on a target and the list closes. Made by its class identifier through the
// class-factory service.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "host/window/window_types.h"

#include <cstdint>
#include <string>

class CCommand;
class CObject;
class CView;
class RStyle;

namespace Sorvex::Win {

// {DFBC55F1-D97D-4AC8-9466-A1F7E76D9F05}: the interface and its class.
inline constexpr TGUID IID_IWinListBox = {
    0xDFBC55F1, 0xD97D, 0x4AC8, {0x94, 0x66, 0xA1, 0xF7, 0xE7, 0x6D, 0x9F, 0x05}};

constexpr char16_t kListBoxOuterClass[] = u"ListBoxOuter";
// The native list's control id.
constexpr int32_t kPopupListId = 474747;
// The list keeps this far from the bottom of the work area, and from its sides.
constexpr int32_t kPopupListBottomGap = 10;
constexpr int32_t kPopupListSideGap = 3;

class IWinListBox : public IVLUnknown {
public:
    // Opens the list at `rect` (client pixels of the view's window, as 16.16 values) in the
    // style (null: user-interface style 1) with the command's values, performed on `target`.
    virtual void Show(CView* view, const ::TRect* rect, const RStyle* style, CCommand* command,
                      CObject* target) = 0;

protected:
    ~IWinListBox() = default;
};

class XWinListBox final : public XBase<TInterfaceList<IWinListBox>> {
public:
    XWinListBox() = default;
    ~XWinListBox() override;

    void Show(CView* view, const ::TRect* rect, const RStyle* style, CCommand* command,
              CObject* target) override;

    HWND OuterWindow() const { return outerWindow; }
    HWND ListWindow() const { return listWindow; }
    bool IsOpen() const { return selfHold; }

    // Both windows' procedure.
    static LRESULT ListProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT Handle(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    void Pick();
    void Close();
    uint16_t StateOf(int32_t index);

    CCommand* command = nullptr; // counted
    CObject* target = nullptr;   // counted
    bool selfHold = false;
    HWND outerWindow = nullptr;
    HWND listWindow = nullptr;
    WNDPROC listProc = nullptr;
    HFONT font = nullptr;
    int32_t firstChecked = -1;
    int32_t lastSelection = -1;
    std::u16string entryText;
};

} // namespace Sorvex::Win

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::Win::IWinListBox>) {
    return Sorvex::Win::IID_IWinListBox;
}

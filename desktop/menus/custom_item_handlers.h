// The program-drawn entries of list menus: the other-value entry, which shows a sample of the
// current value when it is not one of the list's (a colour that is in no palette), and the grid
// entry, which shows a whole value list as a grid of cells inside one menu entry and performs
// the cell under the pointer. A command-list menu item makes them through the constructor list,
// attaches them to its value grid and puts them into its menu as owner-drawn entries; the menu
// window procedure measures and draws them and hands them the idle calls of the open menu.
#pragma once

#include "components/commands/command_interfaces.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "ui/menus/custom_menu_item.h"
#include "ui/menus/menu_element.h"

#include <cstdint>
#include <vector>

namespace Sorvex {
class ISorvexGridUI;
}

constexpr uint32_t kCWinOtherValueCustomItemHandlerClassTag = 0x338842;
constexpr uint32_t kCWinGridUICustomItemHandlerClassTag = 0x337842;

// What both entries share: the value grid and the list item's command they perform.
class CWinCustomItemHandler : public CObject,
                              public Sorvex::ISorvexCustomMenuItemHandler,
                              public ICommandPerform,
                              public Sorvex::Win::ICustomMenuItem {
public:
    explicit CWinCustomItemHandler(const CObject* owner) : CObject(owner) {}
    ~CWinCustomItemHandler() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // Keeps the grid; the item's ICommandPerform becomes the target.
    void Attach(Sorvex::ISorvexGridUI* grid, IVLUnknown* listItem) override;

    int32_t Perform(CObject* context, const TValue* value, int16_t index, uint16_t flags) override;
    void GetHelpText(CObject* context, const TValue* value, int16_t index, uint16_t flags,
                     CStr* text1, CStr* text2) override;

    void Attach(HMENU menu, int32_t position) override;
    void SetPosition(int32_t position) override { menuPosition = position; }
    void Detach() override { hMenu = nullptr; }

    Sorvex::ISorvexGridUI* Grid() const { return grid; }
    HMENU NativeMenu() const { return hMenu; }
    int32_t Position() const { return menuPosition; }

protected:
    Sorvex::ISorvexGridUI* grid = nullptr; // counted
    ICommandPerform* target = nullptr;     // counted
    HMENU hMenu = nullptr;
    int32_t menuPosition = 0; // the entry's native position (from 0) in hMenu
};

class CWinOtherValueCustomItemHandler : public CWinCustomItemHandler {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CWinOtherValueCustomItemHandler(const CObject* owner);
    ~CWinOtherValueCustomItemHandler() override;

    using CWinCustomItemHandler::Attach;
    // Also keeps the item's value reading.
    void Attach(Sorvex::ISorvexGridUI* grid, IVLUnknown* listItem) override;

    int32_t Count() override { return 1; }
    void ClearMarks(int32_t first, int32_t count) override;
    // Checks the entry (3: the mixed mark); a mark fetches the current value to sample, no mark
    // empties it.
    void SetMark(int32_t index, int32_t mark) override;
    LRESULT Measure(MEASUREITEMSTRUCT* measure, int32_t* flags) override;
    LRESULT Draw(DRAWITEMSTRUCT* draw, int32_t* flags) override;
    LRESULT Idle(WPARAM, LPARAM) override { return 0; }
    void ExitMenuLoop() override {}

    const TValue& OtherValue() const { return otherValue; }

private:
    ICommandGetValue* getter = nullptr; // counted
    TValue otherValue;
};

class CWinGridUICustomItemHandler : public CWinCustomItemHandler {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CWinGridUICustomItemHandler(const CObject* owner);
    ~CWinGridUICustomItemHandler() override;

    using CWinCustomItemHandler::Attach;
    // Also reads the cell size and the gap between cells.
    void Attach(Sorvex::ISorvexGridUI* grid, IVLUnknown* listItem) override;

    // The entry stands for one item per value of the grid.
    int32_t Count() override;
    void ClearMarks(int32_t first, int32_t count) override;
    // Cell `index` (from 1) gets the mark; 0 takes it away.
    void SetMark(int32_t index, int32_t mark) override;
    LRESULT Measure(MEASUREITEMSTRUCT* measure, int32_t* flags) override;
    // Draws the cells and their marks; while the entry is selected it asks for idle calls.
    LRESULT Draw(DRAWITEMSTRUCT* draw, int32_t* flags) override;
    // The cell under the pointer becomes the hovered one.
    LRESULT Idle(WPARAM wParam, LPARAM lParam) override;
    void ExitMenuLoop() override;

    // Performs the hovered cell's value (the value index plus the cell's number less one);
    // nothing while no cell is hovered.
    int32_t Perform(CObject* context, const TValue* value, int16_t index, uint16_t flags) override;
    void GetHelpText(CObject* context, const TValue* value, int16_t index, uint16_t flags,
                     CStr* text1, CStr* text2) override;

    // The cell (from 1) at a point of the menu window, 0 for none.
    int32_t CellAt(POINT point) const;
    // A cell's rectangle relative to the entry's top-left corner (16.16).
    ::TRect CellRect(int32_t cell) const;
    // Changes the hovered cell, redrawing the two cells' surroundings.
    void Hover(int32_t cell);
    int32_t Hovered() const { return hovered; }
    Fixed Gap() const { return gap; }
    int16_t Columns() const { return columns; }
    int16_t Rows() const { return rows; }
    int32_t MarkOf(int32_t cell) const;
    HWND MenuWindow() const { return menuWindow; }
    RECT ItemRect() const { return itemRect; }

private:
    struct TMark {
        int16_t cell = 0;
        int16_t mark = 0;
    };
    void Layout();
    // The cells and their marks, the entry's top-left corner at `origin` (pixels of the context).
    void DrawCells(HDC context, HWND window, POINT origin);
    void DrawMarks(HDC context, POINT origin);

    Fixed cellWidth = 0;
    Fixed cellHeight = 0;
    Fixed gap = 0;
    int16_t columns = 1;
    int16_t rows = 0;
    int16_t hovered = 0;
    HWND menuWindow = nullptr;
    RECT itemRect{};
    std::vector<TMark> marks;
};

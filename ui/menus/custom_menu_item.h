// ICustomMenuItem: a menu entry the program draws itself (a value sample, a grid of samples). The
// menu inserts it as an owner-drawn native item whose item data is this interface and tells it
// where it stands; the menu window procedure hands it the measuring, the drawing, the idle calls
// of the open menu and the end of the menu loop.
#pragma once

#include "core/kernel/interfaces.h"
#include "host/window/window_types.h"

#include <cstdint>

struct MEASUREITEMSTRUCT;
struct DRAWITEMSTRUCT;

// {F654C4C4-8CC6-11D6-9041-000A27E132D0}
inline constexpr TGUID IID_ICustomMenuItem = {
    0xF654C4C4, 0x8CC6, 0x11D6, {0x90, 0x41, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// The flags Draw may set: send the item idle calls while the menu is open, or stop them.
constexpr int32_t kCustomItemWantsIdle = 1;
constexpr int32_t kCustomItemStopsIdle = 2;

namespace Sorvex::Win {

class ICustomMenuItem : public IVLUnknown {
public:
    // The native menu and the item's native position in it (from 0, as the by-position calls
    // take it; told again whenever entries before it come or go); Detach clears the menu.
    virtual void Attach(HMENU menu, int32_t position) = 0;
    virtual void SetPosition(int32_t position) = 0;
    virtual void Detach() = 0;
    // How many items of its slot the entry stands for.
    virtual int32_t Count() = 0;
    virtual void ClearMarks(int32_t first, int32_t count) = 0;
    virtual void SetMark(int32_t index, int32_t mark) = 0;
    // Answer the message's result (1).
    virtual LRESULT Measure(MEASUREITEMSTRUCT* measure, int32_t* flags) = 0;
    virtual LRESULT Draw(DRAWITEMSTRUCT* draw, int32_t* flags) = 0;
    virtual LRESULT Idle(WPARAM wParam, LPARAM lParam) = 0;
    virtual void ExitMenuLoop() = 0;

protected:
    ~ICustomMenuItem() = default;
};

} // namespace Sorvex::Win

// XQTWinDriver: the quick typer's input context for one text. While active it owns the main
// thread's keyboard and mouse through thread hooks and turns them into editing of the
// quick-typing state, which the text shows as a composition: characters go into the key, the
// arrows move the caret, Return commits, Escape cancels, the space commits at the key's end
// (and then types the space). When the typing ends the text gets its previous input context
// back. At most one driver is active in the program.
#pragma once

#include "core/kernel/interface_impl.h"
#include "host/window/window_types.h"
#include "text/editing/input_method.h"

class XQTState;

namespace Sorvex::Win {

// The codes the keyboard hook gives the left and right arrows and the forward delete.
constexpr char16_t kQTKeyLeft = 28;
constexpr char16_t kQTKeyRight = 29;
constexpr char16_t kQTKeyDelete = 127;

class XQTWinDriver final : public XBase<TInterfaceList<IIMContext>> {
public:
    // A null client throws 0x80041018, one without an input-method client 0x8003B018.
    XQTWinDriver(IVLUnknown* client, IIMContext* inner);
    ~XQTWinDriver() override;

    // Another driver active: 0x8003B018.
    void Activate() override;
    void CloseCandidateList() override {}
    void EndComposition(bool cancel) override;
    void Reserved() override {}
    bool ClauseInfo(int32_t index, int32_t* start, int32_t* end, int32_t* attribute) override;
    int32_t CursorOffset() override;

    void Deactivate();
    // The key and mouse handlers, as the hooks call them; true when the input was used.
    bool HandleKey(char16_t code);
    bool HandleMouse(uint32_t message, POINT screen);

    XQTState* State() const { return state; }
    static XQTWinDriver* Active();

private:
    static LRESULT KeyboardHook(int32_t code, WPARAM wParam, LPARAM lParam);
    static LRESULT MouseHook(int32_t code, WPARAM wParam, LPARAM lParam);

    IIMClient* client = nullptr; // counted
    IIMContext* inner = nullptr; // counted
    XQTState* state = nullptr;   // counted
    HHOOK keyHook = nullptr;
    HHOOK mouseHook = nullptr;
    bool started = false;
    bool dragging = false;
};

} // namespace Sorvex::Win

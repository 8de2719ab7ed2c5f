// CPipeCommand and CCutPipeCommand: the tools with which the user links text frames into a
// text-flow chain and cuts the links again. While either is the current tool the links of all
// chains are shown. With the link tool the user presses the mouse on a frame and releases it
// on another: the second frame follows the first in the first frame's chain, the first is put
// in front of a chain that starts at the second, or the two start a new chain. With the cut
// tool a click on a drawn link cuts it.
#pragma once

#include "components/commands/mouse_command.h"
#include "graphics/shapes/shape.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>

class CMivoDocument;
class TToken;

constexpr uint32_t kCPipeCommandClassTag = 0x01470842;
constexpr uint32_t kCCutPipeCommandClassTag = 0x014A2042;
// The command tags of the two tools.
constexpr uint32_t kCmdLinkChain = 0x0146C024;
constexpr uint32_t kCmdCutChain = 0x014A2024;
// Command flag: the tool links sideways.
constexpr uint16_t kPipeCommandHori = 0x0100;

class CPipeCommand : public CMouseCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPipeCommand(int16_t resourceNumber, CObject* target, const TResSpec* cursor, uint16_t flags);

    int32_t HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                            uint8_t modifiers, int32_t clicks, TEventData* event) override;

    bool Horizontal() const { return (Flags() & kPipeCommandHori) != 0; }
    // Whether the modifier keys ask the tool to cut the link after the source rather than make
    // one (the program's modification table for the tool).
    static bool CutMode(uint8_t modifiers);

    // Links the target container after the source (the source's chain goes on in it, the
    // source is put in front of a chain that starts at it, or the two make a new chain); with
    // `cut` and no target the link after the source is cut. A source that belongs to a chain
    // following a master chain is refused (0x8146C048), as is a link that would loop.
    static void LinkContainers(CMivoDocument* document, const TToken& source, const TToken* target,
                               bool cut, bool hori);

protected:
    void Activated(bool on, CMouseCommand* other, uint16_t flags) override;

private:
    // The drag from the press at `start` (in the window's coordinates) to the frame under the
    // pointer at its end, anywhere in the window: the window scrolls while the pointer is held
    // near or beyond its edge, a rubber band runs from the press to the pointer and the frame
    // under the pointer is hilited. Answers whether the drag went to its end (false when it was
    // called off with Escape or the other button); *target is the frame under the pointer then
    // (empty: none, as for a release before the pointer left the press), *cut the cut mode at
    // the end (off for such a release).
    bool Track(CView* window, const TPoint& start, uint8_t buttons, uint32_t time,
               uint8_t modifiers, TEventData* event, TToken* target, bool* cut);

    bool shownBefore = false;
};

// The rubber band of a link being drawn: a line from the press to the pointer in
// half-transparent black, drawn over the window in an overlay. It lives as long as its
// references (the tool's and the overlay's).
class XPipeCommandMouseFeedback final : public Sorvex::IViewOverlayEvents {
public:
    explicit XPipeCommandMouseFeedback(const TPoint& start);
    XPipeCommandMouseFeedback(const XPipeCommandMouseFeedback&) = delete;
    XPipeCommandMouseFeedback& operator=(const XPipeCommandMouseFeedback&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;
    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    void SetLine(TLine* line);
    const RShape& Shape() const { return shape; }

private:
    ~XPipeCommandMouseFeedback() = default;

    int32_t references = 1;
    RShape shape;
};

class CCutPipeCommand : public CMouseCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CCutPipeCommand(int16_t resourceNumber, CObject* target, const TResSpec* cursor,
                    uint16_t flags);

    // A click on a link goes to the chain-drawing behaviour of the view, which cuts it.
    int32_t HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t time,
                            uint8_t modifiers, int32_t clicks, TEventData* event) override;

protected:
    void Activated(bool on, CMouseCommand* other, uint16_t flags) override;

private:
    bool shownBefore = false;
};

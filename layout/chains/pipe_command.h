// CPipeCommand and CCutPipeCommand: the tools with which the user links text frames into a
// text-flow chain and cuts the links again. While either is the current tool the links of all
// chains are shown. With the link tool the user presses the mouse on a frame and releases it
// on another: the second frame follows the first in the first frame's chain, the first is put
// in front of a chain that starts at the second, or the two start a new chain. With the cut
// tool a click on a drawn link cuts it.
#pragma once

#include "components/commands/mouse_command.h"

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

    // Links the target container after the source (the source's chain goes on in it, the
    // source is put in front of a chain that starts at it, or the two make a new chain); with
    // `cut` and no target the link after the source is cut. A source that belongs to a chain
    // following a master chain is refused (0x8146C048), as is a link that would loop.
    static void LinkContainers(CMivoDocument* document, const TToken& source, const TToken* target,
                               bool cut, bool hori);

protected:
    void Activated(bool on, CMouseCommand* other, uint16_t flags) override;

private:
    bool shownBefore = false;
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

// Drag and drop between windows: targets registered for windows hear a drag that enters, moves
// over, leaves or drops on them, and answer the effect they would take. A drag begun in the
// program runs in the modal loop over our windows: the pointer's moves go to the target under
// it, the keys give the MK_ bits (Shift, Control, Alt, the buttons), the button's release drops
// and Escape cancels. The display back end brings other programs' drags to the target under
// the pointer. The dragged data is offered in clipboard formats, rendered when asked.
#pragma once

#include <cstdint>

#include "host/window/clipboard/clipboard.h"
#include "host/window/window_types.h"

constexpr uint32_t kDropEffectNone = 0;
constexpr uint32_t kDropEffectCopy = 1;
constexpr uint32_t kDropEffectMove = 2;
constexpr uint32_t kDropEffectLink = 4;
constexpr uint32_t kDropEffectScroll = 0x80000000;
// The key-state bit of Alt, beside the MK_ bits of the mouse messages.
constexpr uint32_t kMKAlt = 0x0020;

constexpr int32_t kDragDropOk = 0;
constexpr int32_t kDragDropDropped = 0x00040100;
constexpr int32_t kDragDropCancelled = 0x00040101;
constexpr int32_t kDragDropNotRegistered = static_cast<int32_t>(0x80040100);
constexpr int32_t kDragDropAlreadyRegistered = static_cast<int32_t>(0x80040101);
constexpr int32_t kDragDropInvalidWindow = static_cast<int32_t>(0x80040102);
constexpr int32_t kDragDropInvalidArgument = static_cast<int32_t>(0x80070057);

// A window's drop target. Points are screen points; `allowed` are the effects the source
// allows; each answer is the effect the target would take (kDropEffectScroll may be added).
class IHostDropTarget {
public:
    virtual uint32_t DragEnter(IHostClipboardSource& data, uint32_t keys, POINT point,
                               uint32_t allowed) = 0;
    virtual uint32_t DragOver(uint32_t keys, POINT point, uint32_t allowed) = 0;
    virtual void DragLeave() = 0;
    virtual uint32_t Drop(IHostClipboardSource& data, uint32_t keys, POINT point,
                          uint32_t allowed) = 0;

protected:
    ~IHostDropTarget() = default;
};

// The target stays registered until it is revoked or its window goes; the caller keeps it
// alive as long.
int32_t RegisterDragDrop(HWND window, IHostDropTarget* target);
int32_t RevokeDragDrop(HWND window);
// The target of the window under the screen point, or of its nearest ancestor that has one
// (*window: the window registered); null for none.
IHostDropTarget* HostDropTargetAt(POINT point, HWND* window);
// The MK_ bits of the keys and buttons held now.
uint32_t HostDragKeyState();

// Runs a drag of `data` until it drops (kDragDropDropped, *effect the target's) or is cancelled
// (kDragDropCancelled, *effect none). A drag needs a held mouse button: without one it is
// cancelled at once; a move that no longer holds it ends the drag as its release would.
int32_t DoDragDrop(IHostClipboardSource& data, uint32_t allowed, uint32_t* effect);

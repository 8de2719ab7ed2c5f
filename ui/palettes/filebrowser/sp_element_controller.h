// ISPElementController: what the tiles of a file-browser panel and the grid that holds them ask
// of the panel or controller that made them.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CSPController;
class CSPElementView;
class CObject;
class TToken;
class TValue;

namespace Sorvex {

// {DCC68A1B-9C47-11D9-8EEC-000A95A27B30}
inline constexpr TGUID IID_ISPElementController = {
    0xDCC68A1B, 0x9C47, 0x11D9, {0x8E, 0xEC, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

class ISPElementController : public IVLUnknown {
public:
    // The file browser's controller (not counted), or null once the panel is disconnected.
    virtual CSPController* Controller() = 0;
    // The context menu of a tile, or of the empty area when `element` is null, into `out`;
    // false when there is none.
    virtual bool BuildContextMenu(CSPElementView* element, TValue* out) = 0;
    // The tile's element leaves the panel's list: 0, or the status of the refusal.
    virtual int32_t RemoveElement(CSPElementView* element) = 0;
    // Whether the drag (`dragger`, of `source` when it carries a tile, else null) may drop at
    // the gap (0-based: before the element of that place) of the grid; a controller that takes
    // it tells the drag what it takes. The base takes no drops.
    virtual bool AcceptDrag(CObject* /*dragger*/, CSPElementView* /*source*/, int32_t /*gap*/) {
        return false;
    }
    // The token that names the place (0-based gap) of the controller's grid as a drop's
    // target; false when the controller names none.
    virtual bool ElementToken(int32_t /*gap*/, TToken* /*out*/) { return false; }

protected:
    ~ISPElementController() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISPElementController>) {
    return IID_ISPElementController;
}

} // namespace Sorvex

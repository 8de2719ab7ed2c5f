// The framework's drag-source interface: what a drag asks of the thing dragged. Selections
// implement it; a drag finds it through AcquireInterface.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class ISelectionDragger;
class TToken;
class TValue;

namespace Sorvex {

// {5B0E7C31-3F52-4C8A-9E61-2D4A70B1C8E5}
inline constexpr TGUID IID_IDragSource = {
    0x5B0E7C31, 0x3F52, 0x4C8A, {0x9E, 0x61, 0x2D, 0x4A, 0x70, 0xB1, 0xC8, 0xE5}};

class IDragSource : public IVLUnknown {
public:
    // The interface `iid` of the document the dragged pieces are in (one reference), or null.
    virtual IVLUnknown* AcquireDocument(const TGUID& iid) = 0;
    // The value the drag carries; false when nothing is dragged.
    virtual bool GetPropertyValue(TValue* value) = 0;
    // The outline of the drag and, with `withData`, the tokens it carries.
    virtual void PrepareDrag(ISelectionDragger* dragger, bool withData) = 0;
    // The drag ended over `position` with the effect.
    virtual void DropAt(const TToken* position, uint32_t effect, ISelectionDragger* dragger) = 0;

protected:
    ~IDragSource() = default;
};

} // namespace Sorvex

// The scroll synchroniser of one axis of a pane: it keeps the pane's scrolled views, scroll
// bars and rulers at one position. What a ruler needs of it: to be attached and to know the
// position in points.
#pragma once

#include "core/kernel/interfaces.h"

class CObject;

// {71B741D0-2489-11D7-8F04-000393B0893C}
inline constexpr TGUID IID_IVLScrollSynchronizer = {
    0x71B741D0, 0x2489, 0x11D7, {0x8F, 0x04, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

class IVLScrollSynchronizer : public IVLUnknown {
public:
    // A ruler follows the axis (attach) or no longer does.
    virtual void SetRuler(CObject* ruler, bool attach) = 0;
    // The scroll position of the axis, in points.
    virtual double PositionInPoints() = 0;

protected:
    ~IVLScrollSynchronizer() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLScrollSynchronizer>) {
    return IID_IVLScrollSynchronizer;
}

// The scroll synchroniser of one axis of a pane: it keeps the pane's scrolled views, scroll
// bars and rulers at one position. The pane gives it its scrollers and its scroll bar; a ruler
// attaches itself and asks for the position in points.
#pragma once

#include "core/kernel/interfaces.h"

class CObject;
class CView;

// {71B741D0-2489-11D7-8F04-000393B0893C}
inline constexpr TGUID IID_IVLScrollSynchronizer = {
    0x71B741D0, 0x2489, 0x11D7, {0x8F, 0x04, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

class IVLScrollSynchronizer : public IVLUnknown {
public:
    // A scroller of the pane follows the axis from now on (other views are ignored).
    virtual void AddScroller(CView* view) = 0;
    // A ruler follows the axis (attach) or no longer does.
    virtual void SetRuler(CObject* ruler, bool attach) = 0;
    // The view of the axis's bar; nothing to do with it so far.
    virtual void AttachBarView(CView* view) = 0;
    // The scroll bar of the axis: it shows the synchroniser's range and sends it its actions.
    virtual void AttachScrollbar(IVLUnknown* bar) = 0;
    // Takes the position of another synchroniser of the same kind; false for any other.
    virtual bool CopyPosition(IVLScrollSynchronizer* other) = 0;
    // The scroll position of the axis, in points.
    virtual double PositionInPoints() = 0;

protected:
    ~IVLScrollSynchronizer() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLScrollSynchronizer>) {
    return IID_IVLScrollSynchronizer;
}

// The interface lookup of a synchroniser: its own interface, or its scroll events for theirs,
// for the zombie question and for IVLUnknown (with a reference); null for any other.
IVLUnknown* AcquireSynchronizerPart(IVLScrollSynchronizer* synchronizer, IVLUnknown* events,
                                    const TGUID& iid);

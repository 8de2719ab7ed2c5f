// What a split-panes container asks of each of its panes: to split itself, to take over what a
// neighbour shows before the neighbour goes, to be the active pane and to show a bar view.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CView;

namespace Sorvex {

// {B1E85C11-2329-11D7-9C8F-000393B0893C}
inline constexpr TGUID IID_ISplitPane = {
    0xB1E85C11, 0x2329, 0x11D7, {0x9C, 0x8F, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

class ISplitPane : public IVLUnknown {
public:
    // The new pane of a split of this pane along `axis` at `position` (given the new pane made
    // for the previous row or column of the same split, or null); one reference.
    virtual CView* SplitPane(int32_t axis, int32_t position, CView* previousNew) = 0;
    // Takes over what `other` shows in its bars before `other` goes away.
    virtual void AbsorbPane(int32_t axis, CView* other) = 0;
    virtual void SetPaneActive(bool active) = 0;
    virtual bool IsPaneActive() = 0;
    // Installs a bar view (null removes it).
    virtual void SetPaneBarView(CView* view, int32_t index) = 0;

protected:
    ~ISplitPane() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::ISplitPane>) {
    return Sorvex::IID_ISplitPane;
}

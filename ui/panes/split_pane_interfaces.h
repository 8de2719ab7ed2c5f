// What a split-panes container asks of each of its panes: to split itself, to take over what a
// neighbour shows before the neighbour goes, to be the active pane and to show a bar view.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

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

// {B1E85C12-2329-11D7-9C8F-000393B0893C}
inline constexpr TGUID IID_ISplitPanesContainer = {
    0xB1E85C12, 0x2329, 0x11D7, {0x9C, 0x8F, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// What a pane and the window's builder ask of the split panes: to show a bar view in one pane
// and to make a pane the active one.
class ISplitPanesContainer : public IVLUnknown {
public:
    // Keeps the view for the index (null forgets it) and hands it to the pane that shows it.
    virtual void SetBarView(CView* view, int32_t index) = 0;
    // Ignored unless the view is one of the panes and not already active.
    virtual void SetActivePane(CView* view) = 0;

protected:
    ~ISplitPanesContainer() = default;
};

// {B1E85C13-2329-11D7-9C8F-000393B0893C}
inline constexpr TGUID IID_ISetFocusView = {
    0xB1E85C13, 0x2329, 0x11D7, {0x9C, 0x8F, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// What a view that holds a focus asks of the pane around it when the focus moves into it.
class ISetFocusView : public IVLUnknown {
public:
    virtual void SetFocusView(CView* view) = 0;

protected:
    ~ISetFocusView() = default;
};

} // namespace Sorvex

// {F63CB544-2322-11D7-9C46-000393B0893C}
inline constexpr TGUID IID_ISorvexPaneSeparatorEvents = {
    0xF63CB544, 0x2322, 0x11D7, {0x9C, 0x46, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {AF54F5D9-2315-11D7-AD94-000393B0893C}
inline constexpr TGUID IID_ISorvexPaneSeparatorImpl = {
    0xAF54F5D9, 0x2315, 0x11D7, {0xAD, 0x94, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// Where a split box hands its mouse downs: the split panes around it.
class ISorvexPaneSeparatorEvents : public IVLUnknown {
public:
    // A press on the split box `box` of `axis` (0 columns, 1 rows) at `point` (in the box's
    // coordinates).
    virtual void TrackSplitBox(CView* box, int32_t axis, int32_t buttons, const TPoint* point,
                               uint32_t time, uint32_t modifiers, int32_t clickCount) = 0;

protected:
    ~ISorvexPaneSeparatorEvents() = default;
};

// The platform side of a split box: it gives the box its look and size and hands the presses on
// it to the split panes.
class ISorvexPaneSeparatorImpl : public IVLUnknown {
public:
    // Attaches to the box; `horizontal` for a box that splits into rows (a separator lying
    // between panes above each other).
    virtual void Init(CView* box, bool horizontal) = 0;
    // The split panes the box's presses go to, with a reference (null lets them go).
    virtual void SetEvents(ISorvexPaneSeparatorEvents* events) = 0;

protected:
    ~ISorvexPaneSeparatorImpl() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::ISplitPane>) {
    return Sorvex::IID_ISplitPane;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::ISetFocusView>) {
    return Sorvex::IID_ISetFocusView;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::ISplitPanesContainer>) {
    return Sorvex::IID_ISplitPanesContainer;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexPaneSeparatorEvents>) {
    return IID_ISorvexPaneSeparatorEvents;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexPaneSeparatorImpl>) {
    return IID_ISorvexPaneSeparatorImpl;
}

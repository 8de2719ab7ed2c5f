// The marching-ants outline of a view as the class factory makes it for kAntsClassId. This form
// keeps the view, the hilite mode and the outline's shape and repaints the outline's area of the
// view when they change; the dashes that march on a timer over the window's back buffer come with
// the window behaviours' own work.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/views/ants_interfaces.h"

#include <cstdint>

namespace Sorvex::Win {

class XWinAnts final : public XBase<TInterfaceList<IAnts>> {
public:
    XWinAnts() = default;
    ~XWinAnts();

    void AttachTo(CView* view) override;
    void SetKind(int32_t kind) override;
    void Remove() override;
    void SetClipToSuperView(bool on) override { clipToSuperView = on; }
    void SetShape(const RShape* shape, int32_t mode) override;
    void Stop() override;

    CView* View() const { return view; }
    int32_t Kind() const { return kind; }
    const RShape& Shape() const { return shape; }
    bool Running() const { return running; }

private:
    void Repaint();

    CView* view = nullptr; // counted while attached
    int32_t kind = 0;
    RShape shape;
    bool clipToSuperView = false;
    bool running = false;
};

} // namespace Sorvex::Win

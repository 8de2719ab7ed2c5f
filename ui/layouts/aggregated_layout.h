// CAggregatedLayout: the base of layouts that measure and place their container themselves
// through the layout service. Such a layout joins the container's aggregate and answers the
// container's measuring interface (IComplexLayoutable) there; once it is a member, its
// interfaces and references go to the aggregate, which keeps it until the view lets it go. So
// whoever made the layout lets go of it as soon as the view holds it: a reference kept past
// SetLayout(nullptr) would name a layout that is gone. LayoutSelf does nothing: the service
// calls Measure and Arrange.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/layout/layout_interfaces.h"
#include "ui/views/layout/layout.h"

class CAggregatedLayout : public CLayout {
public:
    explicit CAggregatedLayout(const CObject* owner) : CLayout(owner) {}

    // Before joining an aggregate the layout answers its measuring interface itself.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;
    IVLUnknown* InnerAcquireInterface(const TGUID& iid, bool* ownCount);
    // Null: 0x80041018; an object without IAggregate: CMissingInterface.
    void AddToAggregate(IVLUnknown* aggregate) override;
    void LayoutSelf(CView*, TLayoutPB*) override {}

    // The view whose aggregate the layout joined, or null.
    CView* Container();

protected:
    // The container's size under the constraints, into the results (preferred or desired).
    virtual void Measure(int8_t kindX, float valueX, int8_t kindY, float valueY, bool preferred,
                         Sorvex::ILayoutSession* session, Sorvex::ILayoutResults* results) = 0;
    // Places the sub-views within the size through their elements of the session.
    virtual void Arrange(const Sorvex::TLayoutPoint& size, Sorvex::ILayoutSession* session) = 0;

private:
    class XMeasuring final : public Sorvex::IComplexLayoutable {
    public:
        explicit XMeasuring(CAggregatedLayout* layout) : layout(layout) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return layout->AcquireInterface(iid);
        }
        int32_t AddRef() override { return layout->AddRef(); }
        int32_t Release() override { return layout->Release(); }
        bool IsLayoutValid() override;
        void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                         Sorvex::IAxisConstraints* axis, bool preferred,
                         Sorvex::ILayoutSession* session, Sorvex::ILayoutResults* results) override;
        void Layout(const Sorvex::TLayoutPoint& size, uint32_t flags,
                    Sorvex::IAxisConstraints* axis, IVLUnknown* layoutData,
                    Sorvex::ILayoutSession* session) override;

    private:
        CAggregatedLayout* layout;
    };

    IVLUnknown* aggregate = nullptr; // not counted: the aggregate holds the layout
    Sorvex::TBehaviorUnknown<CAggregatedLayout> aggregatee{this};
    XMeasuring measuring{this};
};

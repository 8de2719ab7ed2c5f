/*
 * Routes the layout's interface and reference calls to the aggregate it has joined, or to its own
 * CObject count before that. The layout service reaches it through the measuring member, which
 * forwards sizes to the derived class's Measure and Arrange. AddToAggregate is the turning point:
 * it sets the pointer that the other methods test.
 */
#include "ui/layouts/aggregated_layout.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "ui/views/view.h"

IVLUnknown* CAggregatedLayout::AcquireInterface(const TGUID& iid) {
    if (aggregate) return aggregate->AcquireInterface(iid);
    return InnerAcquireInterface(iid, nullptr);
}

int32_t CAggregatedLayout::AddRef() {
    return aggregate ? aggregate->AddRef() : CObject::AddRef();
}

int32_t CAggregatedLayout::Release() {
    return aggregate ? aggregate->Release() : CObject::Release();
}

// ownCount is false for the measuring interface, whose AddRef goes through the layout to the
// aggregate once joined, and true whenever CLayout is asked, even if it answers null.
IVLUnknown* CAggregatedLayout::InnerAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (ownCount) *ownCount = false;
    if (iid == Sorvex::IID_IComplexLayoutable) {
        measuring.AddRef();
        return &measuring;
    }
    // The aggregate answers as the view: the layout gives away no CObject of its own.
    if (iid == IID_ICObject) return nullptr;
    if (ownCount) *ownCount = true;
    return CLayout::AcquireInterface(iid);
}

void CAggregatedLayout::AddToAggregate(IVLUnknown* joined) {
    if (!joined) ThrowError(kStatusMissing);
    TempRef<Sorvex::IAggregate> registration(
        static_cast<Sorvex::IAggregate*>(joined->AcquireInterface(Sorvex::IID_IAggregate)));
    if (!registration) ThrowMissingInterface(Sorvex::IID_IAggregate);
    // Set before AddMember, so calls that come back during registration already reach the
    // aggregate. A missing IAggregate throws earlier and leaves the layout unjoined.
    aggregate = joined;
    // The aggregate takes the references held so far over: from now on they count on it.
    registration->AddMember(&aggregatee);
}

CView* CAggregatedLayout::Container() {
    if (!aggregate) return nullptr;
    TempRef<ICObject> object(static_cast<ICObject*>(aggregate->AcquireInterface(IID_ICObject)));
    CObject* base = object ? object->BaseObject() : nullptr;
    return base && base->IsA(kCViewClassTag) ? static_cast<CView*>(base) : nullptr;
}

bool CAggregatedLayout::XMeasuring::IsLayoutValid() {
    // Before joining there is no container, so the answer is false.
    CView* view = layout->Container();
    return view && view->IsLayoutValid();
}

void CAggregatedLayout::XMeasuring::CalcDesires(int8_t kindH, float sizeH, int8_t kindV,
                                                float sizeV, uint32_t, Sorvex::IAxisConstraints*,
                                                bool preferred, Sorvex::ILayoutSession* session,
                                                Sorvex::ILayoutResults* results) {
    if (!session) ThrowError(kStatusMissing);
    layout->Measure(kindH, sizeH, kindV, sizeV, preferred, session, results);
}

void CAggregatedLayout::XMeasuring::Layout(const Sorvex::TLayoutPoint& size, uint32_t,
                                           Sorvex::IAxisConstraints*, IVLUnknown*,
                                           Sorvex::ILayoutSession* session) {
    if (!session) ThrowError(kStatusMissing);
    layout->Arrange(size, session);
    // Reached once Arrange returns; if it throws, the view's validity is left as it was.
    if (CView* view = layout->Container()) view->SetLayoutValidity(true);
}

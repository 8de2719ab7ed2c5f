// CJoinedViewBehavior: a view behaviour without a native window that joins the aggregate of the
// view it serves as a member (the implementation objects of the framework's controls). While
// joined, its interfaces and its count are the aggregate's; each subclass answers only its own
// interfaces.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/views/view_behavior.h"

class CJoinedViewBehavior : public CViewBehavior {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;
    // What the aggregate asks of its member: the subclass's own interfaces, else the object's.
    IVLUnknown* InnerAcquireInterface(const TGUID& iid, bool* ownCount);

protected:
    CJoinedViewBehavior(const CObject* view, uint16_t pass) : CViewBehavior(view, pass) {}
    // Joins the aggregate `outer` (null: stays alone); one without IAggregate is the
    // missing-interface exception, named after `who`. Called by the subclass's constructor,
    // once its interfaces can be answered.
    void JoinAggregate(IVLUnknown* outer, const char* who);
    // The subclass's own interface `iid` with a reference, or null.
    virtual IVLUnknown* OwnInterface(const TGUID& iid) = 0;

    IVLUnknown* outer = nullptr; // the aggregate, not counted
    bool joined = false;

private:
    Sorvex::TBehaviorUnknown<CJoinedViewBehavior> aggregateeUnknown{this};
};

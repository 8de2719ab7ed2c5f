// Members that an aggregate adds when several members offer IVLProperty or IViewNotification:
// they gather every offer and pass each call on to all of them.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/view_notification.h"

#include <cstdint>
#include <vector>

namespace Sorvex {

// Gathers the offers of the interface I. The targets count on the aggregate, which gave up
// one count for each (see XAggregate).
template <class I>
class XInterfaceDispatcher : public XAggregatable<TInterfaceList<I, IAggregatee>> {
public:
    using TTargetInterface = I;

    explicit XInterfaceDispatcher(IVLUnknown* aggregate);
    ~XInterfaceDispatcher() override;

    // Once a dispatcher is a member, every later resolution of I gathers the other offers
    // into it and ends with the dispatcher as the only candidate.
    bool CheckCandidates(const TGUID& iid, int32_t pass, int32_t ownIndex,
                         IInterfaceCandidates* candidates) override;
    void DetachInterfaces(bool final) override;

    // Keeps `iface` (an I offered by a member) as the next target.
    void KeepTarget(IVLUnknown* iface);
    int32_t TargetCount() const { return static_cast<int32_t>(targets.size()); }

protected:
    std::vector<I*> targets; // in the order of the members' offers

private:
    bool IsTarget(IVLUnknown* iface, size_t among) const;
};

class XVLPropertyDispatcher final : public XInterfaceDispatcher<IVLProperty> {
public:
    explicit XVLPropertyDispatcher(IVLUnknown* aggregate)
        : XInterfaceDispatcher<IVLProperty>(aggregate) {}

    // The first answer of the targets in order that is not a refusal; a refusal when every
    // target refuses or there is none.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
};

class XViewNotificationDispatcher final : public XInterfaceDispatcher<IViewNotification> {
public:
    explicit XViewNotificationDispatcher(IVLUnknown* aggregate)
        : XInterfaceDispatcher<IViewNotification>(aggregate) {}

    void VisibilityWillChange(bool visible) override;
    void SubViewNotification(int32_t what, CView* subView) override;
};

extern template class XInterfaceDispatcher<IVLProperty>;
extern template class XInterfaceDispatcher<IViewNotification>;

} // namespace Sorvex

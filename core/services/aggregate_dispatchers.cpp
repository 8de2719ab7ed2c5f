#include "core/services/aggregate_dispatchers.h"

#include "core/kernel/object.h"

#include <algorithm>

namespace Sorvex {

template <class I>
XInterfaceDispatcher<I>::XInterfaceDispatcher(IVLUnknown* aggregate)
    : XAggregatable<TInterfaceList<I, IAggregatee>>(aggregate) {}

template <class I>
XInterfaceDispatcher<I>::~XInterfaceDispatcher() {
    DetachInterfaces(true);
}

template <class I>
void XInterfaceDispatcher<I>::KeepTarget(IVLUnknown* iface) {
    targets.push_back(static_cast<I*>(iface));
    iface->AddRef();
    if (this->outer) this->outer->Release();
}

template <class I>
bool XInterfaceDispatcher<I>::IsTarget(IVLUnknown* iface, size_t among) const {
    for (size_t i = 0; i < among && i < targets.size(); ++i)
        if (static_cast<IVLUnknown*>(targets[i]) == iface) return true;
    return false;
}

template <class I>
bool XInterfaceDispatcher<I>::CheckCandidates(const TGUID& iid, int32_t pass, int32_t ownIndex,
                                              IInterfaceCandidates* candidates) {
    if (!(iid == InterfaceIdOf(TInterfaceTag<I>{}))) return false;
    if (pass == 0) return true; // gather in the next pass, when every member has offered
    if (candidates->CandidateCount() <= 1) return false;
    // The offers are taken from the last entry to the first, as clearing entries moves none,
    // but kept in the order of the entries, so that the first member stays the first asked
    // whether the targets were gathered when the dispatcher was made or later.
    const size_t held = targets.size();
    for (int32_t index = candidates->Count(); index >= 1; --index) {
        if (index == ownIndex) continue;
        IVLUnknown* iface = candidates->InterfaceAt(index);
        if (!iface) continue;
        if (!IsTarget(iface, held)) {
            KeepTarget(iface);
            std::rotate(targets.begin() + static_cast<std::ptrdiff_t>(held), targets.end() - 1,
                        targets.end());
        }
        candidates->ClearAt(index);
        iface->Release();
    }
    return false;
}

template <class I>
void XInterfaceDispatcher<I>::DetachInterfaces(bool) {
    while (!targets.empty()) {
        I* target = targets.back();
        targets.pop_back();
        if (this->outer) this->outer->AddRef();
        target->Release();
    }
}

template class XInterfaceDispatcher<IVLProperty>;
template class XInterfaceDispatcher<IViewNotification>;

// Targets are walked by position, the count being read again after each call: a target may
// make the aggregate let go of the targets while it answers.
int32_t XVLPropertyDispatcher::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                           bool flag) {
    for (size_t i = 0; i < targets.size(); ++i) {
        int32_t status = targets[i]->GetProperty(tag, out, parameter, flag);
        if (status != kStatusRefused) return status;
    }
    return kStatusRefused;
}

int32_t XVLPropertyDispatcher::SetProperty(uint32_t tag, const TValue* value,
                                           const TValue* parameter) {
    for (size_t i = 0; i < targets.size(); ++i) {
        int32_t status = targets[i]->SetProperty(tag, value, parameter);
        if (status != kStatusRefused) return status;
    }
    return kStatusRefused;
}

void XViewNotificationDispatcher::VisibilityWillChange(bool visible) {
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i]->VisibilityWillChange(visible);
}

void XViewNotificationDispatcher::SubViewNotification(int32_t what, CView* subView) {
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i]->SubViewNotification(what, subView);
}

} // namespace Sorvex

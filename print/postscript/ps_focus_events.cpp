/*
 * Keeps event sinks in a list and calls them in the order they advised. Advise stores a reference
 * and returns the pointer as the cookie by which Unadvise finds the entry. Fire shares its
 * position through a second list, so Unadvise can correct it in mid-firing.
 */
#include "print/postscript/ps_focus_events.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"

#include <algorithm>

namespace Sorvex {

TPSFocusEventsCP::~TPSFocusEventsCP() {
    for (IPSFocusEvents* sink : sinks)
        sink->Release();
}

void TPSFocusEventsCP::GetConnectionInterface(TGUID* out) {
    if (out) *out = IID_IPSFocusEvents;
}

IVLConnectionPointContainer* TPSFocusEventsCP::GetConnectionPointContainer() {
    if (!container) return nullptr;
    container->AddRef();
    return container;
}

uintptr_t TPSFocusEventsCP::Advise(IVLUnknown* sink) {
    TempRef<IPSFocusEvents> events(sink, IID_IPSFocusEvents);
    sinks.push_back(events.Get());
    return reinterpret_cast<uintptr_t>(events.Forget());
}

void TPSFocusEventsCP::Unadvise(uintptr_t cookie) {
    for (size_t i = 0; i < sinks.size(); ++i) {
        if (reinterpret_cast<uintptr_t>(sinks[i]) != cookie) continue;
        IPSFocusEvents* gone = sinks[i];
        // Leaves the list before Release, which may run sink code that calls back here. If B of A,
        // B, C removes itself while called, the position drops from 2 to 1, where C now stands.
        sinks.erase(sinks.begin() + static_cast<std::ptrdiff_t>(i));
        // A firing standing on or after the removed entry moves with the entries behind it.
        for (size_t* at : iterators)
            if (*at > i) --*at;
        gone->Release();
        return;
    }
}

template <class F>
void TPSFocusEventsCP::Fire(F call) {
    TempRef<IVLConnectionPoint> keep(this, IID_IVLConnectionPoint); // sinks may release us
    size_t at = 0;
    iterators.push_back(&at);
    // Destroyed before keep, so the position is unlinked while the object still lives, even when a
    // sink throws.
    struct TUnlink {
        std::vector<size_t*>* list;
        size_t* at;
        ~TUnlink() { list->erase(std::find(list->begin(), list->end(), at)); }
    } unlink{&iterators, &at};
    // The size is read anew each round, so sinks advised meanwhile are called too.
    while (at < sinks.size()) {
        TempRef<IPSFocusEvents> sink(sinks[at]);
        sink->AddRef();
        ++at; // before the call: a sink removing itself leaves the next one here
        call(sink.Get());
    }
}

void TPSFocusEventsCP::FireClose(IVLUnknown* notifierSource) {
    Fire([&](IPSFocusEvents* sink) { sink->OnFocusClose(notifierSource); });
}

void TPSFocusEventsCP::FireDetach() {
    Fire([](IPSFocusEvents* sink) { sink->OnFocusDetach(); });
}

} // namespace Sorvex

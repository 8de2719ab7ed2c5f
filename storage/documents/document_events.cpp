// The subscribers of a document's events.
#include "storage/documents/document_events.h"

#include "core/kernel/exception.h"

#include <algorithm>

// Each list entry owns one reference, and adding or removing entries adjusts the walks that Fire
// registers, so sinks may change the list while being told.
TDocumentEventsCP::~TDocumentEventsCP() {
    TSinks gone;
    // A Release that calls back into Unadvise finds the list empty, so no reference is dropped
    // twice.
    gone.swap(sinks);
    for (IVLDocumentEvents* sink : gone)
        sink->Release();
}

IVLDocumentEvents* TDocumentEventsCP::Advise(IVLUnknown* sink) {
    IVLUnknown* found = sink ? sink->AcquireInterface(kIID_IVLDocumentEvents) : nullptr;
    if (!found) ThrowMissingInterface(kIID_IVLDocumentEvents);
    auto* events = static_cast<IVLDocumentEvents*>(found);
    sinks.push_back(events);
    // A walk that has passed every sink goes on with the new one.
    const TSinks::iterator added = std::prev(sinks.end());
    for (TWalk* walk : walks)
        if (walk->at == sinks.end()) walk->at = added;
    return events;
}

void TDocumentEventsCP::Unadvise(IVLDocumentEvents* cookie) {
    // A sink advised twice has two entries; one call removes the earlier.
    const TSinks::iterator found = std::find(sinks.begin(), sinks.end(), cookie);
    if (found == sinks.end()) return;
    // Erasing invalidates iterators to this entry, so walks about to tell it step on first.
    for (TWalk* walk : walks)
        if (walk->at == found) ++walk->at;
    IVLDocumentEvents* sink = *found;
    sinks.erase(found);
    sink->Release();
}

void TDocumentEventsCP::EndWalk(TWalk* walk) {
    walks.erase(std::remove(walks.begin(), walks.end(), walk), walks.end());
}

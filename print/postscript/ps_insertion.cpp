/*
 * Sends PostScript insertions to a focus and keeps them in a list ordered by stream position. A
 * notifier may refuse an insertion before it is sent and hears of it afterwards. Two adaptors
 * bridge the older class-based insertions to the interface-based ones: one wraps the insertion for
 * the list, the other wraps the notifier while that insertion is being sent. The list owns one
 * reference to each record's insertion, and sending empties the list as it goes.
 */
#include "print/postscript/ps_insertion.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"

// Consent is the default, so a notifier that overrides nothing lets every insertion through.
bool TPSInsertionNotifier::AboutToSendInsertion(TPSInsertion*, Sorvex::IPSFocus*) {
    return true;
}

void TPSInsertionNotifier::DidSendInsertion(TPSInsertion*, Sorvex::IPSFocus*) {}

void TPSInsertionNotifier::SetTaskText(const CStr&, uint32_t, TPSInsertion*, Sorvex::IPSFocus*) {}

void TPSInsertion::SendInsertion(Sorvex::IPSFocus*, TPSInsertionNotifier*) {}

// The default leaves both out parameters untouched, so callers may read them only after a true
// result.
bool TPSInsertion::HasGraphicalOutput(bool*, ::TRect*) const {
    return false;
}

// The last reference deletes the object, so the count must not be read from the member afterwards.
int16_t TPSInsertion::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

// A refusal skips the completion call as well as the sending.
void TPSInsertion::DoSendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) {
    if (!notifier) {
        SendInsertion(focus, nullptr);
        return;
    }
    if (!notifier->AboutToSendInsertion(this, focus)) return;
    SendInsertion(focus, notifier);
    notifier->DidSendInsertion(this, focus);
}

namespace Sorvex {

// A null insertion is accepted: the adaptor then sends nothing and reports no graphical output.
XOldPSInsertionAdaptor::XOldPSInsertionAdaptor(TPSInsertion* insertion) : insertion(insertion) {
    if (insertion) insertion->AddRef();
}

XOldPSInsertionAdaptor::~XOldPSInsertionAdaptor() {
    if (insertion) insertion->Release();
}

// Calls SendInsertion rather than DoSendInsertion because SendWithConsent already does the asking
// and reporting around this call.
void XOldPSInsertionAdaptor::SendInsertion(IPSFocus* focus, IPSInsertionNotifier* notifier) {
    if (!insertion) return;
    if (notifier) {
        // Lives on the stack, so the insertion must not keep the notifier pointer after it
        // returns.
        TOldPSInsertionNotifierAdaptor adaptor(notifier, this);
        insertion->SendInsertion(focus, &adaptor);
    } else {
        insertion->SendInsertion(focus, nullptr);
    }
}

bool XOldPSInsertionAdaptor::HasGraphicalOutput(bool* transparent, ::TRect* bounds) {
    return insertion && insertion->HasGraphicalOutput(transparent, bounds);
}

} // namespace Sorvex

// Either the constructor throws or the notifier is non-null, which is why the other methods use it
// unchecked. The reference acquired here is given back in the destructor.
TOldPSInsertionNotifierAdaptor::TOldPSInsertionNotifierAdaptor(
    IVLUnknown* source, Sorvex::XOldPSInsertionAdaptor* adaptor)
    : notifier(nullptr), adaptor(adaptor) {
    if (!source) ThrowError(kStatusMissing);
    notifier = static_cast<Sorvex::IPSInsertionNotifier*>(
        source->AcquireInterface(Sorvex::IID_IPSInsertionNotifier));
    if (!notifier) ThrowMissingInterface(Sorvex::IID_IPSInsertionNotifier);
}

TOldPSInsertionNotifierAdaptor::~TOldPSInsertionNotifierAdaptor() {
    notifier->Release();
}

void TOldPSInsertionNotifierAdaptor::SetTaskText(const CStr& text, uint32_t kind, TPSInsertion*,
                                                 Sorvex::IPSFocus* focus) {
    // Passes the wrapping adaptor in place of the old insertion, since the interface notifier
    // knows only the interface kind.
    notifier->SetTaskText(text, kind, adaptor, focus);
}

// Interface pointers to one object can differ in value, so identity is decided on the pointers
// both give for IID_IVLUnknown.
bool SamePSObject(IVLUnknown* a, IVLUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    TempRef<IVLUnknown> ua;
    TempRef<IVLUnknown> ub;
    ua.AcquireFrom(a, IID_IVLUnknown);
    ub.AcquireFrom(b, IID_IVLUnknown);
    return ua.Get() && ua.Get() == ub.Get();
}

// A position below the last one is raised to it: 40 appended after 100 is stored as 100.
void TPSInsertionList::Append(int32_t position, Sorvex::IPSInsertion* insertion) {
    if (!insertion) ThrowError(kStatusMissing);
    // Positions never decrease along the list.
    if (!records.empty() && position < records.back().position) position = records.back().position;
    records.push_back({position, insertion});
    insertion->AddRef();
}

// The new record copies the position of the first match, which keeps the order intact. It lands
// directly behind that match, so two calls with the same existing insertion leave the later one
// first.
bool TPSInsertionList::InsertAfter(Sorvex::IPSInsertion* insertion, IVLUnknown* existing) {
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (!SamePSObject(it->insertion, existing)) continue;
        if (!insertion) ThrowError(kStatusMissing);
        records.insert(std::next(it), {it->position, insertion});
        insertion->AddRef();
        return true;
    }
    return false;
}

// Finds the adaptor wrapping this insertion and removes only the first such record.
bool TPSInsertionList::Remove(TPSInsertion* insertion) {
    for (auto it = records.begin(); it != records.end(); ++it) {
        // Only adaptors are asked: the list holds no other kind that wraps an old insertion.
        auto* adaptor = dynamic_cast<Sorvex::XOldPSInsertionAdaptor*>(it->insertion);
        if (!adaptor || adaptor->Insertion() != insertion) continue;
        // Erasing invalidates the iterator, so the pointer is saved first and released once the
        // record is gone.
        Sorvex::IPSInsertion* held = it->insertion;
        records.erase(it);
        held->Release();
        return true;
    }
    return false;
}

bool TPSInsertionList::Remove(Sorvex::IPSInsertion* insertion) {
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (!SamePSObject(it->insertion, insertion)) continue;
        Sorvex::IPSInsertion* held = it->insertion;
        records.erase(it);
        held->Release();
        return true;
    }
    return false;
}

bool TPSInsertionList::Holds(IVLUnknown* insertion) const {
    for (const TRecord& record : records)
        if (SamePSObject(record.insertion, insertion)) return true;
    return false;
}

void TPSInsertionList::Clear() {
    while (!records.empty()) {
        Sorvex::IPSInsertion* held = records.front().insertion;
        records.pop_front();
        held->Release();
    }
}

namespace {

void SendWithConsent(Sorvex::IPSInsertion* insertion, Sorvex::IPSFocus* focus,
                     Sorvex::IPSInsertionNotifier* notifier) {
    if (!notifier) {
        insertion->SendInsertion(focus, nullptr);
    } else if (notifier->AboutToSendInsertion(insertion, focus)) {
        insertion->SendInsertion(focus, notifier);
        notifier->DidSendInsertion(insertion, focus);
    }
}

} // namespace

// Ignores positions and sends in list order. A refused insertion is dropped too, not kept for a
// later call.
void TPSInsertionList::SendAll(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier* notifier) {
    while (!records.empty()) {
        // Takes over the list's reference without adding one, so popping the record needs no
        // Release.
        TempRef<Sorvex::IPSInsertion> held(records.front().insertion);
        records.pop_front();
        SendWithConsent(held.Get(), focus, notifier);
    }
}

// Copies the source from its start and sends each insertion once the bytes before its position are
// through. With positions 10, 10 and 25 in 40 bytes: copy 10, send two, copy 15, send one, copy
// the last 15. This relies on positions never decreasing.
void TPSInsertionList::Merge(TStream* source, TStream* destination, Sorvex::IPSFocus* focus,
                             Sorvex::IPSInsertionNotifier* notifier) {
    source->SetPos(0);
    int32_t done = 0;
    while (!records.empty()) {
        const TRecord record = records.front();
        // The record leaves the list before it is sent, so that a failing insertion is not
        // sent twice and is released on every path.
        records.pop_front();
        TempRef<Sorvex::IPSInsertion> held(record.insertion);
        // Insertions sharing a position copy nothing between them.
        if (record.position > done) done += source->Copy(record.position - done, destination);
        SendWithConsent(held.Get(), focus, notifier);
    }
    const int32_t rest = source->EoF() - done;
    if (rest > 0) source->Copy(rest, destination);
}

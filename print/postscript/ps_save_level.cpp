/*
 * Collects insertions while the document is being made and writes them when the focus sends the
 * level itself. Each pending entry owns one reference, given up on sending or in the destructor.
 */
#include "print/postscript/ps_save_level.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"

namespace Sorvex {

XPSSaveLevel::XPSSaveLevel(XPSSaveLevel* parent, IPSFocus* focus) : parent(parent) {
    if (parent) parent->AddRef();
    // Recording happens during construction, so the level's place in the output is where it was
    // created.
    if (focus) focus->AddInsertion(this);
}

XPSSaveLevel::~XPSSaveLevel() {
    for (IPSInsertion* insertion : pendingInsertions)
        insertion->Release();
    if (parent) parent->Release();
}

void XPSSaveLevel::SendInsertion(IPSFocus* focus, IPSInsertionNotifier* notifier) {
    // Each is taken off before it is sent, so that it is released on every path.
    while (!pendingInsertions.empty()) {
        TempRef<IPSInsertion> insertion(pendingInsertions.front());
        pendingInsertions.erase(pendingInsertions.begin());
        // An insertion the notifier refuses is dropped, not kept for later; those added during a
        // send are still reached, as the loop tests the vector afresh.
        if (!notifier) {
            insertion->SendInsertion(focus, nullptr);
        } else if (notifier->AboutToSendInsertion(insertion.Get(), focus)) {
            insertion->SendInsertion(focus, notifier);
            notifier->DidSendInsertion(insertion.Get(), focus);
        }
    }
}

void XPSSaveLevel::AddInsertion(IVLUnknown* insertion) {
    TempRef<IPSInsertion> held(insertion, IID_IPSInsertion);
    pendingInsertions.push_back(held.Forget());
}

IPSSaveLevel* XPSSaveLevel::AcquireParent() {
    if (!parent) return nullptr;
    parent->AddRef();
    return parent;
}

// The result carries no reference: the temporary one ends on return, so the caller must keep the
// object alive.
XPSSaveLevel* SaveLevelOf(IVLUnknown* object) {
    if (!object) return nullptr;
    TempRef<IPSSaveLevel> level;
    if (!level.AcquireFrom(object, IID_IPSSaveLevel)) return nullptr;
    // Only this class answers the interface.
    return static_cast<XPSSaveLevel*>(level.Get());
}

} // namespace Sorvex

// A save level of the PostScript output: recorded where it begins (a page set-up, a
// pass-through block), it writes there the insertions added to it later, such as the fonts
// a page downloads, so that they live inside that level's save and restore.
#pragma once

#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_insertion.h"

#include <vector>

namespace Sorvex {

class XPSSaveLevel final : public XBase<TInterfaceList<IPSInsertion, IPSSaveLevel>> {
public:
    // Holds a reference to the parent (may be null) and records itself in the focus.
    XPSSaveLevel(XPSSaveLevel* parent, IPSFocus* focus);

    void SendInsertion(IPSFocus* focus, IPSInsertionNotifier* notifier) override;
    bool HasGraphicalOutput(bool*, ::TRect*) override { return false; }
    void Reserved() override {}
    void AddInsertion(IVLUnknown* insertion) override;
    IPSSaveLevel* AcquireParent() override;

    XPSSaveLevel* Parent() const { return parent; }
    int32_t PendingCount() const { return static_cast<int32_t>(pendingInsertions.size()); }

private:
    ~XPSSaveLevel() override;

    XPSSaveLevel* parent;
    std::vector<IPSInsertion*> pendingInsertions; // a reference each
};

// The save level behind an interface of it, or null when the object is none.
XPSSaveLevel* SaveLevelOf(IVLUnknown* object);

} // namespace Sorvex

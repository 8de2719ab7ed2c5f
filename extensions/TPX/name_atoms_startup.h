// The typography module's start-up action for the program-wide name table: once the service
// registry is there, it registers a name table under the name-atoms service, unless one is
// registered already (its atoms must stay the same for the rest of the run), and withdraws the
// table it registered at shut-down. The spreadsheet module turns its keys into atoms there and
// does not start without it. The glyph-name registry of the typography service interns its
// glyph names in the same table.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/services/startup_actions.h"

class TTPXNameAtomsStartupAction : public Sorvex::TStartupAction {
public:
    TTPXNameAtomsStartupAction() = default;

    // False while there is no service registry; done once a table is registered.
    bool DoStartup() override;
    bool DoShutdown(bool final) override;

    // The table this action registered; null when another was there first.
    IVLUnknown* Registered() const { return registered.Get(); }

private:
    TempRef<IVLUnknown> registered;
};

// The start-up action that binds the typography extension: it keeps the typography service and
// the program's key-name table from the point at which the service is there, fills the 24
// user-interface text styles from the font service once the loom exists, and at shut-down,
// after the application object is gone, drops every font reference before the services go.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/services/startup_actions.h"

class TTPXServiceStartupAction : public Sorvex::TStartupAction {
public:
    TTPXServiceStartupAction() = default;

    // False while the typography service is not there; the action is then offered again at
    // the next start-up point. Done once the user-interface text styles are filled.
    bool DoStartup() override;
    // Waits (false) while the application object lives.
    bool DoShutdown(bool final) override;

    IVLUnknown* TypographyService() const { return typographyService.Get(); }
    IVLUnknown* KeyNames() const { return keyNames.Get(); }

private:
    // Fills styles 1..24 from the font service; a kind the service has no font for stays
    // empty.
    void FillUITextStyles(IVLUnknown* fontService);

    TempRef<IVLUnknown> typographyService;
    TempRef<IVLUnknown> keyNames;
};

// The start-up action that makes the program's script manager. Until it runs, and again after
// the manager is deleted, gScriptMngr is the built-in manager that static initialisation and
// the last steps of quitting use: a null manager would leave every string conversion without
// one.
#pragma once

#include "core/services/startup_actions.h"

class CScriptManager;

class TScriptManagerCreationAction : public Sorvex::TStartupAction {
public:
    // Makes the manager, sets gScriptMngr and moves to the shut-down list.
    bool DoStartup() override;
    // Declines while the application lives; then deletes the manager with its tables and
    // translators and leaves the list.
    bool DoShutdown(bool final) override;

    CScriptManager* Manager() const { return manager; }

private:
    CScriptManager* manager = nullptr;
};

/*
 * Installs a script manager at start-up and, once the application is gone, puts the built-in one
 * back before releasing it, so that gScriptMngr is not left pointing at a deleted manager.
 */
#include "text/encodings/script_manager_startup.h"

#include "runtime/application/application.h"
#include "text/encodings/script_manager.h"

namespace {
TScriptManagerCreationAction sScriptManagerCreationAction;
} // namespace

bool TScriptManagerCreationAction::DoStartup() {
    if (!manager) manager = new CScriptManager;
    gScriptMngr = manager;
    MoveToShutdown();
    return true;
}

bool TScriptManagerCreationAction::DoShutdown(bool) {
    if (gApplication) return false;
    if (gScriptMngr == manager) gScriptMngr = CScriptManager::BuiltIn();
    manager->Release();
    manager = nullptr;
    CScriptManager::FreeTables();
    RemoveFromList();
    return true;
}

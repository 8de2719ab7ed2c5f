/*
 * Constructs the application object unless one already exists, then leaves the start-up action
 * lists.
 */
#include "runtime/app_creation_action.h"

#include "runtime/application.h"

namespace {
TAppCreationAction sAppCreationAction;
} // namespace

bool TAppCreationAction::DoStartup() {
    if (!gApplication) new CApplication; // sets gApplication
    RemoveFromList();
    return true;
}

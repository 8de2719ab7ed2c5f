#include "runtime/entry/app_creation_action.h"

#include "runtime/application/application.h"

namespace {
TAppCreationAction sAppCreationAction;
TAppCreationAction::TMaker sMaker = nullptr;
} // namespace

TAppCreationAction::TMaker TAppCreationAction::SetMaker(TMaker maker) {
    const TMaker before = sMaker;
    sMaker = maker;
    return before;
}

bool TAppCreationAction::DoStartup() {
    if (!gApplication) {
        if (sMaker)
            sMaker(); // sets gApplication
        else
            new CApplication; // sets gApplication
    }
    RemoveFromList();
    return true;
}

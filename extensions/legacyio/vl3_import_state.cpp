/*
 * Saves the program-wide import flag and sets it, switches the building preference on when asked,
 * and puts back what it changed, once.
 */
#include "extensions/legacyio/vl3_import_state.h"

#include "components/styles/style.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"

// Holds can nest: an inner one saves and gives back true, so the flag stays set until the outer
// hold ends.
TVL3ImportStateHold::TVL3ImportStateHold() : savedImportFlag(gImportInProg) {
    gImportInProg = true;
}

TVL3ImportStateHold::~TVL3ImportStateHold() {
    Restore();
}

void TVL3ImportStateHold::TakePreference(CApplication* app) {
    if (!app || preferenceChanged || restored) return;
    TValue current;
    if (app->GetPropertyPreference(kPrefVL3ImportBuilding, &current) != 0) return;
    const bool before = current.GetBoolean();
    const TValue on(kTypeBoolean, 1);
    if (app->SetPropertyPreference(kPrefVL3ImportBuilding, &on) != 0) return;
    application = app;
    savedPreference = before;
    preferenceChanged = true;
}

void TVL3ImportStateHold::Restore() {
    if (restored) return;
    // Set before the store, so the destructor's call after an explicit Restore returns at once.
    restored = true;
    if (preferenceChanged && application) {
        const TValue before(kTypeBoolean, savedPreference ? 1 : 0);
        // The end of an import never throws: a refused store leaves the value as the import
        // set it.
        application->SetPropertyPreference(kPrefVL3ImportBuilding, &before);
    }
    gImportInProg = savedImportFlag;
}

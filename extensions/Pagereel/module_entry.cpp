/*
 * Keeps the extension's domain pointer and adds or removes what the extension gives the
 * application. StartSlideShows installs the formula functions and then attaches a controller;
 * EndSlideShows takes down the show, then the controller, and withdraws the functions last.
 */
#include "extensions/Pagereel/module_entry.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Pagereel/pr_function_group.h"
#include "extensions/Pagereel/present_app_behavior.h"
#include "extensions/Pagereel/show_codes.h"
#include "runtime/application/application.h"

namespace {

CDomain* gPagereelDomain = nullptr;

} // namespace

CDomain* PagereelModuleDomain() {
    return gPagereelDomain;
}

void SetPagereelModuleDomain(CDomain* domain) {
    gPagereelDomain = domain;
}

void StartSlideShows() {
    Pagereel::CPrFunctionGroup::Install();
    CApplication* application = gApplication;
    // The functions are already installed here, even with no application. A controller found by
    // its class tag ends the call, so a second start does not attach another.
    if (!application || application->FindBehavior(Pagereel::kCPresentAppBehaviorClassTag)) return;
    // The controller is made through the constructor registry and lives with the application.
    TempRef<CObject> made;
    if (gConstructorList) {
        TMessage make(Pagereel::kCPresentAppBehaviorClassTag, nullptr);
        made.Attach(gConstructorList->Construct(&make));
    }
    // Covers both a missing registry and one that made an object of another class, so the cast
    // below gets a controller.
    if (!CObject::IsA(made.Get(), Pagereel::kCPresentAppBehaviorClassTag))
        made.Attach(Pagereel::CPresentAppBehavior::Make());
    application->AttachBehavior(static_cast<CBehavior*>(made.Get()));
}

void EndSlideShows() {
    if (Pagereel::CPresentAppBehavior* controller = Pagereel::CPresentAppBehavior::Current()) {
        controller->TearDownShow(true);
        if (controller->Actor()) controller->Remove();
    }
    Pagereel::CPrFunctionGroup::Uninstall();
}

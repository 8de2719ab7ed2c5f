#include "runtime/program_entry.h"

#include "core/class_list.h"
#include "core/exception.h"
#include "core/memory.h"
#include "core/startup_actions.h"
#include "core/system_encodings.h"
#include "core/type_registry.h"
#include "platform/host/float_unit.h"
#include "runtime/application.h"

#include <cstdio>

using Sorvex::TStartupAction;

int VorlanoMain(int, char**) {
    SetFloatUnitProgramMode();
    InitSystemEncodings();
    SetMallocInited(true);
    try {
        // The start-up actions that can run this early (the application object among them).
        TStartupAction::RunStartups();
        // The static registrations have linked themselves in; build the class registry.
        CClassList::FirstStart();
        TStruct::MarkSetupDone();
        // The static converter registrations are all in: turn their list into the hash table.
        TConverterRegistrator::BuildHashTable();
        int classes = 0;
        for (const TStruct* d = TStruct::Head(); d; d = d->next)
            if (d->IsClass()) ++classes;
        std::printf("Vorlano 6: %d classes registered\n", classes);
        TStartupAction::RunStartups();

        TStartupAction::RunShutdowns(false);
        if (gApplication) gApplication->Release();
        TStartupAction::RunShutdowns(false);
        CClassList::ShutDown();
        TStartupAction::RunShutdowns(true);
    } catch (CException* e) {
        e->ErrorAlert(nullptr, kAlertQuiet);
        e->Release();
        return 1;
    }
    return 0;
}

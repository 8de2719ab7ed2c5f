#include "runtime/program_entry.h"

#include "core/kernel/class_list.h"
#include "runtime/crash_handler.h"
#include "runtime/dde_server.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/resources/resource_dict.h"
#include "core/services/startup_actions.h"
#include "core/strings/system_encodings.h"
#include "core/kernel/type_registry.h"
#include "platform/host/crash_report.h"
#include "platform/host/float_unit.h"
#include "platform/host/instance_channel.h"
#include "runtime/application.h"

#include <cstdio>

using Sorvex::TStartupAction;

namespace {

// The single-instance lock is named "<product name>:<product language>", so that builds for
// different languages run side by side.
constexpr char kInstanceLockName[] = "Vorlano:en";

} // namespace

int VorlanoMain(int argc, char** argv) {
    // A crashed run starts the program anew to offer its report; nothing else runs then.
    if (TCrashHandler::RunOffer(argc, argv, HostCrash::AskOnTerminal)) return 0;
    // A second start hands its command line to the running instance and ends.
    HostInstance::TInstanceLock instanceLock(kInstanceLockName);
    if (!instanceLock.Acquire()) {
        SendCommandLineToRunningInstance();
        return 0;
    }
    TCrashHandler crashHandler;
    // After a crash the lock is free while the user is asked about the report.
    HostCrash::CloseOnCrash(instanceLock.Descriptor());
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
        // The resource dictionary: the main program's tables, then those of the extensions.
        TResourceDict::LoadDict();
        TResourceDict::AppendExtensions(nullptr);
        int classes = 0;
        for (const TStruct* d = TStruct::Head(); d; d = d->next)
            if (d->IsClass()) ++classes;
        std::printf("Vorlano 6: %d classes registered\n", classes);
        TStartupAction::RunStartups();

        TStartupAction::RunShutdowns(false);
        if (gApplication) gApplication->Release();
        TStartupAction::RunShutdowns(false);
        TResourceDict::FreeDict();
        CClassList::ShutDown();
        HostCrash::CloseOnCrash(-1);
        instanceLock.Release();
        TStartupAction::RunShutdowns(true);
    } catch (CException* e) {
        e->ErrorAlert(nullptr, kAlertQuiet);
        e->Release();
        return 1;
    }
    return 0;
}

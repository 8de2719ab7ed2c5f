#include "runtime/program_entry.h"

#include "core/class_list.h"
#include "core/exception.h"
#include "core/memory.h"
#include "core/resource_dict.h"
#include "core/system_encodings.h"
#include "core/type_registry.h"
#include "platform/host/float_unit.h"

#include <cstdio>

int VorlanoMain(int, char**) {
    SetFloatUnitProgramMode();
    InitSystemEncodings();
    SetMallocInited(true);
    try {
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
        TResourceDict::FreeDict();
        CClassList::ShutDown();
    } catch (CException* e) {
        e->ErrorAlert(nullptr, kAlertQuiet);
        e->Release();
        return 1;
    }
    return 0;
}

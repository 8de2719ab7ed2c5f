// The loadable chart module: the library made of the module's object files, with its entry
// points (`__QuibExtInit`, `__QuibExtTerm`); the static registrations come with those files.
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/views/chart_mouse_command.h"
#include "extensions/Chartwork/views/chart_switches.h"

CDomain* __QuibExtInit(CDomain* domain) {
    CDomain* started = CgStartModule(domain);
    CgInstallChartMouseCommands(true);
    CgInstallDataPointSymbolCommand(true);
    return started;
}

VL_EXTENSION_ENTRY void __QuibExtTerm();
void __QuibExtTerm() {
    CgInstallDataPointSymbolCommand(false);
    CgInstallChartMouseCommands(false);
    CgEndModule();
}

// What only the loadable module has: its own domain, which its hidden symbols keep apart from the
// program's and which the extension manager hands it on loading. The tests link the module's
// other files into their program, where the program's domain serves.
#include "core/services/class_factory.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/win_font_service.h"
#include "runtime/extensions/extension_entry.h"

CDomain* gOwnDomain = nullptr;

CDomain* __QuibExtInit(CDomain* domain) {
    gOwnDomain = domain;
    return domain;
}

// The module's end, which the program does not call by itself: the typography and font
// services are withdrawn and the domain is marked as ended.
VL_EXTENSION_ENTRY void __QuibExtTerm();
void __QuibExtTerm() {
    TPX::TerminateModule();
}

void ExtensionInitialize() {
    // The program's font service, once started, watches the font folders: the main loop hears
    // of fonts added or removed while it is idle.
    TPX::XWinFontService::WatchWhenStarted(true);
}

void ExtensionTerminate() {
    // Before the main queue goes.
    TPX::XWinFontService::WatchWhenStarted(false);
    if (TPX::XWinFontService* fonts = TPX::XWinFontService::Watching()) fonts->StopWatching();
}

// What only the loadable module has: its own domain, which its hidden symbols keep apart from the
// program's and which the extension manager hands it on loading. The tests link the module's
// other files into their program, where the program's domain serves.
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "extensions/TPX/win_font_service.h"
#include "runtime/extension_entry.h"

CDomain* gOwnDomain = nullptr;

CDomain* __QuibExtInit(CDomain* domain) {
    gOwnDomain = domain;
    // The program's font service watches the font folders from now on: the main loop hears
    // of fonts added or removed while it is idle.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<IVLUnknown> service(
        registry ? registry->AcquireService(TPX::kFontServiceId, TPX::IID_IFontService) : nullptr);
    if (auto* fonts = dynamic_cast<TPX::XWinFontService*>(
            static_cast<TPX::IFontService*>(service.Get())))
        fonts->StartWatching();
    return domain;
}

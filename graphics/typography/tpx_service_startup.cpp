/*
 * Binds the typography and font services in two stages that may fall in different DoStartup calls.
 * First the typography service and the key names are kept; then, once gLoom is set, the
 * user-interface text styles get their fonts and the action moves to shutdown. DoShutdown waits
 * until gApplication is null and releases the fonts before the kept references.
 */
#include "graphics/typography/tpx_service_startup.h"

#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/char_style_hooks.h"
#include "graphics/values/style.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"

namespace {

// The program's one typography start-up action.
TTPXServiceStartupAction sTPXServiceStartupAction;

IVLUnknown* AcquireService(const TGUID& service, const TGUID& iid) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    // The caller owns the reference returned; only the registry's is released here.
    return registry ? registry->AcquireService(service, iid) : nullptr;
}

} // namespace

bool TTPXServiceStartupAction::DoStartup() {
    bool progress = false;
    // Later calls skip this block, so they answer true only when the font stage succeeds.
    if (!typographyService) {
        typographyService.Attach(AcquireService(TPX::kTPXServiceId, IID_IVLUnknown));
        if (!typographyService) return false;
        keyNames.Attach(Sorvex::AcquireProgramNameAtoms(IID_IVLUnknown));
        progress = true;
    }
    if (!gLoom) return progress;
    TempRef<IVLUnknown> fontService(AcquireService(TPX::kFontServiceId, TPX::IID_IFontService));
    if (!fontService) return progress;
    FillUITextStyles(fontService.Get());
    MoveToShutdown();
    return true;
}

void TTPXServiceStartupAction::FillUITextStyles(IVLUnknown* service) {
    auto* fonts = static_cast<TPX::IFontService*>(service);
    fonts->StartUp();
    if (!gUITextStyleHandle) return;
    // The font service's kinds are the styles' numbers.
    for (int32_t kind = 1; kind <= kUITextStyleCount; ++kind) {
        RStyle* handle = gUITextStyleHandle(kind);
        if (!handle) continue;
        TempRef<IVLUnknown> font(fonts->AcquireUIFontInstance(kind, TPX::IID_IFontInstance));
        if (!font) continue;
        auto* data = new Sorvex::TTextStyleDataUIStyle(font.Get());
        // The old record is dropped only with a font in hand, so a kind without one keeps what it
        // had. Init comes before Record() is written.
        handle->Dispose();
        handle->Init();
        handle->Record()->textStyleData = data;
        handle->SetResolutionDependentMetricAllowed(true);
    }
}

bool TTPXServiceStartupAction::DoShutdown(bool) {
    if (gApplication) return false;
    Sorvex::TTextStyleData::ReleaseAllFonts();
    typographyService.Clear();
    keyNames.Clear();
    RemoveFromList();
    return true;
}

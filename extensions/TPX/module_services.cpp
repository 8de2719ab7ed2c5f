#include "extensions/TPX/module_services.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/services/domain_services.h"
#include "core/services/service_registry.h"
#include "extensions/TPX/tpx_service.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/text_style_data.h"
#include "runtime/application/application.h"
#include "runtime/extensions/extension_manager.h"

namespace TPX {

namespace {

constexpr int32_t kStatusNoService = static_cast<int32_t>(0x80041018);

// One interface pointer released at exit.
template <class I>
struct THolder {
    I* held = nullptr;
    void Set(I* object) {
        if (object) object->AddRef();
        I* old = held;
        held = object;
        if (old) old->Release();
    }
    ~THolder() { Set(nullptr); }
};

THolder<Sorvex::IStringAtoms> sStringAtoms;
THolder<IVLUnknown> sGlyphNameService;
TServiceCreationAction sServiceCreationAction;
TFontServiceShutdownAction sFontServiceShutdownAction;

ISorvexServiceRegistry* AcquireRegistry() {
    return static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
}

IVLUnknown* ServiceOf(XTPXServiceImpl* service) {
    return static_cast<ITPXService*>(service);
}

} // namespace

CDomain* ModuleDomain() {
    return gOwnDomain;
}

TServiceCreationAction& ServiceCreationAction() {
    return sServiceCreationAction;
}

IVLUnknown* GlyphNameService() {
    return sGlyphNameService.held;
}

void KeepGlyphNameService(IVLUnknown* service) {
    sGlyphNameService.Set(service);
}

Sorvex::IStringAtoms* StringAtoms() {
    return sStringAtoms.held;
}

void KeepStringAtoms(Sorvex::IStringAtoms* atoms) {
    sStringAtoms.Set(atoms);
}

bool TServiceCreationAction::DoStartup() {
    if (!gQuib || !gQuib->AutomaticExtensionsAreOpen()) return false;
    TempRef<ISorvexServiceRegistry> registry(AcquireRegistry());
    if (!registry) ThrowError(kStatusNoService);
    // The string table first: without it nothing is registered, and the next pass tries
    // again from the start.
    TempRef<Sorvex::IStringAtoms> atoms(static_cast<Sorvex::IStringAtoms*>(
        registry->AcquireService(Sorvex::CLSID_XStringAtoms, Sorvex::IID_IStringAtoms)));
    if (!atoms) ThrowError(kStatusNoService);
    TempRef<XTPXServiceImpl> service;
    service.Attach(new XTPXServiceImpl);
    registry->RegisterService(kTPXServiceId, ServiceOf(service.Get()));
    // The glyph-name table is the program-wide name table: registered once.
    if (!registry->IsServiceRegistered(Sorvex::kNameAtomsServiceId))
        registry->RegisterService(Sorvex::kNameAtomsServiceId, GlyphNameService());
    KeepStringAtoms(atoms.Get());
    MoveToShutdown();
    return true;
}

bool TServiceCreationAction::DoShutdown(bool) {
    if (gApplication) return false;
    TempRef<ISorvexServiceRegistry> registry(AcquireRegistry());
    if (registry && XTPXServiceImpl::Instance())
        registry->UnregisterService(kTPXServiceId, ServiceOf(XTPXServiceImpl::Instance()));
    RemoveFromList();
    return true;
}

namespace {

// Withdraws the registry's font service, which it makes first when `make` and it is not there.
void WithdrawFontService(ISorvexServiceRegistry* registry, bool make) {
    if (!make && !registry->IsServiceRegistered(kFontServiceId)) return;
    TempRef<IVLUnknown> fonts(registry->AcquireService(kFontServiceId, IID_IVLUnknown));
    if (fonts) registry->UnregisterService(kFontServiceId, fonts.Get());
}

} // namespace

bool TFontServiceShutdownAction::DoShutdown(bool) {
    if (gApplication) return false;
    TempRef<ISorvexServiceRegistry> registry(AcquireRegistry());
    if (registry) WithdrawFontService(registry.Get(), false);
    RemoveFromList();
    return true;
}

void UnregisterServices() {
    TempRef<ISorvexServiceRegistry> registry(AcquireRegistry());
    if (!registry) return;
    if (XTPXServiceImpl* service = XTPXServiceImpl::Instance())
        registry->UnregisterService(kTPXServiceId, ServiceOf(service));
    WithdrawFontService(registry.Get(), true);
}

void EndFontServiceAtExit() {
    if (!IsSorvexServiceRegistered(kFontServiceId)) return;
    Sorvex::TTextStyleData::ReleaseAllFonts();
    TempRef<ISorvexServiceRegistry> registry(AcquireRegistry());
    if (registry) WithdrawFontService(registry.Get(), false);
}

void TerminateModule() {
    UnregisterServices();
    gOwnDomain = kModuleDomainEnded;
}

} // namespace TPX

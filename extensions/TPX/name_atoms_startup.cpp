#include "extensions/TPX/name_atoms_startup.h"

#include "core/services/atom_tables.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "extensions/TPX/glyph_names.h"

namespace {

TTPXNameAtomsStartupAction sNameAtomsStartupAction;

ISorvexServiceRegistry* AcquireRegistry() {
    return static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
}

} // namespace

bool TTPXNameAtomsStartupAction::DoStartup() {
    TempRef<ISorvexServiceRegistry> registry(AcquireRegistry());
    if (!registry) return false;
    if (!registry->IsServiceRegistered(Sorvex::kNameAtomsServiceId)) {
        // The glyph-name registry's table when the registry is made (and its table was
        // withdrawn meanwhile), else a new one, which the registry takes when it is made.
        TempRef<IVLUnknown> table;
        if (TPX::TGlyphNameRegistry* glyphs = TPX::XPSStandardEncoding::Existing()) {
            table.Attach(glyphs->Atoms());
            table->AddRef();
        } else {
            table.Attach(static_cast<Sorvex::INameAtoms*>(new Sorvex::XNameAtoms));
        }
        registry->RegisterService(Sorvex::kNameAtomsServiceId, table.Get());
        registered = table;
    }
    MoveToShutdown();
    return true;
}

bool TTPXNameAtomsStartupAction::DoShutdown(bool) {
    if (IVLUnknown* table = registered.Get()) {
        TempRef<ISorvexServiceRegistry> registry(AcquireRegistry());
        if (registry) registry->UnregisterService(Sorvex::kNameAtomsServiceId, table);
        registered.Clear();
    }
    RemoveFromList();
    return true;
}

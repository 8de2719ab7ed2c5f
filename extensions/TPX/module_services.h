// What the typography module makes known to the program beyond its class factories: the
// start-up action that creates and registers the typography service, the glyph-name service and
// the program's string table it keeps, and the unregistration at the module's end.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/services/startup_actions.h"

class CDomain;
namespace Sorvex {
class IStringAtoms;
}

namespace TPX {

// The module's domain (the program's while the module's files are linked into a program).
CDomain* ModuleDomain();
// Marks the module's domain as ended (the value 1 after __QuibExtTerm).
inline CDomain* const kModuleDomainEnded = reinterpret_cast<CDomain*>(1);

// Creates the typography service once the program's automatic extensions are open, registers
// it and the glyph-name service, keeps the program's string table, and waits at shut-down
// while the application object lives before it withdraws the service.
class TServiceCreationAction final : public Sorvex::TStartupAction {
public:
    TServiceCreationAction() : Sorvex::TStartupAction(false) {}

    // False (tried again later) while the extensions are not open. Throws 0x80041018 without
    // the program's string table; nothing is registered then.
    bool DoStartup() override;
    bool DoShutdown(bool final) override;
};

// The module's one action.
TServiceCreationAction& ServiceCreationAction();

// Withdraws the font service once the application object is gone, so that it ends (and lets go
// of the font catalog) before the program does; a service that was never made stays unmade.
class TFontServiceShutdownAction final : public Sorvex::TStartupAction {
public:
    TFontServiceShutdownAction() : Sorvex::TStartupAction(true) {}
    // Waits (false) while the application object lives.
    bool DoShutdown(bool final) override;
};

// The glyph-name service (the glyph-name table) the last typography service took, without a
// new reference, or null.
IVLUnknown* GlyphNameService();
// Replaces the glyph-name service kept (one reference is taken; null lets it go).
void KeepGlyphNameService(IVLUnknown* service);
// The program's string table the start-up action took, or null.
Sorvex::IStringAtoms* StringAtoms();
// Replaces the string table kept (one reference is taken; null lets it go).
void KeepStringAtoms(Sorvex::IStringAtoms* atoms);

// At process exit when the shut-down passes did not run (a failed start): the text styles let go
// of the module's fonts and the font service is withdrawn, so that it ends before the main
// queue it watches goes and lets go of the font catalog.
void EndFontServiceAtExit();

// Withdraws the typography service (when it lives) and the font service (made first when it
// was not) from the service registry; nothing without a registry.
void UnregisterServices();
// The module's end: its services withdrawn, its domain marked as ended. The glyph-name service
// and the PostScript font manager stay registered.
void TerminateModule();

} // namespace TPX

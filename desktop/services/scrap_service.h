// The program's clipboard service: it keeps the current scrap (the clipboard document of the
// last copy, or a channel over what another program put on the system clipboard) and, through
// the OLE manager when it has one, mirrors the program's own scrap onto the system clipboard.
// Installed under kScrapServiceId while the desktop is up.
#pragma once

#include "core/kernel/interface_impl.h"
#include "runtime/hooks/scrap_service.h"

class COleMgr;

namespace Sorvex::Win {

class TWinScrapService final : public XBase<TInterfaceList<IScrapService>> {
public:
    // With a manager (one reference taken) the system clipboard's contents are the first scrap
    // and every later scrap is put on it; without one the scrap stays inside the program.
    explicit TWinScrapService(COleMgr* manager);
    ~TWinScrapService() override;
    TWinScrapService(const TWinScrapService&) = delete;
    TWinScrapService& operator=(const TWinScrapService&) = delete;

    void SetScrap(CObject* scrap) override;
    CObject* AcquireScrap() override;
    // A scrap, and for the channel over another program's clipboard, a type on it.
    bool HasData() override;
    // The scrap's value (its property kPropScrapValue); kStatusRefused without a scrap.
    int32_t GetData(TValue* out) override;
    // Leaves the program's data on the system clipboard for after the program, drops the
    // scrap and lets the manager go.
    void Terminate() override;

private:
    COleMgr* manager = nullptr; // counted
    CObject* scrap = nullptr;   // counted
    bool setUp = false;
};

// Makes the program's clipboard service and registers it; nothing when one is registered.
void InstallScrapService();
// Ends the clipboard service made by InstallScrapService and unregisters it.
void RemoveScrapService();

} // namespace Sorvex::Win

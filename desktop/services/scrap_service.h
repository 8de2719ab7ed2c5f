// The program's clipboard: the service that keeps what the last copy put there (the stand-in
// of its clipboard document) and answers pastes. It lives in the program-wide service registry
// while the frame window lives. Data of other programs is not read from the system clipboard.
#pragma once

#include "core/kernel/interface_impl.h"
#include "runtime/hooks/scrap_service.h"

class CObject;

namespace Sorvex::Win {

class XWinScrapService final : public XBase<TInterfaceList<IScrapService>> {
public:
    bool HasData() override { return scrap != nullptr; }
    // The scrap's transfer value (its property 0x8D81A): the token of its piece.
    int32_t GetData(TValue* out) override;
    void SetScrap(CObject* newScrap) override;
    CObject* AcquireScrap() override;
    // Lets the scrap go.
    void Terminate() { SetScrap(nullptr); }

    ~XWinScrapService() override;

private:
    CObject* scrap = nullptr; // counted
};

// Registers a new clipboard service (once); EndScrapService unregisters and frees it, and
// with it what the clipboard held.
void StartScrapService();
void EndScrapService();

} // namespace Sorvex::Win

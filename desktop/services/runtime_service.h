// The runtime service of the program: the runtime preferences, a collection document kept as
// an XML property list named by the application's standard name 3 with ".xml" in the
// preferences folder, read on first use and saved when the outermost bracket of changes
// closes and at shut-down; and the wait for the display's vertical blank. Made on first
// request through its class factory under kRuntimeServiceId.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/runtime_service.h"
#include "core/services/startup_actions.h"
#include "transfer/files/file_spec.h"

#include <cstdint>

namespace Sorvex {
class ICollectionContainer;
}

// {6A974C2F-AD6B-489C-B93F-688774F42748}
inline constexpr TGUID IID_IWinRuntimeService = {
    0x6A974C2F, 0xAD6B, 0x489C, {0xB9, 0x3F, 0x68, 0x87, 0x74, 0xF4, 0x27, 0x48}};

namespace Sorvex::Win {

class IWinRuntimeService : public IVLUnknown {
public:
    // Waits for the display's next vertical blank; there is no such wait here, so it returns
    // at once.
    virtual void WaitForVerticalBlank() = 0;

protected:
    ~IWinRuntimeService() = default;
};

} // namespace Sorvex::Win

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::Win::IWinRuntimeService>) {
    return IID_IWinRuntimeService;
}

namespace Sorvex::Win {

class XWinRuntimeService final : public XBase<TInterfaceList<IWinRuntimeService, IRuntimeService>> {
public:
    XWinRuntimeService();
    ~XWinRuntimeService() override;

    void WaitForVerticalBlank() override {}

    void Unused(int32_t) override {}
    IVLUnknown* AcquirePreferences(const TGUID& iid) override;
    IVLUnknown* AcquirePreferenceKeys(const TGUID& iid) override;
    void EditPreferences(bool begin) override;

    // The depth of open brackets, and the service's shut-down action (tests).
    int32_t EditCount() const { return editCount; }
    TStartupAction* ShutdownAction() { return &shutdownAction; }

private:
    // Saves the preferences at each shut-down pass once the application is gone or has left
    // its run loop, and lets them go; leaves its list at the final pass.
    class TShutdownAction final : public TStartupAction {
    public:
        explicit TShutdownAction(XWinRuntimeService* service)
            : TStartupAction(true), service(service) {}
        bool DoShutdown(bool final) override;

    private:
        XWinRuntimeService* service;
    };

    // Reads the preferences, or makes them empty, on first use.
    void LoadPreferences();
    // Writes the document when it changed; a cancellation is thrown on, other failures of the
    // program are dropped.
    void SavePreferences();
    // Writes the document beside the file and puts it in the file's place.
    void WriteFile();

    TFileSpec file;
    ICollectionContainer* document = nullptr;
    int32_t editCount = 0;
    bool saveFailed = false; // the last save did not reach the file
    TShutdownAction shutdownAction;
};

} // namespace Sorvex::Win

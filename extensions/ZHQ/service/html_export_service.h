// CHTMLExportService: the web export's one object while the module runs. It enters itself in the
// application's objects under its class id and answers the web-export command: the command's
// query tells whether the selection has anything to export, the command itself makes one export
// session per run.
#pragma once

#include "core/kernel/object.h"
#include "core/services/startup_actions.h"

#include <cstdint>

class TMessage;

namespace ZHQ {

constexpr uint32_t kCHTMLExportServiceClassTag = 0x2B93042;
// The web-export command of the File menu.
constexpr uint32_t kMsgExportWebPage = 0x2B93010;

class CHTMLExportService : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Enters itself in the application's objects (when there is an application).
    CHTMLExportService();
    ~CHTMLExportService() override;

    // The command; its query answers 0 when the selection can give its exportable things, else
    // 0x8003B038. Errors of the session pass through.
    int32_t ExportCommand(TMessage* message);

    // Makes the service at the first start-up point that finds the application; releases it at
    // shut-down.
    class TMyStartupAction : public Sorvex::TStartupAction {
    public:
        TMyStartupAction() = default;
        ~TMyStartupAction() override;
        bool DoStartup() override;
        bool DoShutdown(bool final) override;
        CHTMLExportService* Service() const { return service; }

    private:
        CHTMLExportService* service = nullptr; // one reference once started
    };
    // The module's one start-up action.
    static TMyStartupAction& StartupAction();
};

} // namespace ZHQ

// CPDFExportService: the PDF export's module-wide service. It owns the table of conversion
// methods read from the 'pdfC' resources (created on demand through the class-factory
// service), lists them through two properties, one of which the application forwards so that
// dialogs can fill a pop-up menu of methods, and answers the export command.
#pragma once

#include "core/kernel/object.h"
#include "core/services/startup_actions.h"
#include "extensions/pdfwriter/conversion/conversion_interfaces.h"
#include "extensions/pdfwriter/service/method_record.h"

#include <cstdint>
#include <vector>

class ISorvexFactoryService;
class TMessage;

namespace Pdfwriter {

constexpr uint32_t kCPDFExportServiceClassTag = 0x1C0F042;
// {BD68714E-3081-11D8-8B48-000A958A2DE0}
inline constexpr TGUID kPDFExportServiceId = {
    0xBD68714E, 0x3081, 0x11D8, {0x8B, 0x48, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

constexpr uint32_t kMsgExportPDF = 0x1C07020;
constexpr uint32_t kPropMethodTags = 0x1C0713A;
constexpr uint32_t kPropMethodsProvider = 0x1C0715A;
// What the selection target answers when it has something to print.
constexpr uint32_t kPropPrintTargets = 0x8B01A;
constexpr int32_t kStatusNoConversionMethod = static_cast<int32_t>(0x81C07038);

class CPDFExportService : public CObject, public IConverterService {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Enters itself in the application's objects under its class tag (when there is one).
    CPDFExportService();
    ~CPDFExportService() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    IVLUnknown* AcquireConversionMethod(const TValue* method, const TGUID& iid) override;
    CStr* MethodName(const TGUID& classId) override;

    // The export command; its query answers whether the selection target has print targets.
    int32_t ExportCommand(TMessage* message);

    // The class factories the methods are made by: the program's class-factory service unless
    // one is given (one reference taken; null goes back to the program's).
    void UseFactoryService(ISorvexFactoryService* factories);
    // Adds a method record to the table as the resources would and sorts it again. False for a
    // record that cannot be read, which is left out.
    bool AddMethodRecord(const uint8_t* bytes, int32_t size);
    // Reads the 'pdfC' resources into the table when it is empty.
    void EnsureMethodTable();
    const std::vector<TMethodEntry>& MethodTable() const { return table; }

    // Makes the service once the application exists, registers it in the service registry
    // and as the application's provider of the methods' pop-up list; withdraws both at the end.
    class TMyStartupAction : public Sorvex::TStartupAction {
    public:
        TMyStartupAction() = default;
        ~TMyStartupAction() override;
        bool DoStartup() override;
        bool DoShutdown(bool final) override;
        CPDFExportService* Service() const { return service; }
        int32_t LookupKey() const { return lookupKey; }

    private:
        CPDFExportService* service = nullptr; // one reference once started
        int32_t lookupKey = 0;
    };
    // The module's one start-up action.
    static TMyStartupAction& StartupAction();

private:
    // Makes the entry's method when it is missing; throws when it cannot be made.
    IConversionMethod* MakeMethod(TMethodEntry& entry);

    std::vector<TMethodEntry> table;
    ISorvexFactoryService* factoryService = nullptr; // one reference when given
};

} // namespace Pdfwriter

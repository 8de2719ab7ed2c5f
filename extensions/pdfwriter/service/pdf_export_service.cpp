/*
 * Keeps the table of conversion methods and answers the export command. The table is filled from
 * the resources on first need, and a method object is made later still, when one is first asked
 * for. AcquireConversionMethod hands a method to the sessions, either by class id or as the first
 * one that can run here. ExportCommand answers the command's query or builds a session and runs
 * it. MethodTable gives the table as it stands, so EnsureMethodTable has to come first.
 */
#include "extensions/pdfwriter/service/pdf_export_service.h"

#include "components/commands/list_provider.h"
#include "extensions/pdfwriter/service/methods_list_provider.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/resources/resource_iterator.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"

namespace Pdfwriter {

TClass CPDFExportService::sClass(kCPDFExportServiceClassTag, kCObjectClassTag, 0,
                                 &CPDFExportService::RegisterClass);

namespace {

// Going through uint32_t keeps a negative status as its 32-bit pattern; a direct conversion would
// extend the sign into a wider result.
uintptr_t ExportCommandHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CPDFExportService*>(self)->ExportCommand(message));
}

ISorvexFactoryService* AcquireProgramFactories() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService));
}

} // namespace

void CPDFExportService::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgExportPDF, &ExportCommandHandler);
}

CPDFExportService::CPDFExportService() {
    if (gApplication) gApplication->RegisterObject(kCPDFExportServiceClassTag, this);
}

CPDFExportService::~CPDFExportService() {
    // DoStartup makes a new service before it releases an old one, so the tag may by now name the
    // new object, whose entry has to stay.
    if (gApplication && gApplication->RegisteredObject(kCPDFExportServiceClassTag) == this)
        gApplication->UnRegisterObject(kCPDFExportServiceClassTag);
    table.clear();
    if (factoryService) factoryService->Release();
}

IVLUnknown* CPDFExportService::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IConverterService) {
        CObject::AddRef();
        return static_cast<IConverterService*>(this);
    }
    return CObject::AcquireInterface(iid);
}

void CPDFExportService::UseFactoryService(ISorvexFactoryService* factories) {
    // Taking the new reference before releasing the old keeps the factory service alive when the
    // same one is given again.
    if (factories) factories->AddRef();
    if (factoryService) factoryService->Release();
    factoryService = factories;
}

bool CPDFExportService::AddMethodRecord(const uint8_t* bytes, int32_t size) {
    TMethodEntry entry;
    if (!ReadMethodRecord(bytes, size, &entry)) return false;
    // Once a record is added here, EnsureMethodTable finds the table filled and does not read the
    // resources.
    table.push_back(entry);
    SortMethodTable(table);
    return true;
}

void CPDFExportService::EnsureMethodTable() {
    // An empty table counts as not read yet: when no record was readable, the next call walks the
    // resources again.
    if (!table.empty()) return;
    try {
        ForEachResourceBytes(kResTypeMethodRecord, [this](const uint8_t* bytes, int32_t size) {
            TMethodEntry entry;
            if (ReadMethodRecord(bytes, size, &entry)) table.push_back(entry);
        });
    } catch (CException* e) {
        e->Release(); // resources that cannot be walked hold no methods
    }
    // Also reached after a failed walk, so that records read before the failure are put in order
    // too.
    SortMethodTable(table);
}

// The result is borrowed: the entry keeps the reference, and a caller that holds on to the method
// has to add its own.
IConversionMethod* CPDFExportService::MakeMethod(TMethodEntry& entry) {
    if (entry.method) return entry.method;
    TempRef<ISorvexFactoryService> factories;
    if (factoryService) {
        factories.Assign(factoryService);
    } else {
        factories.Attach(AcquireProgramFactories());
    }
    if (!factories) ThrowError(kStatusBadParameter);
    IVLUnknown* made = factories->CreateInstance(entry.classId, nullptr, IID_IConversionMethod);
    if (!made) ThrowError(kStatusBadParameter);
    entry.SetMethod(static_cast<IConversionMethod*>(made));
    return entry.method;
}

// A value with a class id demands exactly that method; a null or typeless value takes the first in
// table order that can be made and passes CheckAvailable. The named way does not check
// availability, so the session calls CheckAvailable itself on what it gets. A failure is thrown
// and not returned as null.
IVLUnknown* CPDFExportService::AcquireConversionMethod(const TValue* method, const TGUID& iid) {
    EnsureMethodTable();
    IConversionMethod* chosen = nullptr;
    if (method && method->Type() != 0) {
        if (method->Type() != kTypeMethodClassId || !method->payload)
            ThrowError(kStatusNoConversionMethod);
        const TGUID wanted = *reinterpret_cast<const TGUID*>(method->payload);
        for (TMethodEntry& entry : table) {
            if (entry.classId == wanted) {
                chosen = MakeMethod(entry);
                break;
            }
        }
    } else {
        for (TMethodEntry& entry : table) {
            try {
                IConversionMethod* made = MakeMethod(entry);
                made->CheckAvailable();
                chosen = made;
                break;
            } catch (CException* e) {
                e->Release(); // this one cannot run here: try the next
            }
        }
    }
    if (!chosen) ThrowError(kStatusNoConversionMethod);
    IVLUnknown* answer = chosen->AcquireInterface(iid);
    if (!answer) ThrowMissingInterface(iid);
    return answer;
}

// Null stands both for an unknown class id and for an entry without a name; otherwise the caller
// gets a copy to release.
CStr* CPDFExportService::MethodName(const TGUID& classId) {
    EnsureMethodTable();
    for (const TMethodEntry& entry : table)
        if (entry.classId == classId) return entry.name ? CStr::Create(*entry.name) : nullptr;
    return nullptr;
}

int32_t CPDFExportService::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    (void)flag;
    if (parameter) return kStatusRefused;
    switch (tag) {
    case kPropMethodTags: {
        EnsureMethodTable();
        for (TMethodEntry& entry : table) {
            uint32_t methodTag = 0;
            try {
                methodTag = MakeMethod(entry)->MethodTag();
            } catch (CException* e) {
                e->Release(); // a method that cannot be made is left out of the list
                continue;
            }
            if (!out) continue;
            TValue value;
            value.Set(kTypeMethodTag, methodTag);
            static_cast<TValueList*>(out)->AddElement(&value, true);
        }
        return kStatusPropertyAdded;
    }
    case kPropMethodsProvider:
        // Asked without a place for it, nothing is made.
        if (out) {
            EnsureMethodTable();
            SetListProviderValue(out, new TMethodsListProvider(this));
        }
        return kStatusPropertyAdded;
    default:
        return kStatusRefused;
    }
}

int32_t CPDFExportService::SetProperty(uint32_t, const TValue*, const TValue*) {
    return kStatusRefused;
}

int32_t CPDFExportService::ExportCommand(TMessage* message) {
    if (message && message->IsQuery()) {
        // The selection itself answers, through the targeteer's token (the targeteer object
        // answers none of its target's properties).
        const TToken& selection = gSelTargeteer.TargetPiece();
        if (!*selection) return kStatusNotAvailable;
        TValueList targets;
        // The collected list is dropped: the sign of the answer is what counts here.
        const int32_t answer = selection.GetProperty(kPropPrintTargets, &targets, 0, false);
        return answer < 0 ? kStatusNotAvailable : 0;
    }
    TempRef<CPDFSession> session;
    session.Attach(new CPDFSession(this, message));
    // TakeSource comes before Run because it gives the session its source, settings and method;
    // true also merges the remembered settings into the request.
    session->TakeSource(true);
    session->Run(true);
    return 0;
}

} // namespace Pdfwriter

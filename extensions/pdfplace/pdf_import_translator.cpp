#include "extensions/pdfplace/pdf_import_translator.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/os_error.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "extensions/psbridge/psbridge_interfaces.h"
#include "host/processes/job_folder.h"
#include "transfer/files/file_spec.h"

#include <cerrno>

TClass CPDFImportTranslator::sClass(kCPDFImportTranslatorClassTag, kCTranslatorClassTag, 0,
                                    &CPDFImportTranslator::RegisterClass);

namespace {

// The EPS picture reader, which places the converted page.
constexpr uint32_t kCEPSFReaderClassTag = 0x1720842;
constexpr uint32_t kTypeTranslatorsList = 0x23A852;
// What the translate message's elements of the placement are copied from.
constexpr uint32_t kElemDocumentFlag = 0x7D1C7;
constexpr uint16_t kSourceFile = 0x4000;
constexpr int16_t kReadPermission = 33;
constexpr int16_t kWritePermission = 51;
// The name of the EPS file when the PDF's gives none.
constexpr const char* kDefaultEPSName = "eps(wp)";
constexpr size_t kMostEPSNameBytes = 200;

uintptr_t TranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(
        static_cast<CPDFImportTranslator*>(self)->HandleTranslate(message));
}

CObject* MakeTranslator(uintptr_t registry) {
    return new CPDFImportTranslator(reinterpret_cast<CBaseTranslators*>(registry));
}

Sorvex::IPsbridgeInterface* AcquireService() {
    TempRef<ISorvexServiceRegistry> registry;
    registry.Attach(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry.Get()) ThrowError(kStatusPDFMissing);
    TempRef<IVLUnknown> service;
    service.Attach(registry->AcquireService(Sorvex::kPsbridgeServiceId, IID_IVLUnknown));
    if (!service.Get()) ThrowError(kStatusPDFMissing);
    auto* bridge = static_cast<Sorvex::IPsbridgeInterface*>(
        service->AcquireInterface(Sorvex::IID_IPsbridgeInterface));
    if (!bridge) ThrowMissingInterface(Sorvex::IID_IPsbridgeInterface);
    return bridge;
}

void CopyElement(TMessage* from, TMessage* to, uint32_t key) {
    TempRef<TValue> value(from->LookupElement(key));
    if (value.Get()) to->SetElement(key, value.Get(), true);
}

} // namespace

void CPDFImportTranslator::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorsList, 0, 4, 0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &TranslateHandler);
}

std::string CPDFImportTranslator::EPSFileName(const std::string& documentName, int32_t page) {
    std::string name;
    for (const char c : documentName)
        if (c != '/' && c != '\0' && static_cast<unsigned char>(c) >= 0x20) name += c;
    if (name.size() > kMostEPSNameBytes) name.resize(kMostEPSNameBytes);
    while (!name.empty() && name.front() == '.')
        name.erase(0, 1);
    if (name.empty()) name = kDefaultEPSName;
    if (page > 0) {
        name += ',';
        name += std::to_string(page);
    }
    return name;
}

int32_t CPDFImportTranslator::HandleTranslate(TMessage* message) {
    try {
        Translate(message);
    } catch (CException* e) {
        e->SetTaskTag(kPDFImportTask);
        throw;
    }
    return 0;
}

void StopAccessPreview(Sorvex::IPDFAccess* access) noexcept {
    try {
        access->StopPreview();
    } catch (CException* e) {
        e->Release();
    } catch (...) {
    }
}

void CPDFImportTranslator::ChoosePage(TMessage* message, Sorvex::IPDFAccess* access,
                                      TFileSpec* file) {
    TValue held(access);
    message->SetElement(kElemPDFAccess, &held, true);
    TempRef<CStr> name(new CStr);
    if (file) file->FileName(name.Get());
    if (!name->IsEmpty()) {
        TValue named;
        named.Set(name.Get(), kTypeCStr);
        message->SetElement(kElemPDFFileName, &named, true);
    }
    // The access leaves the message with the dialog, however it ends: a message is no place to
    // keep an interface past the question.
    // Its preview rendering ends with the dialog too.
    struct TTakeBack {
        TMessage* message;
        Sorvex::IPDFAccess* access;
        ~TTakeBack() {
            StopAccessPreview(access);
            message->DeleteElement(kElemPDFAccess);
        }
    } takeBack{message, access};
    if (!gApplication) Cancel();
    // With no user to ask, the first page is the answer.
    if (gApplication->AnswersWithoutAsking()) {
        TValue first(kTypeInt32, uintptr_t{1});
        message->SetElement(kElemPDFPage, &first, true);
        return;
    }
    gApplication->AskUser(kPDFPageDialog, gApplication, message);
}

void CPDFImportTranslator::Translate(TMessage* message) {
    if (!message) ThrowError(kStatusPDFMissing);
    TempRef<TValue> flagsValue(message->LookupElement(kElemTranslateFlags));
    if (!flagsValue.Get()) ThrowError(kStatusPDFNotExamined);
    const auto flags = static_cast<uint16_t>(flagsValue->GetIndex());
    // Without a source file there is nothing to place.
    if ((flags & kSourceFile) == 0) return;
    TempRef<TValue> fileValue(message->LookupElement(kElemTranslateFile));
    TFileSpec* file = fileValue.Get() && fileValue->Type() == kFileSpecValueType
                          ? reinterpret_cast<TFileSpec*>(fileValue->payload)
                          : nullptr;
    // A file that is not there, or that the system will not open, is no source.
    TempRef<TStream> pdf;
    try {
        if (file && file->Valid() && file->Exists()) pdf.Attach(file->Open(kReadPermission));
    } catch (CException* e) {
        e->Release();
    }
    if (!pdf.Get()) ThrowError(kStatusPDFNoSource);

    // The document must be readable; a page is chosen among several.
    TempRef<Sorvex::IPDFAccess> access;
    int32_t page = 1;
    bool chosen = false;
    {
        TempRef<Sorvex::IPsbridgeInterface> service(AcquireService());
        access.Attach(static_cast<Sorvex::IPDFAccess*>(service->AcquirePDFAccess(pdf.Get())));
        if (!access.Get()) ThrowError(kStatusPDFMissing);
        const int32_t state = access->GetState();
        if (state & Sorvex::kPDFStateUnknown) ThrowError(kStatusPDFNotExamined);
        if ((state & Sorvex::kPDFStateProtected) || !(state & Sorvex::kPDFStateReadable))
            ThrowError(kStatusPDFUnreadable);
        const int32_t pages = access->CountPages();
        if (pages >= 2) {
            TempRef<TValue> wanted(message->LookupElement(kElemPDFPage));
            if (!wanted.Get()) {
                ChoosePage(message, access.Get(), file);
                wanted.Attach(message->LookupElement(kElemPDFPage));
                if (!wanted.Get()) ThrowError(kStatusPDFMissing);
            }
            page = wanted->GetInt32();
            if (page < 1 || page > pages) ThrowError(kStatusPDFNotExamined);
            chosen = true;
        }
    }

    // The page as an EPS file in a private folder, named as the picture will be.
    HostProcess::TJobFolder folder;
    const int error = folder.Create("vorlano-pdf");
    if (error != 0) ThrowErrno(error);
    TempRef<CStr> documentName(new CStr);
    GetDocName(file, documentName.Get());
    const std::string epsPath =
        folder.FilePath(EPSFileName(documentName->ToUTF8(), chosen ? page : 0));
    if (epsPath.empty()) ThrowError(kStatusPDFMissing);
    {
        TempRef<TStream> eps(TFilePath(epsPath).Create(kWritePermission));
        TempRef<Sorvex::IPsbridgeInterface> service(AcquireService());
        TempRef<Sorvex::IPDFStream2Stream> converter;
        converter.Attach(static_cast<Sorvex::IPDFStream2Stream*>(service->AcquireConverter(
            pdf.Get(), Sorvex::kPDFToEPS, Sorvex::IID_IPDFStream2Stream)));
        if (!converter.Get()) ThrowError(kStatusPDFMissing);
        if (!converter->Convert(eps.Get(), page, 0)) ThrowError(kStatusPDFConversion);
        eps->Close();
    }

    // The EPS picture reader places the file as the request asks.
    TMessage make(kCEPSFReaderClassTag, Registry(), 0, 1, kElemTranslatorRegistry, 2, Registry(),
                  kCBaseTranslatorsClassTag);
    TempRef<CObject> reader(gConstructorList ? gConstructorList->Construct(&make) : nullptr);
    if (!reader.Get()) ThrowError(kStatusPDFMissing);
    TempRef<TMessage> place(new TMessage(kMsgTranslate, this));
    TFileSpec epsSpec;
    epsSpec.SetNativePath(epsPath);
    TValue epsValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(epsSpec)));
    place->SetElement(kElemTranslateFlags, flagsValue.Get(), true);
    place->SetElement(kElemTranslateFile, &epsValue, true);
    for (const uint32_t key : {kElemMode, kElemTranslateTargetToken, kElemTranslateTargetType,
                               kElemDocumentFlag, kElemPlaceCount, kElemTranslateResult})
        CopyElement(message, place.Get(), key);
    const int32_t status = static_cast<int32_t>(reader->Message(place.Get()));
    if (status < 0) ThrowError(status);
    CopyElement(place.Get(), message, kElemTranslateResult);
}

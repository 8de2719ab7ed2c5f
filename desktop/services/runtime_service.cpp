#include "desktop/services/runtime_service.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/streams/file_stream.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"

namespace Sorvex::Win {

namespace {

TSorvexClassFactoryCreater<XWinRuntimeService> sRuntimeServiceCreater(kRuntimeServiceId);

constexpr char16_t kPreferencesExtension[] = u".xml";
// What the new file is called beside the old one until it takes its place.
constexpr char16_t kNewFileSuffix[] = u".new";

ICollectionFormatter* MakeWriter() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    if (!factories) return nullptr;
    return static_cast<ICollectionFormatter*>(factories->CreateInstance(
        CLSID_XXMLCollectionFormatter, nullptr, IID_ICollectionFormatter));
}

bool IsCancellation(CException* e) {
    return e->IsA(kCCancelExceptionClassTag);
}

} // namespace

XWinRuntimeService::XWinRuntimeService() : shutdownAction(this) {}

XWinRuntimeService::~XWinRuntimeService() {
    if (document) document->Release();
}

void XWinRuntimeService::LoadPreferences() {
    if (document) return;
    if (CApplication* app = gApplication) {
        try {
            CStr name;
            app->GetStdName(kStdNameRuntimePreferences, name);
            const std::u16string fileName = name.ToUTF16() + kPreferencesExtension;
            CStr full(fileName.c_str());
            if (app->StdLookupAPrefFile(full, 0, &file)) {
                TempRef<ICollectionService> reader(AcquireCollectionService());
                if (reader) {
                    TFilePath path = file.FilePath();
                    document = static_cast<ICollectionContainer*>(reader->ReadContainer(
                        &path, kCollectionFormatXMLPropertyList, IID_ICollectionContainer, 0));
                }
            }
        } catch (CException* e) {
            e->Release(); // unreadable preferences start empty
        }
    }
    if (document) return;
    TempRef<ICollectionService> reader(AcquireCollectionService());
    if (!reader) ThrowError(kStatusMissing);
    document =
        static_cast<ICollectionContainer*>(reader->CreateContainer(IID_ICollectionContainer, 0));
    if (!document) ThrowError(kStatusMissing);
    if (IVLUnknown* root = document->CreateRoot(kCollectionKindDictionary, IID_IVLUnknown))
        root->Release();
}

IVLUnknown* XWinRuntimeService::AcquirePreferences(const TGUID& iid) {
    LoadPreferences();
    return document->AcquireRoot(iid);
}

IVLUnknown* XWinRuntimeService::AcquirePreferenceKeys(const TGUID& iid) {
    LoadPreferences();
    return document->AcquireNameAtoms(iid);
}

void XWinRuntimeService::EditPreferences(bool begin) {
    if (begin) {
        ++editCount;
        return;
    }
    if (editCount < 1) return;
    if (--editCount == 0) SavePreferences();
}

void XWinRuntimeService::WriteFile() {
    TempRef<ICollectionFormatter> writer(MakeWriter());
    if (!writer) ThrowError(kStatusMissing);
    writer->SetContainer(document);
    // The new text goes beside the file and takes its place only when whole, so that a failed
    // or broken-off write leaves the old preferences as they were.
    TFileSpec beside = file;
    CStr name;
    file.FileName(&name);
    const std::u16string besideName = name.ToUTF16() + kNewFileSuffix;
    CStr besideText(besideName.c_str());
    beside.SetName(&besideText);
    TempRef<TStream> stream(beside.CreateWithArbitrate(kPermReadWriteOnly));
    try {
        writer->WriteTo(stream.Get());
        stream->Flush();
        stream->Close();
        file.Replace(beside, nullptr);
    } catch (...) {
        // A close that fails as the write did (a full disk) still lets the new text go.
        CloseQuietly(stream.Get());
        try {
            beside.Delete();
        } catch (CException* e) {
            e->Release();
        }
        throw;
    }
}

void XWinRuntimeService::SavePreferences() {
    // Writing clears the document's modified mark before the text takes the file's place; a
    // save that failed after that is remembered so that the next close writes again.
    if (!document || !(document->IsModified() || saveFailed) || !file.Valid()) return;
    try {
        WriteFile();
        saveFailed = false;
    } catch (CException* e) {
        saveFailed = true;
        if (IsCancellation(e)) throw;
        e->Release(); // the save stays undone
    }
}

bool XWinRuntimeService::TShutdownAction::DoShutdown(bool final) {
    CApplication* app = gApplication;
    if (!app || app->LeftRun()) {
        if (service->document) {
            // Let go even when the save throws.
            struct TLetGo {
                XWinRuntimeService* service;
                ~TLetGo() {
                    if (service->document) service->document->Release();
                    service->document = nullptr;
                }
            } letGo{service};
            service->SavePreferences();
        }
    }
    if (final) RemoveFromList();
    return false;
}

} // namespace Sorvex::Win

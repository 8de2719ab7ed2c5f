// A version-3 file opened through the version-3 import translator, the whole translate path as
// File > Open runs it: the header, the slot table and the item directory, the new document with
// its pages, the containers and frames of every page converted through the unit readers (texts
// with their anchored frames and groups, sheets, charts, pictures), the groups and text chains
// built, the window set up and the problem list reported. The first byte chooses the three
// import options (bits 0 to 2; bit 3 leaves them out, and nobody answers the options window); the
// rest is the file, written to a folder of the process's own. The program's application runs
// with its modules, the module's resources and the picture module, and its alerts go nowhere.
// Refusals throw the import's codes; nothing may crash, hang or grow without bound, no document
// made may stay open and nothing is left importing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "components/styles/style.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/legacyio/vl3_translator.h"
#include "extensions/tests/legacyio/vl3_module_resources.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/leak_tracking.h"
#include "product/mivo_app.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/mivo_docu_translator.h"

namespace {

// The application, its alerts (the problem list among them) noted nowhere.
class TFuzzMivoApp final : public CMivoApp {
public:
    void PoseAlert(uint32_t, const CStr*, CObject*, bool) override {}
};

// Questions (the options window) are answered with nothing: options still missing keep their
// defaults.
class TNoAnswers final : public IAskUserService {
public:
    void AskUser(uint32_t, CObject*, TRecord*) override {}
};

// The folder of the process's own (its configuration and the file every run writes), removed
// when the process ends.
struct TFuzzFolder {
    TFuzzFolder() {
        const std::filesystem::path memory("/dev/shm");
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory(memory, error)
                                               ? memory
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "vorlano-vl3-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~TFuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// The running program, made once; it ends before the program's own globals go, when the
// process ends. What its start-up keeps for the process's life counts against no input.
struct TImportWorld {
    TImportWorld() {
        TUntrackedBlocks untracked;
        StartKernelOnce();
        setenv("XDG_CONFIG_HOME", (folder.path + "/config").c_str(), 1);
        PinUILanguage("EN");
        module = new TLegacyModuleResources;
        gAskUserService = &answers;
        app = new TFuzzMivoApp;
        app->CreateModules();
        if (app->InitializeModules() != 0) std::abort();
        pictures = new TPictureModule(&module->domains);
        file = folder.path + "/plan.vl3";
    }
    ~TImportWorld() {
        delete pictures;
        app->TerminateModules();
        app->Release();
        delete module;
        gAskUserService = nullptr;
        PinUILanguage("");
    }
    TFuzzFolder folder;
    TNoAnswers answers;
    TLegacyModuleResources* module = nullptr;
    TFuzzMivoApp* app = nullptr;
    TPictureModule* pictures = nullptr;
    std::string file;
};

TImportWorld* gWorld = nullptr;

TImportWorld& World() {
    if (!gWorld) {
        gWorld = new TImportWorld;
        std::atexit([] {
            delete gWorld;
            gWorld = nullptr;
        });
    }
    return *gWorld;
}

// The translate request of File > Open: the file, the options the byte chooses, a result.
TMessage* ImportRequest(const TFileSpec& spec, uint8_t options) {
    auto* request = new TMessage(kMsgTranslate, nullptr);
    TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    request->SetElement(kElemTranslateFile, &fileValue, true);
    if (!(options & 0x08)) {
        const uint32_t keys[] = {kElemVL3FirstOption, kElemVL3PictureOption,
                                 kElemVL3HalfPointOption};
        for (int i = 0; i < 3; ++i) {
            TValue on(kTypeBoolean, uintptr_t((options >> i) & 1));
            request->SetElement(keys[i], &on, true);
        }
    }
    TValue none;
    request->SetElement(kElemTranslateResult, &none, true);
    return request;
}

// Closes the document the request's result names, if any.
void CloseResult(TMessage* request) {
    TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
    if (!result || !TToken::IsToken(result.Get())) return;
    CObject* object = static_cast<TToken*>(result.Get())->Object();
    if (!CObject::IsA(object, kCDocumentClassTag)) return;
    object->AddRef();
    TempRef<CObject> hold(object);
    try {
        static_cast<CDocument*>(object)->CloseDocument();
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

// The program is made before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    TImportWorld& world = World();
    {
        std::ofstream out(world.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    const size_t documentsBefore = world.app->DocumentList().size();
    try {
        TFileSpec spec;
        spec.Set(world.file.c_str());
        TempRef<TMessage> request(ImportRequest(spec, data[0]));
        try {
            TempRef<CVL3Translator> translator(new CVL3Translator);
            translator->Translate(request.Get());
        } catch (CException* e) {
            e->Release();
        }
        CloseResult(request.Get());
    } catch (CException* e) {
        e->Release();
    }
    if (gImportInProg) __builtin_trap();
    if (world.app->DocumentList().size() != documentsBefore) __builtin_trap();
    return 0;
}

// Feeds raw bytes as the user's AutoText file to the quick typer service, as the program reads
// it at start: a file that does not parse, or whose "AutoText" array or its entries have other
// kinds than expected, must leave a clean list (or the empty one), never crash; the keys of
// the list then expand, and the list is written back when the reading cleaned it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "components/collection_list/collection_ui_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "text/editing/quick_typer_service.h"

namespace {

using namespace Sorvex;

// The run's own folder, in plain characters: it is removed as the process ends.
char gFolder[] = "/tmp/vorlano-autotext-XXXXXX";
constexpr char kFileName[] = "/AutoText.xml";

void RemoveFolder() {
    char file[sizeof gFolder + sizeof kFileName + 8];
    std::snprintf(file, sizeof file, "%s%s", gFolder, kFileName);
    std::remove(file);
    std::snprintf(file, sizeof file, "%s%s.new", gFolder, kFileName);
    std::remove(file);
    ::rmdir(gFolder);
}

std::string& File() {
    static std::string path = [] {
        if (!mkdtemp(gFolder)) return std::string("/tmp") + kFileName;
        std::atexit(RemoveFolder);
        return std::string(gFolder) + kFileName;
    }();
    return path;
}

std::string UserFile() {
    return File();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    static const bool hooked = [] {
        TQuickTyperHooks hooks;
        hooks.userFile = &UserFile;
        SetQuickTyperHooks(hooks, true);
        return true;
    }();
    (void)hooked;
    if (FILE* file = std::fopen(File().c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    Guarded([] {
        if (!StartQuickTyperService()) return;
        {
            TempRef<IQTService> service(AcquireQuickTyperService());
            TValue value;
            if (service && service->GetListObject(&value) == 0) {
                auto* list = static_cast<CCollectionUIList*>(value.ObjectPayload());
                volatile size_t seen = 0;
                for (int32_t row = 1; row <= list->Count(); ++row) {
                    CStr key;
                    if (!list->GetCell(row, kPropQTKey, &key)) continue;
                    TempRef<CStr> expansion(service->Expand(&key));
                    if (!expansion) __builtin_trap(); // every key of the clean list expands
                    seen = seen + expansion->ToUTF8().size();
                }
                (void)seen;
            }
        }
        EndQuickTyperService();
    });
    return 0;
}

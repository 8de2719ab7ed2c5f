// Feeds raw bytes as the file browser's settings file: a file that does not parse, or whose
// panel list, recent files, default for New or switches have other kinds or values than
// expected, must give way to the default settings or be read as far as it makes sense, never
// crash. The recent files' menu texts, the default's label and the panels with their grids are
// asked for.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "fuzz/fuzz_kernel.h"
#include "transfer/files/file_spec.h"
#include "ui/palettes/filebrowser/sp_controller.h"
#include "ui/palettes/filebrowser/sp_panel.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "ui/views/view.h"

namespace {

// The run's own folder, in plain characters: it is removed as the process ends.
char gSettingsFolder[] = "/tmp/vorlano-filebrowser-XXXXXX";
constexpr char kSettingsName[] = "/File Browser.xml";

void RemoveSettingsFolder() {
    char file[sizeof gSettingsFolder + sizeof kSettingsName];
    std::snprintf(file, sizeof file, "%s%s", gSettingsFolder, kSettingsName);
    std::remove(file);
    ::rmdir(gSettingsFolder);
}

const std::string& SettingsFile() {
    static const std::string path = [] {
        if (!mkdtemp(gSettingsFolder)) return std::string("/tmp") + kSettingsName;
        std::atexit(RemoveSettingsFolder); // the run leaves no folder behind
        return std::string(gSettingsFolder) + kSettingsName;
    }();
    return path;
}

void AskTheService(CSPService* service) {
    volatile size_t seen = 0;
    const int32_t count = service->RecentCount();
    for (int32_t n = 1; n <= count; ++n) {
        TValue item(kTypeIndex, static_cast<uintptr_t>(n));
        TValue out;
        Guarded([&] { service->GetProperty(kPropSPRecentMenuText, &out, &item, false); });
    }
    seen = seen + service->DefaultLabel().ToUTF8().size();
    seen = seen + (service->HasRecentFilesPanel() ? 1 : 0);
    (void)seen;
}

void ShowThePanels() {
    TempRef<CSPController> controller(new CSPController(nullptr, nullptr));
    for (int32_t i = 0; i < controller->PanelCount(); ++i)
        Guarded([&] {
            TempRef<CView> view(controller->PanelAt(i)->CreatePanelView(nullptr));
            CStr title;
            controller->PanelAt(i)->GetTitle(&title);
        });
    for (int32_t i = 0; i < controller->PanelCount(); ++i)
        controller->PanelAt(i)->Disconnect();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    if (FILE* file = std::fopen(SettingsFile().c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    TFileSpec settings;
    settings.SetNativePath(SettingsFile());
    Guarded([&] {
        if (!CSPService::Start(&settings)) return;
        if (CSPService* service = CSPService::Current()) {
            Guarded([&] { AskTheService(service); });
            Guarded([&] { ShowThePanels(); });
        }
    });
    CSPService::Stop();
    return 0;
}

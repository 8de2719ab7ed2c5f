// Feeds raw bytes as the localized defaults file "FavoriteChars.xml" to the favourite
// characters service: a file that does not parse, or whose "FavoriteChars" dictionary, its
// "Favorites" array or the favourites in it have other kinds than expected, must leave the
// list empty or answer null, never crash. Every shortcut of a few keys is asked.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "components/favorites/favorite_character_service.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"

namespace {

using namespace Sorvex;

class XFuzzPrefs final : public XBase<TInterfaceList<IRuntimeService>> {
public:
    explicit XFuzzPrefs(IMutableDictionary* r) : root(r) { root->AddRef(); }
    ~XFuzzPrefs() override { root->Release(); }
    void Unused(int32_t) override {}
    IVLUnknown* AcquirePreferences(const TGUID& iid) override {
        return root->AcquireInterface(iid);
    }
    IVLUnknown* AcquirePreferenceKeys(const TGUID&) override { return nullptr; }
    void EditPreferences(bool) override {}

private:
    IMutableDictionary* root;
};

// The run's own folder, in plain characters: it is removed as the process ends, after the
// strings of the run are gone.
char gDefaultsFolder[] = "/tmp/vorlano-favorites-XXXXXX";
constexpr char kDefaultsName[] = "/FavoriteChars.xml";

void RemoveDefaultsFolder() {
    char file[sizeof gDefaultsFolder + sizeof kDefaultsName];
    std::snprintf(file, sizeof file, "%s%s", gDefaultsFolder, kDefaultsName);
    std::remove(file);
    ::rmdir(gDefaultsFolder);
}

std::string& DefaultsFile() {
    static std::string path = [] {
        if (!mkdtemp(gDefaultsFolder)) return std::string("/tmp") + kDefaultsName;
        std::atexit(RemoveDefaultsFolder); // the run leaves no folder behind
        return std::string(gDefaultsFolder) + kDefaultsName;
    }();
    return path;
}

std::string DefaultsPath() {
    return DefaultsFile();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    static const bool hooked = (SetFavoriteDefaultsPath(&DefaultsPath), true);
    (void)hooked;
    if (FILE* file = std::fopen(DefaultsFile().c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<ICollectionService> collections(AcquireCollectionService());
    TempRef<IMutableDictionary> root(static_cast<IMutableDictionary*>(
        collections->CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, 0)));
    TempRef<XFuzzPrefs> prefs(new XFuzzPrefs(root.Get()));
    registry->RegisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(prefs.Get()));
    try {
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        TempRef<IFavoriteCharacterService> service(
            static_cast<IFavoriteCharacterService*>(factories->CreateInstance(
                kFavoriteCharacterServiceId, nullptr, IID_IFavoriteCharacterService)));
        if (service) {
            volatile size_t seen = 0;
            for (const uint8_t modifiers : {0x00, 0x01, 0x02, 0x10, 0x13})
                for (int key = 0; key < 128; key += 5) {
                    TempRef<CStr> found(service->FavoriteByShortcut(
                        TFavoriteShortcut{modifiers, static_cast<uint8_t>(key)}));
                    if (found) seen = seen + found->ToUTF8().size();
                }
            (void)seen;
        }
    } catch (CException* e) {
        e->Release();
    }
    registry->UnregisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(prefs.Get()));
    return 0;
}

// The web export module as the program loads it at start-up: the extension manager opens the
// library beside the spreadsheet and picture modules it needs, gives it its domain, and the
// module's descriptor is found through that domain. Loaded before the application exists, its
// class records join the chain and its start-up action waits; the first start-up point that
// finds the application makes the service, which the menus' command then reaches.
#include "core/kernel/class_descriptor.h"
#include "core/kernel/message.h"
#include "core/services/startup_actions.h"
#include "core/tests/exception_expect.h"
#include "extensions/tests/module_load_fixture.h"
#include "runtime/application/application.h"
#include "runtime/entry/app_creation_action.h"
#include "runtime/tests/dispatch_fixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

class ZHQModuleLoadTest : public ModuleLoadTest {
protected:
    ZHQModuleLoadTest()
        : ModuleLoadTest("ZHQ", std::vector<std::string>{"Spreadsheet", "Picture"}) {}
};

TEST_F(ZHQModuleLoadTest, TheModuleLoadsBesideTheModulesItNeeds) {
    CDomain* domain = LoadWithProvider();
    ASSERT_NE(domain, nullptr);
    void* handle = dlopen(LibraryFile().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the library was not loaded";
    EXPECT_NE(dlsym(handle, "__QuibExtInit"), nullptr);
    EXPECT_NE(dlsym(handle, "__QuibExtTerm"), nullptr);
    dlclose(handle);
}

TEST_F(ZHQModuleLoadTest, TheServiceIsMadeAtTheFirstStartUpPointAfterTheApplication) {
    constexpr uint32_t kServiceClass = 0x2B93042;
    constexpr uint32_t kSessionClass = 0x2B93842;
    constexpr uint32_t kExportCommand = 0x2B93010;
    ASSERT_EQ(gApplication, nullptr);
    ASSERT_NE(LoadWithProvider(), nullptr);
    void* handle = dlopen(LibraryFile().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    for (const uint32_t tag : {kServiceClass, kSessionClass}) {
        TStruct* record = TStruct::FindClassInfo(tag);
        ASSERT_NE(record, nullptr) << std::hex << tag;
        EXPECT_EQ(record->base, TStruct::FindClassInfo(kCObjectClassTag)) << std::hex << tag;
    }
    // The program's own action that makes the application makes none here: the module's action
    // finds no application and waits.
    const TAppCreationAction::TMaker maker =
        TAppCreationAction::SetMaker([]() -> CApplication* { return nullptr; });
    Sorvex::TStartupAction::RunStartups();
    TAppCreationAction::SetMaker(maker);
    ASSERT_EQ(gApplication, nullptr);
    TMsgHandler handler = TMsgReg::Lookup(kExportCommand);
    ASSERT_NE(handler, nullptr);
    TMessage query(kExportCommand | kMsgQueryBit, nullptr);
    EXPECT_ERROR_STATUS(handler(&query, query.MessageTag()), kStatusNotAvailable);

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = MakeDispatchProgram(&main, &loom);
    EXPECT_EQ(app->RegisteredObject(kServiceClass), nullptr);
    Sorvex::TStartupAction::RunStartups();
    CObject* service = app->RegisteredObject(kServiceClass);
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->IsA(kServiceClass));
    // Nothing is selected: the menus find the command unavailable.
    EXPECT_ERROR_STATUS(handler(&query, query.MessageTag()), kStatusNotAvailable);

    Sorvex::TStartupAction::RunShutdowns(true);
    EXPECT_EQ(app->RegisteredObject(kServiceClass), nullptr);
    loom->KillThreads();
    app->Release();
    loom->Release();
    dlclose(handle);
}

} // namespace

// The colour icon of a framework window read from a compiled 'cicn' resource: the icon is made
// from a whole resource, and a resource whose sizes run past its bytes, or whose depth is not
// taken, or that is missing, leaves the icon as it was.
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "host/window/painting/window_icons.h"
#include "desktop/windows/win_sorvex_window.h"
#include "tools/rescomp/resource_compiler.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using WindowIconResourceTest = KernelTest;

// A module's compiled resources in a folder of their own, with an empty English part; the
// folder goes at the end.
class TSwIconResources {
public:
    explicit TSwIconResources(const std::string& source) {
        char pattern[] = "/tmp/vorlano_icon_XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "";
        Write("IconTest.rrc", Compile(source));
        Write("EN/Localized.rrc", Compile(""));
        file = OpenResFileInFolder(folder, "IconTest");
    }
    ~TSwIconResources() {
        if (CItemContainer* container = ResFileContainer(file)) container->Release();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    TSwIconResources(const TSwIconResources&) = delete;
    TSwIconResources& operator=(const TSwIconResources&) = delete;

    TResSpec Spec(int16_t id) const { return TResSpec{id, file, nullptr}; }
    CWinResContainer* file = nullptr;

private:
    static std::vector<uint8_t> Compile(const std::string& source) {
        std::vector<ResComp::TModuleResources> modules{{"IconTest", {}}};
        std::vector<std::string> errors;
        EXPECT_TRUE(ResComp::ParseSource(source, "icons", &modules[0].resources, &errors));
        std::vector<uint8_t> image;
        EXPECT_TRUE(ResComp::WriteResourceFile(modules, &image, &errors));
        return image;
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string folder;
};

TEST_F(WindowIconResourceTest, TheWindowIconIsReadFromItsColourIconResource) {
    // 'cicn' 128: the 2 x 2 icon of depth 1 (transparent and red); 129: its rows run past the
    // resource; 130: a depth that is not taken.
    TSwIconResources resources(R"(
resource 'cicn' 128
  u16 2 2 1 4 2
  u16 0xFFFF 0x6666 0 0xFF00 0x1234 0x00FF
  u8 0x80 0 0 0 0x40 0 0 0
end
resource 'cicn' 129
  u16 2 2 1 400 2
  u16 0xFFFF 0x6666 0 0xFF00 0x1234 0x00FF
  u8 0x80 0 0 0 0x40 0 0 0
end
resource 'cicn' 130
  u16 2 2 3 4 2
  u16 0xFFFF 0x6666 0 0xFF00 0x1234 0x00FF
  u8 0x80 0 0 0 0x40 0 0 0
end
)");
    ASSERT_NE(resources.file, nullptr);
    TempRef<CWindow> window(new CWindow(nullptr, 75));
    window->Init(0, nullptr);
    CViewBehavior* behavior = window->NextViewBehavior(nullptr);
    ASSERT_TRUE(behavior && behavior->IsA(kCWinSorvexWindowClassTag));
    auto* made = static_cast<CWinSorvexWindow*>(behavior);
    const TResSpec good = resources.Spec(128);
    made->WindowAccess()->SetWindowIcon(&good);
    const HICON icon = made->Icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(HostIconSize(icon).cx, 2);
    EXPECT_EQ(HostIconSize(icon).cy, 2);
    // Damaged or missing resources leave the icon as it was.
    for (int16_t id : {129, 130, 131}) {
        SCOPED_TRACE(id);
        const TResSpec bad = resources.Spec(id);
        made->WindowAccess()->SetWindowIcon(&bad);
        EXPECT_EQ(made->Icon(), icon);
    }
}

} // namespace

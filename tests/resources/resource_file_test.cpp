#include "platform/host/ui_language.h"
#include "platform/win/resource_file.h"
#include "platform/win/win_res_container.h"
#include "tools/rescomp/resource_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kTypeA = 0x41414141; // 'AAAA'
constexpr uint32_t kTypeB = 0x42424242; // 'BBBB'

std::vector<uint8_t> Compile(const std::vector<std::pair<std::string, std::string>>& modules) {
    std::vector<ResComp::TModuleResources> m;
    std::vector<std::string> errors;
    for (const auto& [name, text] : modules) {
        m.push_back({name, {}});
        EXPECT_TRUE(ResComp::ParseSource(text, name, &m.back().resources, &errors));
    }
    std::vector<uint8_t> image;
    EXPECT_TRUE(ResComp::WriteResourceFile(m, &image, &errors));
    EXPECT_TRUE(errors.empty()) << errors.front();
    return image;
}

std::string Bytes(const TResourceBytes& b) {
    return std::string(reinterpret_cast<const char*>(b.data), static_cast<size_t>(b.size));
}

const char* kTwoModules[] = {R"(
resource 'BBBB' 7
  u8 0x62
end
resource 'AAAA' 300
  u8 0x33
end
resource 'AAAA' -2
  u8 0x2D 0x32
end
)",
                             R"(
resource 'AAAA' 300
  u8 0x78
end
)"};

TEST(ResourceFile, FindsByTypeAndIdPerModule) {
    const auto image = Compile({{"Main", kTwoModules[0]}, {"Other", kTwoModules[1]}});
    TResourceFile file;
    ASSERT_EQ(file.Attach(image.data(), image.size()), TResFileStatus::kOK);
    const int32_t main = file.FindModule("Main");
    const int32_t other = file.FindModule("Other");
    ASSERT_GE(main, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(file.FindModule("Nobody"), -1);
    TResourceBytes b;
    ASSERT_TRUE(file.Find(main, kTypeA, 300, &b));
    EXPECT_EQ(Bytes(b), "3");
    ASSERT_TRUE(file.Find(main, kTypeA, -2, &b));
    EXPECT_EQ(Bytes(b), "-2");
    ASSERT_TRUE(file.Find(other, kTypeA, 300, &b));
    EXPECT_EQ(Bytes(b), "x");
    EXPECT_FALSE(file.Find(other, kTypeB, 7, &b));
    EXPECT_FALSE(file.Find(main, kTypeA, 301, &b));
    EXPECT_FALSE(file.Find(5, kTypeA, 300, &b));
    std::vector<int16_t> ids;
    file.Ids(main, kTypeA, &ids);
    EXPECT_EQ(ids, (std::vector<int16_t>{-2, 300}));
}

void Put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
    std::memcpy(&image[at], &v, 4);
}
uint32_t Get32(const std::vector<uint8_t>& image, size_t at) {
    uint32_t v;
    std::memcpy(&v, &image[at], 4);
    return v;
}

TEST(ResourceFile, DamagedFilesAreRefusedWhole) {
    const auto good = Compile({{"Main", kTwoModules[0]}});
    const uint32_t entries = Get32(good, 20);
    const uint32_t modules = Get32(good, 12);
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&, uint32_t modules, uint32_t entries);
        TResFileStatus expected;
    };
    const Case cases[] = {
        {"shorter than a header", [](std::vector<uint8_t>& i, uint32_t, uint32_t) { i.resize(10); },
         TResFileStatus::kTruncated},
        {"cut short", [](std::vector<uint8_t>& i, uint32_t, uint32_t) { i.pop_back(); },
         TResFileStatus::kTruncated},
        {"longer than recorded",
         [](std::vector<uint8_t>& i, uint32_t, uint32_t) { i.push_back(0); },
         TResFileStatus::kBadTable},
        {"no magic", [](std::vector<uint8_t>& i, uint32_t, uint32_t) { i[0] = 'X'; },
         TResFileStatus::kBadMagic},
        {"later version", [](std::vector<uint8_t>& i, uint32_t, uint32_t) { i[4] = 9; },
         TResFileStatus::kBadVersion},
        {"entry table past the end",
         [](std::vector<uint8_t>& i, uint32_t, uint32_t) {
             Put32(i, 20, static_cast<uint32_t>(i.size() - 4));
         },
         TResFileStatus::kBadTable},
        {"huge entry count",
         [](std::vector<uint8_t>& i, uint32_t, uint32_t) { Put32(i, 16, 0x10000000); },
         TResFileStatus::kBadTable},
        {"module name past the end",
         [](std::vector<uint8_t>& i, uint32_t m, uint32_t) { Put32(i, m, 0xFFFFFFF0); },
         TResFileStatus::kBadTable},
        {"module claims more entries",
         [](std::vector<uint8_t>& i, uint32_t m, uint32_t) { Put32(i, m + 12, 4); },
         TResFileStatus::kBadTable},
        {"data past the end",
         [](std::vector<uint8_t>& i, uint32_t, uint32_t e) { Put32(i, e + 12, 0xFFFFFFFF); },
         TResFileStatus::kBadData},
        {"offset and size wrap around",
         [](std::vector<uint8_t>& i, uint32_t, uint32_t e) {
             Put32(i, e + 8, 0xFFFFFFF0);
             Put32(i, e + 12, 0x20);
         },
         TResFileStatus::kBadData},
        {"entries out of order",
         [](std::vector<uint8_t>& i, uint32_t, uint32_t e) { Put32(i, e, 0x7FFFFFFF); },
         TResFileStatus::kUnsorted},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        c.damage(image, modules, entries);
        TResourceFile file;
        EXPECT_EQ(file.Attach(image.data(), image.size()), c.expected) << c.what;
        EXPECT_EQ(file.FindModule("Main"), -1) << c.what;
    }
}

TEST(UILanguage, LocaleNamesMapToTheProgramsLanguages) {
    const std::pair<const char*, const char*> cases[] = {
        {"de_CH.UTF-8", "de_CH"},
        {"de_DE.UTF-8@euro", "de"},
        {"fr_BE", "fr"},
        {"nl_NL.UTF-8", "nl"},
        {"en_GB.UTF-8", "en"},
        {"C", "en"},
        {"", "en"},
        {"ja_JP.UTF-8", "en"},
        {"de", "de"},
    };
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(UserInterfaceLanguageFor(locale), language) << locale;
    SetUserInterfaceLanguage("de_CH");
    EXPECT_EQ(UserInterfaceLanguages(), (std::vector<std::string>{"de_CH", "de", "en"}));
    SetUserInterfaceLanguage("fr");
    EXPECT_EQ(UserInterfaceLanguages(), (std::vector<std::string>{"fr", "en"}));
    SetUserInterfaceLanguage("en");
    EXPECT_EQ(UserInterfaceLanguages(), (std::vector<std::string>{"en"}));
    SetUserInterfaceLanguage("");
}

class ResourceFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-resfile-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path folder;
};

TEST_F(ResourceFolderTest, LanguagesFallBackToTheirFamilyThenEnglishThenTheModule) {
    auto one = [](int id, const char* letter) {
        return std::string("resource 'AAAA' ") + std::to_string(id) + "\n  u8 " +
               std::to_string(letter[0]) + "\nend\n";
    };
    Write("Main.rrc", Compile({{"Main", one(1, "m") + one(2, "m") + one(3, "m") + one(4, "m")}}));
    Write("en/Localized.rrc",
          Compile({{"Main", one(1, "e") + one(2, "e") + one(3, "e")}, {"Other", one(1, "o")}}));
    Write("de/Localized.rrc", Compile({{"Main", one(1, "d") + one(2, "d")}}));
    Write("de_CH/Localized.rrc", Compile({{"Main", one(1, "c")}}));
    // French has no file: English answers.
    const std::pair<const char*, const char*> cases[] = {
        {"de_CH", "cdem"}, {"de", "ddem"}, {"fr", "eeem"}, {"en", "eeem"}};
    for (const auto& [language, expected] : cases) {
        SetUserInterfaceLanguage(language);
        CWinResContainer* c =
            CWinResContainer::Open(folder.string(), "Main", UserInterfaceLanguages());
        std::string got;
        for (int16_t id = 1; id <= 4; ++id) {
            TResourceBytes b;
            ASSERT_TRUE(c->Find(kTypeA, id, &b)) << language << id;
            got += Bytes(b);
        }
        EXPECT_EQ(got, expected) << language;
        EXPECT_EQ(c->Ids(kTypeA), (std::vector<int16_t>{1, 2, 3, 4}));
        c->Release();
    }
    SetUserInterfaceLanguage("");
}

TEST_F(ResourceFolderTest, AMissingOrDamagedFileCountsAsAbsent) {
    std::vector<uint8_t> damaged = Compile({{"Main", kTwoModules[0]}});
    damaged[0] = 'Z';
    Write("en/Localized.rrc", damaged);
    CWinResContainer* c = CWinResContainer::Open(folder.string(), "Main", {"en"});
    EXPECT_EQ(c->FileStatus(),
              (std::vector<TResFileStatus>{TResFileStatus::kBadMagic, TResFileStatus::kMissing}));
    EXPECT_FALSE(c->Find(kTypeA, 300, nullptr));
    EXPECT_TRUE(c->Ids(kTypeA).empty());
    EXPECT_EQ(c->AcquireItem(kTypeA, 300), nullptr);
    c->Release();
}

} // namespace

// Outside language modules: a small module built with the tests, loaded from the program's
// "Dictionaries" folder, verifies, hyphenates and offers alternatives for its languages; a
// missing module, one without its entry point and one from any other folder are refused.
#include "host/files/program_folder.h"
#include "text/linguistics/engine/le_modules.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_session.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using le_test::Entry;
using le_test::PrepareOpen;
using le_test::TDictionary;
using le_test::TTempFolder;

using TWords = std::vector<std::string>;

constexpr const char* kModule = "le_test_language_module.so";

// A paths record registered with the engine for as long as it lives.
class TPaths {
public:
    TPaths(const std::string& module_folder, const std::string& module_name,
           const std::string& data_folder = "", const std::string& data_name = "") {
        std::snprintf(paths.module_folder, sizeof paths.module_folder, "%s", module_folder.c_str());
        std::snprintf(paths.module_name, sizeof paths.module_name, "%s", module_name.c_str());
        std::snprintf(paths.data_folder, sizeof paths.data_folder, "%s", data_folder.c_str());
        std::snprintf(paths.data_name, sizeof paths.data_name, "%s", data_name.c_str());
        handle = le_ext_paths_register(&paths);
    }
    ~TPaths() { le_ext_paths_release(handle); }
    TPaths(const TPaths&) = delete;
    TPaths& operator=(const TPaths&) = delete;
    LeExtPaths paths{};
    uint32_t handle = 0;
};

// A session of a request block that names outside modules; closed at the end.
class TModuleSession {
public:
    TModuleSession(uint8_t language, uint32_t paths, const std::string& folder = "",
                   const std::string& name = "", uint32_t use_hyph_dict = 0) {
        PrepareOpen(&request, folder, name, language);
        request.ext_paths = paths;
        request.use_hyph_dict = use_hyph_dict;
        opened = le_dispatch("", &request);
    }
    ~TModuleSession() {
        if (request.state & LE_ST_OPEN) Ask(LE_CMD_CLOSE, "");
    }
    TModuleSession(const TModuleSession&) = delete;
    TModuleSession& operator=(const TModuleSession&) = delete;
    int32_t Ask(uint32_t command, const std::string& text) {
        request.command = command;
        return le_dispatch(text.c_str(), &request);
    }
    TWords Alternatives() const {
        TWords out;
        for (int i = 0; i < request.alt_count; ++i)
            out.emplace_back(request.alt_pool + le_alt_offset(request, i));
        return out;
    }
    LeRequest request{};
    int32_t opened = -1;
};

class LeModulesTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(le_open_session_count(), 0); }
    TTempFolder folder;
};

TEST_F(LeModulesTest, TheModuleServesItsLanguages) {
    ASSERT_TRUE(std::filesystem::exists(std::string(le_module_folder()) + "/" + kModule));
    for (const std::string& module_folder :
         {std::string(), std::string(le_module_folder()) + "/"}) {
        TPaths paths(module_folder, kModule);
        TModuleSession s(4, paths.handle);
        ASSERT_EQ(s.opened, LE_DONE) << module_folder;
        EXPECT_TRUE(s.request.state & LE_ST_OPEN);
        EXPECT_EQ(s.Ask(LE_CMD_VERIFY, "kalo"), LE_FOUND);
        EXPECT_EQ(s.Ask(LE_CMD_VERIFY, "kalp"), LE_NOT_FOUND);
        EXPECT_EQ(s.Ask(LE_CMD_ALT_START, "kalp"), LE_ALT_MORE);
        EXPECT_EQ(s.Alternatives(), (TWords{"kalo", "kali"}));
        // A phrase of the module's language gets the module's alternatives for its wrong part.
        EXPECT_EQ(s.Ask(LE_CMD_ALT_PHRASE, "nero-kalp"), LE_ALT_DONE);
        EXPECT_EQ(s.Alternatives(), (TWords{"nero-kalo", "nero-kali"}));
        s.request.use_hyph_dict = 1;
        EXPECT_EQ(s.Ask(LE_CMD_HYPHENATE, "kalo"), LE_FOUND);
        EXPECT_EQ(s.request.found_mask[0], 0x40000000u);
    }
}

TEST_F(LeModulesTest, MissingModulesAreRefused) {
    // A copy of the module outside the Dictionaries folder is as good as missing.
    std::filesystem::copy_file(std::string(le_module_folder()) + "/" + kModule,
                               folder.path + kModule);
    struct TCase {
        std::string module_folder;
        std::string module_name;
    };
    const TCase cases[] = {
        {"", "no_such_module.so"},      // no library
        {"", "le_test_bare_module.so"}, // no entry point
        {"", ""},                       // no name
        {folder.path, kModule},         // another folder
        {"../", "libvorlano.so"},       // the folder left by its name
        {"", "../Dictionaries/../libvorlano.so"},
        {ProgramFolder() + "/", "libvorlano.so"},
    };
    for (const TCase& c : cases) {
        TPaths paths(c.module_folder, c.module_name);
        TModuleSession s(18, paths.handle);
        EXPECT_EQ(s.opened, LE_FAIL) << c.module_folder << c.module_name;
        EXPECT_TRUE(s.request.state & LE_ST_NO_MODULE) << c.module_name;
        EXPECT_FALSE(s.request.state & LE_ST_OPEN) << c.module_name;
    }
    // No paths record at all, or one that the block names wrongly.
    for (uint32_t handle : {0u, 77u}) {
        TModuleSession s(4, handle);
        EXPECT_EQ(s.opened, LE_FAIL);
        EXPECT_TRUE(s.request.state & LE_ST_NO_MODULE);
    }
    // The module may refuse the open itself; the session is closed again.
    TPaths paths("", kModule);
    LeRequest request{};
    PrepareOpen(&request, "", "", 4);
    request.ext_paths = paths.handle;
    std::snprintf(request.word, sizeof request.word, "refuse");
    EXPECT_EQ(le_dispatch("", &request), LE_FAIL);
    EXPECT_FALSE(request.state & LE_ST_OPEN);
}

TEST_F(LeModulesTest, TheMorphologyModuleHyphenatesItsLanguage) {
    TDictionary d;
    d.language = d.header_language = 14;
    d.entries = {Entry("haus"), Entry("tag")};
    d.Write(folder.path + "m.dict");
    {
        TPaths paths("", kModule, folder.path, "data.dat");
        TModuleSession s(14, paths.handle, folder.path, "m.dict", 1);
        ASSERT_EQ(s.opened, LE_DONE);
        LeSession* session = le_session_of(&s.request);
        ASSERT_NE(session->morfo, nullptr);
        EXPECT_STREQ(session->morfo->data_name, "data.dat");
        // A changed spelling at the break is the one answer.
        EXPECT_EQ(s.Ask(LE_CMD_HYPHENATE, "backen"), LE_NOT_FOUND);
        EXPECT_EQ(s.request.found_mask[0], 0x20000000u);
        EXPECT_EQ(s.Alternatives(), TWords{"bakken"});
        EXPECT_EQ(session->morfo->called, 1);
        // With the full stop, the module's period flag alone makes the form right.
        s.request.add_period = 1;
        LeWork* work = session->work;
        EXPECT_EQ(le_call_morfo(session->morfo, &s.request, work, "abk"), LE_FOUND);
        EXPECT_TRUE(work->chosen_flags & 0x0800);
        s.request.request_flags = 0;
        EXPECT_EQ(le_call_morfo(session->morfo, &s.request, work, "abkx"), LE_NOT_FOUND);
        s.request.add_period = 0;
        s.request.request_flags = 0;
        EXPECT_EQ(le_call_morfo(session->morfo, &s.request, work, "zzz"), LE_NOT_FOUND);
        EXPECT_FALSE(std::filesystem::exists(folder.path + "stopped"));
    }
    // The close stopped the module.
    EXPECT_TRUE(std::filesystem::exists(folder.path + "stopped"));
    std::filesystem::remove(folder.path + "stopped");
    // A module that refuses to start fails the open, and is stopped all the same.
    TPaths refusing("", kModule, folder.path, "refuse.dat");
    TModuleSession s(14, refusing.handle, folder.path, "m.dict", 1);
    EXPECT_EQ(s.opened, LE_FAIL);
    EXPECT_TRUE(s.request.state & LE_ST_MORFO_REFUSED);
    EXPECT_TRUE(std::filesystem::exists(folder.path + "stopped"));
    // Without the module's library the open fails as well.
    TPaths missing("", "no_such_module.so", folder.path, "data.dat");
    TModuleSession m(14, missing.handle, folder.path, "m.dict", 1);
    EXPECT_EQ(m.opened, LE_FAIL);
    EXPECT_TRUE(m.request.state & LE_ST_NO_MODULE);
}

} // namespace

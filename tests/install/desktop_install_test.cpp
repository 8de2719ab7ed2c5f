// The install step lays down the desktop's entry and the program's file types: installed into a
// temporary folder, the entry passes the desktop-entry checker, and once the MIME database is
// built there a document is typed by its extension and, renamed, by its magic.
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/processes/child_process.h"
#include "product/mivo_app.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_finder.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kLabelMagic[] = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};

// Everything is installed and written below one temporary folder, so the MIME database of the
// machine running the test is left alone.
class DesktopInstallTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_FALSE(temp.path.empty());
        root = temp.path + "/root";
    }
    // Runs the tool found on PATH; answers its exit status (-1 when it did not end normally),
    // its output in *output.
    int Run(const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment, std::string* output) {
        // A missing tool is reported as a failure and answered with -1, which can't be mistaken
        // for the 0 that callers expect.
        const std::string program = HostProcess::FindProgram(arguments[0]);
        EXPECT_FALSE(program.empty()) << arguments[0] << " is not installed";
        if (program.empty()) return -1;
        std::vector<std::string> all = arguments;
        all[0] = program;
        // The counter gives each run its own file (output1, output2), so no run reads what another
        // printed.
        const std::string out = temp.path + "/output" + std::to_string(++runs);
        auto child = TestChild::Start(all, environment, out, true);
        const int status = TestChild::Wait(child, 60000);
        *output = TestChild::ReadFile(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Takes what follows the key up to the line end: "standard::content-type: text/plain" gives
    // "text/plain". Without the key the whole output is returned, so a failed comparison shows
    // what the tool said.
    std::string ContentType(const std::string& file) {
        std::string output;
        const int status =
            Run({"gio", "info", "-a", "standard::content-type", file},
                {{"XDG_DATA_DIRS", root + "/usr/share"}, {"XDG_DATA_HOME", temp.path + "/no-data"}},
                &output);
        EXPECT_EQ(status, 0) << output;
        const std::string key = "standard::content-type: ";
        const size_t at = output.find(key);
        if (at == std::string::npos) return output;
        const size_t end = output.find('\n', at);
        return output.substr(at + key.size(), end - at - key.size());
    }
    // A document the program writes.
    std::string WriteDocument(const std::string& path) {
        // The resources are declared before the program object and outlive its Release, so they
        // are there for as long as it runs.
        TEnglishProgramResources resources;
        auto* app = new CMivoApp;
        TFileSpec file;
        file.SetNativePath(path);
        app->CreateHomeDocu(file);
        app->Release();
        return TestChild::ReadFile(path);
    }

    TestChild::TTempFolder temp;
    std::string root;
    int runs = 0;
};

TEST_F(DesktopInstallTest, TheInstalledEntryAndFileTypesServeTheDesktop) {
    std::string output;
    // DESTDIR is put in front of the prefix, so files meant for /usr land in root + "/usr".
    ASSERT_EQ(
        Run({"cmake", "--install", TestBuildPath({}), "--component", "desktop", "--prefix", "/usr"},
            {{"DESTDIR", root}}, &output),
        0)
        << output;
    const std::string entry = root + "/usr/share/applications/vorlano.desktop";
    ASSERT_TRUE(fs::exists(entry)) << output;
    EXPECT_EQ(Run({"desktop-file-validate", entry}, {}, &output), 0) << output;
    EXPECT_NE(TestChild::ReadFile(entry).find("MimeType=application/x-vorlano-document;"),
              std::string::npos);
    ASSERT_TRUE(fs::exists(root + "/usr/share/mime/packages/vorlano.xml"));
    // The type lookups below read the database this builds from the installed XML, so it must run
    // before the first ContentType call.
    ASSERT_EQ(Run({"update-mime-database", root + "/usr/share/mime"}, {}, &output), 0) << output;

    const std::string document = temp.path + "/letter.vld";
    const std::string bytes = WriteDocument(document);
    // The magic takes bytes 4 to 11, so 12 bytes are the least that can hold it.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(4, 8), std::string(std::begin(kLabelMagic), std::end(kLabelMagic)));
    // With no extension left, only the magic in the content can give the type.
    const std::string renamed = temp.path + "/letter";
    fs::copy_file(document, renamed);
    // Here ".vld" is not the final extension and the content has no magic, so neither rule may
    // match.
    std::ofstream(temp.path + "/notes.vld.txt") << "plain text\n";
    EXPECT_EQ(ContentType(document), "application/x-vorlano-document");
    EXPECT_EQ(ContentType(renamed), "application/x-vorlano-document");
    EXPECT_NE(ContentType(temp.path + "/notes.vld.txt"), "application/x-vorlano-document");
    // A template by its extension.
    fs::copy_file(document, temp.path + "/form.vlt");
    // The bytes are those of the document, magic included, so the extension must win over the
    // magic for this answer.
    EXPECT_EQ(ContentType(temp.path + "/form.vlt"), "application/x-vorlano-template");
}

} // namespace

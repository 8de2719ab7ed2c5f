// The built program started headless with each kind of command line a user may give it: what
// it answers (exit code, standard output and error), that the files named stay byte for byte
// as they were and are never opened for writing, and that no temporary file is left behind.
// Each start has a home, configuration, data, cache, run-time and temporary folder of its own,
// so that no running instance and no file of the user is touched.
#include "core/tests/child_process.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Long enough for a sanitizer build on a busy machine; a case that is right ends far sooner.
constexpr int kBoundMs = 60000;

// The program's home document, which its first start makes: a real document of the program.
constexpr char kHomeDocument[] = "Vorlano 6/Vorlano 6 Home.vld";

struct TStart {
    TestChild::TChild child;
    std::string errors;
    std::string folder;
};

// The folders of one start under `folder`, with the environment that names them. No display
// is named, so that the program runs headless.
std::map<std::string, std::string> OwnFolders(const std::string& folder) {
    std::map<std::string, std::string> env;
    for (const char* name : {"home", "config", "data", "cache", "tmp"})
        fs::create_directories(folder + "/" + name);
    fs::create_directories(folder + "/run");
    fs::permissions(folder + "/run", fs::perms::owner_all);
    env["HOME"] = folder + "/home";
    env["XDG_CONFIG_HOME"] = folder + "/config";
    env["XDG_DATA_HOME"] = folder + "/data";
    env["XDG_CACHE_HOME"] = folder + "/cache";
    env["XDG_RUNTIME_DIR"] = folder + "/run";
    env["TMPDIR"] = folder + "/tmp";
    env["DISPLAY"] = "";
    env["WAYLAND_DISPLAY"] = "";
    return env;
}

TStart StartProgram(const std::string& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{TestBuildPath("program/vorlano")};
    all.insert(all.end(), arguments.begin(), arguments.end());
    TStart start;
    start.folder = folder;
    start.errors = folder + "/stderr.txt";
    start.child = TestChild::Start(all, OwnFolders(folder), folder + "/stdout.txt", false,
                                   std::string(), start.errors);
    return start;
}

// Waits until standard error holds the text or the program has ended; true when it holds it.
bool WaitForError(const TStart& start, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (TestChild::ReadFile(start.errors).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end || ::kill(start.child.pid, 0) != 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The session's end, as a desktop ends a headless program; answers the wait status.
int EndSession(const TStart& start) {
    ::kill(start.child.pid, SIGTERM);
    return TestChild::Wait(start.child, kBoundMs);
}

// A document the program made itself: the home document of a first start, taken once the
// program has ended.
std::string MakeDocument(const std::string& folder) {
    TStart first = StartProgram(folder, {folder + "/none.vld"});
    if (!WaitForError(first, "does not exist")) return {};
    if (EndSession(first) != 0) return {};
    return TestChild::ReadFile(folder + "/config/" + kHomeDocument);
}

struct TFileState {
    std::string bytes;
    timespec modified{};
    mode_t mode = 0;
};

TFileState StateOf(const std::string& path) {
    TFileState state;
    state.bytes = TestChild::ReadFile(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        state.modified = st.st_mtim;
        state.mode = st.st_mode;
    }
    return state;
}

struct TCase {
    const char* name;
    std::vector<std::string> arguments; // "@" stands for the case's folder of documents
    int exitCode;
    bool endsByItself;  // a question is answered and the program ends; else it runs on
    const char* output; // on standard output (empty: nothing at all)
    const char* error;  // on standard error, "@" again the folder of documents
};

// Cases are named by their name in the test's output.
void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.name;
}

std::string Expand(const std::string& text, const std::string& documents) {
    std::string out;
    for (char c : text)
        out += c == '@' ? documents : std::string(1, c);
    return out;
}

class HeadlessCommandLine : public ::testing::TestWithParam<TCase> {
protected:
    static void SetUpTestSuite() {
        sDocument = new std::string(MakeDocument(sFolder.path + "/maker"));
    }
    static void TearDownTestSuite() {
        delete sDocument;
        sDocument = nullptr;
    }
    static TestChild::TTempFolder sFolder;
    static std::string* sDocument;
};

TestChild::TTempFolder HeadlessCommandLine::sFolder;
std::string* HeadlessCommandLine::sDocument = nullptr;

TEST_P(HeadlessCommandLine, AnswersAndChangesNothingOnDisk) {
    const TCase& c = GetParam();
    ASSERT_FALSE(sDocument->empty()) << "the first start made no document";
    const std::string folder = sFolder.path + "/" + c.name;
    const std::string documents = folder + "/documents";
    fs::create_directories(documents + "/Letters");
    std::ofstream(documents + "/a.vld", std::ios::binary) << *sDocument;
    std::ofstream(documents + "/empty.vld", std::ios::binary).close();
    {
        std::mt19937 random(110);
        std::string bytes(4096, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        std::ofstream(documents + "/x.vld", std::ios::binary) << bytes;
    }
    fs::permissions(documents + "/x.vld",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::vector<std::string> files = {documents + "/a.vld", documents + "/empty.vld",
                                            documents + "/x.vld"};
    std::vector<TFileState> before;
    for (const std::string& file : files)
        before.push_back(StateOf(file));

    // Anything that writes, changes the dates or the mode of a file, or makes or removes one
    // beside them, shows here; so does a file opened for writing when it is closed again, at
    // the latest when the program ends (a read-only mode does not stop a program run as root).
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& file : files)
        ASSERT_GE(::inotify_add_watch(watch, file.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB),
                  0);
    ASSERT_GE(::inotify_add_watch(watch, documents.c_str(),
                                  IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO),
              0);

    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(Expand(argument, documents));
    const std::string error = Expand(c.error, documents);
    TStart start = StartProgram(folder, arguments);
    ASSERT_GT(start.child.pid, 0);
    int status = -1;
    if (c.endsByItself) {
        status = TestChild::Wait(start.child, kBoundMs);
    } else {
        EXPECT_TRUE(WaitForError(start, error)) << TestChild::ReadFile(start.errors);
        status = EndSession(start);
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    const std::string output = TestChild::ReadFile(folder + "/stdout.txt");
    if (*c.output) {
        EXPECT_NE(output.find(c.output), std::string::npos) << output;
    } else {
        EXPECT_EQ(output, "");
    }
    const std::string errors = TestChild::ReadFile(start.errors);
    if (!error.empty()) {
        EXPECT_NE(errors.find(error), std::string::npos) << errors;
    } else {
        EXPECT_EQ(errors.find_first_not_of(" \n"), std::string::npos) << errors;
    }

    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    ::close(watch);
    EXPECT_LE(got, 0) << "a document or its folder was written to";
    for (size_t i = 0; i < files.size(); ++i) {
        const TFileState after = StateOf(files[i]);
        EXPECT_EQ(after.bytes, before[i].bytes) << files[i];
        EXPECT_EQ(after.modified.tv_sec, before[i].modified.tv_sec) << files[i];
        EXPECT_EQ(after.modified.tv_nsec, before[i].modified.tv_nsec) << files[i];
        EXPECT_EQ(after.mode, before[i].mode) << files[i];
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder + "/tmp"))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

const TCase kCases[] = {
    {"help", {"--help"}, 0, true, "Usage: vorlano", ""},
    {"version", {"--version"}, 0, true, "Vorlano 6", ""},
    {"unknown_option", {"--frobnicate"}, 2, true, "", "\"--frobnicate\" is not known"},
    {"missing_file", {"@/missing.vld"}, 0, false, "", "The file \"@/missing.vld\" does not exist."},
    {"folder", {"@/Letters"}, 0, false, "", "\"@/Letters\" is a folder, not a document."},
    {"empty_file", {"@/empty.vld"}, 0, false, "", "\"@/empty.vld\" is not a Vorlano document."},
    {"random_bytes", {"@/x.vld"}, 0, false, "", "\"@/x.vld\" is not a Vorlano document."},
    {"print", {"/P", "@/a.vld"}, 0, false, "", "Printing is not available yet."},
    {"headless_and_document",
     {"--headless", "@/empty.vld"},
     0,
     false,
     "",
     "\"@/empty.vld\" is not a Vorlano document."},
    // The language switch last lets the program make its untitled document as well (on a
    // temporary file) after it has answered for the missing one.
    {"untitled_document",
     {"@/missing.vld", "/L", "en"},
     0,
     false,
     "",
     "The file \"@/missing.vld\" does not exist."},
};

INSTANTIATE_TEST_SUITE_P(Cases, HeadlessCommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             return std::string(info.param.name);
                         });

// The usage names every option the program takes.
TEST(ProgramUsage, NamesEveryOption) {
    TestChild::TTempFolder folder;
    TStart start = StartProgram(folder.path, {"--help"});
    ASSERT_EQ(TestChild::Wait(start.child, kBoundMs), 0);
    const std::string usage = TestChild::ReadFile(folder.path + "/stdout.txt");
    for (const char* option : {"/N", "/P", "/L", "--headless", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace

/*
 * Runs child programs with captured output, finds a Python that imports fontTools, and turns what
 * a script leaves on disk into TFontFacts. ReadFontFacts is where these meet: it takes the
 * interpreter from FontToolsPython, starts the script through RunProgram, reads the results back
 * and deletes the folder. The fixture stands apart: SetUp saves four environment variables before
 * it overwrites them, and TearDown puts them back. The environment belongs to the whole process
 * and children get it through environ, so programs run during a test see the same font settings.
 */
#include "host/tests/font_test_support.h"

#include "testing/test_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace FontTest {
namespace {

// Opening the path doubles as the test for a folder: what opens is emptied first, since rmdir
// takes only empty folders, and the rest is unlinked. Errors are ignored, so a missing path does
// nothing.
void RemoveTree(const std::string& path) {
    if (DIR* listing = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            RemoveTree(path + '/' + name);
        }
        ::closedir(listing);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// "6b65726e" becomes 0x6B65726E, the tag 'kern' with its first letter in the highest byte. A name
// that does not start with a hex number makes std::stoul throw.
uint32_t TagOfHex(const std::string& name) {
    return static_cast<uint32_t>(std::stoul(name, nullptr, 16));
}

} // namespace

std::string DataFolder() {
    return TestSourcePath("host/tests/data/fonts");
}

// A file that cannot be opened gives the same empty vector as an empty file.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool RunProgram(const std::vector<std::string>& arguments, std::string* output, bool quiet) {
    int pipeEnds[2];
    // Close-on-exec leaves the child only the copy that dup2 puts on its standard output.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's write end must be closed before reading: read reports the end only when no
    // write end is open.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    output->clear();
    char buffer[4096];
    // The output is drained before waitpid, because a child that fills the pipe would block and
    // never exit.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output->append(buffer, static_cast<size_t>(got));
    ::close(pipeEnds[0]);
    if (spawned != 0) return false;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string PythonWithModule(const std::string& module) {
    std::vector<std::string> folders;
    const char* path = std::getenv("PATH");
    std::stringstream list(path ? path : "");
    for (std::string folder; std::getline(list, folder, ':');)
        folders.push_back(folder);
    folders.push_back("/usr/bin"); // where Debian's python3 modules belong
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/python3";
        std::string ignored;
        if (::access(candidate.c_str(), X_OK) == 0 &&
            RunProgram({candidate, "-c", "import " + module}, &ignored, true)) {
            return candidate;
        }
    }
    return std::string();
}

// The search starts interpreters, so its result, even an empty one, is kept for the whole process.
std::string FontToolsPython() {
    static const std::string found = PythonWithModule("fontTools");
    return found;
}

// Only lines of exactly two words count, and the first match wins. A missing name fails the test
// but lets it run on with 0.
int64_t TFontFacts::Value(const std::string& name) const {
    for (const auto& line : lines) {
        if (line.size() == 2 && line[0] == name) return std::stoll(line[1]);
    }
    ADD_FAILURE() << "fontTools reported no " << name;
    return 0;
}

bool ReadFontFacts(const std::string& font, uint32_t index, const std::string& text,
                   const std::string& folder, TFontFacts* facts) {
    const std::string python = FontToolsPython();
    std::string output;
    if (python.empty() || !RunProgram({python, DataFolder() + "/font_facts.py", font,
                                       std::to_string(index), text, folder},
                                      &output)) {
        return false;
    }
    *facts = {};
    if (DIR* listing = ::opendir((folder + "/tables").c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.size() == 8)
                facts->tables[TagOfHex(name)] = ReadFile(folder + "/tables/" + name);
        }
        ::closedir(listing);
    }
    std::ifstream in(folder + "/facts.txt");
    for (std::string line; std::getline(in, line);) {
        std::stringstream words(line);
        std::vector<std::string> split;
        for (std::string word; words >> word;)
            split.push_back(word);
        // Blank lines are dropped, so each stored line has a first word that callers may index.
        if (!split.empty()) facts->lines.push_back(split);
    }
    RemoveTree(folder);
    return !facts->lines.empty();
}

void TFontFolderTest::SetUp() {
    // mkdtemp writes the final name into this array, which therefore cannot be a literal.
    char pattern[] = "/tmp/vorlano-fonts-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    fontsFolder = folder + "/data/fonts";
    for (const char* sub : {"/data", "/data/fonts", "/cache", "/config"})
        ::mkdir((folder + sub).c_str(), 0700);
    const std::map<std::string, std::string> values = {
        {"FONTCONFIG_FILE", DataFolder() + "/fonts.conf"},
        {"XDG_DATA_HOME", folder + "/data"},
        {"XDG_CACHE_HOME", folder + "/cache"},
        {"XDG_CONFIG_HOME", folder + "/config"}};
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name.c_str());
        // Unset and empty are kept apart, so that TearDown unsets what was not there before.
        saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

void TFontFolderTest::TearDown() {
    for (const auto& [name, value] : saved) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    if (!folder.empty()) RemoveTree(folder);
}

} // namespace FontTest

// The main program of every test executable. Besides running the tests it puts back, after each
// test, the process-wide state that the C library keeps for the whole process (environment
// variables, working folder, file-mode mask, C locale), so that a test that changed one and
// missed putting it back cannot change what a later test sees, whatever the order.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <string>

extern char** environ;

// What the leak checker does not count: SANE's test backend, the virtual scanner of the
// acquisition tests, loses its reader thread's buffer when a scan ends (a fault of the backend,
// not ours). It is lost on the backend's own thread, which the source manager's pause of the
// leak checker for the library's calls does not reach.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libsane-test.so\n";
}

namespace {

std::map<std::string, std::string> Environment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos && equals > 0)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

std::string WorkingFolder() {
    char* path = ::getcwd(nullptr, 0);
    std::string folder = path ? path : "";
    std::free(path);
    return folder;
}

std::string CLocale() {
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name ? name : "C";
}

class TProcessStateKeeper : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        environment = Environment();
        folder = WorkingFolder();
        locale = CLocale();
        mask = ::umask(0);
        ::umask(mask);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        const auto now = Environment();
        for (const auto& [name, value] : now)
            if (!environment.count(name)) ::unsetenv(name.c_str());
        for (const auto& [name, value] : environment) {
            const auto found = now.find(name);
            if (found == now.end() || found->second != value)
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        if (!folder.empty() && WorkingFolder() != folder && ::chdir(folder.c_str()) != 0)
            std::perror("test main: cannot return to the working folder");
        if (CLocale() != locale) std::setlocale(LC_ALL, locale.c_str());
        ::umask(mask);
    }

private:
    std::map<std::string, std::string> environment;
    std::string folder;
    std::string locale;
    mode_t mask = 022;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TProcessStateKeeper);
    return RUN_ALL_TESTS();
}

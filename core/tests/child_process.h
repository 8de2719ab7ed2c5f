// Starting the test helper as a real process in a test: arguments and added environment
// variables, standard output caught in a file, waiting for its end.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestChild {

struct TChild {
    pid_t pid = -1;
    std::string output; // file of its standard output
};

// A private temporary folder, removed when the holder goes.
class TTempFolder {
public:
    TTempFolder() {
        char templ[] = "/tmp/vorlano-test-XXXXXX";
        if (mkdtemp(templ)) path = templ;
    }
    ~TTempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// A folder on another file system than `beside` where the machine has one (a memory file
// system), else a folder inside `beside`; removed with its contents.
struct TFolderElsewhere {
    explicit TFolderElsewhere(const std::string& beside) {
        struct stat here {};
        struct stat there {};
        char templ[] = "/dev/shm/vorlano-test-XXXXXX";
        if (stat(beside.c_str(), &here) == 0 && stat("/dev/shm", &there) == 0 &&
            here.st_dev != there.st_dev && mkdtemp(templ)) {
            path = templ;
            otherFileSystem = true;
        } else {
            path = beside + "/elsewhere";
            std::filesystem::create_directory(path);
        }
    }
    ~TFolderElsewhere() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
    bool otherFileSystem = false;
};

// With `errorsToo` standard error goes into the same file, else into `errorFile` when one is
// named; with a working folder the child starts there.
inline TChild Start(const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment,
                    const std::string& outputFile, bool errorsToo = false,
                    const std::string& workingFolder = std::string(),
                    const std::string& errorFile = std::string()) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto equals = entry.find('=');
        if (equals != std::string::npos) merged[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    for (const auto& [key, value] : environment)
        merged[key] = value;
    std::vector<std::string> envText;
    for (const auto& [key, value] : merged)
        envText.push_back(key + "=" + value);
    std::vector<char*> envp, argv;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = arguments;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (errorsToo)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    TChild child;
    child.output = outputFile;
    if (posix_spawn(&child.pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Waits up to timeoutMs for the child's end; answers its wait status, or -1 (then it is killed).
inline int Wait(const TChild& child, int timeoutMs) {
    if (child.pid <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) return status;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > end) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until the file exists.
inline bool WaitForFile(const std::string& path, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A stand-in for a desktop tool first on PATH while it lives: a script named `tool` in its own
// folder that writes its first argument into `Output()` (complete when the file appears).
class TFakeTool {
public:
    explicit TFakeTool(const std::string& tool) {
        if (folder.path.empty()) return;
        const std::string bin = folder.path + "/bin";
        std::filesystem::create_directory(bin);
        output = folder.path + "/argument";
        {
            std::ofstream script(bin + "/" + tool);
            script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << output << ".tmp'\nmv '" << output
                   << ".tmp' '" << output << "'\n";
        }
        std::filesystem::permissions(bin + "/" + tool, std::filesystem::perms::owner_all);
        const char* old = std::getenv("PATH");
        hadPath = old != nullptr;
        if (old) savedPath = old;
        setenv("PATH", (bin + ":" + (old ? old : "/usr/bin:/bin")).c_str(), 1);
    }
    ~TFakeTool() {
        if (hadPath)
            setenv("PATH", savedPath.c_str(), 1);
        else
            unsetenv("PATH");
    }
    TFakeTool(const TFakeTool&) = delete;
    TFakeTool& operator=(const TFakeTool&) = delete;
    const std::string& Output() const { return output; }
    // The argument the tool was started with, waited for; empty when it was not started.
    std::string Argument(int timeoutMs) const {
        return WaitForFile(output, timeoutMs) ? ReadFile(output) : std::string();
    }
    std::string Folder() const { return folder.path; }

private:
    TTempFolder folder;
    std::string output;
    std::string savedPath;
    bool hadPath = false;
};

} // namespace TestChild

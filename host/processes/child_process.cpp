#include "host/processes/child_process.h"

#include "host/processes/deadline.h"
#include "host/files/owned_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace HostProcess {

namespace {

constexpr int kStandardDescriptors = 3;
constexpr int kLowestPriorityNice = 19;

// Spawn attributes and file actions, destroyed on every path.
struct TSpawnSetup {
    TSpawnSetup() {
        ::posix_spawnattr_init(&attributes);
        ::posix_spawn_file_actions_init(&actions);
    }
    ~TSpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
};

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string SearchPath() {
    const char* path = std::getenv("PATH");
    if (path) return path;
    const size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (!size) return "/bin:/usr/bin";
    std::string fallback(size, '\0');
    ::confstr(_CS_PATH, fallback.data(), size);
    fallback.resize(size - 1);
    return fallback;
}

int OpenPidDescriptor(int pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool SendSignal(int pidfd, int signal) {
    return pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

} // namespace

std::string FindProgram(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return {};
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const std::string folders = SearchPath();
    size_t at = 0;
    for (;;) {
        const size_t colon = folders.find(':', at);
        const std::string folder =
            folders.substr(at, colon == std::string::npos ? colon : colon - at);
        // Empty and relative entries would make the current folder choose the program.
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        if (colon == std::string::npos) return {};
        at = colon + 1;
    }
}

TChild::~TChild() {
    Release();
}

TChild::TChild(TChild&& other) noexcept
    : pid(other.pid), pidfd(other.pidfd), state(other.state), status(other.status) {
    other.pid = -1;
    other.pidfd = -1;
    other.state = TChildState::kNone;
}

TChild& TChild::operator=(TChild&& other) noexcept {
    if (this != &other) {
        Release();
        pid = other.pid;
        pidfd = other.pidfd;
        state = other.state;
        status = other.status;
        other.pid = -1;
        other.pidfd = -1;
        other.state = TChildState::kNone;
    }
    return *this;
}

void TChild::Release() {
    if (state == TChildState::kRunning) {
        Kill();
        Wait(kWaitForever);
    }
    if (pidfd >= 0) ::close(pidfd);
    pidfd = -1;
    pid = -1;
    state = TChildState::kNone;
}

int TChild::Start(const TCommand& command) {
    if (state != TChildState::kNone) return EBUSY;
    if (command.arguments.empty()) return EINVAL;
    for (const auto& argument : command.arguments)
        if (argument.find('\0') != std::string::npos) return EINVAL;
    const std::string program = FindProgram(command.arguments[0]);
    if (program.empty()) return ENOENT;

    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 1);
    for (const auto& argument : command.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Each standard descriptor of the child is copied to a number above the standard ones
    // first, so that no dup2 onto 0, 1 or 2 meets a source that an earlier one replaced.
    const int given[kStandardDescriptors] = {command.input, command.output, command.errors};
    TOwnedDescriptor null;
    if (std::find(given, given + kStandardDescriptors, -1) != given + kStandardDescriptors) {
        null.Reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (!null.Valid()) return errno;
    }
    TOwnedDescriptor copies[kStandardDescriptors];
    TSpawnSetup setup;
    for (int i = 0; i < kStandardDescriptors; ++i) {
        const int source = given[i] >= 0 ? given[i] : null.Get();
        copies[i].Reset(::fcntl(source, F_DUPFD_CLOEXEC, kStandardDescriptors));
        if (!copies[i].Valid()) return errno;
        if (const int rc = ::posix_spawn_file_actions_adddup2(&setup.actions, copies[i].Get(), i))
            return rc;
    }
    // Nothing else of this process reaches the child, whatever it forgot to mark close-on-exec.
    if (const int rc =
            ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, kStandardDescriptors))
        return rc;

    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (command.newSession) flags |= POSIX_SPAWN_SETSID;
    ::posix_spawnattr_setsigdefault(&setup.attributes, &all);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    ::posix_spawnattr_setflags(&setup.attributes, flags);

    pid_t child = -1;
    int spawned = 0;
    const auto spawn = [&] {
        spawned = ::posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes,
                                argv.data(), environ);
    };
    if (command.lowerPriority) {
        // Nothing in a spawn sets the niceness, and setting it on the child afterwards races with
        // the child's own start. The niceness belongs to a thread here, and a child takes that of
        // the thread that spawned it: a short-lived thread lowers its own and spawns.
        errno = 0;
        const int own = ::getpriority(PRIO_PROCESS, 0);
        const int nice =
            std::min(errno ? kLowerPriorityNice : own + kLowerPriorityNice, kLowestPriorityNice);
        try {
            std::thread([&] {
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), nice);
                spawn();
            }).join();
        } catch (const std::system_error& e) {
            return e.code().value() ? e.code().value() : EAGAIN; // no thread to be had
        }
    } else {
        spawn();
    }
    if (spawned) return spawned;
    // The child is not reaped yet, so its number cannot name another process here.
    const int descriptor = OpenPidDescriptor(child);
    if (descriptor < 0) {
        const int error = errno;
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return error;
    }
    pid = child;
    pidfd = descriptor;
    state = TChildState::kRunning;
    return 0;
}

void TChild::Reap() {
    int raw = 0;
    pid_t rc;
    do {
        rc = ::waitpid(pid, &raw, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc == pid && WIFEXITED(raw)) {
        state = TChildState::kExited;
        status = WEXITSTATUS(raw);
    } else if (rc == pid && WIFSIGNALED(raw)) {
        state = TChildState::kSignalled;
        status = WTERMSIG(raw);
    } else {
        // Reaped elsewhere (SIGCHLD ignored, or a wait for any child): the status is lost.
        state = TChildState::kEndUnknown;
    }
}

bool TChild::Wait(int timeoutMs) {
    if (state != TChildState::kRunning) return true;
    const TDeadline deadline(timeoutMs);
    for (;;) {
        pollfd entry{pidfd, POLLIN, 0};
        const int rc = ::poll(&entry, 1, deadline.MsLeft());
        if (rc > 0) break;
        if (rc == 0 && deadline.Passed()) return false;
        if (rc == 0) continue;     // a long limit is waited for in steps
        if (errno != EINTR) break; // the wait itself failed: reap, which blocks if need be
    }
    Reap();
    return true;
}

int32_t TChild::ExitCode() const {
    switch (state) {
    case TChildState::kNone:
        return kStartFailedCode;
    case TChildState::kRunning:
        return kStillRunningCode;
    case TChildState::kExited:
        return status;
    case TChildState::kSignalled:
        return kSignalCodeBase + status;
    case TChildState::kEndUnknown:
        break;
    }
    return kEndUnknownCode;
}

bool TChild::Kill() {
    return SendSignal(pidfd, SIGKILL);
}

bool TChild::Signal(int signal) {
    return SendSignal(pidfd, signal);
}

void TChild::Stop(int graceMs) {
    if (state != TChildState::kRunning) return;
    SendSignal(pidfd, SIGTERM);
    if (Wait(graceMs)) return;
    Kill();
    Wait(kWaitForever);
}

} // namespace HostProcess

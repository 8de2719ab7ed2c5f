#include "host/processes/crash_report.h"

#include "host/processes/desktop_launch.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace HostCrash {

namespace {

// The signals that end the program with a report. The floating-point signal has its own
// handler (the float unit's) and is left to it.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
constexpr int kFatalSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr int kMaxFrames = 64;
constexpr size_t kAltStackBytes = 64 * 1024;
constexpr size_t kMaxSettingBytes = 256;
// How long Remove waits for a handler that the system has already entered (its disposition
// was reset on delivery) to mark itself, before it takes the change for someone else's.
constexpr int kEnteredHandlerWaitMs = 1000;

// Everything the handler needs is prepared here beforehand: it may not allocate.
struct TPrepared {
    char folder[kMaxReportPath];
    char baseName[kMaxSettingBytes];
    char extension[kMaxSettingBytes];
    char heading[kMaxSettingBytes];
    char program[kMaxReportPath];
    char report[kMaxReportPath];
    char signalText[16];
    char* offerArgv[5];
    bool offer;
};

TPrepared sPrepared;
struct sigaction sPrevious[kFatalSignalCount];
bool sInstalled = false;
alignas(16) char sAltStack[kAltStackBytes];
// Set by the handler, read by the thread that puts the handlers back: lock-free, so the
// handler may touch it.
std::atomic<int> sHandling{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The descriptor to close at a crash, -1 for none, kTakenByHandler once the handler took it:
// exchanged whole, so that the handler and the descriptor's owner never both close it.
constexpr int kTakenByHandler = -2;
std::atomic<int> sCloseOnCrash{-1};

bool CopyInto(char* destination, size_t room, const std::string& text) {
    if (text.size() >= room || text.find('\0') != std::string::npos) return false;
    std::memcpy(destination, text.c_str(), text.size() + 1);
    return true;
}

// Text helpers that only touch the given buffers: usable inside the handler.
size_t TextLength(const char* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

bool Append(char* destination, size_t room, size_t* used, const char* text) {
    for (; *text; ++text) {
        if (*used + 1 >= room) return false;
        destination[(*used)++] = *text;
    }
    destination[*used] = '\0';
    return true;
}

void FormatUnsigned(uint64_t value, unsigned base, char* out) {
    char digits[24];
    int n = 0;
    do {
        const unsigned d = static_cast<unsigned>(value % base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

void Write(int fd, const char* text) {
    size_t left = TextLength(text);
    while (left) {
        const ssize_t n = ::write(fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void WriteNumber(int fd, uint64_t value, unsigned base) {
    char text[24];
    FormatUnsigned(value, base, text);
    if (base == 16) Write(fd, "0x");
    Write(fd, text);
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGSYS:
        return "SIGSYS";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGFPE:
        return "SIGFPE";
    default:
        return "signal";
    }
}

// Copies the lines of the process's memory map that show executable code of a file.
void WriteModules(int fd) {
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    char line[1024];
    size_t used = 0;
    bool overlong = false;
    char chunk[2048];
    for (;;) {
        const ssize_t n = ::read(maps, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') {
                if (used + 1 < sizeof line)
                    line[used++] = chunk[i];
                else
                    overlong = true;
                continue;
            }
            line[used] = '\0';
            // "start-end perms offset dev inode path": code mappings have 'x' in perms.
            const char* perms = line;
            while (*perms && *perms != ' ')
                ++perms;
            if (!overlong && *perms == ' ' && perms[3] == 'x' && std::strchr(line, '/')) {
                Write(fd, "  ");
                Write(fd, line);
                Write(fd, "\n");
            }
            used = 0;
            overlong = false;
        }
    }
    ::close(maps);
}

void WriteReport(int fd, int signal, const siginfo_t* info) {
    Write(fd, sPrepared.heading);
    Write(fd, "\nSignal: ");
    WriteNumber(fd, static_cast<uint64_t>(signal), 10);
    Write(fd, " (");
    Write(fd, SignalName(signal));
    Write(fd, "), code ");
    WriteNumber(fd, static_cast<uint64_t>(static_cast<uint32_t>(info ? info->si_code : 0)), 10);
    Write(fd, "\nAddress: ");
    WriteNumber(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
    Write(fd, "\nProcess: ");
    WriteNumber(fd, static_cast<uint64_t>(::getpid()), 10);
    Write(fd, "\n\nBacktrace:\n");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    Write(fd, "\nLoaded modules:\n");
    WriteModules(fd);
}

// Starts the program anew in its offering mode and waits for it. The child is made by the bare
// system call, so that no fork handler of the crashed process runs.
void RunOffer() {
    const long child = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (child == 0) {
        ::execve(sPrepared.program, sPrepared.offerArgv, environ);
        ::_exit(127);
    }
    if (child < 0) return;
    int status;
    while (::waitpid(static_cast<pid_t>(child), &status, 0) < 0 && errno == EINTR) {
    }
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
    // A second fault while reporting ends the process at once.
    if (sHandling) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    sHandling = 1;
    const int fd = CreateReportFile(sPrepared.folder, sPrepared.baseName, sPrepared.extension,
                                    sPrepared.report, sizeof sPrepared.report);
    if (fd >= 0) {
        WriteReport(fd, signal, info);
        ::fsync(fd);
        ::close(fd);
        const int held = sCloseOnCrash.exchange(kTakenByHandler);
        if (held >= 0) ::close(held);
        if (sPrepared.offer && sPrepared.program[0]) {
            FormatUnsigned(static_cast<uint64_t>(signal), 10, sPrepared.signalText);
            RunOffer();
        }
    }
    // End as the system would have: a fault returns to the faulting instruction, which now
    // meets the default action; a raised signal is raised again.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

int CreateReportFile(const char* folder, const char* baseName, const char* extension, char* path,
                     size_t room) {
    if (!room) return -1;
    for (int n = 0; n <= kMaxReportNumber; ++n) {
        size_t used = 0;
        path[0] = '\0';
        char number[24];
        FormatUnsigned(static_cast<uint64_t>(n), 10, number);
        if (!Append(path, room, &used, folder) || !Append(path, room, &used, "/") ||
            !Append(path, room, &used, baseName) ||
            (n > 0 && (!Append(path, room, &used, "-") || !Append(path, room, &used, number))) ||
            !Append(path, room, &used, extension))
            return -1;
        int fd;
        do {
            fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) return fd;
        // Only a name that is taken is worth another number.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool Install(const TCrashSettings& settings) {
    TPrepared prepared{};
    if (!CopyInto(prepared.folder, sizeof prepared.folder, settings.folder) ||
        !CopyInto(prepared.baseName, sizeof prepared.baseName, settings.baseName) ||
        !CopyInto(prepared.extension, sizeof prepared.extension, settings.extension) ||
        !CopyInto(prepared.heading, sizeof prepared.heading, settings.heading) ||
        settings.baseName.empty() || settings.baseName.find('/') != std::string::npos ||
        settings.extension.find('/') != std::string::npos)
        return false;
    const ssize_t n = ::readlink("/proc/self/exe", prepared.program, sizeof prepared.program - 1);
    prepared.program[n > 0 ? n : 0] = '\0';
    prepared.offer = settings.offer;
    if (sInstalled) Remove();
    sPrepared = prepared;
    sPrepared.offerArgv[0] = sPrepared.program;
    sPrepared.offerArgv[1] = const_cast<char*>(kOfferArgument);
    sPrepared.offerArgv[2] = sPrepared.report;
    sPrepared.offerArgv[3] = sPrepared.signalText;
    sPrepared.offerArgv[4] = nullptr;
    sHandling = 0;

    // The first backtrace loads what it needs; later ones, in the handler, no longer allocate.
    void* frames[2];
    ::backtrace(frames, 2);
    // A handler for a stack that overflowed needs a stack of its own.
    stack_t stack{};
    stack.ss_sp = sAltStack;
    stack.ss_size = sizeof sAltStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kFatalSignalCount; ++i)
        ::sigaction(kFatalSignals[i], &action, &sPrevious[i]);
    sInstalled = true;
    return true;
}

void CloseOnCrash(int descriptor) {
    // Once the handler has taken one the process is ending, and the mark stays.
    int given = sCloseOnCrash.load();
    while (given != kTakenByHandler &&
           !sCloseOnCrash.compare_exchange_weak(given, descriptor < 0 ? -1 : descriptor)) {
    }
}

bool TakeBackCloseOnCrash(int descriptor) {
    if (descriptor < 0) return true;
    int given = descriptor;
    if (sCloseOnCrash.compare_exchange_strong(given, -1)) return true;
    return given != kTakenByHandler;
}

void Remove() {
    if (!sInstalled) return;
    // A delivery resets the handler (SA_RESETHAND) under the same lock that sigaction takes, so
    // a handler that is no longer there has been entered: a crash on another thread is being
    // reported. Any later fault meets the handlers put back.
    bool entered = false;
    for (int i = 0; i < kFatalSignalCount; ++i) {
        struct sigaction current {};
        ::sigaction(kFatalSignals[i], &sPrevious[i], &current);
        if (!(current.sa_flags & SA_SIGINFO) || current.sa_sigaction != OnFatalSignal)
            entered = true;
    }
    sInstalled = false;
    for (int waited = 0; entered && !sHandling && waited < kEnteredHandlerWaitMs; ++waited) {
        const timespec millisecond{0, 1000 * 1000};
        ::nanosleep(&millisecond, nullptr);
    }
    // The thread that ends the program would end it with its own status while the report is
    // written or offered: it waits here instead, and the handler ends the process by its signal.
    if (sHandling)
        for (;;)
            ::pause();
}

bool Installed() {
    return sInstalled;
}

bool IsOfferInvocation(int argc, char** argv, const std::string& folder,
                       const std::string& baseName, std::string* report, int* signal) {
    if (argc != 4 || std::strcmp(argv[1], kOfferArgument) != 0) return false;
    const std::string path = argv[2];
    const std::string prefix = folder + "/" + baseName;
    if (baseName.empty() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.find('/', prefix.size()) != std::string::npos ||
        path.find("..", folder.size()) != std::string::npos)
        return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    char* end = nullptr;
    const long number = std::strtol(argv[3], &end, 10);
    if (!end || *end || number <= 0 || number >= NSIG) return false;
    *report = path;
    *signal = static_cast<int>(number);
    return true;
}

std::string UserLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string code;
        for (const char* c = value; *c && *c != '_' && *c != '.' && *c != '@' && *c != '-'; ++c)
            code += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        if (code == "c" || code == "posix" || code.empty()) return "en";
        return code;
    }
    return "en";
}

bool AskOnTerminal(const std::string& title, const std::string& text) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return false;
    const std::string question = title + "\n\n" + text + " [y/n] ";
    Write(tty, question.c_str());
    char answer = 0;
    ssize_t n;
    do {
        n = ::read(tty, &answer, 1);
    } while (n < 0 && errno == EINTR);
    ::close(tty);
    // The first letter of yes, ja, oui.
    return n == 1 && std::strchr("yYjJoO", answer) != nullptr;
}

bool ComposeMail(const std::string& recipient, const std::string& subject, const std::string& body,
                 const std::string& attachment) {
    const HostLaunch::TMail mail{recipient, subject, body, attachment};
    return HostLaunch::ComposeMail(mail, HostLaunch::TLaunchWait::kUntilEnded) ==
           HostLaunch::TLaunchStatus::kLaunched;
}

} // namespace HostCrash

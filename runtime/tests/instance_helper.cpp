// A small program that the hand-over and crash tests start as real processes.
//   instance_helper serve <ready file>   first instance: takes the instance lock, serves the
//                                        channel, prints each command line it is handed
//                                        ("activate: <line>") until one arrives or 10 s pass
//   instance_helper start <args...>      a start as the program does it: hands its command line
//                                        over when another instance runs ("handed over") or
//                                        says "first instance" (also after an ending one let
//                                        go of the lock); VORLANO_TEST_BUSY_WAIT_MS shortens
//                                        the wait for a busy instance
//   instance_helper crash                installs the crash handler and faults
//   instance_helper crash-aside          installs the crash handler; a side thread faults while
//                                        the main thread, once the offer asks, writes
//                                        <TMPDIR>/ending and ends as a normal run does
//   instance_helper crash-reuse          as crash-aside; before the end a document takes the
//                                        lock's old descriptor number; prints whether it is
//                                        still written after the end and whether a start then
//                                        would run (the offering process holds the lock)
//   instance_helper run <mode> [args...] runs the program's entry headless and prints what a
//                                        test start-up action and a test start-up window see:
//                                        "step N" for each start-up point the action is offered
//                                        at, "task N" for each start-up step shown; mode "quit"
//                                        asks the loom to quit once started, "wait" prints
//                                        "running" and waits for SIGTERM or a hand-over (then
//                                        quits), "fail" throws out of StartUp, "modules"
//                                        prints the extension manager's domains once started
//                                        ("module <name> <flags in hex>") and whether the
//                                        Unicode service answers ("unicode yes"), then quits
// In the offering mode the answer to the question comes from VORLANO_TEST_CRASH_ANSWER
// ("yes" or anything else), and the question asked is written to <TMPDIR>/asked.txt. With
// VORLANO_TEST_CRASH_HOLD the answer waits until the file it names exists.
#include "runtime/entry/crash_handler.h"
#include "runtime/application/dde_server.h"
#include "core/strings/str.h"
#include "host/files/file_access.h"
#include "host/processes/instance_channel.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/services/class_factory.h"
#include "core/services/startup_actions.h"
#include "core/strings/string_list.h"
#include "core/strings/unicode_conversion.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "runtime/extensions/domain.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/entry/program_entry.h"
#include "runtime/hooks/startup_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kLockName[] = "Vorlano:en";
// The longest hold of the offer's answer (and of the ending's wait for the offer): 30 s.
constexpr int kHoldPolls = 30000;
constexpr useconds_t kHoldPollUs = 1000;

class THelperApplication : public CApplication {
public:
    bool PerformCommandLine(const std::u16string& commandLine) override {
        CStr line(commandLine.c_str());
        std::printf("activate: %s\n", line.ToUTF8().c_str());
        std::fflush(stdout);
        received = true;
        return true;
    }
    bool received = false;
};

bool AskFromEnvironment(const std::string& title, const std::string& text) {
    // The crashed process let go of the instance lock before asking. The lock is taken before
    // the file is made: a waiter that sees the file knows the lock is held, so a further start
    // made then must find it taken.
    HostInstance::TInstanceLock lock(kLockName);
    const bool free = lock.Acquire();
    std::ofstream(HostFile::TemporaryFolder() + "/asked.txt") << title << "\n"
                                                              << text << "\n"
                                                              << (free ? "lock free" : "lock held");
    if (const char* hold = std::getenv("VORLANO_TEST_CRASH_HOLD"))
        for (int i = 0; i < kHoldPolls && access(hold, F_OK) != 0; ++i)
            usleep(kHoldPollUs);
    const char* answer = std::getenv("VORLANO_TEST_CRASH_ANSWER");
    return answer && std::strcmp(answer, "yes") == 0;
}

// The run mode's application and its own start-up action and window.
enum class TRunMode { kNone, kQuit, kWait, kFail, kModules, kOpen };
TRunMode sRunMode = TRunMode::kNone;
constexpr int32_t kHelperFailure = static_cast<int32_t>(0x80777018);

void Say(const char* format, int value) {
    std::printf(format, value);
    std::fflush(stdout);
}

class TRunApplication : public CApplication {
public:
    int32_t StartUp(int32_t showCommand) override {
        CApplication::StartUp(showCommand);
        if (sRunMode == TRunMode::kFail) ThrowError(kHelperFailure);
        return 0;
    }
    // In the open mode documents open as in the program; each file asked for is noted, and
    // the file named "a.vld" ends the run.
    CActor* OpenDocument(const TFilePath& file, TMessage* message, uint16_t flags) override {
        try {
            CActor* document = CApplication::OpenDocument(file, message, flags);
            std::printf("opened %s\n", file.PathString().c_str());
            std::fflush(stdout);
            const std::string& path = file.PathString();
            if (path.size() >= 6 && path.compare(path.size() - 6, 6, "/a.vld") == 0) gLoom->Quit();
            return document;
        } catch (CException* e) {
            const int32_t code = e->IsA(kCErrorExceptionClassTag)
                                     ? static_cast<CErrorException*>(e)->ErrorCode()
                                     : -1;
            std::printf("failed %s %x\n", file.PathString().c_str(), static_cast<uint32_t>(code));
            std::fflush(stdout);
            throw;
        }
    }
    bool PerformCommandLine(const std::u16string& commandLine) override {
        if (sRunMode == TRunMode::kOpen)
            return CApplication::PerformCommandLine(WithoutHelperWords(commandLine));
        // The first line is the helper's own, which the main loop performs before it serves
        // hand-overs; the helper's arguments name no documents.
        if (!ownLinePerformed) {
            ownLinePerformed = true;
            return true;
        }
        CStr line(commandLine.c_str());
        std::printf("activate: %s\n", line.ToUTF8().c_str());
        std::fflush(stdout);
        if (gLoom) gLoom->Quit();
        return true;
    }

private:
    // The line as the program's own start would give it: without the helper's "run open",
    // which the line names as files of the start's folder.
    static std::u16string WithoutHelperWords(const std::u16string& commandLine) {
        std::vector<std::string> arguments;
        const std::string line = CStr(commandLine.c_str()).ToUTF8();
        for (size_t i = 0; i < line.size();) {
            if (line[i] == ' ') {
                ++i;
                continue;
            }
            std::string argument;
            if (line[i] == '"') {
                // Quoted, a quote inside doubled.
                for (++i; i < line.size(); ++i) {
                    if (line[i] == '"' && (i + 1 >= line.size() || line[i + 1] != '"')) break;
                    if (line[i] == '"') ++i;
                    argument += line[i];
                }
                ++i;
            } else {
                const size_t end = std::min(line.find(' ', i), line.size());
                argument = line.substr(i, end - i);
                i = end;
            }
            arguments.push_back(argument);
        }
        const auto named = [&](size_t i, const char* word) {
            const std::string tail = std::string("/") + word;
            return arguments.size() > i && arguments[i].size() >= tail.size() &&
                   arguments[i].compare(arguments[i].size() - tail.size(), tail.size(), tail) == 0;
        };
        if (named(1, "run") && named(2, "open"))
            arguments.erase(arguments.begin() + 1, arguments.begin() + 3);
        const std::string text = HostInstance::CommandLineText(arguments, std::string());
        CStr result;
        result.Set(text.data(), static_cast<int32_t>(text.size()), kStrEncodingUTF8);
        return result.ToUTF16();
    }
    bool ownLinePerformed = false;
};

// Offered at every start-up point: notes the step of the program entry, and acts on the mode
// once the application has started.
class TRecordingAction : public Sorvex::TStartupAction {
public:
    bool DoStartup() override {
        const int32_t step = CurrentStartupStep();
        if (sRunMode == TRunMode::kNone || step == last) return false;
        last = step;
        Say("step %d\n", step);
        if (step == 15 && sRunMode == TRunMode::kQuit) gLoom->Quit();
        if (step == 15 && (sRunMode == TRunMode::kWait || sRunMode == TRunMode::kOpen))
            Say("running\n", 0);
        if (step == 15 && sRunMode == TRunMode::kModules) {
            for (int32_t i = 1; i <= CDomain::Count(); ++i)
                if (const CDomain* domain = CDomain::At(i))
                    std::printf("module %s %x\n", domain->Name().c_str(), domain->Flags());
            TempRef<IVLUnknown> unicode(AcquireUnicodeService(IID_IVLUnknown));
            std::printf("unicode %s\n", unicode ? "yes" : "no");
            std::fflush(stdout);
            gLoom->Quit();
        }
        return false;
    }
    int32_t last = -1;
};
TRecordingAction sRecordingAction;

// Prints the number of each step shown, found by its text in the list of steps.
class XTestStartupWindow : public Sorvex::XBase<Sorvex::TInterfaceList<IStartupWindow>> {
public:
    void Show() override { Say("window shown\n", 0); }
    void ShowTask(const CStr& text) override {
        TStringList steps(kStrListStartupSteps, nullptr);
        for (int32_t i = 1; i <= steps.Count(); ++i) {
            CStr entry;
            steps.GetString(i, &entry);
            if (entry.ToUTF8() == text.ToUTF8()) {
                Say("task %d\n", i);
                return;
            }
        }
        Say("task unknown\n", 0);
    }
    void Finished() override { Say("window finished\n", 0); }
};
TSorvexClassFactoryCreater<XTestStartupWindow> sStartupWindowCreater(kStartupWindowClassId);

int RunEntry(int argc, char** argv) {
    const std::string mode = argv[2];
    sRunMode = mode == "quit"      ? TRunMode::kQuit
               : mode == "wait"    ? TRunMode::kWait
               : mode == "fail"    ? TRunMode::kFail
               : mode == "modules" ? TRunMode::kModules
               : mode == "open"    ? TRunMode::kOpen
                                   : TRunMode::kNone;
    if (sRunMode == TRunMode::kNone) return 2;
    // Files open without translators: an existing file gives no document.
    if (sRunMode == TRunMode::kOpen)
        CApplication::SetOpenDocumentWay(
            [](const TFilePath&, TMessage*, uint16_t) -> CActor* { return nullptr; });
    dup2(1, 2);          // the test reads one stream
    new TRunApplication; // before the entry, so the entry's own creation action leaves it be
    return VorlanoMain(argc, argv);
}

int Serve(const char* readyFile) {
    HostInstance::TInstanceLock lock(kLockName);
    if (!lock.Acquire()) return 3;
    auto* application = new THelperApplication;
    TDDEServer::StartServer();
    if (!TDDEServer::Running() || !TDDEServer::Running()->instance) return 4;
    std::ofstream(readyFile) << "ready\n";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!application->received && std::chrono::steady_clock::now() < end)
        TDDEServer::Running()->Serve(100);
    TDDEServer::StopServer();
    const bool received = application->received;
    application->Release();
    return received ? 0 : 5;
}

int Start() {
    HostInstance::TInstanceLock lock(kLockName);
    // The wait for a busy instance, shorter in a test that lets it stay busy.
    const char* wait = std::getenv("VORLANO_TEST_BUSY_WAIT_MS");
    if (!TakeInstanceOrHandOver(&lock, wait ? std::atoi(wait) : kDDEBusyInstanceWaitMs)) {
        std::printf("handed over\n");
        return 0;
    }
    std::printf("first instance\n");
    return 0;
}

int Crash() {
    HostInstance::TInstanceLock lock(kLockName);
    if (!lock.Acquire()) return 3;
    TCrashHandler handler;
    if (!handler.Installed()) return 6;
    lock.CloseOnCrash();
    // A page that may not be touched: the fault has a known address.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::printf("page %p\n", page);
    std::fflush(stdout);
    *static_cast<volatile int*>(page) = 1;
    return 0;
}

// A crash on a side thread while the program ends: the end must not win over the fault.
int CrashAside() {
    HostInstance::TInstanceLock lock(kLockName);
    if (!lock.Acquire()) return 3;
    TCrashHandler handler;
    if (!handler.Installed()) return 6;
    lock.CloseOnCrash();
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::thread([page] { *static_cast<volatile int*>(page) = 1; }).detach();
    // Once the offer asks, the report is written and its handler waits for the answer.
    const std::string folder = HostFile::TemporaryFolder();
    const std::string asked = folder + "/asked.txt";
    for (int i = 0; i < kHoldPolls && access(asked.c_str(), F_OK) != 0; ++i)
        usleep(kHoldPollUs);
    std::ofstream(folder + "/ending") << "ending\n";
    return 0;
}

// A side thread faults. Once the offer asks (the handler has let go of the lock by then, and the
// offering process holds it, as a new start would), a document being written takes the lock's
// old descriptor number; then the run ends as the program's does, and the helper prints what
// became of the document and whether a third start would run beside the lock's holder.
int CrashReuse() {
    HostInstance::TInstanceLock lock(kLockName);
    if (!lock.Acquire()) return 3;
    TCrashHandler handler;
    if (!handler.Installed()) return 6;
    const int number = lock.Descriptor();
    lock.CloseOnCrash();
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::thread([page] { *static_cast<volatile int*>(page) = 1; }).detach();
    const std::string folder = HostFile::TemporaryFolder();
    const std::string asked = folder + "/asked.txt";
    for (int i = 0; i < kHoldPolls && access(asked.c_str(), F_OK) != 0; ++i)
        usleep(kHoldPollUs);
    int document =
        open((folder + "/document.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (document >= 0 && document != number) {
        // The lowest free number at or above the lock's: the lock's own once it is free.
        const int moved = fcntl(document, F_DUPFD_CLOEXEC, number);
        close(document);
        document = moved;
    }
    std::printf(document == number ? "number reused\n" : "number not free\n");
    // The end of the run.
    lock.Release();
    std::printf(write(document, "kept\n", 5) == 5 ? "document written\n" : "document lost\n");
    HostInstance::TInstanceLock third(kLockName);
    std::printf(third.Acquire() ? "third start runs\n" : "third start refused\n");
    std::fflush(stdout);
    std::ofstream(folder + "/ending") << "ending\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (TCrashHandler::RunOffer(argc, argv, AskFromEnvironment)) return 0;
    if (argc == 3 && std::strcmp(argv[1], "serve") == 0) return Serve(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "start") == 0) return Start();
    if (argc == 2 && std::strcmp(argv[1], "crash") == 0) return Crash();
    if (argc == 2 && std::strcmp(argv[1], "crash-aside") == 0) return CrashAside();
    if (argc == 2 && std::strcmp(argv[1], "crash-reuse") == 0) return CrashReuse();
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0) return RunEntry(argc, argv);
    return 2;
}

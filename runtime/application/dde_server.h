// TDDEServer: the running instance's end of the single-instance hand-over. A second start of
// the program connects to service "Vorlano", topic "System" and executes
// [activate("<its command line>")]; the server parses such execute commands
// ([name("argument")]) and performs open, print or activate for the application. The
// conversation itself goes through the instance channel of the platform; the server is served
// on the main loop. SendCommandLineToRunningInstance is the second start's side.
#pragma once

#include "core/services/startup_actions.h"

#include <cstdint>
#include <string>

namespace HostInstance {
class TChannelServer;
class TInstanceLock;
enum class TTransaction : uint8_t;
} // namespace HostInstance

constexpr char kDDEServiceName[] = "Vorlano";
constexpr char kDDETopicName[] = "System";
// The command a second start sends with its command line.
constexpr char kDDEActivateFormat[] = "[activate(\"%s\")]";
// Answer to an execute that was performed; 0 means not processed.
constexpr uint32_t kDDEAck = 0x8000;
// How long a second start waits for the running instance to take its command while that one
// holds the conversation unserved (it is loading, saving or printing): without end (-1), so
// that the command is not left queued for an instance that may quit before it serves again.
// The wait ends when the instance takes the command, or when the connection breaks because it
// closed its channel or ended (then the start runs in its place).
constexpr int kDDEBusyInstanceWaitMs = -1;
// Command names shorter than this are refused.
constexpr size_t kDDEMinNameLength = 2;
// The string list that names the commands, in the order of TDDECommand.
constexpr int16_t kDDECommandListId = 1701;

// Messages the commands post to the application.
constexpr uint32_t kMsgOpenDocument = 0x7D084;
constexpr uint32_t kMsgPrintDocument = 0x7D1D4;
constexpr uint32_t kParamDirectObject = 0x3B017;

enum class TDDECommand { kNone = 0, kOpen = 1, kPrint = 2, kActivate = 3 };

// Parses an execute command: the name between the first '[' and the following '(' (blanks
// around it removed), the argument from the first '"' after the '(' (blanks after it skipped)
// to the last '"' of the whole command (blanks before it removed). False for a command without
// these marks, a name shorter than two characters or an empty argument.
bool ParseDDEExecute(const std::string& data, std::string* name, std::string* argument);

// The command a name chooses: the first equal entry of the command names (letter case
// ignored); kNone for any other name.
TDDECommand LookupDDECommand(const std::string& name);

// The command names in list order, one per TDDECommand after kNone.
const char* const* DDECommandNames(int* count);

class TDDEServer {
public:
    // Opens the channel and listens; when that fails, every field stays 0 and the server
    // answers nothing.
    TDDEServer();
    ~TDDEServer();
    TDDEServer(const TDDEServer&) = delete;
    TDDEServer& operator=(const TDDEServer&) = delete;

    // Nonzero while the server listens.
    uint32_t instance = 0;
    std::string serviceName;
    std::string topicName;
    bool connected = false;

    // For the main loop: a descriptor that becomes readable when a client waits, or -1.
    int WaitHandle() const;
    // Serves the waiting clients (see TChannelServer::Serve); answers how many were served.
    int Serve(int timeoutMs);

    // One transaction of a conversation; answers the client's answer.
    uint32_t Transaction(HostInstance::TTransaction kind, const std::string& first,
                         const std::string& second);
    // Performs a parsed command; false when the name names no command.
    bool Perform(const std::string& name, const std::string& argument);

    // Makes the server at the first start-up point and ends it at quitting; the server's
    // transactions reach it through this static object.
    class TMyStartupAction : public Sorvex::TStartupAction {
    public:
        ~TMyStartupAction() override;
        // With a server already there: false. Else makes one, moves to the shut-down list and
        // answers true.
        bool DoStartup() override;
        // Without a server: false. Else ends it, leaves the lists and answers true.
        bool DoShutdown(bool final) override;

        TDDEServer* server = nullptr; // owned
    };
    static TMyStartupAction sStartupAction;

    // The running program's server, or null.
    static TDDEServer* Running() { return sStartupAction.server; }
    // The work of the action without its list moves: each answers whether it changed anything.
    static bool StartServer();
    static bool StopServer();

private:
    HostInstance::TChannelServer* channel = nullptr;
};

// The second start's side: hands the process's command line to the running instance as the
// activate command and waits for it to be taken. True when the running instance has the
// conversation: it took it, or it is busy and holds it queued (whatever became of the command);
// false when none has it, as when the instance that holds the lock is ending.
bool SendCommandLineToRunningInstance();
// The same for a given command line (8-bit, in the system encoding), waiting up to waitMs
// (negative: until the instance takes it or the connection breaks).
bool SendCommandLineToRunningInstance(const std::string& commandLine,
                                      int waitMs = kDDEBusyInstanceWaitMs);

// A start's single-instance step: takes the lock; else hands the command line to the running
// instance, and when that one has it the start is done. An instance that closed its channel
// unserved is ending: the start waits for it to let go of the lock (at most
// HostInstance::kEndingInstanceWaitMs) and runs in its place. True when this start runs as
// the instance.
bool TakeInstanceOrHandOver(HostInstance::TInstanceLock* lock,
                            int busyWaitMs = kDDEBusyInstanceWaitMs);

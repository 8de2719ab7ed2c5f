// One running instance per user and a channel into it. The instance lock is a lock file held
// for the whole run (the system drops it when the process ends, however it ends) and removed
// at a clean end. The channel
// is a Unix-domain socket beside it, served on the first instance's main loop: a client connects
// to a service and topic, executes commands and disconnects, as a conversation. Both live in
// $XDG_RUNTIME_DIR, else in a folder of the user's own in the temporary folder. The server only
// talks to processes of the same user, the client only to a server of the same user; messages
// are bounded and a connection that stalls is dropped after a deadline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace HostInstance {

// Bounds of one conversation.
constexpr size_t kMaxMessageBytes = 64 * 1024;
constexpr int kMaxTransactionsPerConnection = 16;
constexpr int kConnectionDeadlineMs = 1000;
// Clients served by one call of Serve, so that a flood of them cannot hold the main loop.
constexpr int kMaxClientsPerServe = 8;
// How long a client tries to reach a server whose lock is held but that does not listen yet.
constexpr int kConnectRetryMs = 500;

// The folder of locks and channels, without a final separator; empty when no private folder
// can be had (then there is no single-instance check and no channel).
std::string ChannelFolder();

// How often a start takes the lock file anew when the one it locked was removed meanwhile.
constexpr int kLockAttempts = 8;
// How long a start waits for the instance that holds the lock but takes no conversation any
// more (it is ending) to let go of it, and how often it looks meanwhile.
constexpr int kEndingInstanceWaitMs = 10000;
constexpr int kEndingInstanceStepMs = 50;

// The single-instance lock named `name` (a file "<name>.lock" in the channel folder, there
// while it is held; Release removes it).
class TInstanceLock {
public:
    explicit TInstanceLock(std::string name) : name(std::move(name)) {}
    ~TInstanceLock() { Release(); }
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // True when this process now holds the lock (or no lock can be made: then every start runs
    // as its own instance); false when another process holds it.
    bool Acquire();
    // Acquire, tried again until the lock comes free or waitMs milliseconds have passed: for
    // an instance that holds the lock while it ends.
    bool AcquireWithin(int waitMs);
    bool Held() const { return fd >= 0; }
    // The descriptor that holds the lock while held, else -1.
    int Descriptor() const { return fd; }
    // Gives the held descriptor to the crash handler, which closes it at a crash so that the
    // lock is free while the user is asked about the report. Release takes it back first; when
    // the handler took it, Release closes nothing (the number may be another file's by then)
    // and leaves the lock file (another start may hold it by then). Whenever the handler has
    // taken a descriptor (even a newer one given in this one's place), Release of a lock given
    // to it leaves its descriptor and file to the process's end, which the crash is bringing.
    void CloseOnCrash();
    void Release();

private:
    std::string name;
    std::string path; // the file held
    int fd = -1;
    bool givenToCrashHandler = false;
};

enum class TTransaction : uint8_t { kConnect = 1, kExecute = 2, kDisconnect = 3 };

// Called for every transaction: for kConnect `first` is the service and `second` the topic;
// for kExecute `first` holds the command's bytes. The answer goes back to the client; a connect
// answered 0 is refused and the conversation ends.
using TTransactionHandler = uint32_t (*)(TTransaction kind, const std::string& first,
                                         const std::string& second, void* context);

// The server end of the channel named `name` (a socket "<name>.channel" in the channel folder).
class TChannelServer {
public:
    TChannelServer(const std::string& name, TTransactionHandler handler, void* context);
    ~TChannelServer();
    TChannelServer(const TChannelServer&) = delete;
    TChannelServer& operator=(const TChannelServer&) = delete;

    bool Listening() const { return listener >= 0; }
    // A descriptor that becomes readable when a client waits, for the main loop's poll.
    int WaitHandle() const { return listener; }
    // Serves the clients that wait (up to kMaxClientsPerServe), each conversation whole, after
    // waiting up to timeoutMs (0: not at all, negative: without end) for the first. Answers the
    // clients served.
    int Serve(int timeoutMs);

private:
    std::string path;
    TTransactionHandler handler;
    void* context;
    int listener = -1;
};

// Serves one conversation on a connected socket: reads its frames (bounded in size, count and
// time) and hands each transaction to the handler. The socket stays open.
void ServeConversation(int connection, TTransactionHandler handler, void* context);

// What became of a conversation a client sent.
enum class TDelivery : uint8_t {
    // No server has it: none listens, the connect was refused, or the server closed the channel
    // (it is ending) before it served the conversation.
    kNone,
    // A server took it: it accepted the connect.
    kTaken,
    // A server holds it unserved when the wait is over (it is busy): the conversation waits in
    // its channel, and the server takes it when it next serves.
    kQueued,
};

// Opens a conversation with the channel named `name`, connects to service and topic, executes
// the command and disconnects; waits up to timeoutMs (negative: until the answer comes or the
// connection breaks) for the server's answer, less when the server closes the conversation
// unserved. The messages are queued for the server before the
// wait, so a server that is busy longer still gets them. Answers the server's answer to the
// command, or 0 when none came; `delivery` (when given) tells what became of the conversation.
uint32_t SendExecute(const std::string& name, const std::string& service, const std::string& topic,
                     const std::string& command, int timeoutMs, TDelivery* delivery = nullptr);

// The process's command line as one text that reads back argument by argument: the arguments
// joined by blanks, each one that is empty or holds a blank, a tab or a double quote in double
// quotes, inner quotes doubled. Relative paths become absolute from the current folder; the
// switches ("/" or "-" and one letter) and the operand of the language switch stay as given.
// Empty when it cannot be read or is longer than kMaxMessageBytes.
std::string ProcessCommandLine();
// The same for given arguments (the first the program's own path) and current folder.
std::string CommandLineText(const std::vector<std::string>& arguments, const std::string& folder);

} // namespace HostInstance

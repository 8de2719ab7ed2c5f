#include "host/processes/instance_channel.h"

#include "host/files/file_access.h"
#include "host/processes/crash_report.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace HostInstance {

namespace {

// A frame: kind (1 byte), payload length (4 bytes, low byte first), payload. Every frame is
// answered with 4 bytes, low byte first.
constexpr size_t kFrameHeaderBytes = 5;
constexpr size_t kAnswerBytes = 4;
constexpr int kConnectRetryStepMs = 25;

using TClock = std::chrono::steady_clock;

// The milliseconds before the deadline for poll: -1 (without end) for the deadline that never
// comes.
int MsLeft(TClock::time_point deadline) {
    if (deadline == TClock::time_point::max()) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Whether path is a folder of this user that no one else may enter.
bool PrivateFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

// A name becomes one file name: separators and control characters are replaced.
std::string FileNameOf(const std::string& name) {
    std::string out;
    for (unsigned char c : name)
        out += (c == '/' || c < 0x20 || c == 0x7F) ? '_' : static_cast<char>(c);
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

bool PeerIsSameUser(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == ::geteuid();
}

// Reads exactly count bytes before the deadline; false on end, error or time-out (then
// `timedOut`, when given, is set: the peer still holds the connection).
bool ReadFully(int socket, void* destination, size_t count, TClock::time_point deadline,
               bool* timedOut = nullptr) {
    if (timedOut) *timedOut = false;
    auto* bytes = static_cast<uint8_t*>(destination);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::recv(socket, bytes + done, count - done, MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const int left = MsLeft(deadline);
        if (left == 0) {
            if (timedOut) *timedOut = true;
            return false;
        }
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, left) < 0 && errno != EINTR) return false;
    }
    return true;
}

bool WriteFully(int socket, const void* source, size_t count, TClock::time_point deadline) {
    const auto* bytes = static_cast<const uint8_t*>(source);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::send(socket, bytes + done, count - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        const int left = MsLeft(deadline);
        if (left == 0) return false;
        pollfd p{socket, POLLOUT, 0};
        if (::poll(&p, 1, left) < 0 && errno != EINTR) return false;
    }
    return true;
}

void PutUInt32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetUInt32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

void AppendFrame(std::string* out, TTransaction kind, const std::string& payload) {
    uint8_t header[kFrameHeaderBytes];
    header[0] = static_cast<uint8_t>(kind);
    PutUInt32(header + 1, static_cast<uint32_t>(payload.size()));
    out->append(reinterpret_cast<const char*>(header), sizeof header);
    *out += payload;
}

void Answer(int socket, uint32_t value, TClock::time_point deadline) {
    uint8_t bytes[kAnswerBytes];
    PutUInt32(bytes, value);
    WriteFully(socket, bytes, sizeof bytes, deadline);
}

} // namespace

std::string ChannelFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string folder = runtime;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (PrivateFolder(folder)) return folder;
    }
    // The temporary folder is shared: use a folder of our own in it, made private.
    const std::string folder =
        HostFile::TemporaryFolder() + "/vorlano-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    return PrivateFolder(folder) ? folder : std::string();
}

bool TInstanceLock::Acquire() {
    if (fd >= 0) return true;
    const std::string folder = ChannelFolder();
    if (folder.empty()) return true;
    const std::string where = folder + "/" + FileNameOf(name) + ".lock";
    // The holder removes the file at its end: a start that locked a file already removed (or
    // replaced by a newer one) locked nothing that others see, and takes the one there now.
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const int file = ::open(where.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (file < 0) return true;
        int locked;
        while ((locked = ::flock(file, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            const bool othersHold = errno == EWOULDBLOCK;
            ::close(file);
            return !othersHold;
        }
        struct stat held, named;
        if (::fstat(file, &held) == 0 && ::lstat(where.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd = file;
            path = where;
            return true;
        }
        ::close(file);
    }
    // The file keeps being replaced under us: another start is winning it.
    return false;
}

bool TInstanceLock::AcquireWithin(int waitMs) {
    const auto deadline = TClock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
    for (;;) {
        if (Acquire()) return true;
        const int left = MsLeft(deadline);
        if (left == 0) return false;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min(left, kEndingInstanceStepMs)));
    }
}

void TInstanceLock::CloseOnCrash() {
    if (fd < 0) return;
    HostCrash::CloseOnCrash(fd);
    givenToCrashHandler = true;
}

void TInstanceLock::Release() {
    if (fd < 0) return;
    const int held = fd;
    fd = -1;
    const bool given = givenToCrashHandler;
    givenToCrashHandler = false;
    if (given && !HostCrash::TakeBackCloseOnCrash(held)) return;
    // Removed while still held, so that no other start can hold this same file meanwhile.
    ::unlink(path.c_str());
    ::close(held);
}

TChannelServer::TChannelServer(const std::string& name, TTransactionHandler handler, void* context)
    : handler(handler), context(context) {
    const std::string folder = ChannelFolder();
    if (folder.empty() || !handler) return;
    const std::string socketPath = folder + "/" + FileNameOf(name) + ".channel";
    sockaddr_un address;
    if (!SocketAddress(socketPath, &address)) return;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return;
    // A channel left by an instance that ended without closing it is replaced.
    ::unlink(socketPath.c_str());
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(s, 16) != 0) {
        ::close(s);
        return;
    }
    listener = s;
    path = socketPath;
}

TChannelServer::~TChannelServer() {
    if (listener < 0) return;
    ::close(listener);
    ::unlink(path.c_str());
}

int TChannelServer::Serve(int timeoutMs) {
    if (listener < 0) return 0;
    pollfd p{listener, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return 0;
    int served = 0;
    while (served < kMaxClientsPerServe) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        if (PeerIsSameUser(connection)) {
            ServeConversation(connection, handler, context);
            ++served;
        }
        ::close(connection);
    }
    return served;
}

void ServeConversation(int connection, TTransactionHandler handler, void* context) {
    const auto deadline = TClock::now() + std::chrono::milliseconds(kConnectionDeadlineMs);
    bool connected = false;
    std::string payload;
    for (int i = 0; i < kMaxTransactionsPerConnection; ++i) {
        uint8_t header[kFrameHeaderBytes];
        if (!ReadFully(connection, header, sizeof header, deadline)) break;
        const uint32_t length = GetUInt32(header + 1);
        if (length > kMaxMessageBytes) break;
        payload.assign(length, '\0');
        if (length && !ReadFully(connection, payload.data(), length, deadline)) break;
        const auto kind = static_cast<TTransaction>(header[0]);
        if (kind == TTransaction::kConnect) {
            const size_t zero = payload.find('\0');
            uint32_t answer = 0;
            if (!connected && zero != std::string::npos &&
                payload.find('\0', zero + 1) == std::string::npos)
                answer = handler(kind, payload.substr(0, zero), payload.substr(zero + 1), context);
            Answer(connection, answer, deadline);
            if (answer == 0) break;
            connected = true;
        } else if (kind == TTransaction::kExecute) {
            Answer(connection, connected ? handler(kind, payload, std::string(), context) : 0,
                   deadline);
        } else if (kind == TTransaction::kDisconnect) {
            if (connected) handler(kind, std::string(), std::string(), context);
            connected = false;
            Answer(connection, 0, deadline);
            break;
        } else {
            break;
        }
    }
    if (connected) handler(TTransaction::kDisconnect, std::string(), std::string(), context);
}

uint32_t SendExecute(const std::string& name, const std::string& service, const std::string& topic,
                     const std::string& command, int timeoutMs, TDelivery* delivery) {
    if (delivery) *delivery = TDelivery::kNone;
    if (command.size() > kMaxMessageBytes || service.size() + 1 + topic.size() > kMaxMessageBytes)
        return 0;
    const std::string folder = ChannelFolder();
    if (folder.empty()) return 0;
    sockaddr_un address;
    if (!SocketAddress(folder + "/" + FileNameOf(name) + ".channel", &address)) return 0;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return 0;
    // The running instance may hold its lock a moment before it listens.
    const auto connectDeadline = TClock::now() + std::chrono::milliseconds(kConnectRetryMs);
    for (;;) {
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
        if (errno == EINTR) continue;
        if ((errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN) ||
            MsLeft(connectDeadline) == 0) {
            ::close(s);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectRetryStepMs));
    }
    uint32_t result = 0;
    if (PeerIsSameUser(s)) {
        std::string frames;
        AppendFrame(&frames, TTransaction::kConnect, service + '\0' + topic);
        AppendFrame(&frames, TTransaction::kExecute, command);
        AppendFrame(&frames, TTransaction::kDisconnect, std::string());
        const auto deadline = timeoutMs < 0 ? TClock::time_point::max()
                                            : TClock::now() + std::chrono::milliseconds(timeoutMs);
        uint8_t answer[kAnswerBytes];
        // A server that closes its channel unserved ends the wait at once: the connection
        // breaks. One that still holds it when the time is over has it queued.
        bool timedOut = false;
        if (WriteFully(s, frames.data(), frames.size(), deadline)) {
            if (ReadFully(s, answer, sizeof answer, deadline, &timedOut)) {
                if (GetUInt32(answer) != 0) {
                    if (delivery) *delivery = TDelivery::kTaken;
                    if (ReadFully(s, answer, sizeof answer, deadline)) result = GetUInt32(answer);
                }
            } else if (timedOut && delivery) {
                *delivery = TDelivery::kQueued;
            }
        }
    }
    ::close(s);
    return result;
}

namespace {

// The current folder, empty when it cannot be read.
std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 4);
    }
    return std::string();
}

} // namespace

std::string ProcessCommandLine() {
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string raw;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || raw.size() + static_cast<size_t>(n) > kMaxMessageBytes) {
            if (n > 0) raw.clear();
            break;
        }
        raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        arguments.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return CommandLineText(arguments, CurrentFolder());
}

std::string CommandLineText(const std::vector<std::string>& arguments, const std::string& folder) {
    std::string line;
    bool operand = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // A switch is "/" or "-" and one letter; the language switch takes the next argument.
        const bool isSwitch = argument.size() == 2 && (argument[0] == '/' || argument[0] == '-');
        // A long option ("--headless") is no file either.
        const bool isOption = argument.size() > 2 && argument[0] == '-' && argument[1] == '-';
        if (i > 0 && !isSwitch && !isOption && !operand && !argument.empty() &&
            argument[0] != '/' && !folder.empty())
            argument = folder + (folder.back() == '/' ? "" : "/") + argument;
        operand = isSwitch && (argument[1] == 'L' || argument[1] == 'l');
        if (!line.empty()) line += ' ';
        if (argument.empty() || argument.find_first_of(" \t\"") != std::string::npos) {
            line += '"';
            for (char c : argument) {
                if (c == '"') line += '"';
                line += c;
            }
            line += '"';
        } else {
            line += argument;
        }
    }
    return line.size() > kMaxMessageBytes ? std::string() : line;
}

} // namespace HostInstance

// Feeds raw bytes as a conversation from another start of the program: the frames are read by
// the channel's reader and each execute command is parsed and looked up as the server does,
// without performing it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "runtime/application/dde_server.h"
#include "host/processes/instance_channel.h"

namespace {

uint32_t Check(HostInstance::TTransaction kind, const std::string& first, const std::string&,
               void*) {
    if (kind == HostInstance::TTransaction::kConnect) return 1;
    if (kind != HostInstance::TTransaction::kExecute) return 0;
    if (first.size() > HostInstance::kMaxMessageBytes) __builtin_trap();
    std::string name, argument;
    if (!ParseDDEExecute(first, &name, &argument)) return 0;
    if (name.size() < kDDEMinNameLength || argument.empty() || name.size() >= first.size() ||
        argument.size() >= first.size())
        __builtin_trap();
    LookupDDECommand(name);
    return kDDEAck;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > HostInstance::kMaxMessageBytes + 64) return 0;
    // The parser alone, on the bytes as one command.
    Check(HostInstance::TTransaction::kExecute,
          std::string(reinterpret_cast<const char*>(data), size), std::string(), nullptr);
    // The frame reader over a socket whose other end sent the bytes and closed.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
    int bufferSize = static_cast<int>(2 * (HostInstance::kMaxMessageBytes + 64));
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(ends[0], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(ends[0], SHUT_WR);
    HostInstance::ServeConversation(ends[1], Check, nullptr);
    close(ends[0]);
    close(ends[1]);
    return 0;
}

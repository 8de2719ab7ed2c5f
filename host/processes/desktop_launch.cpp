#include "host/processes/desktop_launch.h"

#include "host/processes/child_process.h"
#include "host/processes/process_run.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace HostLaunch {

namespace {

// The schemes handed to the browser, in lower case with their colon.
constexpr const char* kBrowserSchemes[] = {"http:", "https:", "file:"};
constexpr char kMailScheme[] = "mailto:";

std::atomic<size_t> sPending{0};

bool HasControlCharacter(const std::string& text) {
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// An absolute path, so that the launcher never takes it for an option.
bool AbsolutePath(const std::string& path, std::string* absolute) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    if (path[0] == '/') {
        *absolute = path;
        return true;
    }
    std::vector<char> folder(4096);
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE) return false;
        folder.resize(folder.size() * 2);
    }
    const std::string base = folder.data();
    *absolute = base + (base.back() == '/' ? "" : "/") + path;
    return true;
}

TLaunchStatus Launch(std::vector<std::string> arguments) {
    if (HostProcess::FindProgram(arguments[0]).empty()) return TLaunchStatus::kLauncherMissing;
    HostProcess::TCommand command;
    command.arguments = std::move(arguments);
    command.newSession = true;
    HostProcess::TChild child;
    if (child.Start(command) != 0) return TLaunchStatus::kStartFailed;
    // Shared with the reaper, so that the launcher stays held here if no thread can be had.
    auto owned = std::make_shared<HostProcess::TChild>(std::move(child));
    ++sPending;
    try {
        std::thread([owned] {
            owned->Wait(HostProcess::kWaitForever);
            --sPending;
        }).detach();
    } catch (const std::system_error&) {
        // Waited for here rather than killed or left unreaped.
        owned->Wait(HostProcess::kWaitForever);
        --sPending;
    }
    return TLaunchStatus::kLaunched;
}

} // namespace

TLaunchStatus OpenFile(const std::string& path) {
    std::string absolute;
    if (!AbsolutePath(path, &absolute)) return TLaunchStatus::kRefused;
    return Launch({kOpenTool, absolute});
}

TLaunchStatus RevealInFolder(const std::string& path) {
    std::string absolute;
    if (!AbsolutePath(path, &absolute)) return TLaunchStatus::kRefused;
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    const size_t slash = absolute.find_last_of('/');
    return Launch({kOpenTool, slash == 0 ? std::string("/") : absolute.substr(0, slash)});
}

TLaunchStatus OpenAddress(const std::string& address) {
    if (address.empty() || HasControlCharacter(address)) return TLaunchStatus::kRefused;
    if (StartsWithNoCase(address, kMailScheme)) return Launch({kMailTool, address});
    for (const char* scheme : kBrowserSchemes)
        if (StartsWithNoCase(address, scheme)) return Launch({kOpenTool, address});
    return TLaunchStatus::kRefused;
}

TLaunchStatus OpenHelpDocument(const std::string& path) {
    return OpenFile(path);
}

TLaunchStatus ComposeMail(const TMail& mail, TLaunchWait wait) {
    if (mail.recipient.empty() || mail.recipient[0] == '-') return TLaunchStatus::kRefused;
    std::vector<std::string> arguments = {kMailTool,    "--utf8", "--subject",
                                          mail.subject, "--body", mail.body};
    if (!mail.attachment.empty()) {
        arguments.push_back("--attach");
        arguments.push_back(mail.attachment);
    }
    arguments.push_back(mail.recipient);
    if (wait == TLaunchWait::kDetached) return Launch(std::move(arguments));
    if (HostProcess::FindProgram(kMailTool).empty()) return TLaunchStatus::kLauncherMissing;
    HostProcess::TRunRequest request;
    request.arguments = std::move(arguments);
    // The mail program may be what the launcher becomes: it is never cut off.
    request.timeoutMs = HostProcess::kWaitForever;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    if (result.outcome == HostProcess::TRunOutcome::kStartFailed)
        return TLaunchStatus::kStartFailed;
    return result.Succeeded() ? TLaunchStatus::kLaunched : TLaunchStatus::kLauncherFailed;
}

size_t PendingLaunches() {
    return sPending.load();
}

} // namespace HostLaunch

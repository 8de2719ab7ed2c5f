// Handing files, folders, web and mail addresses and help documents to the desktop: files,
// folders, http, https and file addresses and help documents go to `xdg-open`, mail to
// `xdg-email`. Each launcher starts from an argument vector (the path or address is one
// argument, never read by a shell), in a session of its own, and is reaped in the background
// when it ends, so that the caller never waits for the application it opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace HostLaunch {

constexpr char kOpenTool[] = "xdg-open";
constexpr char kMailTool[] = "xdg-email";

enum class TLaunchStatus : uint8_t {
    kLaunched,        // started (and, when waited for, ended with success)
    kLauncherMissing, // the launcher is not on PATH
    kRefused,         // nothing to open, or a path or address that is not handed on
    kStartFailed,     // the launcher could not be started
    kLauncherFailed,  // waited for, it ended with a failure
};

// Opens a file or folder in the application the desktop associates with it. A relative path
// is taken from the current folder.
TLaunchStatus OpenFile(const std::string& path);
// Opens the folder that holds `path` in the file manager.
TLaunchStatus RevealInFolder(const std::string& path);
// Opens an http, https or file address in the browser, a "mailto:" address (the scheme in any
// case) in the mail program. Other schemes and addresses holding control characters are
// refused.
TLaunchStatus OpenAddress(const std::string& address);
// Shows a help document.
TLaunchStatus OpenHelpDocument(const std::string& path);

struct TMail {
    std::string recipient; // refused when empty or beginning with '-'
    std::string subject;
    std::string body;
    std::string attachment; // a file path; empty for none
};
enum class TLaunchWait : uint8_t { kDetached, kUntilEnded };
// Prepares a mail in the user's mail program. Waited for, it answers kLaunched only when the
// launcher ended with success.
TLaunchStatus ComposeMail(const TMail& mail, TLaunchWait wait);

// Launchers started and not yet ended and reaped.
size_t PendingLaunches();

} // namespace HostLaunch

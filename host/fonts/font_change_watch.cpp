/*
 * Turns inotify events on the font folders into one notice after a quiet time, using a timer and
 * an epoll descriptor that joins the two. Start opens the descriptors and watches the folder
 * trees, or a parent of a folder that does not exist yet. TakeNotice drains the events and
 * restarts the timer if any mattered; once the timer has run out undisturbed, it reports the
 * notice. The watched map links an event's watch number to its folder, and its depth tells font
 * folders from mere parents.
 */
#include "host/fonts/font_change_watch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace HostFonts {
namespace {

constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                   IN_ONLYDIR;
constexpr size_t kEventBufferBytes = 16 * 1024;
// What a parent of a missing folder is watched for; never below it.
constexpr uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD;
// One more than WatchTree accepts, here 9, so no folder of a watched tree has this depth and it
// can mark the watch of a parent.
constexpr int32_t kParentDepth = kLargestWatchDepth + 1;

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The reset to -1 lets Stop run repeatedly, as it does at the head of Start and in the destructor.
void CloseHandle(int* handle) {
    if (*handle >= 0) ::close(*handle);
    *handle = -1;
}

} // namespace

bool TFontChangeWatch::Start(const std::vector<std::string>& folders, int32_t settleMs) {
    // Starting again drops the former watches and descriptors first; a settle time of zero or less
    // falls back to the default.
    Stop();
    settle = settleMs > 0 ? settleMs : kFontChangeSettleMs;
    events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    pollHandle = ::epoll_create1(EPOLL_CLOEXEC);
    if (events < 0 || timer < 0 || pollHandle < 0) {
        Stop();
        return false;
    }
    for (int handle : {events, timer}) {
        epoll_event wanted{};
        wanted.events = EPOLLIN;
        wanted.data.fd = handle;
        if (::epoll_ctl(pollHandle, EPOLL_CTL_ADD, handle, &wanted) != 0) {
            Stop();
            return false;
        }
    }
    for (const std::string& folder : folders) {
        if (IsFolder(folder))
            WatchTree(folder, 0);
        else if (!folder.empty())
            missing.push_back(folder);
    }
    WatchMissing();
    // With no watch at all no event could arrive, so this counts as a failure.
    if (watched.empty()) {
        Stop();
        return false;
    }
    return true;
}

void TFontChangeWatch::Stop() {
    CloseHandle(&pollHandle);
    CloseHandle(&timer);
    CloseHandle(&events);
    watched.clear();
    missing.clear();
}

void TFontChangeWatch::WatchMissing() {
    for (size_t i = 0; i < missing.size();) {
        // This reference is into missing, so it must not be used after the erase below. The index
        // stays put then, as the next folder has moved into its place.
        const std::string& folder = missing[i];
        if (IsFolder(folder)) {
            WatchTree(folder, 0);
            missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The nearest parent that exists is watched for the next folder of the path.
        std::string parent = folder;
        // For /home/u/.local/share/fonts with only /home/u/.local present, the loop tries share,
        // then stops at .local. When share is made, the next call moves the watch down to it.
        do {
            const size_t slash = parent.find_last_of('/');
            parent = slash == std::string::npos || slash == 0 ? std::string("/")
                                                              : parent.substr(0, slash);
        } while (parent != "/" && !IsFolder(parent));
        const int watch = ::inotify_add_watch(events, parent.c_str(), kParentEvents);
        // inotify gives the same number for a folder it already watches, and emplace keeps the
        // entry there. A font folder that is also the parent of a missing one thus keeps its own
        // depth, and IN_MASK_ADD keeps its events.
        if (watch >= 0) watched.emplace(watch, std::make_pair(parent, kParentDepth));
        ++i;
    }
}

void TFontChangeWatch::WatchTree(const std::string& folder, int32_t depth) {
    if (depth > kLargestWatchDepth || !IsFolder(folder)) return;
    // Watching comes before listing: a subfolder made in between is then either listed or
    // reported, whereas the other order could lose it.
    const int watch = ::inotify_add_watch(events, folder.c_str(), kFolderEvents);
    if (watch < 0) return;
    if (!watched.emplace(watch, std::make_pair(folder, depth)).second) return; // watched already
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        // Some file systems don't tell the type of an entry; WatchTree then finds out with
        // IsFolder.
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)
            WatchTree(folder + '/' + entry->d_name, depth + 1);
    }
    ::closedir(listing);
}

bool TFontChangeWatch::LeadsToMissing(const std::string& folder) const {
    for (const std::string& wanted : missing)
        if (wanted == folder || wanted.compare(0, folder.size() + 1, folder + '/') == 0)
            return true;
    return false;
}

bool TFontChangeWatch::DrainEvents() {
    // Records are read in place, hence the alignment. They vary in length: a header is followed by
    // len bytes of name, and both are stepped over.
    alignas(inotify_event) char buffer[kEventBufferBytes];
    bool any = false;
    for (;;) {
        const ssize_t got = ::read(events, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            break;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // The kernel has dropped this watch, as when its folder was deleted. If it was the
            // parent of a missing folder, WatchMissing below looks for another one.
            if (event->mask & IN_IGNORED) {
                watched.erase(event->wd);
                any = true;
                continue;
            }
            // In the parent of a missing font folder (the home, say, or /tmp) files and other
            // folders come and go without touching fonts: only the next folder of a missing
            // one's path counts there.
            const auto parentWatch = watched.find(event->wd);
            if (parentWatch != watched.end() && parentWatch->second.second == kParentDepth) {
                if ((event->mask & IN_ISDIR) && event->len > 0 &&
                    LeadsToMissing(parentWatch->second.first + '/' + event->name))
                    any = true;
                continue;
            }
            // An overflow of the event queue comes here too: its watch number is -1, which is not
            // in the map, so it counts as a change.
            any = true;
            // A folder made or moved in is watched too, with what is already inside it.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) &&
                event->len > 0) {
                const auto parent = watched.find(event->wd);
                if (parent != watched.end()) {
                    // Both arguments are worked out before the call, since WatchTree adds to
                    // watched and may invalidate the iterator.
                    WatchTree(parent->second.first + '/' + event->name, parent->second.second + 1);
                }
            }
        }
    }
    // A font folder made meanwhile (or one of its parents) is watched from now on.
    if (any && !missing.empty()) WatchMissing();
    return any;
}

bool TFontChangeWatch::TakeNotice() {
    if (pollHandle < 0) return false;
    if (DrainEvents()) {
        // Every event starts the quiet time anew.
        itimerspec due{};
        // A settle time of 1500 ms gives 1 s and 500000000 ns. The interval stays zero, so the
        // timer fires once per burst; setting it also discards an expiry not yet read.
        due.it_value.tv_sec = settle / 1000;
        due.it_value.tv_nsec = static_cast<long>(settle % 1000) * 1000000;
        ::timerfd_settime(timer, 0, &due, nullptr);
        return false;
    }
    uint64_t expirations = 0;
    // Reading resets the count, so the same expiry is not reported twice. The timer doesn't block:
    // while it runs or is unset, the read fails and the answer is false.
    return ::read(timer, &expirations, sizeof expirations) ==
               static_cast<ssize_t>(sizeof expirations) &&
           expirations > 0;
}

bool TFontChangeWatch::WaitForNotice(int32_t timeoutMs) {
    if (pollHandle < 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A wakeup may come from events alone, which just restart the timer, so the loop waits on for
    // the time left. TakeNotice runs before the time is checked, so a timeout of 0 still takes a
    // notice already due.
    for (;;) {
        if (TakeNotice()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        pollfd ready{pollHandle, POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(left));
    }
}

} // namespace HostFonts

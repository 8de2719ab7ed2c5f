// Watches the font folders for fonts added, removed or replaced: inotify on each folder (and on
// folders made inside them later), with the burst of events that copying or installing gives
// settled into one notice. Handle() becomes readable when events or a notice are pending; the
// owner's loop then calls TakeNotice, which answers true once per settled burst.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace HostFonts {

// How long the folders must stay quiet before a notice is given.
constexpr int32_t kFontChangeSettleMs = 250;
// The deepest folder watched below a font folder.
constexpr int32_t kLargestWatchDepth = 8;

class TFontChangeWatch {
public:
    TFontChangeWatch() = default;
    ~TFontChangeWatch() { Stop(); }
    TFontChangeWatch(const TFontChangeWatch&) = delete;
    TFontChangeWatch& operator=(const TFontChangeWatch&) = delete;

    // Watches the folders given; one that does not exist yet is watched from the time it is
    // made (its nearest existing parent is watched until then). False when nothing could be
    // watched.
    bool Start(const std::vector<std::string>& folders, int32_t settleMs = kFontChangeSettleMs);
    void Stop();

    // A descriptor to poll for reading, -1 when not started.
    int Handle() const { return pollHandle; }
    // Takes the pending events without waiting; true when a settled notice is due now.
    bool TakeNotice();
    // Waits up to timeoutMs for a notice (for callers without a loop of their own).
    bool WaitForNotice(int32_t timeoutMs);

private:
    void WatchTree(const std::string& folder, int32_t depth);
    // Watches the missing folders that exist now, and the nearest parent of the others.
    void WatchMissing();
    // Whether the folder is a missing font folder or one of the folders on its path.
    bool LeadsToMissing(const std::string& folder) const;
    bool DrainEvents();

    int pollHandle = -1;
    int events = -1;
    int timer = -1;
    int32_t settle = kFontChangeSettleMs;
    std::unordered_map<int, std::pair<std::string, int32_t>> watched; // folder and depth per watch
    std::vector<std::string> missing;                                 // font folders not made yet
};

} // namespace HostFonts

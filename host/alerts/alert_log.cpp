/*
 * Records beeps, flashes and message boxes in one process-wide log, and works out a box's answer
 * from its style bits or from a queue of scripted answers. Every function here that touches the
 * log holds its lock to the end, and the append helper relies on that.
 */
#include "host/alerts/alert_log.h"

#include <deque>
#include <iterator>
#include <mutex>

namespace {

// One lock covers both queues, so boxes take scripted answers in the same order as their entries
// are logged.
struct TLog {
    std::mutex lock;
    std::deque<THostAlertEntry> entries;
    std::deque<int32_t> script;
};

// Built on first use, so an alert raised during static initialisation still finds a log.
TLog& Log() {
    static TLog log;
    return log;
}

// The caller holds the lock. With 1024 entries present, the oldest goes before the new one is
// added.
void Append(TLog& log, THostAlertEntry entry) {
    if (log.entries.size() >= kHostMaxAlertLogEntries) log.entries.pop_front();
    log.entries.push_back(std::move(entry));
}

// The answers of each set of buttons, in button order.
struct TButtons {
    int32_t answers[3];
    int count;
};
// Indexed by the style's low four bits, so the rows must stay in the order of the kMB button
// values 0 to 5.
constexpr TButtons kButtonSets[] = {
    {{kIDOk}, 1},
    {{kIDOk, kIDCancel}, 2},
    {{kIDAbort, kIDRetry, kIDIgnore}, 3},
    {{kIDYes, kIDNo, kIDCancel}, 3},
    {{kIDYes, kIDNo}, 2},
    {{kIDRetry, kIDCancel}, 2},
};

} // namespace

void LogHostBeep() {
    TLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    THostAlertEntry entry;
    entry.kind = THostAlertKind::kBeep;
    Append(log, std::move(entry));
}

void HostFlashWindow(uintptr_t window, bool on) {
    TLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    THostAlertEntry entry;
    entry.kind = THostAlertKind::kFlash;
    entry.window = window;
    entry.flashOn = on;
    Append(log, std::move(entry));
}

int32_t DefaultMessageBoxAnswer(uint32_t style) {
    const uint32_t set = style & kMBButtonsMask;
    // Unknown sets of buttons answer as a lone OK button would.
    const TButtons& buttons = set < std::size(kButtonSets) ? kButtonSets[set] : kButtonSets[0];
    const uint32_t index = (style & kMBDefaultButtonMask) >> kMBDefaultButtonShift;
    // Style 0x103 gives set 3, index 1: No. Style 0x204 asks for a third button of Yes/No, so
    // index 2 falls back to Yes.
    return buttons.answers[index < static_cast<uint32_t>(buttons.count) ? index : 0];
}

int32_t HostMessageBox(uintptr_t owner, std::string_view text, std::string_view caption,
                       uint32_t style) {
    TLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    int32_t answer = DefaultMessageBoxAnswer(style);
    if (!log.script.empty()) {
        // A scripted answer is given as it stands, even if the box has no such button.
        answer = log.script.front();
        log.script.pop_front();
    }
    Append(log, {THostAlertKind::kMessageBox, owner, false, std::string(text), std::string(caption),
                 style, answer});
    return answer;
}

void ScriptHostMessageBoxAnswers(std::vector<int32_t> answers) {
    TLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    log.script.assign(answers.begin(), answers.end());
}

std::vector<THostAlertEntry> HostAlertLog() {
    TLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    // A copy, which the caller can read without the lock.
    return {log.entries.begin(), log.entries.end()};
}

void ClearHostAlertLog() {
    TLog& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    log.entries.clear();
    // Leftover answers go too, or they would answer later boxes.
    log.script.clear();
}

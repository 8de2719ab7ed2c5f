// What the program shows or sounds to get the user's attention without a window of its own:
// beeps, flashes of a window, and message boxes. Headless nothing is seen or heard: each goes
// into a bounded log that tests read, and a message box takes its answer from a script of
// answers, else the answer of its default button. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Message box styles: the buttons (low four bits), the default button (bits 8 to 11).
constexpr uint32_t kMBOk = 0x0;
constexpr uint32_t kMBOkCancel = 0x1;
constexpr uint32_t kMBAbortRetryIgnore = 0x2;
constexpr uint32_t kMBYesNoCancel = 0x3;
constexpr uint32_t kMBYesNo = 0x4;
constexpr uint32_t kMBRetryCancel = 0x5;
constexpr uint32_t kMBButtonsMask = 0xF;
constexpr uint32_t kMBDefaultButtonShift = 8;
constexpr uint32_t kMBDefaultButtonMask = 0xF00;
// Answers of a message box.
constexpr int32_t kIDOk = 1;
constexpr int32_t kIDCancel = 2;
constexpr int32_t kIDAbort = 3;
constexpr int32_t kIDRetry = 4;
constexpr int32_t kIDIgnore = 5;
constexpr int32_t kIDYes = 6;
constexpr int32_t kIDNo = 7;

// The log keeps the latest entries only.
constexpr size_t kHostMaxAlertLogEntries = 1024;

enum class THostAlertKind : uint8_t { kBeep, kFlash, kMessageBox };

struct THostAlertEntry {
    THostAlertKind kind = THostAlertKind::kBeep;
    uintptr_t window = 0; // the flashed window or the box's owner
    bool flashOn = false; // a flash: begun (true) or stopped
    std::string text;     // a box's text and caption, UTF-8
    std::string caption;
    uint32_t style = 0;
    int32_t answer = 0;
};

void LogHostBeep();
void HostFlashWindow(uintptr_t window, bool on);
// Shows a message box: answers the next scripted answer, else the default button's.
int32_t HostMessageBox(uintptr_t owner, std::string_view text, std::string_view caption,
                       uint32_t style);
// The answer of the box's default button.
int32_t DefaultMessageBoxAnswer(uint32_t style);
// The answers the next message boxes give, in order (replacing what is left of the last
// script).
void ScriptHostMessageBoxAnswers(std::vector<int32_t> answers);

std::vector<THostAlertEntry> HostAlertLog();
void ClearHostAlertLog();

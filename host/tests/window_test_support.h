// Helpers of the window tests: a class whose procedure logs every message, windows named by a
// letter in the log, and a fixture that removes its windows, hooks, class and queued messages
// and gives the screens back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/window/window_calls.h"

namespace WindowTest {

struct TLogged {
    char window; // the letter the test gave it, '?' for another
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// What the logging procedure saw, and the letters of the windows.
std::vector<TLogged>& Log();
std::map<HWND, char>& Names();
// The messages of the log as "P:0001" items, for readable comparisons.
std::vector<std::string> Trace();
std::string Item(char window, uint32_t message);

LRESULT LoggingProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Writes a dialog template's bytes: little-endian words and double words, strings of UTF-16
// units ending in a null, and the alignment of each item to four bytes.
struct TTemplateWriter {
    std::vector<uint8_t> bytes;
    void Word(uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    void Dword(uint32_t value) {
        Word(static_cast<uint16_t>(value));
        Word(static_cast<uint16_t>(value >> 16));
    }
    void String(std::u16string_view text) {
        for (char16_t unit : text)
            Word(unit);
        Word(0);
    }
    void Align() {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
};

// A message-filter hook that keeps the codes it is called with and swallows the first message
// of the kind set (and with the wParam set, unless it is kAnyWParam).
constexpr WPARAM kAnyWParam = ~WPARAM{0};
std::vector<int32_t>& FilterCodes();
void SwallowFirst(uint32_t message, WPARAM wParam = kAnyWParam);
LRESULT SwallowingFilter(int32_t code, WPARAM wParam, LPARAM lParam);

class TWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A window of the test's class, logged under `name`.
    HWND Make(char name, uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
              HWND parent = nullptr, uint32_t exStyle = 0, intptr_t id = 0);
    // Takes and dispatches every message that waits; answers how many there were.
    int Drain();
    std::u16string className;
    std::vector<HWND> made;
};

} // namespace WindowTest

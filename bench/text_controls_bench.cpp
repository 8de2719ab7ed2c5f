// The text controls' hot paths, each with the vertical bar of its frame: a combo box filled with
// 1000 entries and opened (its list laid out and painted), 10,000 characters typed into a
// many-line edit field, and a list of 100,000 entries of varied heights scrolled through. The peers
// do the same work in plain C++: strings pushed into a vector and the shown ones counted,
// characters appended with the lines counted, and the entry under a point found in a table of
// running heights (no painting).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_parent_window.h"
#include "host/window/controls/control_calls.h"
#include "host/window/window_calls.h"

namespace {

// Real controls are driven by window messages under a parent that TBenchParent makes, and the
// peers repeat the data work without windows. SendMessageW returns when the control has handled
// the message, and RedrawWindow with the update flag paints before it returns, so the cost falls
// inside the timing loop although no message loop runs here. The combo box and the edit field are
// created and destroyed in each iteration, while the long list is filled once and then scrolled.
// EntryTexts and Typed give a control and its peer the same input.
constexpr char16_t kParentClass[] = u"VorlanoBenchTextControls";
constexpr int32_t kComboEntries = 1000;
constexpr int32_t kTyped = 10000;
constexpr int32_t kListEntries = 100000;
constexpr int32_t kScrollSteps = 2000;

std::vector<std::u16string> EntryTexts(int32_t count) {
    std::vector<std::u16string> texts;
    for (int32_t i = 0; i < count; ++i) {
        std::u16string text = u"Entry ";
        for (const char c : std::to_string(i))
            text.push_back(static_cast<char16_t>(c));
        texts.push_back(std::move(text));
    }
    return texts;
}

void BM_FillAndOpenCombo(benchmark::State& state) {
    TBenchParent bench(kParentClass, DefWindowProcW, 400, 300);
    // The texts are built ahead of the loop, so making the strings is not timed, and the pointers
    // sent to the control below stay valid throughout.
    const auto texts = EntryTexts(kComboEntries);
    for (auto _ : state) {
        HWND combo = CreateWindowExW(0, kComboBoxClass, u"",
                                     kWSChild | kWSVisible | kWSVScroll | kCBSDropDownList, 10, 10,
                                     200, 200, bench.window, nullptr, nullptr, nullptr);
        for (const auto& text : texts)
            SendMessageW(combo, kCBAddString, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(combo, kCBShowDropDown, 1, 0);
        COMBOBOXINFO info;
        GetComboBoxInfo(combo, &info);
        // The opened list is a window of its own, so it is painted through the handle from the
        // combo box's info and not through the combo box. Without the update flag the painting
        // would wait for a paint message that nothing here fetches.
        RedrawWindow(info.hwndList, nullptr, nullptr, kRDWInvalidate | kRDWUpdateNow);
        SendMessageW(combo, kCBShowDropDown, 0, 0);
        DestroyWindow(combo);
    }
    state.SetItemsProcessed(state.iterations() * kComboEntries);
}
BENCHMARK(BM_FillAndOpenCombo)->Unit(benchmark::kMillisecond);

void BM_FillAndOpenComboPeer(benchmark::State& state) {
    const auto texts = EntryTexts(kComboEntries);
    for (auto _ : state) {
        std::vector<std::u16string> entries;
        std::vector<int32_t> heights;
        for (const auto& text : texts) {
            entries.push_back(text);
            heights.push_back(16);
        }
        // Rows are counted until they fill 180 units, a partly shown one included: 11 rows of 16
        // reach 176, so a twelfth is taken and shown ends at 12.
        int32_t shown = 0, y = 0;
        while (shown < static_cast<int32_t>(heights.size()) && y < 180)
            y += heights[static_cast<size_t>(shown++)];
        benchmark::DoNotOptimize(shown);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * kComboEntries);
}
BENCHMARK(BM_FillAndOpenComboPeer)->Unit(benchmark::kMillisecond);

// The return is tested first and wins where both tests hold, as at i = 426. Index 6 gives a space,
// 7 gives h and 60 a return, so 10,000 characters hold 163 returns.
char16_t Typed(int32_t i) {
    return i % 61 == 60 ? u'\r' : i % 7 == 6 ? u' ' : static_cast<char16_t>(u'a' + i % 26);
}

void BM_TypeIntoManyLines(benchmark::State& state) {
    TBenchParent bench(kParentClass, DefWindowProcW, 400, 300);
    for (auto _ : state) {
        HWND edit =
            CreateWindowExW(0, kEditClass, u"", kWSChild | kWSVisible | kWSVScroll | kESMultiLine,
                            10, 10, 300, 200, bench.window, nullptr, nullptr, nullptr);
        // A limit of 0 asks the control for its own maximum, not for a field that takes no text,
        // so the typing is not cut off by the default limit.
        SendMessageW(edit, kEMLimitText, 0, 0);
        for (int32_t i = 0; i < kTyped; ++i)
            SendMessageW(edit, kWMChar, Typed(i), 0);
        // Asking for the line count makes the control account for its lines inside the timed part,
        // as the peer does with its counter.
        benchmark::DoNotOptimize(SendMessageW(edit, kEMGetLineCount, 0, 0));
        DestroyWindow(edit);
    }
    state.SetItemsProcessed(state.iterations() * kTyped);
}
BENCHMARK(BM_TypeIntoManyLines)->Unit(benchmark::kMillisecond);

void BM_TypeIntoManyLinesPeer(benchmark::State& state) {
    for (auto _ : state) {
        std::u16string text;
        // Counting starts at 1 because a text without a return is still one line. With the 163
        // returns from Typed it ends at 164; lines that a control would wrap at its width are not
        // counted here.
        int64_t lines = 1;
        for (int32_t i = 0; i < kTyped; ++i) {
            const char16_t c = Typed(i);
            if (c == u'\r') {
                // Each return is stored as two characters, so the 10,000 typed ones become 10,163
                // in the string.
                text += u"\r\n";
                ++lines;
            } else {
                text.push_back(c);
            }
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kTyped);
}
BENCHMARK(BM_TypeIntoManyLinesPeer)->Unit(benchmark::kMillisecond);

void BM_ScrollLongList(benchmark::State& state) {
    TBenchParent bench(kParentClass, DefWindowProcW, 400, 300);
    HWND list = CreateWindowExW(0, kListBoxClass, u"", kWSChild | kWSVisible | kWSVScroll, 10, 10,
                                200, 250, bench.window, nullptr, nullptr, nullptr);
    // Filling the list comes before the timing loop and is not measured. Later iterations go on
    // with the same list, and step 0 sets the top entry back to 0.
    const auto texts = EntryTexts(kListEntries);
    for (const auto& text : texts)
        SendMessageW(list, kLBAddString, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // Each step a line down, every tenth a jump across the list; each painted and hit tested.
    for (auto _ : state)
        for (int32_t step = 0; step < kScrollSteps; ++step) {
            if (step % 10 == 0)
                SendMessageW(list, kLBSetTopIndex,
                             static_cast<WPARAM>((step * 49999) % kListEntries), 0);
            else
                SendMessageW(list, kWMVScroll, kSBLineDown, 0);
            RedrawWindow(list, nullptr, nullptr, kRDWInvalidate | kRDWUpdateNow);
            // The point is 5 across and 100 down in the list, the same 100 that the peer adds to
            // its running height.
            benchmark::DoNotOptimize(SendMessageW(list, kLBItemFromPoint, 0, PackWords(5, 100)));
        }
    state.SetItemsProcessed(state.iterations() * kScrollSteps);
}
BENCHMARK(BM_ScrollLongList)->Unit(benchmark::kMillisecond);

void BM_ScrollLongListPeer(benchmark::State& state) {
    // One element more than there are entries: tops[i] is where entry i begins and the last
    // element is the total height, 1,600,000.
    std::vector<int64_t> tops(kListEntries + 1, 0);
    for (int32_t i = 0; i < kListEntries; ++i)
        tops[static_cast<size_t>(i) + 1] = tops[static_cast<size_t>(i)] + 16;
    for (auto _ : state)
        for (int32_t step = 0; step < kScrollSteps; ++step) {
            // The largest product, 1999 * 49999 = 99,948,001, fits in 32 bits. Tops alternate
            // between the middle and the end of the list: steps 1, 2 and 3 give 49999, 99998 and
            // 49997.
            const int32_t top = (step * 49999) % kListEntries;
            const int64_t y = tops[static_cast<size_t>(top)] + 100;
            // The index found is one past the entry under the point. For top 49999, y is 799,984 +
            // 100 = 800,084; entry 50005 begins at 800,080, so the result is 50006. Near the
            // list's end y can pass the total height, and the result is then tops.size().
            benchmark::DoNotOptimize(std::upper_bound(tops.begin(), tops.end(), y) - tops.begin());
        }
    state.SetItemsProcessed(state.iterations() * kScrollSteps);
}
BENCHMARK(BM_ScrollLongListPeer)->Unit(benchmark::kMillisecond);

} // namespace

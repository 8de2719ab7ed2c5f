#include "text/unicode/break_finder.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"

#include <algorithm>

namespace {

constexpr uint8_t kBreakMark = 0x80;
constexpr uint8_t kStateMask = 0x7F;
// States are 7-bit numbers: a machine of 128 states or more cannot be walked.
constexpr int kMostStates = 127;

} // namespace

void TUniBreakFinder::Read(TStream* s, const TUnicodeAliases* aliases) {
    uint8_t width = 0;
    ReadByteTableHead(s, &classes, &width);
    if (aliases) aliases->ApplyTo(&classes);
    classes.Finish();
    const uint8_t count = s->ReadByte();
    if (width == 0 || count == 0 || count > kMostStates) ThrowBadUnicodeTable();
    // Every class must name a column and every next state a row.
    bool valid = true;
    classes.ForEachValue([&](uint16_t v) { valid = valid && v < width; });
    if (!valid) ThrowBadUnicodeTable();
    const int32_t size = int32_t{width} * count;
    if (!s->BytesAvailable(size)) ThrowBadUnicodeTable();
    std::vector<uint8_t> rows(static_cast<size_t>(size));
    s->Read(size, rows.data());
    for (uint8_t b : rows)
        if ((b & kStateMask) > count) ThrowBadUnicodeTable();
    states = std::move(rows);
    rowStarts.assign(size_t{count} + 1, 0);
    for (int st = 1; st <= count; ++st)
        rowStarts[static_cast<size_t>(st)] = static_cast<int16_t>(width * (st - 1));
    classCount = width;
    stateCount = count;
    page0 = classes.BytePage0();
    FindPlainClasses();
}

void TUniBreakFinder::FindPlainClasses() {
    // Classes are taken one after another where the machine, from its first state and through
    // the classes taken, still finds no break and never stops.
    plain.assign(classCount, 0);
    std::vector<uint8_t> reached(size_t{stateCount} + 1);
    std::vector<int> pending;
    const auto closed = [&] {
        std::fill(reached.begin(), reached.end(), 0);
        pending.assign(1, 1);
        reached[1] = 1;
        while (!pending.empty()) {
            const int st = pending.back();
            pending.pop_back();
            for (int c = 0; c < classCount; ++c) {
                if (!plain[static_cast<size_t>(c)]) continue;
                const uint8_t b =
                    states[static_cast<size_t>(rowStarts[static_cast<size_t>(st)] + c)];
                const int next = b & kStateMask;
                if ((b & kBreakMark) || next == 0) return false;
                if (!reached[static_cast<size_t>(next)]) {
                    reached[static_cast<size_t>(next)] = 1;
                    pending.push_back(next);
                }
            }
        }
        return true;
    };
    // The classes that hold the most of the first 256 characters (the letters) are tried first.
    std::vector<int> order(classCount);
    std::vector<int> held(classCount, 0);
    for (int c = 0; c < classCount; ++c)
        order[static_cast<size_t>(c)] = c;
    for (int ch = 0; ch < 256; ++ch)
        ++held[ClassOf(static_cast<char16_t>(ch))];
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return held[static_cast<size_t>(x)] > held[static_cast<size_t>(y)];
    });
    for (const int c : order) {
        plain[static_cast<size_t>(c)] = 1;
        if (!closed()) plain[static_cast<size_t>(c)] = 0;
    }
}

int32_t TUniBreakFinder::PlainRun(const char16_t* characters, int32_t count) const {
    if (stateCount == 0) return std::max(count, 0); // one piece
    int32_t i = 0;
    while (i < count && plain[ClassOf(characters[i])])
        ++i;
    return i;
}

void TUniBreakFinder::FindBreak(const char16_t* characters, int32_t count,
                                int32_t* position) const {
    if (count < 0) count = 0;
    int state = 1;
    bool found = false;
    int32_t out = 0;
    int32_t i = 0;
    if (stateCount == 0) { // never read: one piece
        *position = count;
        return;
    }
    while (i < count) {
        const uint8_t b = states[static_cast<size_t>(rowStarts[static_cast<size_t>(state)] +
                                                     ClassOf(characters[i]))];
        if (b & kBreakMark) {
            out = i;
            found = true;
        }
        state = b & kStateMask;
        ++i;
        if (state == 0) break;
    }
    // All consumed: the run's end is the break unless the machine still holds a break that
    // the end of the text confirms (its column 0 without the mark). A machine that stopped at
    // the last character keeps the break it found.
    if (i >= count &&
        (!found ||
         (state != 0 &&
          (states[static_cast<size_t>(rowStarts[static_cast<size_t>(state)])] & kBreakMark))))
        out = count;
    *position = out;
}

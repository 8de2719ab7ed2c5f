#include "text/unicode/break_finder.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"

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

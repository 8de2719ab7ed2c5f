// What the spreadsheet fuzz targets do with a reference text: read it in either notation, with
// and without the formula's cell, check what comes out, write it back and read that again, and
// cycle the marks of the references in it.
#pragma once

#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"

#include <cstdlib>
#include <string>

inline void InstallRefParsersOnce() {
    static const bool installed = [] {
        SpInstallRefParsers(MakeTestParserA1(), MakeTestParserRC());
        return true;
    }();
    (void)installed;
}

inline void FuzzCheck(bool condition) {
    if (!condition) std::abort();
}

// Bits of `how`: 0 R1C1, 1 with the formula's cell, 2 restricted characters.
inline void FuzzReferenceText(const std::u16string& text, uint8_t how) {
    InstallRefParsersOnce();
    const bool rc = how & 1;
    const T3DCoords own(static_cast<int16_t>(1 + text.size() % 16000), 5, 2);
    const T3DCoords* receiver = (how & 2) ? &own : nullptr;
    const uint16_t parseFlags =
        static_cast<uint16_t>((rc ? kSpParseRC : 0) | ((how & 4) ? kSpParseSet8Only : 0));
    T3DCoords cell;
    T3DRange range;
    uint16_t marks = 0;
    int32_t consumed = -1;
    const int32_t kind =
        SpParseReferenceText(parseFlags, text, &cell, &range, receiver, &marks, &consumed);
    const auto inside = [](int32_t v) { return v >= kSpFirstLine && v <= kSpLastLine; };
    if (kind == kSpRefKindCell) {
        FuzzCheck(inside(cell.col) && inside(cell.row) && inside(cell.plane));
        FuzzCheck(consumed > 0 && static_cast<size_t>(consumed) <= text.size());
        FuzzCheck((marks & ~0x7) == 0);
        // Written back, the cell reads as itself.
        std::u16string again;
        SpAppendCellText(cell, marks, receiver, rc, &again);
        T3DCoords back;
        uint16_t backMarks = 0;
        FuzzCheck(SpParseReferenceText(rc ? kSpParseRC : 0, again, &back, nullptr, receiver,
                                       &backMarks, nullptr) == kSpRefKindCell);
        FuzzCheck(back == cell);
    } else if (kind == kSpRefKindRange) {
        FuzzCheck(consumed > 0 && static_cast<size_t>(consumed) <= text.size());
        for (int d = 0; d < 3; ++d) {
            const int16_t start = range.Start(d), end = range.End(d);
            if (start == kSpWholeStart) {
                FuzzCheck(end == 0);
            } else {
                // Corners with different marks keep their order, even reversed.
                FuzzCheck(inside(start) && inside(end - 1));
            }
        }
        std::u16string again;
        SpAppendRangeText(range, marks, receiver, rc, &again);
        T3DRange back;
        FuzzCheck(SpParseReferenceText(rc ? kSpParseRC : 0, again, nullptr, &back, receiver,
                                       nullptr, nullptr) == kSpRefKindRange);
        FuzzCheck(back == range);
    } else {
        FuzzCheck(kind == kStatusSpNoReference || kind == kStatusSpBadReference);
    }
    // Cycling the marks of a stretch of the text.
    std::u16string out;
    int32_t from = -1, to = -1;
    const auto size = static_cast<int32_t>(text.size());
    SpTransformReferences(text, size / 3, size / 2, rc, receiver, &out, &from, &to);
    FuzzCheck(from >= 0 && from <= to && to <= size);
}

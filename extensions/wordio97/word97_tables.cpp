// Word tables read into spreadsheets.
#include "extensions/wordio97/word97_tables.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/twips.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/contents/sp_table_import.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/wordio97/word97_objects.h"
#include "extensions/wordio97/word97_ranges.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word97_sub_text_importer.h"
#include "extensions/wordio97/word97_text_access.h"
#include "extensions/wordio97/word_char_props.h"
#include "extensions/wordio97/word_colours.h"
#include "extensions/wordio97/word_para_props.h"
#include "storage/documents/mivo_document.h"
#include "transfer/translators/text_import.h"
#include "transfer/elements/picture_element.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"
#include "text/text_access/text_access.h"
#include "word/small_text.h"

#include <algorithm>
#include <string>

namespace Word97 {

namespace {

// A run is read in pieces of at most this many CPs.
constexpr int32_t kTableMostCpsPerRead = 4096;
constexpr char16_t kTablePictureChar = 1;
constexpr char16_t kTableDrawnObjectChar = 8;
// One point in 16.16 fixed point; the border widths and dash lengths are multiples or fractions of
// it.
constexpr int32_t kFixedOne = 0x10000;
// Borders whose first half is at least this draw no line.
constexpr uint16_t kNoBorderLine = 0xFF00;
// The sheet's header-row count and a cell's import mark.
constexpr uint32_t kPropHeaderRows = 0x0164536A;
constexpr uint32_t kElemPartIsWhole = 0x0007D247;
constexpr uint32_t kTypeTag = 0x0003E800;

// The working state of one walk through a story's runs.
struct TRunWalk {
    // The walker keeps the properties and text of the piece At read last, and the other methods
    // answer from them, so they mean something only after At has returned true. RowEnd also relies
    // on the properties staying in place after At fails.
    TWord97HeaderHandler* reader;
    int kind;
    CWordParagraphStyle para;
    CWordCharacterStyle chars;
    uint16_t istd = 0;
    TWordRun run;
    std::u16string text;

    TRunWalk(TWord97HeaderHandler* reader, int kind) : reader(reader), kind(kind) {}

    // The run at storyCp (within the story), cut at `limit`, with its properties and text.
    bool At(int32_t storyCp, int32_t limit) {
        if (storyCp >= limit || !reader->FindRun(kind, storyCp, run)) return false;
        const int32_t storyStart = reader->StoryStart(kind);
        // The end is the nearest of the run's own end, the limit and the piece size. CPs in a run
        // count from the document's start, so the story's start is added to the limit; 64-bit sums
        // keep that from overflowing. A run of 10000 CPs comes in pieces of 4096, 4096 and 1808.
        run.end = std::min<int64_t>(
            {run.end, int64_t(storyStart) + limit, int64_t(run.cp) + kTableMostCpsPerRead});
        if (run.end <= run.cp) return false;
        LoadRunProperties(reader, run, &para, &chars, &istd);
        text = reader->ReadText(run.fc, run.end - run.cp, run.wide);
        // Empty text counts as the end of the walk; callers advance by the text's size and would
        // otherwise stand still forever.
        return !text.empty();
    }
    bool InTable() const { return para.props.pap.fInTable != 0; }
    bool RowEndParagraph() const { return para.props.pap.fTtp != 0; }
    bool Special() const { return (chars.current.flags1 & kChpSpec) != 0; }
    // The run taken up to its first mark, or the mark alone when it starts with one.
    int32_t UpToMark(bool* isMark) const {
        // Stopping before a mark makes the next At start on it, so the mark is judged by its own
        // paragraph properties. For "ab", a mark and "c", the first call gives 2, and the next one
        // gives 1 with isMark set.
        const size_t mark = text.find(kCellMark);
        *isMark = mark == 0;
        if (mark == std::u16string::npos) return int32_t(text.size());
        return mark == 0 ? 1 : int32_t(mark);
    }
};

// The CP after the row's end mark, from storyCp; the row's table properties into `tap`.
int32_t RowEnd(TRunWalk& walk, int32_t storyCp, int32_t limit, TWordTap* tap, uint32_t* mask) {
    // Cell marks and the row's end mark are the same character; only the paragraph's fTtp tells
    // them apart. The walk therefore passes each cell mark until it meets one in a row-end
    // paragraph.
    while (walk.At(storyCp, limit)) {
        bool isMark = false;
        storyCp += walk.UpToMark(&isMark);
        if (walk.RowEndParagraph() && isMark) {
            *tap = walk.para.props.tap;
            *mask = walk.para.props.tapMask;
            return storyCp;
        }
    }
    // A row cut off by the table's end takes the properties it had last.
    *tap = walk.para.props.tap;
    *mask = walk.para.props.tapMask;
    return limit;
}

// The CP after the cell's mark, from storyCp; `limit` when the cell has none.
int32_t CellEnd(TRunWalk& walk, int32_t storyCp, int32_t limit) {
    while (walk.At(storyCp, limit)) {
        const int32_t count = int32_t(walk.text.size());
        // In a run of special characters the mark's code does not count as a cell's end, so such a
        // run is passed over whole.
        if (!walk.Special()) {
            const size_t mark = walk.text.find(kCellMark);
            if (mark != std::u16string::npos) return storyCp + int32_t(mark) + 1;
        }
        storyCp += count;
    }
    return limit;
}

// Ranges count from 1 and exclude their end, so a range must hold at least one column and one row
// and must not reach past the sheet's last line.
bool ValidRange(const TWord97CellRange& r) {
    return r.colStart >= 1 && r.rowStart >= 1 && r.colEnd > r.colStart && r.rowEnd > r.rowStart &&
           r.colEnd <= kSpEndLine && r.rowEnd <= kSpEndLine;
}

// The third coordinate runs from 1 to 2, a single layer under the same end-exclusive rule.
T3DRange SheetRange(const TWord97CellRange& r) {
    return T3DRange::Of(r.colStart, r.rowStart, 1, r.colEnd, r.rowEnd, 2);
}

// Dash lengths in 16.16 points; only the first `count` are used, and a count of 0 gives an empty
// dash list.
struct TDash {
    int count;
    int32_t points[6];
};

// Blends in steps of half a percent, with p from 0 to 200. Black over a white of 65535 with p = 50
// gives 65535 * 150 / 200 = 49151. The largest product, 65535 * 200, fits 32 bits.
TDirectColor Mixed(const TDirectColor& fore, const TDirectColor& back, int32_t p) {
    TDirectColor out = fore;
    for (int i = 0; i < 3; ++i)
        out.components[i] = uint16_t((uint32_t(fore.components[i]) * uint32_t(p) +
                                      uint32_t(back.components[i]) * (200 - p)) /
                                     200);
    return out;
}

// The share of the foreground (in half percent) of the percentage shadings; 0 for others.
int32_t ShadingPercent(int ipat) {
    static constexpr int32_t kLow[] = {10, 20, 40, 50, 60, 80, 100, 120, 140, 150, 160, 180};
    static constexpr int32_t kHigh[] = {5,   15,  25,  30,  35,  45,  55,  65,  70,  75,
                                        85,  90,  95,  105, 110, 115, 125, 130, 135, 145,
                                        155, 165, 170, 175, 185, 190, 195, 194};
    // No entry in either table is 0, so the caller can take 0 to mean that this is no percentage
    // shading. Example: ipat 5 reads kLow[3] = 50, a quarter foreground.
    if (ipat >= 2 && ipat <= 13) return kLow[ipat - 2];
    if (ipat >= 35 && ipat <= 62) return kHigh[ipat - 35];
    return 0;
}

// Eight bytes for each pattern shading, indexed by ipat - kFirstPatternShading; the number of rows
// has to match the range from kFirstPatternShading to kLastPatternShading.
constexpr uint8_t kShadingPatterns[12][8] = {
    {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF},
    {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC},
    {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99},
    {0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99, 0x33, 0x66},
    {0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC},
    {0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99, 0xFF},
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF},
    {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22},
    {0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11, 0x88},
    {0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x11},
    {0x44, 0x44, 0x44, 0xFF, 0x44, 0x44, 0x44, 0xFF},
    {0x55, 0x22, 0x55, 0x88, 0x55, 0x22, 0x55, 0x88},
};

// Keeps the high byte of each 16-bit component, with the first component on top: {0xFFFF, 0x8000,
// 0} becomes 0xFF8000.
uint32_t RgbOf(const TDirectColor& colour) {
    return uint32_t(colour.components[0] >> 8) << 16 | uint32_t(colour.components[1] >> 8) << 8 |
           uint32_t(colour.components[2] >> 8);
}

constexpr int kFirstPatternShading = 14;
constexpr int kLastPatternShading = 25;
constexpr int kWhiteIco = 8;

} // namespace

// Adds up CPs piece by piece until text outside the table follows a row end, the limit is reached
// or kMostTableRows rows have ended. The answer is 0 when storyCp does not stand in a table.
int32_t TableLength(TWord97HeaderHandler* reader, int kind, int32_t storyCp, int32_t limit) {
    TRunWalk walk(reader, kind);
    int32_t total = 0, rowEnds = 0;
    bool rowEndLast = false;
    while (walk.At(storyCp, limit)) {
        const int32_t count = int32_t(walk.text.size());
        if (!walk.InTable()) {
            // A paragraph outside the table ends it after a row end; inside a row it is
            // passed over.
            if (rowEndLast || total == 0) break;
            storyCp += count;
            continue;
        }
        bool isMark = false;
        const int32_t taken = walk.UpToMark(&isMark);
        total += taken;
        storyCp += taken;
        // Only a mark in a row-end paragraph completes a row; any further table text clears the
        // flag again, so a new row counts as open until its own end mark.
        rowEndLast = walk.RowEndParagraph() && isMark;
        if (rowEndLast && ++rowEnds >= kMostTableRows) break;
    }
    return total;
}

// Splits the table's CPs into rows and each row into cells, as start and end pairs with the end
// after the cell's mark. The rows point into out->taps, so that list must live unchanged as long
// as the rows are used.
void ReadTableRows(TWord97HeaderHandler* reader, int kind, int32_t storyCp, int32_t length,
                   TWord97TableRows* out) {
    out->rows.clear();
    out->taps.clear();
    TRunWalk walk(reader, kind);
    const int64_t storyLength = int64_t(reader->StoryEnd(kind)) - reader->StoryStart(kind);
    // The sum is made in 64 bits so that a huge length from the file cannot wrap around and pass
    // the test.
    if (storyCp < 0 || length <= 0 || int64_t(storyCp) + length > storyLength)
        ThrowError(kWordErrorDamaged);
    const int32_t end = storyCp + length;
    std::vector<uint32_t> masks;
    int32_t cp = storyCp;
    while (cp < end && int32_t(out->rows.size()) < kMostTableRows) {
        TWord97TableRow row;
        row.start = cp;
        TWordTap tap{};
        uint32_t mask = 0;
        row.end = RowEnd(walk, cp, end, &tap, &mask);
        if (row.end <= cp) break;
        // The cells up to the row's own mark.
        for (int32_t c = cp; c < row.end - 1;) {
            const int32_t cellEnd = CellEnd(walk, c, row.end);
            if (cellEnd <= c) break;
            row.cells.emplace_back(c, cellEnd);
            c = cellEnd;
        }
        row.tapMask = mask;
        out->rows.push_back(std::move(row));
        out->taps.push_back(tap);
        cp = out->rows.back().end;
    }
    // The pointers are set only after the last push_back, since a growing list may move its
    // elements.
    for (size_t i = 0; i < out->rows.size(); ++i)
        out->rows[i].tap = &out->taps[i];
}

// The high byte of brc[0] is the line type, the low byte its width in eighths of a point; the low
// byte of brc[1] is the colour index. When no line is drawn the answer is false and `out` is left
// as it was.
bool BorderLineOf(const uint16_t brc[2], TWord97BorderLine* out) {
    if (brc[0] >= kNoBorderLine) return false;
    const int type = brc[0] >> 8;
    if (type == 0) return false;
    // Eighths of a point in 16.16 points.
    const int32_t w = int32_t(brc[0] & 0xFF) * (kFixedOne / 8);
    TDash dash{0, {}};
    // Twice the stored width holds for type 2 and for types 11 to 19, which have no case of their
    // own below.
    int32_t width = 2 * w;
    constexpr int32_t pt = kFixedOne;
    switch (type) {
    case 1:
    case 4:
    case 24:
    case 25:
        width = w;
        break;
    case 3:
        width = 3 * w;
        break;
    case 5:
        width = 0;
        break;
    case 6:
        width = w;
        dash = {2, {2 * pt, 2 * pt}};
        break;
    case 7:
        width = w;
        dash = {2, {4 * pt, 2 * pt}};
        break;
    case 8:
        width = w;
        dash = {4, {2 * pt, 2 * pt, 4 * pt, 2 * pt}};
        break;
    case 9:
        width = w;
        dash = {6, {2 * pt, 2 * pt, 2 * pt, 2 * pt, 4 * pt, 2 * pt}};
        break;
    case 10:
    case 20:
        width = 5 * w;
        break;
    case 21:
        // Types 21 and 23 have fixed widths, 3.75 and 3 points, and take no notice of the stored
        // one.
        width = 3 * pt + 3 * pt / 4;
        break;
    case 22:
        width = w;
        dash = {2, {4 * pt, 1 * pt}};
        break;
    case 23:
        width = 3 * pt;
        break;
    default:
        if (type >= 26) width = w;
        break;
    }
    out->width = width;
    out->dashes.assign(dash.points, dash.points + dash.count);
    out->colour = IcoColour(brc[1] & 0xFF);
    return true;
}

// Unpacks five bits of foreground, five of background and six of pattern number. 0x1501 has
// foreground 1, background 8 and ipat 5, which gives one colour mixed from 25 percent foreground
// and 75 percent background.
TWord97Shading ShadingOf(uint16_t shd) {
    TWord97Shading out;
    const int fore = shd & 0x1F;
    int back = (shd >> 5) & 0x1F;
    // A background of 0 is read as white, so a shading word of 0 ends as white on white's place
    // with ipat 0 and returns the empty result.
    if (back == 0) back = kWhiteIco;
    const int ipat = shd >> 10;
    if (fore == kWhiteIco && back == kWhiteIco) return out;
    if (ipat == 0 || ipat == 1) {
        const int ico = ipat == 0 ? back : fore;
        if (ico == kWhiteIco) return out;
        out.kind = TWord97Shading::kColour;
        out.colour = IcoColour(ico);
        return out;
    }
    if (ipat >= kFirstPatternShading && ipat <= kLastPatternShading) {
        out.kind = TWord97Shading::kPattern;
        std::copy(std::begin(kShadingPatterns[ipat - kFirstPatternShading]),
                  std::end(kShadingPatterns[ipat - kFirstPatternShading]), out.pattern);
        out.colour = IcoColour(fore);
        out.background = IcoColour(back);
        return out;
    }
    // Pattern numbers known to neither the pattern table nor the percentages fall through and
    // leave the result without shading.
    if (const int32_t p = ShadingPercent(ipat)) {
        out.kind = TWord97Shading::kColour;
        out.colour = Mixed(IcoColour(fore), IcoColour(back), p);
    }
    return out;
}

// Merges a row's cell edges into a sorted list without duplicates. A row of n cells has n + 1
// edges, hence the inclusive loop. With {0, 2000, 4000} in the list, a row with edges 0, 1000 and
// 4000 adds only 1000.
void AddColumnBoundaries(const TWordTap& tap, std::vector<int16_t>* boundaries) {
    const int count = std::min<int>(tap.itcMac, kMaxCells);
    for (int i = 0; i <= count; ++i) {
        const int16_t b = tap.rgdxaCenter[i];
        const auto at = std::lower_bound(boundaries->begin(), boundaries->end(), b);
        if (at == boundaries->end() || *at != b) boundaries->insert(at, b);
    }
}

namespace {

// Lets LayOutTable skip a row whose edges equal those of the row before; adding them again would
// change nothing.
bool SameBoundaries(const TWordTap& a, const TWordTap& b) {
    if (a.itcMac != b.itcMac) return false;
    const int count = std::min<int>(a.itcMac, kMaxCells);
    return std::equal(a.rgdxaCenter, a.rgdxaCenter + count + 1, b.rgdxaCenter);
}

} // namespace

// Builds one column grid from the edges of all rows, then places each row's cells on it. The
// boundaries must be complete before the second pass, because column numbers are positions in that
// list.
void LayOutTable(const TWord97TableRows& table, TWord97TableLayout* out) {
    *out = TWord97TableLayout();
    const std::vector<TWord97TableRow>& rows = table.rows;
    if (rows.empty() || int32_t(rows.size()) > kMostTableRows) ThrowError(kWordErrorDamaged);
    for (size_t i = 0; i < rows.size(); ++i)
        if (i == 0 || !SameBoundaries(*rows[i].tap, *rows[i - 1].tap)) {
            AddColumnBoundaries(*rows[i].tap, &out->boundaries);
            if (int32_t(out->boundaries.size()) > kMostTableColumns + 1)
                ThrowError(kWordErrorDamaged);
        }
    // A table needs one column at least.
    if (out->boundaries.size() < 2) ThrowError(kWordErrorDamaged);
    const std::vector<int16_t>& b = out->boundaries;
    // The difference is taken in 32 bits, as two int16 edges can lie further apart than an int16
    // holds.
    for (size_t j = 1; j < b.size(); ++j)
        out->columnWidths.push_back(int32_t(b[j]) - b[j - 1]);
    const int32_t listSize = int32_t(b.size());
    bool headersFixed = false;
    for (size_t r = 0; r < rows.size(); ++r) {
        const TWord97TableRow& row = rows[r];
        const TWordTap& tap = *row.tap;
        const int16_t i = int16_t(r + 1);
        // Only the unbroken run of header rows at the top counts: with rows 1 and 2 marked and row
        // 3 not, i is 3 and headerRows becomes 2. Later marked rows change nothing.
        if (!headersFixed && !tap.fTableHeader) {
            out->headerRows = i - 1;
            headersFixed = true;
        }
        // -1 stands for a row that sets no gap of its own, which keeps it apart from a real gap of
        // 0.
        out->rowGaps.push_back((row.tapMask & kTapMaskGapHalf) ? int32_t(tap.dxaGapHalf) : -1);
        // Word stores an exact height as a negative number and a minimum height as a positive one;
        // only the exact height is passed on, and 0 stands for the rest.
        out->rowHeights.push_back(tap.dyaRowHeight < 0 ? -tap.dyaRowHeight : 0);
        const int cellCount = std::min<int>({int(row.cells.size()), tap.itcMac, kMaxCells});
        int32_t column = 1;
        for (int k = 0; k < cellCount; ++k) {
            // `column` counts from 1 and b[column - 1] is its left edge. A row that starts right
            // of the table's first boundary skips the columns before its first cell.
            if (k == 0)
                while (column < listSize && b[size_t(column - 1)] < tap.rgdxaCenter[k])
                    ++column;
            const int32_t first = column;
            ++column;
            // A cell spans columns until one starts at its right edge. With boundaries 0, 1000,
            // 2000, 4000 and a row with edges 0, 2000, 4000, the cells take columns 1 to 3 and 3
            // to 4, ends excluded. A row with as many edges as the whole grid has one column per
            // cell and needs no search.
            if (k < tap.itcMac && listSize > tap.itcMac + 1)
                while (column < listSize && b[size_t(column - 1)] < tap.rgdxaCenter[k + 1])
                    ++column;
            // Cells beyond the last boundary have no column.
            if (first >= listSize) break;
            TWord97TableLayout::TCell cell;
            cell.range = {int16_t(first), i, int16_t(column), int16_t(i + 1)};
            cell.start = row.cells[size_t(k)].first;
            cell.end = row.cells[size_t(k)].second;
            const TWordCell& tc = tap.rgtc[k];
            for (int side = 0; side < 4; ++side) {
                // A side with both halves 0 has no border of its own and takes the table's default
                // for that side.
                const bool own = tc.brc[side][0] || tc.brc[side][1];
                cell.borders[side][0] = own ? tc.brc[side][0] : tap.rgbrcTable[side][0];
                cell.borders[side][1] = own ? tc.brc[side][1] : tap.rgbrcTable[side][1];
            }
            cell.shading = tap.rgshd[k];
            if (tc.flags & kTcVertRestart) {
                if (ValidRange(cell.range)) out->merges.push_back(cell.range);
            } else if (tc.flags & kTcVertMerged) {
                // A continuing cell extends the merge that has the same columns and ends just
                // above it. A merge opened in row 2 has rowEnd 3, so the cell in row 3 matches and
                // moves it to 4. Without a match the cell stays single.
                for (TWord97CellRange& m : out->merges)
                    if (m.colStart == first && m.colEnd == column && m.rowEnd == i) {
                        ++m.rowEnd;
                        break;
                    }
            } else if (column - first > 1 && ValidRange(cell.range)) {
                out->merges.push_back(cell.range);
            }
            out->cells.push_back(cell);
        }
    }
}

namespace {

// A picture or drawn object in the cell's text: its floating-object kind and id.
bool FindCellObject(TWord97HeaderHandler* reader, int kind, int32_t start, int32_t end,
                    TWord97Object* object) {
    TRunWalk walk(reader, kind);
    const bool headers = kind != kStoryMain && kind != kStoryTextBoxes;
    for (int32_t cp = start; walk.At(cp, end); cp += int32_t(walk.text.size())) {
        if (!walk.Special()) continue;
        for (size_t i = 0; i < walk.text.size(); ++i) {
            const char16_t c = walk.text[i];
            const TWordCharProps& chars = walk.chars.current;
            if (c == kTablePictureChar) {
                object->type = (chars.flags1 & kChpOle2) ? kObjectOle : kObjectInlinePicture;
                object->id = chars.fcPic;
                return true;
            }
            if (c != kTableDrawnObjectChar) continue;
            // Anchors are matched by document CP, so the position comes from run.cp and not from
            // the story-relative cp.
            const int32_t at = walk.run.cp + int32_t(i);
            for (const TWordAnchor& a : reader->Anchors(headers))
                if (a.cp == at && reader->DrawingGroup().FindShapeType(a.shapeId)) {
                    object->type = reader->DrawingGroup().IsPictureFrame(a.shapeId)
                                       ? kObjectPictureShape
                                       : kObjectShape;
                    object->id = a.shapeId;
                    return true;
                }
        }
    }
    return false;
}

// The object a cell holds alone, made as its floating object would be.
int32_t MakeCellObject(TWord97HeaderHandler* reader, int kind, const TWord97Object& object,
                       TValue* out, CObject** made, int32_t* width, int32_t* height) {
    TWord97Picture picture;
    switch (object.type) {
    case kObjectInlinePicture:
        ReadInlinePicture(*reader, object.id, &picture);
        break;
    case kObjectPictureShape:
        ReadShapePicture(*reader, kind, object.id, &picture);
        break;
    default:
        // Text boxes and embedded objects are not made inside cells.
        return kStatusNotMade;
    }
    // A picture that could not be read hands on its own status, with the made object and the size
    // untouched.
    if (picture.status < 0) return picture.status;
    const int32_t status = MakePictureElement(reader->Document(), picture.stream, out, made);
    *width = picture.width;
    *height = picture.height;
    return status;
}

void MarkImported(CObject* object) {
    const TValue done(kTypeImportFinished, uintptr_t{1});
    object->SetProperty(kPropImportFinished, &done, nullptr);
}

// The components a table import has put into cells, held until they get their sizes.
struct TCellObjects {
    struct TEntry {
        CObject* object; // one reference
        int32_t width, height;
    };
    std::vector<TEntry> entries;
    TCellObjects() = default;
    TCellObjects(const TCellObjects&) = delete;
    TCellObjects& operator=(const TCellObjects&) = delete;
    ~TCellObjects() {
        for (TEntry& e : entries)
            e.object->Release();
    }
};

// Supplies a new sheet with the table's contents. FillCells has to come before Finish: it stores
// the sheet that Install needs and collects the components that Finish sizes. The layout is held
// by reference and must outlive the filler.
class TTableFiller final : public ISpTableCells {
public:
    TTableFiller(TWord97HeaderHandler* reader, int kind, const TWord97TableLayout& layout,
                 IWord97CellInstaller* installer)
        : reader(reader), kind(kind), layout(layout), installer(installer) {}

    void FillCells(TSpImporter& importer) override;
    void Finish(CObject* sheet) override;

private:
    void FillCell(TSpImporter& importer, const TWord97TableLayout::TCell& cell);
    void ImportCellText(TSpImporter& importer, const T3DCoords& at, int32_t start, int32_t length);
    bool Install(const TWord97CellRange& cell, CObject* object, int32_t width, int32_t height);

    TWord97HeaderHandler* reader;
    int kind;
    const TWord97TableLayout& layout;
    IWord97CellInstaller* installer;
    CObject* sheet = nullptr;
    TCellObjects objects;
};

void TTableFiller::FillCells(TSpImporter& importer) {
    sheet = importer.Sheet();
    for (const TWord97TableLayout::TCell& cell : layout.cells)
        FillCell(importer, cell);
}

void TTableFiller::Finish(CObject* made) {
    std::vector<T3DRange> merges;
    for (const TWord97CellRange& m : layout.merges)
        merges.push_back(SheetRange(m));
    MergeImportedCells(made, merges);
    // Sizes are set here, after the merges, from the width and height stored when each component
    // was placed.
    for (const TCellObjects::TEntry& e : objects.entries) {
        const int32_t rect[4] = {0, 0, e.width, e.height};
        TValue size;
        size.Set(kTypeRangeSize, rect, int16_t(sizeof rect), false);
        e.object->SetProperty(kPropRangeSize, &size, nullptr);
    }
    // Without header rows the sheet's own count is left alone.
    if (layout.headerRows > 0) {
        TValue count(kTypeInt16, uintptr_t(uint16_t(layout.headerRows)));
        made->SetProperty(kPropHeaderRows, &count, nullptr);
    }
}

// Draws borders and fill first, so that an empty cell gets them too. The contents then go one of
// three ways: plain text into the cell, a lone object as a component, or an object among text as a
// text component.
void TTableFiller::FillCell(TSpImporter& importer, const TWord97TableLayout::TCell& cell) {
    const T3DCoords at(cell.range.colStart, cell.range.rowStart, 1);
    // The cell's lines in their widths, dashes and colours, and its shading where it is one
    // colour.
    if (ValidRange(cell.range)) {
        const T3DRange range = SheetRange(cell.range);
        static constexpr uint8_t kSides[4] = {kImpSideTop, kImpSideLeft, kImpSideBottom,
                                              kImpSideRight};
        TWord97BorderLine line;
        for (int side = 0; side < 4; ++side)
            if (BorderLineOf(cell.borders[side], &line)) {
                TSpImpLine drawn;
                drawn.width = line.width;
                drawn.dash = line.dashes;
                // Colour 0 is the automatic one.
                if ((cell.borders[side][1] & 0xFF) != 0) drawn.colour = int32_t(RgbOf(line.colour));
                importer.SetImpBorderLine(&range, kImpPartRange, kSides[side], drawn);
            }
        const TWord97Shading shading = ShadingOf(cell.shading);
        if (shading.kind == TWord97Shading::kColour)
            importer.SetImpFill(&range, kImpPartRange, RgbOf(shading.colour));
    }
    // The cell's text without its mark.
    const int32_t length = cell.end - cell.start - 1;
    if (length <= 0) return;
    TWord97Object object;
    if (!FindCellObject(reader, kind, cell.start, cell.end - 1, &object)) {
        ImportCellText(importer, at, cell.start, cell.end - cell.start);
        return;
    }
    TValue token;
    CObject* made = nullptr;
    int32_t width = 0, height = 0;
    if (length == 1) {
        // An object alone in its cell goes into the cell; one that cannot be made or placed
        // leaves the cell empty.
        if (MakeCellObject(reader, kind, object, &token, &made, &width, &height) < 0 || !made)
            return;
        Install(cell.range, made, width, height);
        return;
    }
    // An object among text: the cell's text becomes a text component of its own; where the
    // sheet takes no component the text goes into the cell as its rich text.
    TempRef<XWord97TextAccess> access(
        new XWord97TableTextAccess(reader, kind, cell.start, cell.end - cell.start));
    if (MakeTextElement(reader->Document(), access.Get(), &token, &made) >= 0 && made) {
        // The text component has no picture size to go by, so it takes the size of the cell's
        // range on the sheet.
        int32_t w = 0, h = 0;
        importer.RangeSize(SheetRange(cell.range), &w, &h);
        if (Install(cell.range, made, w, h)) return;
    }
    ImportCellText(importer, at, cell.start, cell.end - cell.start);
}

// Takes over the caller's reference to `object` in every case, so the caller must not use the
// object after a false answer.
bool TTableFiller::Install(const TWord97CellRange& cell, CObject* object, int32_t width,
                           int32_t height) {
    // The made object's reference passes to the list, or goes here.
    TempRef<CObject> held(object);
    int32_t status = kStatusNotMade;
    try {
        // A missing installer and a thrown exception both become a failure status, so one
        // component that cannot be placed does not stop the rest of the table.
        status = installer ? installer->Install(sheet, cell, object) : kStatusNotMade;
    } catch (CException* e) {
        e->Release();
        status = kStatusNotMade;
    }
    if (status < 0) return false;
    MarkImported(object);
    objects.entries.push_back({held.Forget(), width, height});
    return true;
}

// Makes a new part in the sheet's text component, has that component pull the cell's text into it,
// and then gives the cell the part's number as its value. Without a text component or a part the
// cell stays empty.
void TTableFiller::ImportCellText(TSpImporter& importer, const T3DCoords& at, int32_t start,
                                  int32_t length) {
    CSmallText* server = importer.GetSmallTextComponent();
    if (!server) return;
    const uint32_t part = importer.NewCellTextPart(at, kPartRealWhiteSpace);
    if (!part) return;
    TempRef<TValue> code(server->BuildPartCode(part, 0, -1));
    TToken partToken(server, code.Get());
    TempRef<XWord97TextAccess> access(new XWord97TableTextAccess(reader, kind, start, length));
    TempRef<CWord97SubTextImporter> source(new CWord97SubTextImporter(access.Get()));
    TToken sourceToken(source.Get(), nullptr);
    TValue flavour(kTypeTag, uintptr_t{kCTextAccessClassTag});
    TValue whole(kTypeBoolean, uintptr_t{1});
    // The 4 is the number of element, encoding and value triples that follow and must change with
    // them. The values are passed by address, so these locals have to live until the send is over.
    TMessage setData(kMsgSetData, nullptr, 0, 4, kElemTarget, kEncodeCopy, &partToken, kElemData,
                     kEncodeCopy, &sourceToken, kElemFlavor, kEncodeCopy, &flavour,
                     kElemPartIsWhole, kEncodeCopy, &whole);
    // The sheet's text pulls the cell while the document is held and its style notices wait.
    const int32_t status = SendWithStyleNoticesHeld(
        dynamic_cast<CMivoDocument*>(reader->Document()), server, &setData);
    // Unlike a component that cannot be placed, text that cannot be imported is thrown as an error
    // and ends the filling of the sheet.
    if (status < 0) ThrowError(status);
    TValue partValue(kTypeInt32, uintptr_t(part));
    importer.SetImpVal(&at, kImpPartCell, &partValue, kImpValuesRichLine, 0);
}

} // namespace

// Runs the whole import: CPs to rows, rows to a column grid, grid to sheet. Damaged tables leave
// as kWordErrorDamaged exceptions, not as a status. With a null installer no components are
// placed: lone objects leave their cells empty, and mixed cells are imported as text.
int32_t MakeTableElement(TWord97HeaderHandler* reader, int kind, int32_t storyCp, int32_t length,
                         TValue* out, CObject** made, int32_t* width, int32_t* height,
                         IWord97CellInstaller* installer) {
    *made = nullptr;
    TWord97TableRows rows;
    ReadTableRows(reader, kind, storyCp, length, &rows);
    TWord97TableLayout layout;
    LayOutTable(rows, &layout);
    TSpTableShape shape;
    shape.columnTwips = layout.columnWidths;
    shape.rowTwips = layout.rowHeights;
    shape.gapTwips = layout.rowGaps;
    // The filler uses `layout` by reference and holds the placed components; both last until the
    // sheet is made, and the filler's references are released on return.
    TTableFiller filler(reader, kind, layout, installer);
    return MakeImportedTableSheet(reader->Document(), shape, filler, out, made, width, height);
}

} // namespace Word97

// RTF tables read into spreadsheets.
#include "extensions/rtfio/rtf_tables.h"

#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/twips.h"
#include "core/strings/str.h"
#include "components/styles/draw_styles.h"
#include "core/numeric/fixed_point.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/contents/sp_table_import.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/rtfio/rtf_parser.h"
#include "extensions/rtfio/rtf_picture_element.h"
#include "extensions/rtfio/rtf_ranges.h"
#include "extensions/rtfio/rtf_style_sheet.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "transfer/elements/picture_element.h"
#include "word/small_text.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <utility>

namespace {

constexpr int16_t kIdBorderBottom = 432;
constexpr int16_t kIdBorderLeft = 433;
constexpr int16_t kIdBorderRight = 434;
constexpr int16_t kIdBorderTop = 435;
constexpr int16_t kIdLineDash = 436;
constexpr int16_t kIdLineDouble = 437;
constexpr int16_t kIdLineDot = 438;
constexpr int16_t kIdLineHair = 439;
constexpr int16_t kIdLineNone = 440;
constexpr int16_t kIdLineSingle = 441;
constexpr int16_t kIdLineThick = 442;
constexpr int16_t kIdLineWidth = 443;
constexpr int16_t kIdCellShading = 444;
constexpr int16_t kIdRowHeight = 445;

// A cell's character style, a text style of the document.
constexpr uint32_t kPropCellCharStyle = 0x147411A;
// Cells whose row names no edges of its own are this wide.
constexpr int32_t kDefaultCellTwips = 1440;
// Edges beyond this many twips from the text's edge are held there.
constexpr int32_t kFarthestEdge = 31680;
// Lines are at most this wide, in twips.
constexpr int32_t kWidestLine = 255;

// A 16.16 length of points in whole twips, rounded up, at most the farthest edge.
int32_t FixedPointsToTwips(int32_t points) {
    const int64_t twips = (int64_t(std::max(points, 0)) * 20 + 0xFFFF) >> 16;
    return int32_t(std::min<int64_t>(twips, kFarthestEdge));
}

int32_t Edge(int32_t twips) {
    return std::clamp(twips, -kFarthestEdge, kFarthestEdge);
}

TRTFLineKind LineKindOf(int16_t id) {
    switch (id) {
    case kIdLineDash:
        return TRTFLineKind::kDashed;
    case kIdLineDouble:
        return TRTFLineKind::kDouble;
    case kIdLineDot:
        return TRTFLineKind::kDotted;
    case kIdLineHair:
        return TRTFLineKind::kHair;
    case kIdLineThick:
        return TRTFLineKind::kThick;
    default:
        return TRTFLineKind::kSingle;
    }
}

// The sheet's sides of a cell and the cell's lines of them.
constexpr struct {
    uint8_t side;
    int index;
} kSides[] = {{kImpSideLeft, kRtfSideLeft},
              {kImpSideRight, kRtfSideRight},
              {kImpSideTop, kRtfSideTop},
              {kImpSideBottom, kRtfSideBottom}};

int SideIndex(uint8_t side) {
    for (const auto& s : kSides)
        if (s.side == side) return s.index;
    return -1;
}

} // namespace

bool TRTFTableReader::Word(int16_t id, int32_t p) {
    switch (id) {
    case kRtfIdRowDefaults:
        definition = TRTFTableRow();
        pendingCell = TRTFTableCell();
        side = 0;
        return true;
    case kRtfIdInTable:
        return true;
    case kRtfIdRowGap:
        definition.gap = std::clamp(p, 0, kFarthestEdge);
        return true;
    case kRtfIdRowLeft:
        definition.left = Edge(p);
        return true;
    case kIdRowHeight:
        // A negative height is exact; a positive one is a least height: the row grows to its
        // texts and is at least that tall.
        definition.height = p < 0 ? int32_t(std::min(-int64_t(p), int64_t(kFarthestEdge))) : 0;
        definition.least = p > 0 ? std::min(p, kFarthestEdge) : 0;
        return true;
    case kRtfIdCellRight:
        if (int32_t(definition.cells.size()) < kRtfMostTableCells) {
            pendingCell.right = Edge(p);
            definition.cells.push_back(pendingCell);
        }
        pendingCell = TRTFTableCell();
        side = 0;
        return true;
    case kIdBorderBottom:
        side = kImpSideBottom;
        return true;
    case kIdBorderLeft:
        side = kImpSideLeft;
        return true;
    case kIdBorderRight:
        side = kImpSideRight;
        return true;
    case kIdBorderTop:
        side = kImpSideTop;
        return true;
    case kIdLineNone:
        pendingCell.borders &= uint8_t(~side);
        return true;
    case kIdLineDash:
    case kIdLineDouble:
    case kIdLineDot:
    case kIdLineHair:
    case kIdLineSingle:
    case kIdLineThick:
        if (TRTFCellLine* line = SideLine()) {
            pendingCell.borders |= side;
            line->kind = LineKindOf(id);
        }
        return true;
    case kIdLineWidth:
        if (TRTFCellLine* line = SideLine()) line->width = std::clamp(p, 0, kWidestLine);
        return true;
    case kRtfIdLineColour:
        if (TRTFCellLine* line = SideLine())
            line->colour = colours && p > 0 && size_t(p) < colours->size()
                               ? int32_t((*colours)[size_t(p)] & 0xFFFFFF)
                               : kRtfAutoColour;
        return true;
    case kRtfIdMergeFirst:
        pendingCell.merge |= kRtfMergeFirst;
        return true;
    case kRtfIdMergeNext:
        pendingCell.merge |= kRtfMergeNext;
        return true;
    case kRtfIdMergeDownFirst:
        pendingCell.merge |= kRtfMergeDownFirst;
        return true;
    case kRtfIdMergeDown:
        pendingCell.merge |= kRtfMergeDown;
        return true;
    case kIdCellShading:
        // The first colour of the table is the automatic one, which shades nothing.
        if (colours && p > 0 && size_t(p) < colours->size())
            pendingCell.shading = int32_t((*colours)[size_t(p)] & 0xFFFFFF);
        return true;
    default:
        return false;
    }
}

TRTFCellLine* TRTFTableReader::SideLine() {
    const int at = SideIndex(side);
    return at < 0 ? nullptr : &pendingCell.lines[at];
}

namespace {

// The runs that begin inside a text of `length` units, each later than the one before and
// differing from it; none unless the first begins the text.
void KeepRunsOf(std::vector<TRTFCellRun>* runs, size_t length) {
    std::vector<TRTFCellRun> kept;
    for (TRTFCellRun& r : *runs) {
        if (r.start >= length) break;
        // A run that ends before it begins gives its place to the next.
        if (!kept.empty() && kept.back().start >= r.start) kept.pop_back();
        if (!kept.empty() && kept.back().character == r.character &&
            kept.back().paragraphStyle == r.paragraphStyle)
            continue;
        kept.push_back(std::move(r));
    }
    if (!kept.empty() && kept.front().start != 0) kept.clear();
    runs->swap(kept);
}

// A cell's text built from pieces in their formats: the cell's own text and the lines of the
// tables nested in it, held to the most a cell keeps.
class TCellTextBuilder {
public:
    std::u16string text;
    std::vector<TRTFCellRun> runs;
    // The cell whose text came first, or null where the cell's own text did.
    const TRTFTableCell* firstFrom = nullptr;
    bool anyText = false;

    // Appends units in a format; without one they go on in the format before them.
    void Append(std::u16string_view units, const TRTFCellRun* format,
                const TRTFTableCell* from = nullptr) {
        if (units.empty() || Full()) return;
        if (!anyText) {
            anyText = true;
            firstFrom = from;
        }
        if (format && (runs.empty() || !(runs.back().character == format->character) ||
                       runs.back().paragraphStyle != format->paragraphStyle))
            runs.push_back({text.size(), format->paragraphStyle, format->character});
        text.append(units.substr(0, kRtfMostCellUnits - text.size()));
    }
    // Begins a line, unless nothing stands before it or a line has just begun.
    void Break() {
        if (!text.empty() && text.back() != kRtfCellBreak && !Full()) text.push_back(kRtfCellBreak);
    }
    bool AtBreak() const { return !text.empty() && text.back() == kRtfCellBreak; }
    bool Full() const { return text.size() >= kRtfMostCellUnits; }

    // Appends units [from, to) of a text whose runs are given, each in its run's format.
    void AppendRuns(const std::u16string& source, const std::vector<TRTFCellRun>& sourceRuns,
                    size_t from, size_t to, const TRTFTableCell* cell) {
        to = std::min(to, source.size());
        if (from >= to) return;
        const std::u16string_view all(source);
        // Units before the first run go on in the format in force.
        const size_t firstRun = sourceRuns.empty() ? to : std::min(sourceRuns.front().start, to);
        if (from < firstRun) Append(all.substr(from, firstRun - from), nullptr, cell);
        for (size_t n = 0; n < sourceRuns.size(); ++n) {
            const size_t start = std::max(sourceRuns[n].start, from);
            const size_t end =
                n + 1 < sourceRuns.size() ? std::min(sourceRuns[n + 1].start, to) : to;
            if (start < end) Append(all.substr(start, end - start), &sourceRuns[n], cell);
        }
    }

    // Appends the texts of a nested table: each row's cells on a line of their own, apart by
    // spaces, each in its own formats, and the tables nested in its cells on lines after it (as
    // deep as they go).
    void AppendTable(const TRTFTable& table) {
        for (const TRTFTableRow& row : table.rows) {
            bool lineBegun = false;
            for (const TRTFTableCell& c : row.cells) {
                if (c.text.empty()) continue;
                // The cell's lines run on in the row's line, after a space in the cell's first
                // format.
                std::u16string flat = c.text;
                std::replace(flat.begin(), flat.end(), kRtfCellBreak, u' ');
                std::vector<TRTFCellRun> flatRuns = c.runs;
                if (lineBegun) {
                    flat.insert(flat.begin(), u' ');
                    for (size_t n = 1; n < flatRuns.size(); ++n)
                        ++flatRuns[n].start;
                } else {
                    Break();
                    lineBegun = true;
                }
                AppendRuns(flat, flatRuns, 0, flat.size(), &c);
            }
            for (const TRTFTableCell& c : row.cells)
                if (c.nested) AppendTable(*c.nested);
            if (Full()) return;
        }
    }
};

// Appends units [from, to) of the cell's own text; after a nested table they begin a line of
// their own.
void AppendOwnText(TCellTextBuilder* out, const TRTFTableCell& cell, size_t from, size_t to,
                   bool afterTable) {
    to = std::min(to, cell.text.size());
    if (from >= to) return;
    if (afterTable) {
        if (cell.text[from] == kRtfCellBreak) {
            if (out->AtBreak() || out->text.empty()) ++from;
        } else {
            out->Break();
        }
    }
    out->AppendRuns(cell.text, cell.runs, from, to, nullptr);
}

} // namespace

void TRTFTableReader::EndCell(std::u16string text, const TRTFCharacterProperties* character,
                              int16_t paragraphStyle, std::vector<TRTFCellRun> runs) {
    if (text.size() > kRtfMostCellUnits) text.resize(kRtfMostCellUnits);
    // The cell keeps its breaks; other control characters become spaces.
    for (char16_t& c : text)
        if (c < u' ' && c != kRtfCellBreak) c = u' ';
    // Breaks and spaces at the cell's end show nothing.
    while (!text.empty() && (text.back() == kRtfCellBreak || text.back() == u' '))
        text.pop_back();
    if (int32_t(texts.size()) >= kRtfMostTableCells) {
        // A cell past the row's most has no place; its objects are not the next cell's.
        pendingPicture = TRTFTableCell();
        pendingNested.clear();
        return;
    }
    TRTFTableCell cell;
    cell.text = std::move(text);
    if (character && !cell.text.empty()) {
        cell.formatted = true;
        cell.character = *character;
        cell.paragraphStyle = paragraphStyle;
    }
    KeepRunsOf(&runs, cell.text.size());
    cell.runs = std::move(runs);
    cell.hasPicture = pendingPicture.hasPicture;
    cell.picture = pendingPicture.picture;
    cell.pictureStart = pendingPicture.pictureStart;
    cell.pictureEnd = pendingPicture.pictureEnd;
    if (pendingNested.size() == 1 && cell.text.empty()) {
        cell.nested = std::move(pendingNested.front().table);
    } else if (!pendingNested.empty()) {
        // A cell with text of its own, or with more than one nested table, shows the nested
        // tables' texts in lines at their places, so that none is lost.
        TCellTextBuilder built;
        size_t from = 0;
        bool afterTable = false;
        for (const TNested& n : pendingNested) {
            const size_t at = std::clamp(n.at, from, cell.text.size());
            AppendOwnText(&built, cell, from, at, afterTable);
            built.AppendTable(*n.table);
            from = at;
            afterTable = true;
        }
        AppendOwnText(&built, cell, from, cell.text.size(), afterTable);
        while (!built.text.empty() &&
               (built.text.back() == kRtfCellBreak || built.text.back() == u' '))
            built.text.pop_back();
        // The first text's format is that of the cell it came from.
        if (built.firstFrom) {
            cell.formatted = built.firstFrom->formatted;
            cell.character = built.firstFrom->character;
            cell.paragraphStyle = built.firstFrom->paragraphStyle;
        }
        cell.formatted = cell.formatted && !built.text.empty();
        KeepRunsOf(&built.runs, built.text.size());
        cell.text = std::move(built.text);
        cell.runs = std::move(built.runs);
    }
    pendingNested.clear();
    pendingPicture = TRTFTableCell();
    texts.push_back(std::move(cell));
}

void TRTFTableReader::CellPicture(const TRTFPictureProperties& picture, int32_t dataStart,
                                  int32_t dataEnd) {
    if (pendingPicture.hasPicture || dataEnd <= dataStart) return;
    pendingPicture.hasPicture = true;
    pendingPicture.picture = picture;
    pendingPicture.pictureStart = dataStart;
    pendingPicture.pictureEnd = dataEnd;
}

void TRTFTableReader::CellTable(TRTFTable nested, size_t at) {
    if (nested.rows.empty()) return;
    if (pendingNested.size() >= kRtfMostCellTables) return;
    pendingNested.push_back({at, std::make_shared<const TRTFTable>(std::move(nested))});
}

void TRTFTableReader::EndRow() {
    pendingPicture = TRTFTableCell();
    pendingNested.clear();
    std::vector<TRTFTableCell> cellTexts;
    cellTexts.swap(texts);
    if (int32_t(table.rows.size()) >= kRtfMostTableRows) return;
    TRTFTableRow row = definition;
    // A row that defines no cells of its own has cells of the standard width.
    if (row.cells.empty())
        for (size_t i = 0; i < cellTexts.size(); ++i) {
            TRTFTableCell cell;
            cell.right = Edge(row.left + int32_t(i + 1) * kDefaultCellTwips);
            row.cells.push_back(cell);
        }
    // Texts beyond the defined cells have no place in the row.
    for (size_t i = 0; i < row.cells.size() && i < cellTexts.size(); ++i) {
        TRTFTableCell& cell = row.cells[i];
        cell.text = std::move(cellTexts[i].text);
        cell.formatted = cellTexts[i].formatted;
        cell.character = cellTexts[i].character;
        cell.paragraphStyle = cellTexts[i].paragraphStyle;
        cell.runs = std::move(cellTexts[i].runs);
        cell.hasPicture = cellTexts[i].hasPicture;
        cell.picture = cellTexts[i].picture;
        cell.pictureStart = cellTexts[i].pictureStart;
        cell.pictureEnd = cellTexts[i].pictureEnd;
        cell.nested = std::move(cellTexts[i].nested);
    }
    if (!row.cells.empty()) table.rows.push_back(std::move(row));
}

TRTFTable TRTFTableReader::Take() {
    TRTFTable out;
    std::swap(out, table);
    texts.clear();
    return out;
}

namespace {

// Where a table's cells go in the sheet: the columns' edges over all rows, sorted, and each
// column's width.
struct TTableColumns {
    std::vector<int32_t> edges;

    explicit TTableColumns(const TRTFTable& table) {
        for (const TRTFTableRow& row : table.rows) {
            Add(row.left);
            for (const TRTFTableCell& cell : row.cells)
                Add(cell.right);
        }
    }
    void Add(int32_t edge) {
        const auto at = std::lower_bound(edges.begin(), edges.end(), edge);
        if (at != edges.end() && *at == edge) return;
        if (int32_t(edges.size()) >= kRtfMostTableEdges) return;
        edges.insert(at, edge);
    }
    // The 1-based column whose left edge is at or next after `edge`.
    int16_t ColumnAt(int32_t edge) const {
        return int16_t(std::lower_bound(edges.begin(), edges.end(), edge) - edges.begin() + 1);
    }
    int16_t Count() const { return int16_t(edges.size() > 1 ? edges.size() - 1 : 0); }
};

// A cell as it stands in the sheet: its columns in its row, and the text it shows, which takes
// the texts of the cells merged into it.
struct TPlacedCell {
    const TRTFTableCell* cell;
    int16_t first, end;
    std::u16string text;
    std::vector<TRTFCellRun> runs;
};

// A merge of cells: the sheet's range and the placed cell that shows its text.
struct TCellMerge {
    T3DRange range;
    size_t owner;
};

// Appends a merged cell's text, with its runs, to the text of the cell it is merged into, on a
// line of its own, so that no text of the file is lost.
void AppendMergedText(TPlacedCell* into, const TRTFTableCell& cell) {
    if (cell.text.empty()) return;
    if (!into->text.empty()) into->text.push_back(kRtfCellBreak);
    const size_t at = into->text.size();
    into->text.append(cell.text);
    if (into->text.size() > kRtfMostCellUnits) into->text.resize(kRtfMostCellUnits);
    for (const TRTFCellRun& r : cell.runs) {
        into->runs.push_back(r);
        into->runs.back().start += at;
    }
    KeepRunsOf(&into->runs, into->text.size());
}

// The sheet's line for one described in the file.
TSpImpLine SheetLine(const TRTFCellLine& line) {
    TSpImpLine out;
    int32_t twips = line.width;
    switch (line.kind) {
    case TRTFLineKind::kHair:
        twips = 0;
        out.width = kLineWidthPixel;
        break;
    case TRTFLineKind::kThick:
    case TRTFLineKind::kDouble:
        // A thick or double line is as wide as both its strokes.
        twips = 2 * line.width;
        break;
    case TRTFLineKind::kDotted:
        out.dash = {kFixedOne, kFixedOne};
        break;
    case TRTFLineKind::kDashed:
        out.dash = {3 * kFixedOne, 2 * kFixedOne};
        break;
    case TRTFLineKind::kSingle:
        break;
    }
    if (twips > 0) out.width = TwipsToFixedPoints(twips);
    out.colour = line.colour;
    return out;
}

class TRtfTableCells final : public ISpTableCells {
public:
    TRtfTableCells(const TRTFTable& table, const TTableColumns& columns, CRTFStyleSheet* styles,
                   CTextStyles* textStyles, const TRTFPictureSource* pictures)
        : table(table), columns(columns), styles(styles), textStyles(textStyles),
          pictures(pictures) {
        Place();
    }
    ~TRtfTableCells() {
        for (CObject* made : madeSheets)
            made->Release();
    }
    TRtfTableCells(const TRtfTableCells&) = delete;
    TRtfTableCells& operator=(const TRtfTableCells&) = delete;

    // Makes the pictures and the nested tables' sheets that stand alone in cells; each row is at
    // least as tall as its objects (twips; 0 for a row without objects).
    std::vector<int32_t> MakeObjects() {
        std::vector<int32_t> heights(placed.size(), 0);
        if (!pictures) return heights;
        for (size_t r = 0; r < placed.size(); ++r)
            for (const TPlacedCell& p : placed[r]) {
                if (!p.text.empty() || (!p.cell->nested && !p.cell->hasPicture)) continue;
                TValue element;
                int32_t w = 0, h = 0;
                if (p.cell->nested) {
                    CObject* made = nullptr;
                    const int32_t status =
                        MakeRtfTableElement(pictures->document, *p.cell->nested, &element, &made,
                                            &w, &h, styles, pictures);
                    if (made) madeSheets.push_back(made);
                    if (status < 0 || !made) continue;
                } else {
                    if (MakeRtfPictureElement(*pictures, p.cell->picture, p.cell->pictureStart,
                                              p.cell->pictureEnd, std::u16string(), &element) < 0)
                        continue;
                    RtfPictureSize(p.cell->picture, &w, &h);
                }
                if (!TToken::IsToken(&element)) continue;
                objects.emplace_back();
                objects.back().at = T3DCoords(p.first, int16_t(r + 1), 1);
                objects.back().element = element;
                heights[r] = std::max(heights[r], FixedPointsToTwips(h));
            }
        return heights;
    }

    void FillCells(TSpImporter& importer) override {
        for (size_t r = 0; r < placed.size(); ++r) {
            const int16_t i = int16_t(r + 1);
            for (const TPlacedCell& p : placed[r]) {
                const T3DRange range = SheetRange(p.first, i, p.end, int16_t(i + 1));
                const T3DCoords at(p.first, i, 1);
                // A cell's format is a text style of the document, whose use the cell takes
                // over; without the document's text styles there is nothing to give it.
                const bool formats = styles && textStyles;
                if (p.cell->formatted && formats) CharacterFormat(importer, at, *p.cell);
                // A text of several formats is the cell's rich text of those runs.
                if (!p.text.empty() && !(formats && p.runs.size() > 1 && RichText(importer, at, p)))
                    CellText(importer, at, p.text, table.rows[r].height == 0);
                Borders(importer, range, *p.cell);
                if (p.cell->shading != kRtfNoShading)
                    importer.SetImpFill(&range, kImpPartRange, uint32_t(p.cell->shading));
            }
        }
    }
    void Finish(CObject* sheet) override {
        std::vector<T3DRange> ranges;
        for (const TCellMerge& m : merges)
            if (m.range.colEnd - m.range.colStart > 1 || m.range.rowEnd - m.range.rowStart > 1)
                ranges.push_back(m.range);
        MergeImportedCells(sheet, ranges);
        PlaceObjects(sheet);
    }

private:
    // Places every row's cells in the columns and gathers the merges: a cell merged into the one
    // before it or above it widens that cell's merge and gives its text to that cell.
    void Place() {
        const int16_t columnEnd = int16_t(columns.Count() + 1);
        placed.resize(table.rows.size());
        for (size_t r = 0; r < table.rows.size(); ++r) {
            const TRTFTableRow& row = table.rows[r];
            const int16_t i = int16_t(r + 1);
            int32_t left = row.left;
            // Whether a merge across is open, and its index in `merges`.
            bool across = false;
            size_t acrossMerge = 0;
            for (const TRTFTableCell& cell : row.cells) {
                const int16_t first = columns.ColumnAt(left);
                const int16_t end = std::min<int16_t>(columns.ColumnAt(cell.right), columnEnd);
                left = std::max(left, cell.right);
                // A cell whose right edge does not lie past its left one has no column.
                if (first >= end) continue;
                if ((cell.merge & kRtfMergeNext) && !(cell.merge & kRtfMergeFirst) && across) {
                    // The merge may have begun in a row above: it keeps its rows and widens.
                    TCellMerge& m = merges[acrossMerge];
                    const T3DRange before = m.range;
                    const int16_t widened = std::max(m.range.colEnd, end);
                    m.range =
                        SheetRange(m.range.colStart, m.range.rowStart, widened, int16_t(i + 1));
                    NoteBottom(acrossMerge, before);
                    TPlacedCell& owner = PlacedOf(m);
                    owner.end = std::max(owner.end, widened);
                    AppendMergedText(&owner, cell);
                    continue;
                }
                if ((cell.merge & kRtfMergeDown) && !(cell.merge & kRtfMergeDownFirst)) {
                    // A block merged across and down is found by its first column, whatever
                    // the cells after it in the row above widened it to; the cells merged
                    // across after this one go on into the same block.
                    if (TCellMerge* m = OpenDown(first, i)) {
                        const T3DRange before = m->range;
                        m->range = SheetRange(m->range.colStart, m->range.rowStart,
                                              std::max(m->range.colEnd, end), int16_t(i + 1));
                        NoteBottom(size_t(m - merges.data()), before);
                        AppendMergedText(&PlacedOf(*m), cell);
                        across = true;
                        acrossMerge = size_t(m - merges.data());
                        continue;
                    }
                    // A cell merged down that lies inside the block this row already carries on.
                    if (across && merges[acrossMerge].range.rowStart < i &&
                        first < merges[acrossMerge].range.colEnd) {
                        AppendMergedText(&PlacedOf(merges[acrossMerge]), cell);
                        continue;
                    }
                }
                placed[r].push_back({&cell, first, end, cell.text, cell.runs});
                merges.push_back({SheetRange(first, i, end, int16_t(i + 1)), r});
                across = (cell.merge & kRtfMergeFirst) != 0;
                acrossMerge = merges.size() - 1;
                // A cell merged down into this one needs no mark of its beginning here.
                NoteBottom(acrossMerge, T3DRange());
            }
        }
    }
    TPlacedCell& PlacedOf(const TCellMerge& m) {
        const int16_t first = m.range.colStart;
        for (TPlacedCell& p : placed[m.owner])
            if (p.first == first) return p;
        return placed[m.owner].front();
    }
    // The merge beginning at the column that reaches down to the row before `row`.
    TCellMerge* OpenDown(int16_t first, int16_t row) {
        const auto found = bottoms.find({first, row});
        return found == bottoms.end() ? nullptr : &merges[found->second];
    }
    // Keeps the merge found by its first column and the row below its last.
    void NoteBottom(size_t merge, const T3DRange& before) {
        const auto old = bottoms.find({before.colStart, before.rowEnd});
        if (old != bottoms.end() && old->second == merge) bottoms.erase(old);
        const T3DRange& r = merges[merge].range;
        bottoms[{r.colStart, r.rowEnd}] = merge;
    }

    // A use of the document's character style of a format, for the caller; 0 for none.
    int32_t AcquireStyle(const TRTFCharacterProperties& character, int16_t paragraphStyle) {
        TRTFPropertyState state;
        state.character = character;
        state.paragraph.styleNumber = paragraphStyle;
        return styles->AcquireCharacterStyleFrom(state);
    }

    // The cell's text as a rich text whose runs take their own character styles; false where
    // the sheet has no rich texts.
    bool RichText(TSpImporter& importer, const T3DCoords& at, const TPlacedCell& p) {
        CSmallText* server = importer.GetSmallTextComponent();
        const uint32_t part = server ? importer.NewCellTextPart(at, kPartRealWhiteSpace) : 0;
        if (!part) return false;
        try {
            for (size_t n = 0; n < p.runs.size(); ++n) {
                const size_t start = p.runs[n].start;
                const size_t end = n + 1 < p.runs.size() ? p.runs[n + 1].start : p.text.size();
                std::u16string piece = p.text.substr(start, end - start);
                // A zero character would end the stored text early.
                std::erase(piece, u'\0');
                if (piece.empty()) continue;
                const int32_t style = AcquireStyle(p.runs[n].character, p.runs[n].paragraphStyle);
                // The run's text holds a use of its own.
                struct TUse {
                    CTextStyles* styles;
                    int32_t style;
                    ~TUse() {
                        if (style > 0) styles->DeleteAt(style);
                    }
                } use{textStyles, style};
                const bool indexed = style > 0 && style <= std::numeric_limits<int16_t>::max();
                server->Concat(part, piece.data(), int32_t(piece.size()),
                               indexed ? int16_t(style) : int16_t(0));
            }
        } catch (...) {
            server->DeletePart(part);
            throw;
        }
        TValue partValue(kTypeInt32, uintptr_t(part));
        importer.SetImpVal(&at, kImpPartCell, &partValue, kImpValuesRichLine, 0);
        return true;
    }

    void CharacterFormat(TSpImporter& importer, const T3DCoords& at, const TRTFTableCell& cell) {
        const int32_t style = AcquireStyle(cell.character, cell.paragraphStyle);
        if (style <= 0) return;
        TValue value(kTypeTextStyleRef, uintptr_t(uint32_t(style)));
        try {
            importer.SetImpProp(&at, kImpPartCell, kPropCellCharStyle, &value);
        } catch (...) {
            textStyles->DeleteAt(style);
            throw;
        }
        // The cell holds a use of its own.
        textStyles->DeleteAt(style);
    }

    // The cell's text; `grows` where its row has no fixed height.
    static void CellText(TSpImporter& importer, const T3DCoords& at, const std::u16string& text,
                         bool grows) {
        std::u16string shown = text;
        // A zero character would end the stored text early.
        std::erase(shown, u'\0');
        // A text of several lines, and any text of a row that grows, is a text of lines, as a
        // table's cells are where the file was made: it keeps its breaks and wraps within the
        // cell, and the row grows to its lines. In a row of a fixed height a text of one
        // paragraph stays on its line; a sheet without rich texts shows every text on one.
        if (grows || shown.find(kRtfCellBreak) != std::u16string::npos) {
            if (importer.SetImpRichText(at, shown)) return;
            for (char16_t& c : shown)
                if (c == kRtfCellBreak) c = u' ';
        }
        TempRef<CStr> s(new CStr(shown.c_str()));
        TValue value;
        value.Set(s.Get(), kTypeCStr);
        importer.SetImpVal(&at, kImpPartCell, &value, kImpValuesTexts, 0);
    }

    static void Borders(TSpImporter& importer, const T3DRange& range, const TRTFTableCell& cell) {
        for (const auto& s : kSides)
            if (cell.borders & s.side)
                importer.SetImpBorderLine(&range, kImpPartRange, s.side,
                                          SheetLine(cell.lines[s.index]));
    }

    // A cell without text shows the sheet of the table nested in it, or its picture, which
    // stands in the cell; one that cannot be made or placed leaves the cell empty.
    void PlaceObjects(CObject* sheet) {
        for (const TCellObject& o : objects)
            PlaceImportedComponent(sheet, o.at, &o.element);
    }

    const TRTFTable& table;
    const TTableColumns& columns;
    CRTFStyleSheet* styles;
    CTextStyles* textStyles;
    const TRTFPictureSource* pictures;
    // The objects of the cells without text, made before the sheet, and the sheets made for
    // them (one reference each).
    struct TCellObject {
        T3DCoords at;
        TValue element;
    };
    std::deque<TCellObject> objects;
    std::vector<CObject*> madeSheets;
    std::vector<std::vector<TPlacedCell>> placed;
    std::vector<TCellMerge> merges;
    // The merges, by their first column and the row below their last.
    std::map<std::pair<int16_t, int16_t>, size_t> bottoms;
};

} // namespace

int32_t MakeRtfTableElement(CObject* document, const TRTFTable& table, TValue* out, CObject** made,
                            int32_t* width, int32_t* height, CRTFStyleSheet* styles,
                            const TRTFPictureSource* pictures) {
    *made = nullptr;
    const TTableColumns columns(table);
    if (table.rows.empty() || columns.Count() < 1) return kStatusElementNotMade;
    TSpTableShape shape;
    for (size_t j = 1; j < columns.edges.size(); ++j)
        shape.columnTwips.push_back(columns.edges[j] - columns.edges[j - 1]);
    for (const TRTFTableRow& row : table.rows) {
        shape.rowTwips.push_back(row.height);
        shape.gapTwips.push_back(row.gap);
        shape.leastRowTwips.push_back(row.least);
    }
    auto* mivo = dynamic_cast<CMivoDocument*>(document);
    TRtfTableCells cells(table, columns, styles, mivo ? mivo->TextStyles() : nullptr, pictures);
    // A row with objects in its cells is as tall as the tallest of them, or as the file says.
    const std::vector<int32_t> heights = cells.MakeObjects();
    for (size_t r = 0; r < heights.size() && r < shape.rowTwips.size(); ++r)
        if (heights[r] > 0)
            shape.rowTwips[r] = std::max({shape.rowTwips[r], heights[r], shape.leastRowTwips[r]});
    return MakeImportedTableSheet(document, shape, cells, out, made, width, height);
}

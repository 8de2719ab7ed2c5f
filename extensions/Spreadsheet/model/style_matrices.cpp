#include "extensions/Spreadsheet/model/style_matrices.h"

#include "extensions/Spreadsheet/model/sel_prop_cache.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"

#include <algorithm>
#include <map>
#include <cstring>

namespace {

// The last patch id: the counter starts over at 1 after it.
constexpr uint16_t kLastBgPatch = 0xFFFF;

// The base of both matrices, whose record the module holds until it is built.
constexpr uint32_t kCSpNewMatrixListClassTag = 0x01671842;

// Stored fields of a matrix list.
constexpr uint32_t kFieldMatrixEntrySize = 0x01671825;
constexpr uint32_t kFieldMatrixRowMaximum = 0x01671835;
constexpr uint32_t kFieldMatrixAllDefault = 0x01671855;
// The background matrix's last patch id given out.
constexpr uint32_t kFieldBgPatchCounter = 0x01673815;

// Every dimension of the matrix covers cells 1..16000; an end is one past the last.
constexpr int32_t kMatrixCells = 16000;
constexpr int32_t kMatrixEnd = kMatrixCells + 1;

using TMatrixLineBytes = std::vector<uint8_t>;

void Put16(TMatrixLineBytes& line, int16_t v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    line.insert(line.end(), b, b + 2);
}

int16_t Get16(const uint8_t* p, bool swapped) {
    uint16_t v = 0;
    std::memcpy(&v, p, 2);
    if (swapped) v = static_cast<uint16_t>(v << 8 | v >> 8);
    return static_cast<int16_t>(v);
}

uint32_t Get32(const uint8_t* p, bool swapped) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    if (swapped) v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    return v;
}

// The edges of the pieces that the given starts and ends cut first..end into.
std::vector<int32_t> Cuts(std::vector<int32_t> edges, int32_t first, int32_t end) {
    edges.push_back(first);
    edges.push_back(end);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

CObject* MakeStoredCellStyleMatrix(const RItem& item, TClassInstanceSize size) {
    return new CSpMatrixCellStyleList(item, size);
}

CObject* MakeStoredBgMatrix(const RItem& item, TClassInstanceSize size) {
    return new CSpMatrixBgStyleList(item, size);
}

} // namespace

TClass CSpMatrixCellStyleList::sClass(kCSpMatrixCellStyleListClassTag, kCSpNewMatrixListClassTag, 0,
                                      &CSpMatrixCellStyleList::RegisterClass);
TClass CSpMatrixBgStyleList::sClass(kCSpMatrixBgStyleListClassTag, kCSpNewMatrixListClassTag, 0,
                                    &CSpMatrixBgStyleList::RegisterClass);

void CSpMatrixCellStyleList::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixCellStyleList),
                                                &MakeStoredCellStyleMatrix);
    gClassList->AddField(c, kFieldMatrixEntrySize, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CSpMatrixCellStyleList, entrySize));
    gClassList->AddField(c, kFieldMatrixRowMaximum, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CSpMatrixCellStyleList, rowMaximum));
    gClassList->AddField(c, kFieldMatrixBands, kCList32ClassTag, 0,
                         VL_FIELD_OFFSET(CSpMatrixCellStyleList, bands));
    gClassList->AddField(c, kFieldMatrixAllDefault, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CSpMatrixCellStyleList, allDefault));
}

CSpMatrixCellStyleList::CSpMatrixCellStyleList(const CObject* owner, CSpContents*)
    : CVarList(owner, 1, 8, 0, 0), bands(this, 0, 4, 0, kTypeInt32) {}

CSpMatrixCellStyleList::CSpMatrixCellStyleList(const RItem& item, TClassInstanceSize size)
    : CVarList(item, size), bands(this, 0, 4, 0, kTypeInt32) {}

void CSpMatrixCellStyleList::FlattenExtra(int16_t phase, void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    if (phase == kFlattenObjectWrite) StoreLines();
    CVarList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenWriteExtra && pb && pb->stream) {
        TStream& s = *pb->stream;
        s << kEntryMatrixDefaultData;
        s.WritePackedUInt32(static_cast<uint32_t>(sizeof(TCellStyle)));
        // The style is packed: its fields are copied out before the stream takes them.
        const int16_t charStyle = defaultStyle.charStyle;
        const int16_t numberFormat = defaultStyle.numberFormat;
        const uint32_t flags = defaultStyle.flags;
        s << charStyle << numberFormat << flags;
    } else if (phase == kFlattenReadExtra && pb) {
        if (pb->stream && pb->inFieldWalk && pb->FindAdditionalData(kEntryMatrixDefaultData)) {
            if (pb->ReadEntryLength() != sizeof(TCellStyle)) ThrowError(kStatusBadCluster);
            int16_t charStyle = 0;
            int16_t numberFormat = 0;
            uint32_t flags = 0;
            *pb->stream >> charStyle >> numberFormat >> flags;
            defaultStyle.charStyle = charStyle;
            defaultStyle.numberFormat = numberFormat;
            defaultStyle.flags = flags;
        }
        TakeStoredLines(pb->swapped);
    }
}

namespace {

// The patches of a matrix as its stored run-length lines and bands, merged where neighbours
// are equal; `put` appends a record's bytes. Answers whether the matrix holds the default only.
template <class TRecord, class TPut>
bool StoreMatrixLines(const std::vector<std::pair<T3DRange, TRecord>>& patches,
                      const TRecord& defaultRecord, int16_t rowMaximum, int16_t entrySize,
                      CVarList* list, CList32& bands, TPut put) {
    // The patches cut to the sheet, in their order (a later one stands over an earlier).
    std::vector<std::pair<T3DRange, TRecord>> live;
    for (const auto& [range, record] : patches) {
        T3DRange r = range;
        r.colStart = static_cast<int16_t>(std::max<int32_t>(r.colStart, 1));
        r.rowStart = static_cast<int16_t>(std::max<int32_t>(r.rowStart, 1));
        r.planeStart = static_cast<int16_t>(std::max<int32_t>(r.planeStart, 1));
        r.colEnd = static_cast<int16_t>(std::min<int32_t>(r.colEnd, kMatrixEnd));
        r.rowEnd = static_cast<int16_t>(std::min<int32_t>(r.rowEnd, rowMaximum + 1));
        r.planeEnd = static_cast<int16_t>(std::min<int32_t>(r.planeEnd, kMatrixEnd));
        if (r.colStart < r.colEnd && r.rowStart < r.rowEnd && r.planeStart < r.planeEnd)
            live.emplace_back(r, record);
    }
    struct TBand {
        int32_t planes;
        std::vector<TMatrixLineBytes> lines;
    };
    std::vector<TBand> stored;
    std::vector<int32_t> planeEdges;
    for (const auto& p : live) {
        planeEdges.push_back(p.first.planeStart);
        planeEdges.push_back(p.first.planeEnd);
    }
    const std::vector<int32_t> planeCuts = Cuts(planeEdges, 1, kMatrixEnd);
    for (size_t b = 0; b + 1 < planeCuts.size(); ++b) {
        // Every patch either covers the band's planes or misses them.
        std::vector<const std::pair<T3DRange, TRecord>*> inBand;
        std::vector<int32_t> rowEdges;
        for (const auto& p : live)
            if (p.first.planeStart <= planeCuts[b] && planeCuts[b] < p.first.planeEnd) {
                inBand.push_back(&p);
                rowEdges.push_back(p.first.rowStart);
                rowEdges.push_back(p.first.rowEnd);
            }
        const std::vector<int32_t> rowCuts = Cuts(rowEdges, 1, rowMaximum + 1);
        TBand band{planeCuts[b + 1] - planeCuts[b], {}};
        for (size_t l = 0; l + 1 < rowCuts.size(); ++l) {
            std::vector<const std::pair<T3DRange, TRecord>*> inLine;
            std::vector<int32_t> colEdges;
            for (const auto* p : inBand)
                if (p->first.rowStart <= rowCuts[l] && rowCuts[l] < p->first.rowEnd) {
                    inLine.push_back(p);
                    colEdges.push_back(p->first.colStart);
                    colEdges.push_back(p->first.colEnd);
                }
            const std::vector<int32_t> colCuts = Cuts(colEdges, 1, kMatrixEnd);
            std::vector<std::pair<int32_t, TRecord>> entries;
            for (size_t e = 0; e + 1 < colCuts.size(); ++e) {
                TRecord record = defaultRecord;
                for (auto p = inLine.rbegin(); p != inLine.rend(); ++p)
                    if ((*p)->first.colStart <= colCuts[e] && colCuts[e] < (*p)->first.colEnd) {
                        record = (*p)->second;
                        break;
                    }
                const int32_t columns = colCuts[e + 1] - colCuts[e];
                if (!entries.empty() && entries.back().second == record)
                    entries.back().first += columns;
                else
                    entries.emplace_back(columns, record);
            }
            TMatrixLineBytes line;
            Put16(line, static_cast<int16_t>(rowCuts[l + 1] - rowCuts[l]));
            Put16(line, static_cast<int16_t>(entries.size()));
            for (const auto& [columns, record] : entries) {
                Put16(line, static_cast<int16_t>(columns));
                put(line, record);
            }
            // A line equal to the one above it but for its rows joins it.
            if (!band.lines.empty() && band.lines.back().size() == line.size() &&
                std::equal(line.begin() + 2, line.end(), band.lines.back().begin() + 2)) {
                TMatrixLineBytes& above = band.lines.back();
                const int16_t rows =
                    static_cast<int16_t>(Get16(above.data(), false) + Get16(line.data(), false));
                std::memcpy(above.data(), &rows, 2);
            } else {
                band.lines.push_back(std::move(line));
            }
        }
        // A band with the lines of the one before it joins it.
        if (!stored.empty() && stored.back().lines == band.lines)
            stored.back().planes += band.planes;
        else
            stored.push_back(std::move(band));
    }
    while (list->Count() > 0)
        list->DeleteAt(list->Count());
    while (bands.Count() > 0)
        bands.DeleteAt(bands.Count());
    for (const TBand& band : stored) {
        for (const TMatrixLineBytes& line : band.lines)
            list->InsertBefore(list->Count() + 1, line.data(), static_cast<uint32_t>(line.size()),
                               true);
        bands.InsertBefore(bands.Count() + 1,
                           static_cast<int32_t>(static_cast<uint32_t>(band.planes) << 16 |
                                                static_cast<uint32_t>(band.lines.size())),
                           true);
    }
    if (stored.size() != 1 || stored[0].lines.size() != 1 ||
        stored[0].lines[0].size() != static_cast<size_t>(kMatrixLineHeader + entrySize))
        return false;
    TMatrixLineBytes expected;
    put(expected, defaultRecord);
    return std::equal(expected.begin(), expected.end(),
                      stored[0].lines[0].begin() + kMatrixLineHeader + 2);
}

// The stored lines and bands of a matrix read back as its patches (records equal to the
// default make none); `get` reads a record from its bytes. A malformed matrix throws
// kStatusBadCluster; the lines are dropped once read.
template <class TRecord, class TGet>
void TakeMatrixLines(CVarList* list, CList32& bands, int16_t entrySize, int16_t wantedEntrySize,
                     int16_t rowMaximum, bool swapped, const TRecord& defaultRecord,
                     std::vector<std::pair<T3DRange, TRecord>>* out, TGet get) {
    out->clear();
    const int32_t lines = list->Count();
    // A list stored before it kept its lines brings none: its cells hold the default.
    if (lines == 0 && bands.Count() == 0) return;
    if (entrySize != wantedEntrySize || rowMaximum != kMatrixRowMaximum || lines < 1 ||
        bands.Count() < 1 || bands.Count() > kMatrixCells)
        ThrowError(kStatusBadCluster);
    std::vector<std::pair<T3DRange, TRecord>> read;
    std::vector<uint8_t> buffer(
        static_cast<size_t>(kMatrixLineHeader + kMatrixCells * wantedEntrySize));
    int32_t line = 1;
    int32_t plane = 1;
    for (int32_t b = 1; b <= bands.Count(); ++b) {
        const auto element = static_cast<uint32_t>(bands.At(b));
        const int32_t planes = static_cast<int32_t>(element >> 16);
        const int32_t bandLines = static_cast<int32_t>(element & 0xFFFFu);
        if (planes < 1 || plane + planes > kMatrixEnd || bandLines < 1 ||
            bandLines > lines - line + 1)
            ThrowError(kStatusBadCluster);
        int32_t row = 1;
        for (int32_t k = 0; k < bandLines; ++k, ++line) {
            uint32_t size = 0;
            list->GetAt(line, buffer.data(), static_cast<uint32_t>(buffer.size()), &size);
            if (size < static_cast<uint32_t>(kMatrixLineHeader) || size > buffer.size())
                ThrowError(kStatusBadCluster);
            const int32_t rows = Get16(buffer.data(), swapped);
            const int32_t entries = Get16(buffer.data() + 2, swapped);
            if (rows < 1 || row + rows > rowMaximum + 1 || entries < 1 || entries > kMatrixCells ||
                size != static_cast<uint32_t>(kMatrixLineHeader + entries * wantedEntrySize))
                ThrowError(kStatusBadCluster);
            int32_t col = 1;
            for (int32_t e = 0; e < entries; ++e) {
                const uint8_t* p = buffer.data() + kMatrixLineHeader + e * wantedEntrySize;
                const int32_t columns = Get16(p, swapped);
                if (columns < 1 || col + columns > kMatrixEnd) ThrowError(kStatusBadCluster);
                const TRecord record = get(p + 2, swapped);
                if (!(record == defaultRecord))
                    read.emplace_back(
                        T3DRange::Of(
                            static_cast<int16_t>(col), static_cast<int16_t>(row),
                            static_cast<int16_t>(plane), static_cast<int16_t>(col + columns),
                            static_cast<int16_t>(row + rows), static_cast<int16_t>(plane + planes)),
                        record);
                col += columns;
            }
            if (col != kMatrixEnd) ThrowError(kStatusBadCluster);
            row += rows;
        }
        if (row != rowMaximum + 1) ThrowError(kStatusBadCluster);
        plane += planes;
    }
    if (plane != kMatrixEnd || line != lines + 1) ThrowError(kStatusBadCluster);
    *out = std::move(read);
    // The patches are the memory form from here on: the lines are made again when the list is
    // next written.
    while (list->Count() > 0)
        list->DeleteAt(list->Count());
}

void PutCellStyle(TMatrixLineBytes& line, const TCellStyle& style) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&style);
    line.insert(line.end(), bytes, bytes + sizeof style);
}

TCellStyle GetCellStyle(const uint8_t* p, bool swapped) {
    TCellStyle style;
    style.charStyle = Get16(p, swapped);
    style.numberFormat = Get16(p + 2, swapped);
    style.flags = Get32(p + 4, swapped);
    return style;
}

void PutBackground(TMatrixLineBytes& line, const TBackgroundRecord& record) {
    Put16(line, record.patch);
    Put16(line, record.fill);
}

TBackgroundRecord GetBackground(const uint8_t* p, bool swapped) {
    return TBackgroundRecord{Get16(p, swapped), Get16(p + 2, swapped)};
}

} // namespace

void CSpMatrixCellStyleList::StoreLines() {
    allDefault = StoreMatrixLines(patches, defaultStyle, rowMaximum, kCellStyleEntrySize, this,
                                  bands, &PutCellStyle);
}

void CSpMatrixCellStyleList::TakeStoredLines(bool swapped) {
    TakeMatrixLines(this, bands, entrySize, kCellStyleEntrySize, rowMaximum, swapped, defaultStyle,
                    &patches, &GetCellStyle);
}

TCellStyle CSpMatrixCellStyleList::CellStyleAt(const T3DCoords& cell) const {
    for (auto p = patches.rbegin(); p != patches.rend(); ++p)
        if (p->first.Contains(cell)) return p->second;
    return defaultStyle;
}

void CSpMatrixCellStyleList::SetRangeStyle(const T3DRange& range, const TCellStyle& style) {
    T3DRange r = range;
    r.ValidateColRow();
    if (r.colStart >= r.colEnd || r.rowStart >= r.rowEnd || r.planeStart >= r.planeEnd) return;
    // A range that covers an earlier one wholly replaces it.
    std::erase_if(patches, [&](const auto& p) { return r.Contains(p.first); });
    patches.emplace_back(r, style);
}

int16_t CSpMatrixCellStyleList::FindColumnWithout(uint32_t flags, int16_t row, int16_t plane,
                                                  int16_t first, int16_t end, bool forwards) const {
    // The styles change only at the edges of the patches: between two edges one look decides.
    std::vector<int16_t> edges{first, end};
    for (const auto& p : patches)
        if (p.first.rowStart <= row && row < p.first.rowEnd && p.first.planeStart <= plane &&
            plane < p.first.planeEnd) {
            if (p.first.colStart > first && p.first.colStart < end)
                edges.push_back(p.first.colStart);
            if (p.first.colEnd > first && p.first.colEnd < end) edges.push_back(p.first.colEnd);
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    const size_t pieces = edges.size() - 1;
    for (size_t k = 0; k < pieces; ++k) {
        const size_t i = forwards ? k : pieces - 1 - k;
        const int16_t at = edges[i];
        if (!(CellStyleAt(T3DCoords(at, row, plane)).flags & flags))
            return forwards ? at : static_cast<int16_t>(edges[i + 1] - 1);
    }
    return 0;
}

void CSpMatrixBgStyleList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixBgStyleList), &MakeStoredBgMatrix);
    gClassList->AddField(c, kFieldMatrixEntrySize, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CSpMatrixBgStyleList, entrySize));
    gClassList->AddField(c, kFieldMatrixRowMaximum, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CSpMatrixBgStyleList, rowMaximum));
    gClassList->AddField(c, kFieldMatrixBands, kCList32ClassTag, 0,
                         VL_FIELD_OFFSET(CSpMatrixBgStyleList, bands));
    gClassList->AddField(c, kFieldMatrixAllDefault, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CSpMatrixBgStyleList, allDefault));
    gClassList->AddField(c, kFieldBgPatchCounter, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CSpMatrixBgStyleList, patchCounter));
}

CSpMatrixBgStyleList::CSpMatrixBgStyleList(const CObject* owner, CSpContents*)
    : CVarList(owner, 1, 8, 0, 0), bands(this, 0, 4, 0, kTypeInt32) {}

CSpMatrixBgStyleList::CSpMatrixBgStyleList(const RItem& item, TClassInstanceSize size)
    : CVarList(item, size), bands(this, 0, 4, 0, kTypeInt32) {}

void CSpMatrixBgStyleList::FlattenExtra(int16_t phase, void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    if (phase == kFlattenObjectWrite)
        allDefault = StoreMatrixLines(patches, TBackgroundRecord{0, defaultBackground}, rowMaximum,
                                      kBgEntrySize, this, bands, &PutBackground);
    CVarList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenWriteExtra && pb && pb->stream) {
        TStream& s = *pb->stream;
        s << kEntryMatrixDefaultData;
        s.WritePackedUInt32(static_cast<uint32_t>(sizeof(TBackgroundRecord)));
        const int16_t patch = 0;
        const int16_t fill = defaultBackground;
        s << patch << fill;
    } else if (phase == kFlattenReadExtra && pb) {
        if (pb->stream && pb->inFieldWalk && pb->FindAdditionalData(kEntryMatrixDefaultData)) {
            if (pb->ReadEntryLength() != sizeof(TBackgroundRecord)) ThrowError(kStatusBadCluster);
            int16_t patch = 0;
            int16_t fill = 0;
            *pb->stream >> patch >> fill;
            defaultBackground = fill;
        }
        TakeMatrixLines(this, bands, entrySize, kBgEntrySize, rowMaximum, pb->swapped,
                        TBackgroundRecord{0, defaultBackground}, &patches, &GetBackground);
    }
}

void SpCutOutRange(const T3DRange& box, const T3DRange& hole, std::vector<T3DRange>* out) {
    if (!box.Intersects(hole)) {
        out->push_back(box);
        return;
    }
    T3DRange cut = box & hole;
    if (!cut.MakeProperRange()) {
        out->push_back(box);
        return;
    }
    const auto add = [out](T3DRange part) {
        if (part.colStart < part.colEnd && part.rowStart < part.rowEnd &&
            part.planeStart < part.planeEnd)
            out->push_back(part);
    };
    // The columns before and after the hole, then its columns above and below it, then its
    // columns and rows in front of and behind it.
    add(T3DRange::Of(box.colStart, box.rowStart, box.planeStart, cut.colStart, box.rowEnd,
                     box.planeEnd));
    add(T3DRange::Of(cut.colEnd, box.rowStart, box.planeStart, box.colEnd, box.rowEnd,
                     box.planeEnd));
    add(T3DRange::Of(cut.colStart, box.rowStart, box.planeStart, cut.colEnd, cut.rowStart,
                     box.planeEnd));
    add(T3DRange::Of(cut.colStart, cut.rowEnd, box.planeStart, cut.colEnd, box.rowEnd,
                     box.planeEnd));
    add(T3DRange::Of(cut.colStart, cut.rowStart, box.planeStart, cut.colEnd, cut.rowEnd,
                     cut.planeStart));
    add(T3DRange::Of(cut.colStart, cut.rowStart, cut.planeEnd, cut.colEnd, cut.rowEnd,
                     box.planeEnd));
}

int16_t CSpMatrixBgStyleList::BackgroundAt(const T3DCoords& cell) const {
    for (auto p = patches.rbegin(); p != patches.rend(); ++p)
        if (p->first.Contains(cell)) return p->second.fill;
    return defaultBackground;
}

void CSpMatrixBgStyleList::SetRangeBackground(const T3DRange& range, int16_t fill) {
    SetRangeRecord(range, TBackgroundRecord{0, fill});
}

void CSpMatrixBgStyleList::SetRangeRecord(const T3DRange& range, TBackgroundRecord record) {
    T3DRange r = range;
    r.ValidateColRow();
    if (r.colStart >= r.colEnd || r.rowStart >= r.rowEnd || r.planeStart >= r.planeEnd) return;
    // A range that covers an earlier one wholly replaces it.
    std::erase_if(patches, [&](const auto& p) { return r.Contains(p.first); });
    patches.emplace_back(r, record);
}

int16_t CSpMatrixBgStyleList::NewPatch() {
    const auto patch = static_cast<int16_t>(static_cast<uint16_t>(patchCounter) + 1);
    patchCounter = static_cast<uint16_t>(patch) == kLastBgPatch ? 1 : patch;
    SetClusterDirty();
    return patchCounter;
}

int32_t CSpMatrixBgStyleList::SetPropertyForRanges(const std::vector<T3DRange>& ranges,
                                                   uint32_t tag, const TValue* value,
                                                   CDrawStyleList* styles,
                                                   std::vector<T3DRange>* changed) {
    if (!styles) return kStatusStyleRefused;
    // Equal fills of the call change into the same variant.
    std::map<int16_t, int16_t> remap;
    int32_t result = 0;
    const auto change = [&](TBackgroundRecord* record, int16_t patch, bool* used) {
        const int16_t old = record->fill;
        int16_t fill = old;
        if (const auto found = remap.find(old); found != remap.end()) {
            fill = found->second;
            if (fill > 0 && fill != old) styles->UseFreeAt(fill, true);
        } else {
            if (old > 0) styles->UseFreeAt(old, true); // the holder's use
            const int32_t status = styles->SetFillStyleProp(&fill, tag, value, 0);
            if (status < 0) {
                if (old > 0 && fill == old) styles->UseFreeAt(old, false);
                if (result != kStatusStyleChanged) result = status;
                return;
            }
            if (fill == old && old > 0) styles->UseFreeAt(old, false);
            remap.emplace(old, fill);
        }
        record->fill = fill;
        CStyle* style = fill ? styles->StyleAt(fill, 0) : nullptr;
        if (style && style->IsA(kCGradientFillClassTag)) {
            record->patch = patch;
            *used = true;
        } else {
            record->patch = 0;
        }
    };
    for (const T3DRange& given : ranges) {
        T3DRange r = given;
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        const auto patch = static_cast<int16_t>(static_cast<uint16_t>(patchCounter) + 1);
        bool used = false;
        bool any = false;
        TBackgroundPatches added;
        const auto apply = [&](const T3DRange& where, TBackgroundRecord record) {
            const TBackgroundRecord before = record;
            change(&record, patch, &used);
            any = any || !(record == before);
            added.emplace_back(where, record);
        };
        bool covered = false;
        for (const auto& p : patches)
            covered = covered || p.first.EqualContains(r);
        if (!covered) apply(r, TBackgroundRecord{0, defaultBackground});
        for (const auto& p : patches)
            if (p.first.Intersects(r)) apply(p.first & r, p.second);
        if (r == gMaxRangeSp) {
            TBackgroundRecord whole{0, defaultBackground};
            bool ignored = false;
            change(&whole, 0, &ignored);
            any = any || whole.fill != defaultBackground;
            defaultBackground = whole.fill;
        }
        if (!any) continue;
        std::erase_if(patches, [&](const auto& p) { return r.EqualContains(p.first); });
        patches.insert(patches.end(), added.begin(), added.end());
        if (used) patchCounter = static_cast<uint16_t>(patch) == kLastBgPatch ? 1 : patch;
        if (changed) changed->push_back(r);
        result = kStatusStyleChanged;
    }
    return result;
}

void CSpMatrixBgStyleList::ShiftLines(const T3DRange& moved, const T3DCoords& offset) {
    T3DRange m = moved;
    if (!m.MakeProperRange()) return;
    for (auto& p : patches) {
        if (!m.Contains(p.first)) continue;
        T3DRange to = p.first + offset;
        if (to.MakeProperRange()) p.first = to;
    }
}

void CSpMatrixBgStyleList::DeleteLines(const T3DRange& removed, int) {
    T3DRange r = removed;
    if (!r.MakeProperRange()) return;
    std::erase_if(patches, [&](const auto& p) { return r.Contains(p.first); });
}

bool CSpMatrixCellStyleList::AnyWithFlags(const T3DRange& range, uint32_t flags) const {
    // Only the styles in force count: a flagged style wholly covered by a later one is gone.
    std::vector<T3DRange> parts;
    StyledParts(
        range, [flags](const TCellStyle& style) { return (style.flags & flags) != 0; }, &parts);
    return !parts.empty();
}

void CSpMatrixCellStyleList::StyledParts(const T3DRange& range,
                                         const std::function<bool(const TCellStyle&)>& pick,
                                         std::vector<T3DRange>* parts) const {
    T3DRange r = range;
    r.ValidateColRow();
    if (!r.MakeProperRange()) return;
    // Later patches stand over earlier ones: each one's cells leave the parts and come back
    // when its own style is chosen.
    std::vector<T3DRange> held;
    if (pick(defaultStyle)) held.push_back(r);
    for (const auto& p : patches) {
        if (!p.first.Intersects(r)) continue;
        T3DRange part = p.first & r;
        if (!part.MakeProperRange()) continue;
        std::vector<T3DRange> rest;
        for (const T3DRange& h : held)
            SpCutOutRange(h, part, &rest);
        held.swap(rest);
        if (pick(p.second)) held.push_back(part);
    }
    parts->insert(parts->end(), held.begin(), held.end());
}

namespace {

// Each record that a cell of the ranges has, once per range: from the last patch down, each
// one's cells leave what is still to be looked at, and a patch that takes some of them is met;
// what no patch covers has the default.
template <class Patches, class Record, class Take>
void ForEachRecordMet(const Patches& patches, const Record& fallback,
                      const std::vector<T3DRange>& ranges, Take take) {
    for (T3DRange r : ranges) {
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        std::vector<T3DRange> rest{r};
        for (auto p = patches.rbegin(); p != patches.rend() && !rest.empty(); ++p) {
            bool met = false;
            std::vector<T3DRange> next;
            for (const T3DRange& piece : rest) {
                T3DRange part = piece & p->first;
                if (!piece.Intersects(p->first) || !part.MakeProperRange()) {
                    next.push_back(piece);
                    continue;
                }
                met = true;
                SpCutOutRange(piece, part, &next);
            }
            if (met) take(p->second);
            rest.swap(next);
        }
        if (!rest.empty()) take(fallback);
    }
}

} // namespace

void CSpMatrixCellStyleList::CollectProps(const std::vector<T3DRange>& ranges,
                                          TSpSelPropCache* cache) const {
    if (!cache) return;
    ForEachRecordMet(patches, defaultStyle, ranges,
                     [cache](const TCellStyle& style) { cache->AddCellStyle(style); });
}

void CSpMatrixBgStyleList::CollectFills(const std::vector<T3DRange>& ranges,
                                        TStyleIndexList* out) const {
    if (!out) return;
    ForEachRecordMet(
        patches, TBackgroundRecord{0, defaultBackground}, ranges,
        [out](const TBackgroundRecord& record) { out->InsertStyleIndex(record.fill); });
}

int32_t CSpMatrixCellStyleList::ProtectedParts(const T3DRange& range, uint32_t what,
                                               std::vector<T3DRange>* parts) const {
    std::vector<T3DRange> held;
    StyledParts(
        range, [what](const TCellStyle& style) { return style.CheckProtection(what, nullptr) < 0; },
        &held);
    if (held.empty()) return 0;
    const T3DRange& first = held.front();
    const int32_t status = CellStyleAt({first.colStart, first.rowStart, first.planeStart})
                               .CheckProtection(what, nullptr);
    if (parts) parts->insert(parts->end(), held.begin(), held.end());
    return status;
}

void CSpMatrixCellStyleList::ShiftLines(const T3DRange& moved, const T3DCoords& offset) {
    T3DRange m = moved;
    if (!m.MakeProperRange()) return;
    for (auto& p : patches) {
        if (!m.Contains(p.first)) continue;
        T3DRange to = p.first + offset;
        if (to.MakeProperRange()) p.first = to;
    }
}

void CSpMatrixCellStyleList::DeleteLines(const T3DRange& removed, int) {
    T3DRange r = removed;
    if (!r.MakeProperRange()) return;
    std::erase_if(patches, [&](const auto& p) { return r.Contains(p.first); });
}

int32_t CSpMatrixCellStyleList::SetRangeProperty(const T3DRange& range, uint32_t tag,
                                                 const TValue* value) {
    return ChangeRangeStyles(range,
                             [&](TCellStyle* style) { return style->SetProperty(tag, value); });
}

int32_t
CSpMatrixCellStyleList::ChangeRangeStyles(const T3DRange& range,
                                          const std::function<int32_t(TCellStyle*)>& change) {
    T3DRange r = range;
    r.ValidateColRow();
    if (!r.MakeProperRange()) return 0;
    // The cells of the range take the default's style changed, then, in order, each earlier
    // patch's style changed over its share of the range: every cell ends with its own style
    // changed. A patch wholly inside the range is covered by its own share and goes.
    TCellStylePatches added;
    bool changed = false;
    const auto apply = [&](const T3DRange& where, TCellStyle style) {
        const int32_t status = change(&style);
        if (status < 0) return status;
        changed = changed || status > 0;
        added.emplace_back(where, style);
        return 0;
    };
    // The default shows in the range unless one patch covers it all.
    bool covered = false;
    for (const auto& p : patches)
        covered = covered || p.first.EqualContains(r);
    if (!covered)
        if (const int32_t status = apply(r, defaultStyle); status < 0) return status;
    for (const auto& p : patches)
        if (p.first.Intersects(r))
            if (const int32_t status = apply(p.first & r, p.second); status < 0) return status;
    if (!changed) return 0;
    std::erase_if(patches, [&](const auto& p) { return r.EqualContains(p.first); });
    patches.insert(patches.end(), added.begin(), added.end());
    return kStatusCellStyleChanged;
}

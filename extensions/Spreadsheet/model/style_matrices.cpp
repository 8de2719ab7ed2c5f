#include "extensions/Spreadsheet/model/style_matrices.h"

#include "core/kernel/class_list.h"

#include <algorithm>

namespace {

// The base of both matrices, whose record the module holds until it is built.
constexpr uint32_t kCSpNewMatrixListClassTag = 0x01671842;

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
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixCellStyleList),
                              &MakeStoredCellStyleMatrix);
}

CSpMatrixCellStyleList::CSpMatrixCellStyleList(const CObject* owner, CSpContents*)
    : CVarList(owner, 1, 8, 0, 0) {}

CSpMatrixCellStyleList::CSpMatrixCellStyleList(const RItem& item, TClassInstanceSize size)
    : CVarList(item, size) {}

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
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixBgStyleList), &MakeStoredBgMatrix);
}

CSpMatrixBgStyleList::CSpMatrixBgStyleList(const CObject* owner, CSpContents*)
    : CVarList(owner, 1, 8, 0, 0) {}

CSpMatrixBgStyleList::CSpMatrixBgStyleList(const RItem& item, TClassInstanceSize size)
    : CVarList(item, size) {}

bool CSpMatrixCellStyleList::AnyWithFlags(const T3DRange& range, uint32_t flags) const {
    T3DRange r = range;
    if (!r.MakeProperRange()) return false;
    if (defaultStyle.flags & flags) {
        // The default holds wherever no patch covers: only a range wholly covered by patches
        // without the flags is free of them.
        bool covered = false;
        for (const auto& p : patches)
            covered = covered || (p.first.Contains(r) && !(p.second.flags & flags));
        if (!covered) return true;
    }
    for (const auto& p : patches)
        if ((p.second.flags & flags) && p.first.Intersects(r)) return true;
    return false;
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
    T3DRange r = range;
    r.ValidateColRow();
    if (!r.MakeProperRange()) return 0;
    // The cells of the range take the default's style changed, then, in order, each earlier
    // patch's style changed over its share of the range: every cell ends with its own style
    // changed. A patch wholly inside the range is covered by its own share and goes.
    TCellStylePatches added;
    bool changed = false;
    const auto apply = [&](const T3DRange& where, TCellStyle style) {
        const int32_t status = style.SetProperty(tag, value);
        if (status < 0) return status;
        changed = changed || status > 0;
        added.emplace_back(where, style);
        return 0;
    };
    // The default shows in the range unless one patch covers it all.
    bool covered = false;
    for (const auto& p : patches)
        covered = covered || p.first.Contains(r);
    if (!covered)
        if (const int32_t status = apply(r, defaultStyle); status < 0) return status;
    for (const auto& p : patches)
        if (p.first.Intersects(r))
            if (const int32_t status = apply(p.first & r, p.second); status < 0) return status;
    if (!changed) return 0;
    std::erase_if(patches, [&](const auto& p) { return r.Contains(p.first); });
    patches.insert(patches.end(), added.begin(), added.end());
    return kStatusCellStyleChanged;
}

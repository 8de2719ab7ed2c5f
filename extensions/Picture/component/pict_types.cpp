/*
 * Looks up picture types in one constant table, by tag, stored name, reader class or row number.
 * The three keyed searches share a linear scan that stops at the first match. A lookup that finds
 * nothing returns the terminating row, so callers get a valid reference and can test its tag for
 * 0.
 */
#include "extensions/Picture/component/pict_types.h"

#include <iterator>

namespace {

// kPictTypeEPSF must stay above kPictTypeEPSFOld: both rows share a name and a reader class, so
// 0x1720842 answers whichever comes first.
constexpr TPictTypeRow kTypes[] = {
    {kPictTypePICT, "Apple:OSType:Scrap:PICT", 0x1720042, 6514},
    {kPictTypeEPSF, "Apple:OSType:Scrap:EPSF", 0x1720842, 6515},
    {kPictTypeEPSFOld, "Apple:OSType:Scrap:EPSF", 0x1720842, 6515},
    {kPictTypeTIFF, "Apple:OSType:Scrap:TIFF", 0x1721042, 6516},
    {kPictTypeEMF, "Apple:OSType:Scrap:EMF", 0x172A042, 6518},
    {kPictTypeWMF, "Apple:OSType:Scrap:WMF", 0x172B042, 6518},
    {kPictTypeJPEG, "Apple:OSType:Scrap:JPEG", 0x172E042, 6519},
    {kPictTypePNG, "Varnholtia:PNG", 0x1735042, 6525},
    {0, "", 0, 0},
};
constexpr int kRowCount = int(std::size(kTypes)) - 1;

template <typename Match>
const TPictTypeRow& Find(Match match) {
    for (int i = 0; i < kRowCount; ++i)
        if (match(kTypes[i])) return kTypes[i];
    return kTypes[kRowCount];
}

} // namespace

const TPictTypeRow& PictTypeByTag(uint32_t type) {
    return Find([type](const TPictTypeRow& row) { return row.type == type; });
}

const TPictTypeRow& PictTypeByName(std::string_view bentoName) {
    return Find([bentoName](const TPictTypeRow& row) { return bentoName == row.bentoName; });
}

const TPictTypeRow& PictTypeByReader(uint32_t readerClass) {
    return Find([readerClass](const TPictTypeRow& row) { return row.readerClass == readerClass; });
}

const TPictTypeRow& PictTypeAt(int row) {
    return row >= 0 && row < kRowCount ? kTypes[row] : kTypes[kRowCount];
}

// 0x1728840 has no row, so PictTypeByTag would answer tag 0 for it unconverted.
uint32_t PictTypeAfterLoad(uint32_t stored) {
    return stored == kPictTypeEMFOld ? kPictTypeEMF : stored;
}

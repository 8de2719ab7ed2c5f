// The table of picture types: each type tag with the Bento type name under which its data are
// stored, the class of its reader and the string list of its type name. A failed lookup answers
// the terminating row, whose tag is 0.
#pragma once

#include <cstdint>
#include <string_view>

struct TPictTypeRow {
    uint32_t type;
    const char* bentoName;
    uint32_t readerClass;
    int16_t stringList;
};

constexpr uint32_t kPictTypePICT = 0x51840;
constexpr uint32_t kPictTypeEPSF = 0x1718040;
constexpr uint32_t kPictTypeEPSFOld = 0x4C040;
constexpr uint32_t kPictTypeTIFF = 0x1717040;
constexpr uint32_t kPictTypeEMF = 0x5A040;
constexpr uint32_t kPictTypeWMF = 0x58840;
constexpr uint32_t kPictTypeJPEG = 0x172D840;
constexpr uint32_t kPictTypePNG = 0x5B840;
// An older tag of enhanced metafiles, replaced by kPictTypeEMF when a document is loaded.
constexpr uint32_t kPictTypeEMFOld = 0x1728840;

const TPictTypeRow& PictTypeByTag(uint32_t type);
// The first row of the name: EPS data read back always have the type kPictTypeEPSF.
const TPictTypeRow& PictTypeByName(std::string_view bentoName);
const TPictTypeRow& PictTypeByReader(uint32_t readerClass);
const TPictTypeRow& PictTypeAt(int row);
// The type a stored picture type becomes when its document is loaded.
uint32_t PictTypeAfterLoad(uint32_t stored);

/*
 * Checks an 'OS/2' table once against the length its version needs, then reads fields straight
 * from the table's bytes whenever a getter asks. The version settled in the constructor decides
 * which fields may be read later.
 */
#include "extensions/TPX/sfnt/os2_table.h"

#include "extensions/TPX/sfnt/sfnt_bytes.h"

#include <cstring>

namespace TPX {

using namespace Sfnt;

XTTOS2Table::XTTOS2Table(ITTTableData* os2) {
    if (!os2) ThrowError(kStatusMissingObject);
    const TTableBytes bytes = BytesOf(os2);
    if (bytes.length < uint32_t(kOS2Version0Length)) ThrowError(kStatusFontTableMalformed);
    version = bytes.U16At(0);
    // This must come before the version 2 check: a version 3 table of 80 bytes is read as version
    // 0, while one of 90 bytes throws.
    if (version >= 1 && bytes.length < uint32_t(kOS2Version1Length)) version = 0;
    if (version >= 2 && bytes.length < uint32_t(kOS2Version2Length))
        ThrowError(kStatusFontTableMalformed);
    // The reference is taken after the last throw, so a refused table leaves none behind.
    table = os2;
    table->AddRef();
    data = bytes.data;
}

XTTOS2Table::~XTTOS2Table() {
    if (table) table->Release();
}

// Every field read lies inside the length the version was checked against.
uint16_t XTTOS2Table::U(uint32_t offset) const {
    return Sfnt::U16(data + offset);
}

void XTTOS2Table::Pair(uint32_t offset, int16_t* x, int16_t* y) const {
    if (x) *x = S(offset);
    if (y) *y = S(offset + 2);
}

void XTTOS2Table::GetPanose(uint8_t out[10]) {
    if (out) std::memcpy(out, data + 32, 10);
}

void XTTOS2Table::GetUnicodeRange(uint32_t out[4]) {
    if (!out) return;
    for (uint32_t i = 0; i < 4; ++i)
        out[i] = U32(data + 42 + 4 * i);
}

uint32_t XTTOS2Table::GetVendorID() {
    return U32(data + 58);
}

bool XTTOS2Table::GetCodePageRange(uint32_t out[2]) {
    if (version < 1) return false;
    if (out) {
        out[0] = U32(data + 78);
        out[1] = U32(data + 82);
    }
    return true;
}

} // namespace TPX

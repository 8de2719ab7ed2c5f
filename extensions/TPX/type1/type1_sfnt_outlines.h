// The outline handler of Type 1 fonts housed in an sfnt ('TYP1' with 'HFMX' metrics).
#pragma once

#include "graphics/typography/font_handler.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>

namespace TPX {

class XTTFontHandler;

// Type 1 fonts are not read yet.
constexpr int32_t kStatusType1NotRead = static_cast<int32_t>(0x8313A048);

// The outline handler over the font's 'TYP1' table; throws 0x8313A048 for now.
ITTOutlinesHandler* CreateType1SfntOutlinesHandler(XTTFontHandler* handler,
                                                   ITTTableDataAccess* source);

} // namespace TPX

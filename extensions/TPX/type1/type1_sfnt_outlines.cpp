#include "extensions/TPX/type1/type1_sfnt_outlines.h"

#include "core/kernel/exception.h"

namespace TPX {

ITTOutlinesHandler* CreateType1SfntOutlinesHandler(XTTFontHandler*, ITTTableDataAccess*) {
    ThrowError(kStatusType1NotRead);
}

} // namespace TPX

// The outline handler of OpenType fonts with 'CFF ' outlines.
#pragma once

#include "extensions/TPX/sfnt/sfnt_outlines.h"

namespace TPX {

class XCFFOutlinesHandler final : public XSfntOutlinesHandler {
public:
    using XSfntOutlinesHandler::XSfntOutlinesHandler;
    TFontKind* GetOutlineKind(TFontKind* out) override;
};

} // namespace TPX

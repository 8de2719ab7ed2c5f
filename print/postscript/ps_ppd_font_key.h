// The printer's fonts as a PPD request sees them: each "Font" line's option is read and the
// request goes on; the fonts themselves are the font manager's to keep.
#pragma once

#include "print/ppd/ppd_parser.h"

class TPPDFontKey final : public TPPDKey {
public:
    TPPDFontKey() : TPPDKey("Font") {}
    bool Notify(TPPDObject* key) override;
    int32_t Lines() const { return lines; }

private:
    int32_t lines = 0;
};

// The printer's fonts as a PPD request sees them: each "Font" line's option is read and the
// request goes on; the fonts themselves are the font manager's to keep.
#pragma once

#include "print/ppd/ppd_parser.h"

#include <string>
#include <vector>

// A printer lists a few hundred fonts at most; more names are not kept.
constexpr size_t kMostPrinterFonts = 4096;

class TPPDFontKey final : public TPPDKey {
public:
    // With `names`, each font's name is added to it (not owned).
    explicit TPPDFontKey(std::vector<std::string>* names = nullptr)
        : TPPDKey("Font"), names(names) {}
    bool Notify(TPPDObject* key) override;
    int32_t Lines() const { return lines; }

private:
    int32_t lines = 0;
    std::vector<std::string>* names;
};

// The printer's fonts as a PPD request sees them: each "Font" line's option is read and the
// request goes on; the fonts themselves are the font manager's to keep.
#pragma once

#include "print/ppd/ppd_parser.h"

#include <string>
#include <vector>

// A printer lists a few hundred fonts at most; more names are not kept.
constexpr size_t kMostPrinterFonts = 4096;

// A font the printer has: its name, and the names of its encoding and character set (empty
// when the line gives none).
struct TPPDFont {
    std::string name;
    std::string encoding;
    std::string charset;
};

class TPPDFontKey final : public TPPDKey {
public:
    // With `names`, each font's name is added to it (not owned).
    explicit TPPDFontKey(std::vector<std::string>* names = nullptr)
        : TPPDKey("Font"), names(names) {}
    // With `fonts`, each font is added with its encoding and character set (not owned).
    explicit TPPDFontKey(std::vector<TPPDFont>* fonts) : TPPDKey("Font"), fonts(fonts) {}
    bool Notify(TPPDObject* key) override;
    int32_t Lines() const { return lines; }

    // The encoding (first word) and character set (third word) of a "Font" line's value
    // ("Standard \"(001.002)\" Standard ROM").
    static void SplitValue(const std::string& value, std::string* encoding, std::string* charset);

private:
    int32_t lines = 0;
    std::vector<std::string>* names = nullptr;
    std::vector<TPPDFont>* fonts = nullptr;
};

// The style sheet of the Word 97 writer: the document's paragraph styles by name, with their
// based-on hierarchy, so that the paragraph exceptions of the text can name a style by its Word
// index (istd). The styles carry no formatting of their own; the formatting travels in the
// exceptions of the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTextStyles;
class CDrawStyleList;
class TStream;

namespace Word97 {

// More styles than this are not written: the sheet then holds the empty style 0 alone.
constexpr int32_t kWordExpMostStyles = 4000;
// Style names are cut to this many characters.
constexpr size_t kWordExpMostStyleName = 253;

class CWordExpStyleSheet {
public:
    // Collects the paragraph styles of the list in the order of its iterator.
    CWordExpStyleSheet(CTextStyles* textStyles, CDrawStyleList* drawStyles);

    // The STSH at the stream's position; answers the bytes written.
    int32_t Write(TStream* stream) const;
    // cstd: the styles written, the empty style 0 included.
    int32_t StyleCount() const { return cstd; }
    // The istd of a paragraph style of the list (1 on), or 0 when it is not in the sheet.
    int32_t IstdOf(int32_t styleNumber) const;
    // The istd a paragraph of the style is written with: its own, else its based-on style's,
    // else 4095.
    uint16_t ParagraphIstd(CTextStyles* textStyles, int32_t styleNumber) const;

    // The styles written, in istd order from 1: the style's number in the list, the istd of its
    // based-on style (4095 for none) and its name.
    struct TStyleEntry {
        int32_t number = 0;
        uint16_t istdBase = 4095;
        std::u16string name;
    };
    const std::vector<TStyleEntry>& Styles() const { return styles; }

private:
    std::vector<TStyleEntry> styles;
    int32_t cstd = 1;
};

} // namespace Word97

// The style sheet of a Word 6 or Word 95 document as the text readers and the character style
// conversion ask it: the program character style and the resolved character properties of a
// Word style index (istd), and the drawing styles made for Word's colours. The reading of the
// sheet from the document fills its slots.
#pragma once

#include "core/kernel/object.h"
#include "extensions/wordio95/word6_sprms.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDrawStyleList;
class CTextStyles;

namespace Word97 {
class TWordInkCache;
}

namespace Word6 {

constexpr uint32_t kCWordStyleSheetClassTag = 0x1B41842;

// Style kinds (sgc) and the bounds of a style index.
constexpr int kSgcEmpty = 0;
constexpr int kSgcParagraph = 1;
constexpr int kSgcCharacter = 2;
constexpr int kIstdLimit = 4096;
constexpr uint16_t kIstdNone = 4095;

// The names of the colour drawing styles.
constexpr int16_t kWord6StrListColourStyles = 21002;

class CWordStyleSheet : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Over the document's text style list and drawing style list (either may be null); an
    // empty sheet until slots are added.
    CWordStyleSheet(CTextStyles* styles, CDrawStyleList* drawStyles);
    ~CWordStyleSheet() override;
    CWordStyleSheet(const CWordStyleSheet&) = delete;
    CWordStyleSheet& operator=(const CWordStyleSheet&) = delete;

    // One more style slot (istd = the slot count before): its kind, resolved record and the
    // program character style made for it.
    void AppendSlot(int sgc, const Word6StyleRecord& record, int16_t charStyle);
    int16_t SlotCount() const { return int16_t(slots.size()); }

    // The default character style for an istd outside the sheet or of an empty slot.
    int16_t CharStyleFor(int istd) const;
    // The own character properties of a style; 4095 gives those of style 0, another istd
    // outside the sheet leaves `out`.
    void CharPropsOf(int istd, Word6Chp& out) const;
    // The drawing style of a Word colour, plain or dotted, made on first use.
    int16_t ColourStyleFor(int ico, bool dotted);

private:
    struct TSlot {
        int sgc;
        Word6StyleRecord record;
        int16_t charStyle;
    };
    CTextStyles* styles;
    CDrawStyleList* drawStyles;
    int16_t defaultChar = 0;
    std::vector<TSlot> slots;
    std::unique_ptr<Word97::TWordInkCache> colourStyles;
};

} // namespace Word6

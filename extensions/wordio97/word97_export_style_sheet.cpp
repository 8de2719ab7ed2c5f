/*
 * Collects the names and based-on links of a document's paragraph styles and writes them as a Word
 * style sheet. The constructor does all the gathering; afterwards a style's place in `styles` plus
 * one is its istd, and IstdOf and Write both rely on that order. Index 0 is the empty style, which
 * Write puts out ahead of the entries.
 */
#include "extensions/wordio97/word97_export_style_sheet.h"

#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/wordio97/word97_export_diffs.h"
#include "extensions/wordio97/word_stream_writing.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>

namespace Word97 {

namespace {

// The header (STSHI) as written.
constexpr uint16_t kStshiBytes = 18;
// The five 16-bit words that Write puts between a style's length and its name.
constexpr uint16_t kStdBaseBytes = 10;
constexpr uint16_t kStiMaxWhenSaved = 75;
constexpr uint16_t kIstdMaxFixedWhenSaved = 1;
// Runs without a font of their own take the font table's first entry, the document's default.
constexpr uint16_t kStandardFonts[3] = {0, 0, 0};
// The fixed part of a user-defined paragraph style: sti 0xFFE with bit 13; sgc 1; two UPXs.
constexpr uint16_t kStdUserParagraph = 0x2FFE;
constexpr uint16_t kStdSgcParagraph = 1;
constexpr uint16_t kStdTwoUpx = 2;

} // namespace

CWordExpStyleSheet::CWordExpStyleSheet(CTextStyles* textStyles, CDrawStyleList*) {
    if (!textStyles) return;
    TStyleListIterator it(textStyles, 1, 0, -1);
    CStyle* style = nullptr;
    std::vector<int32_t> bases;
    while (it.PlusPlus(&style)) {
        if (!style || style->Kind() != kCParaStyleClassTag) continue;
        TStyleEntry entry;
        entry.number = it.Index();
        TempRef<CStr> name(style->Name(nullptr));
        if (name) entry.name = name->ToUTF16();
        if (entry.name.size() > kWordExpMostStyleName) entry.name.resize(kWordExpMostStyleName);
        bases.push_back(style->BasedUpon());
        styles.push_back(std::move(entry));
    }
    // The links are resolved in a second pass because a style can be based on one that comes later
    // in the list.
    for (size_t k = 0; k < styles.size(); ++k) {
        const int32_t istd = bases[k] >= 1 ? IstdOf(bases[k]) : 0;
        // Write shifts this value up by four bits, which leaves twelve for the istd; 4095 stands
        // for no base, so 4094 is the highest usable.
        styles[k].istdBase =
            istd >= 1 && istd <= 4094 ? static_cast<uint16_t>(istd) : kWordExpNoIstd;
    }
    cstd = 1 + static_cast<int32_t>(styles.size());
    if (cstd > kWordExpMostStyles) {
        // With the entries gone IstdOf answers 0 and ParagraphIstd 4095, so no paragraph names a
        // style the sheet lacks.
        cstd = 1;
        styles.clear();
    }
}

int32_t CWordExpStyleSheet::IstdOf(int32_t styleNumber) const {
    for (size_t k = 0; k < styles.size(); ++k)
        if (styles[k].number == styleNumber) return static_cast<int32_t>(k + 1);
    return 0;
}

uint16_t CWordExpStyleSheet::ParagraphIstd(CTextStyles* textStyles, int32_t styleNumber) const {
    if (styleNumber < 1) return kWordExpNoIstd;
    int32_t istd = IstdOf(styleNumber);
    if ((istd < 1 || istd > 4094) && textStyles) {
        // Only one step up the hierarchy is tried; a base that is not in the sheet either gives
        // 4095.
        CStyle* style = textStyles->StyleAt(styleNumber, 0);
        if (style && style->IsA(kCParaStyleClassTag) && style->BasedUpon() >= 1)
            istd = IstdOf(style->BasedUpon());
    }
    return istd >= 1 && istd <= 4094 ? static_cast<uint16_t>(istd) : kWordExpNoIstd;
}

int32_t CWordExpStyleSheet::Write(TStream* stream) const {
    Put16(stream, kStshiBytes);
    Put16(stream, static_cast<uint16_t>(cstd));
    Put16(stream, kStdBaseBytes);
    Put16(stream, 0); // flags
    Put16(stream, kStiMaxWhenSaved);
    Put16(stream, kIstdMaxFixedWhenSaved);
    Put16(stream, 0); // nVerBuiltInNamesWhenSaved
    for (const uint16_t font : kStandardFonts)
        Put16(stream, font);
    Put16(stream, 0); // the empty style 0
    int32_t written = 2 + kStshiBytes + 2;
    for (const TStyleEntry& entry : styles) {
        // The name as Word 97 keeps it: a 16-bit length, UTF-16 characters and a zero.
        const auto n = static_cast<uint16_t>(entry.name.size());
        // bchUpe is the offset from the entry's start to its first UPX, past the base, the length,
        // the name and its zero. For a name of four characters it is 10 + 2 + 8 + 2 = 22; the
        // paragraph UPX adds 4 and the empty character UPX 2, so cbStd is 28.
        const uint16_t bchUpe = static_cast<uint16_t>(kStdBaseBytes + 2 + 2 * n + 2);
        const uint16_t cbStd = static_cast<uint16_t>(bchUpe + 4 + 2);
        Put16(stream, cbStd);
        Put16(stream, kStdUserParagraph);
        // Based on istd 3 this is 0x31, and without a base 0xFFF1.
        Put16(stream, static_cast<uint16_t>(entry.istdBase << 4 | kStdSgcParagraph));
        Put16(stream, kStdTwoUpx); // cupx 2, istdNext 0
        Put16(stream, bchUpe);
        Put16(stream, 0);
        Put16(stream, n);
        for (const char16_t c : entry.name)
            Put16(stream, c);
        Put16(stream, 0);
        // The paragraph UPX holds the based-on style's istd and no modifiers; the character
        // UPX is empty.
        Put16(stream, 2);
        Put16(stream, entry.istdBase);
        Put16(stream, 0);
        // cbStd leaves out its own two bytes.
        written += 2 + cbStd;
    }
    return written;
}

} // namespace Word97

// The Unicode service object, its registration, the module's exception and the character
// properties with the table of Unicode blocks.
#include "extensions/ICU/icu_service.h"

#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "runtime/extensions/extension_entry.h"

#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <array>
#include <string>

// The module's own domain (its hidden symbols keep it apart from the program's), handed over by
// the extension manager on loading. Loaded without one (tests), the module reads the program's
// resources.
CDomain* gOwnDomain = nullptr;

CDomain* __QuibExtInit(CDomain* domain) {
    gOwnDomain = domain;
    return domain;
}

TClass CICUErrException::sClass(kCICUErrExceptionClassTag, kCExceptionClassTag, 0,
                                &CException::RegisterClass);

CStr* CICUErrException::ErrorText(TMessage*, uint16_t) {
    return CStr::Create(ICUErrorText(icuStatus).c_str());
}

void ThrowICUError(int32_t status) {
    throw new CICUErrException(status);
}

namespace Sorvex {

namespace {

TSorvexClassFactoryCreater<XICUService> sICUServiceCreater(kUnicodeServiceId);

struct TBlock {
    const char* name;
    int32_t first;
    int32_t last;
    int32_t firstUsed;
    int32_t lastUsed;
    uint16_t blockClass;
    int32_t rangeBit;
    UBlockCode code; // the library's code of the block
};

// The blocks of Unicode 4.0 under the program's own names, in code-point order.
constexpr TBlock kBlocks[] = {
    {"Basic Latin", 0x0000, 0x007F, 0x0020, 0x007E, 0x10, 0, UBLOCK_BASIC_LATIN},
    {"Latin-1 Supplement", 0x0080, 0x00FF, 0x00A0, 0x00FF, 0x10, 1, UBLOCK_LATIN_1_SUPPLEMENT},
    {"Latin Extended-A", 0x0100, 0x017F, 0x0100, 0x017F, 0x00, 2, UBLOCK_LATIN_EXTENDED_A},
    {"Latin Extended-B", 0x0180, 0x024F, 0x0180, 0x0236, 0x00, 3, UBLOCK_LATIN_EXTENDED_B},
    {"IPA Extensions", 0x0250, 0x02AF, 0x0250, 0x02AF, 0x00, 4, UBLOCK_IPA_EXTENSIONS},
    {"Spacing Modifier Letters", 0x02B0, 0x02FF, 0x02B0, 0x02FF, 0x00, 5,
     UBLOCK_SPACING_MODIFIER_LETTERS},
    {"Combining Diacritical Marks", 0x0300, 0x036F, 0x0300, 0x036F, 0x02, 6,
     UBLOCK_COMBINING_DIACRITICAL_MARKS},
    {"Greek and Coptic", 0x0370, 0x03FF, 0x0374, 0x03FB, 0x00, 7, UBLOCK_GREEK},
    {"Cyrillic", 0x0400, 0x04FF, 0x0400, 0x04F9, 0x04, 9, UBLOCK_CYRILLIC},
    {"Cyrillic Supplementary", 0x0500, 0x052F, 0x0500, 0x050F, 0x00, -1,
     UBLOCK_CYRILLIC_SUPPLEMENTARY},
    {"Armenian", 0x0530, 0x058F, 0x0531, 0x058A, 0x00, 10, UBLOCK_ARMENIAN},
    {"Hebrew", 0x0590, 0x05FF, 0x0591, 0x05F4, 0x04, 11, UBLOCK_HEBREW},
    {"Arabic", 0x0600, 0x06FF, 0x060C, 0x06FF, 0x14, 13, UBLOCK_ARABIC},
    {"Syriac", 0x0700, 0x074F, 0x0700, 0x074F, 0x14, 71, UBLOCK_SYRIAC},
    {"Thaana", 0x0780, 0x07BF, 0x0780, 0x07B1, 0x04, 72, UBLOCK_THAANA},
    {"Devanagari", 0x0900, 0x097F, 0x0901, 0x0970, 0x04, 15, UBLOCK_DEVANAGARI},
    {"Bengali", 0x0980, 0x09FF, 0x0981, 0x09FA, 0x04, 16, UBLOCK_BENGALI},
    {"Gurmukhi", 0x0A00, 0x0A7F, 0x0A01, 0x0A74, 0x04, 17, UBLOCK_GURMUKHI},
    {"Gujarati", 0x0A80, 0x0AFF, 0x0A81, 0x0AF1, 0x04, 18, UBLOCK_GUJARATI},
    {"Oriya", 0x0B00, 0x0B7F, 0x0B01, 0x0B71, 0x04, 19, UBLOCK_ORIYA},
    {"Tamil", 0x0B80, 0x0BFF, 0x0B82, 0x0BFA, 0x04, 20, UBLOCK_TAMIL},
    {"Telugu", 0x0C00, 0x0C7F, 0x0C01, 0x0C6F, 0x04, 21, UBLOCK_TELUGU},
    {"Kannada", 0x0C80, 0x0CFF, 0x0C82, 0x0CEF, 0x04, 22, UBLOCK_KANNADA},
    {"Malayalam", 0x0D00, 0x0D7F, 0x0D02, 0x0D6F, 0x04, 23, UBLOCK_MALAYALAM},
    {"Sinhala", 0x0D80, 0x0DFF, 0x0D82, 0x0DF4, 0x04, 73, UBLOCK_SINHALA},
    {"Thai", 0x0E00, 0x0E7F, 0x0E01, 0x0E5B, 0x04, 24, UBLOCK_THAI},
    {"Lao", 0x0E80, 0x0EFF, 0x0E81, 0x0EDD, 0x04, 25, UBLOCK_LAO},
    {"Tibetan", 0x0F00, 0x0FFF, 0x0F00, 0x0FCF, 0x14, 70, UBLOCK_TIBETAN},
    {"Myanmar", 0x1000, 0x109F, 0x1000, 0x1059, 0x04, 74, UBLOCK_MYANMAR},
    {"Georgian", 0x10A0, 0x10FF, 0x10A0, 0x10FB, 0x00, 26, UBLOCK_GEORGIAN},
    {"Hangul Jamo", 0x1100, 0x11FF, 0x1100, 0x11F9, 0x10, 28, UBLOCK_HANGUL_JAMO},
    {"Ethiopoic", 0x1200, 0x137F, 0x1200, 0x137C, 0x00, 75, UBLOCK_ETHIOPIC},
    {"Cherokee", 0x13A0, 0x13FF, 0x13A0, 0x13F4, 0x00, 76, UBLOCK_CHEROKEE},
    {"Unified Canadian Aboriginal Syllabics", 0x1400, 0x167F, 0x1401, 0x1676, 0x00, 77,
     UBLOCK_UNIFIED_CANADIAN_ABORIGINAL_SYLLABICS},
    {"Ogham", 0x1680, 0x169F, 0x1680, 0x169C, 0x00, 78, UBLOCK_OGHAM},
    {"Runic", 0x16A0, 0x16FF, 0x16A0, 0x16F0, 0x00, 79, UBLOCK_RUNIC},
    {"Tagalog", 0x1700, 0x171F, 0x1700, 0x1714, 0x04, -1, UBLOCK_TAGALOG},
    {"Hanunoo", 0x1720, 0x173F, 0x1720, 0x1736, 0x04, -1, UBLOCK_HANUNOO},
    {"Buhid", 0x1740, 0x175F, 0x1740, 0x1753, 0x04, -1, UBLOCK_BUHID},
    {"Tagbanwa", 0x1760, 0x177F, 0x1760, 0x1773, 0x04, -1, UBLOCK_TAGBANWA},
    {"Khmer", 0x1780, 0x17FF, 0x1780, 0x17F9, 0x14, 80, UBLOCK_KHMER},
    {"Mongolian", 0x1800, 0x18AF, 0x1800, 0x18A9, 0x14, 81, UBLOCK_MONGOLIAN},
    {"Limbu", 0x1900, 0x194F, 0x1900, 0x194F, 0x04, -1, UBLOCK_LIMBU},
    {"Tai Le", 0x1950, 0x197F, 0x1950, 0x1974, 0x00, -1, UBLOCK_TAI_LE},
    {"Khmer Symbols", 0x19E0, 0x19FF, 0x19E0, 0x19FF, 0x00, -1, UBLOCK_KHMER_SYMBOLS},
    {"Phonetic Extensions", 0x1D00, 0x1D7F, 0x1D00, 0x1D6B, 0x00, -1, UBLOCK_PHONETIC_EXTENSIONS},
    {"Latin Extended Additional", 0x1E00, 0x1EFF, 0x1E00, 0x1EF9, 0x00, 29,
     UBLOCK_LATIN_EXTENDED_ADDITIONAL},
    {"Greek Extended", 0x1F00, 0x1FFF, 0x1F00, 0x1FFE, 0x00, 30, UBLOCK_GREEK_EXTENDED},
    {"General Punctuation", 0x2000, 0x206F, 0x2000, 0x205F, 0x10, 31, UBLOCK_GENERAL_PUNCTUATION},
    {"Superscripts and Subscripts", 0x2070, 0x209F, 0x2070, 0x208E, 0x00, 32,
     UBLOCK_SUPERSCRIPTS_AND_SUBSCRIPTS},
    {"Currency Symbols", 0x20A0, 0x20CF, 0x20A0, 0x20B1, 0x00, 33, UBLOCK_CURRENCY_SYMBOLS},
    {"Combining Diacritical Marks for Symbols", 0x20D0, 0x20FF, 0x20D0, 0x20EA, 0x02, 34,
     UBLOCK_COMBINING_MARKS_FOR_SYMBOLS},
    {"Letterlike Symbols", 0x2100, 0x214F, 0x2100, 0x214B, 0x00, 35, UBLOCK_LETTERLIKE_SYMBOLS},
    {"Number Forms", 0x2150, 0x218F, 0x2153, 0x2183, 0x00, 36, UBLOCK_NUMBER_FORMS},
    {"Arrows", 0x2190, 0x21FF, 0x2190, 0x21FF, 0x00, 37, UBLOCK_ARROWS},
    {"Mathematical Operators", 0x2200, 0x22FF, 0x2200, 0x22FF, 0x00, 38,
     UBLOCK_MATHEMATICAL_OPERATORS},
    {"Miscellaneous Technical", 0x2300, 0x23FF, 0x2300, 0x23D0, 0x00, 39,
     UBLOCK_MISCELLANEOUS_TECHNICAL},
    {"Control Pictures", 0x2400, 0x243F, 0x2400, 0x2426, 0x00, 40, UBLOCK_CONTROL_PICTURES},
    {"Optical Character Recognition", 0x2440, 0x245F, 0x2440, 0x244A, 0x00, 41,
     UBLOCK_OPTICAL_CHARACTER_RECOGNITION},
    {"Enclosed Alphanumerics", 0x2460, 0x24FF, 0x2460, 0x24FF, 0x00, 42,
     UBLOCK_ENCLOSED_ALPHANUMERICS},
    {"Box Drawing", 0x2500, 0x257F, 0x2500, 0x257F, 0x00, 43, UBLOCK_BOX_DRAWING},
    {"Block Elements", 0x2580, 0x259F, 0x2580, 0x259F, 0x00, 44, UBLOCK_BLOCK_ELEMENTS},
    {"Geometric Shapes", 0x25A0, 0x25FF, 0x25A0, 0x25FF, 0x00, 45, UBLOCK_GEOMETRIC_SHAPES},
    {"Miscellaneous Symbols", 0x2600, 0x26FF, 0x2600, 0x26A1, 0x00, 46,
     UBLOCK_MISCELLANEOUS_SYMBOLS},
    {"Dingbats", 0x2700, 0x27BF, 0x2701, 0x27BE, 0x00, 47, UBLOCK_DINGBATS},
    {"Miscellaneous Mathematical Symbols-A", 0x27C0, 0x27EF, 0x27D0, 0x27EB, 0x00, -1,
     UBLOCK_MISCELLANEOUS_MATHEMATICAL_SYMBOLS_A},
    {"Supplemental Arrows-A", 0x27F0, 0x27FF, 0x27F0, 0x27FF, 0x00, -1,
     UBLOCK_SUPPLEMENTAL_ARROWS_A},
    {"Braille Patterns", 0x2800, 0x28FF, 0x2800, 0x28FF, 0x00, 82, UBLOCK_BRAILLE_PATTERNS},
    {"Supplemental Arrows-B", 0x2900, 0x297F, 0x2900, 0x297F, 0x00, -1,
     UBLOCK_SUPPLEMENTAL_ARROWS_B},
    {"Miscellaneous Mathematical Symbols-B", 0x2980, 0x29FF, 0x2980, 0x29FF, 0x00, -1,
     UBLOCK_MISCELLANEOUS_MATHEMATICAL_SYMBOLS_B},
    {"Supplemental Mathematical Operators", 0x2A00, 0x2AFF, 0x2A00, 0x2AFF, 0x00, -1,
     UBLOCK_SUPPLEMENTAL_MATHEMATICAL_OPERATORS},
    {"Miscellaneous Symbols and Arrows", 0x2B00, 0x2BFF, 0x2B00, 0x2B0D, 0x00, -1,
     UBLOCK_MISCELLANEOUS_SYMBOLS_AND_ARROWS},
    {"CJK Radical Supplement", 0x2E80, 0x2EFF, 0x2E80, 0x2EF3, 0x00, 59,
     UBLOCK_CJK_RADICALS_SUPPLEMENT},
    {"Kangxi Radicals", 0x2F00, 0x2FDF, 0x2F00, 0x2FD5, 0x00, 59, UBLOCK_KANGXI_RADICALS},
    {"Ideographic Description Characters", 0x2FF0, 0x2FFF, 0x2FF0, 0x2FFB, 0x00, 59,
     UBLOCK_IDEOGRAPHIC_DESCRIPTION_CHARACTERS},
    {"CJK Symbols and Punctuation", 0x3000, 0x303F, 0x3000, 0x303F, 0x04, 48,
     UBLOCK_CJK_SYMBOLS_AND_PUNCTUATION},
    {"Hiragana", 0x3040, 0x309F, 0x3041, 0x309F, 0x04, 49, UBLOCK_HIRAGANA},
    {"Katakana", 0x30A0, 0x30FF, 0x30A0, 0x30FF, 0x00, 50, UBLOCK_KATAKANA},
    {"Bopomofo", 0x3100, 0x312F, 0x3105, 0x312C, 0x00, 51, UBLOCK_BOPOMOFO},
    {"Hangul Compatibility Jamo", 0x3130, 0x318F, 0x3131, 0x318E, 0x10, 52,
     UBLOCK_HANGUL_COMPATIBILITY_JAMO},
    {"Kanbun", 0x3190, 0x319F, 0x3190, 0x319F, 0x00, 53, UBLOCK_KANBUN},
    {"Bopomofo Extended", 0x31A0, 0x31BF, 0x31A0, 0x31B7, 0x00, 51, UBLOCK_BOPOMOFO_EXTENDED},
    {"Katakana Phonetic Extensions", 0x31F0, 0x31FF, 0x31F0, 0x31FF, 0x00, -1,
     UBLOCK_KATAKANA_PHONETIC_EXTENSIONS},
    {"Enclosed CJK Letters and Month", 0x3200, 0x32FF, 0x3200, 0x32FE, 0x00, 54,
     UBLOCK_ENCLOSED_CJK_LETTERS_AND_MONTHS},
    {"CJK Compatibility", 0x3300, 0x33FF, 0x3300, 0x33FF, 0x00, 55, UBLOCK_CJK_COMPATIBILITY},
    {"CJK Unified Ideographs Extension-A", 0x3400, 0x4DBF, 0x3400, 0x4DB5, 0x00, 59,
     UBLOCK_CJK_UNIFIED_IDEOGRAPHS_EXTENSION_A},
    {"Yijing Hexagram Symbols", 0x4DC0, 0x4DFF, 0x4DC0, 0x4DFF, 0x00, -1,
     UBLOCK_YIJING_HEXAGRAM_SYMBOLS},
    {"CJK Unified Ideographs", 0x4E00, 0x9FFF, 0x4E00, 0x9FA5, 0x00, 59,
     UBLOCK_CJK_UNIFIED_IDEOGRAPHS},
    {"Yi Syllables", 0xA000, 0xA48F, 0xA000, 0xA48C, 0x00, 83, UBLOCK_YI_SYLLABLES},
    {"Yi Radicals", 0xA490, 0xA4CF, 0xA490, 0xA4C6, 0x00, -1, UBLOCK_YI_RADICALS},
    {"Hangul Syllables", 0xAC00, 0xD7AF, 0xAC00, 0xD7A3, 0x00, 56, UBLOCK_HANGUL_SYLLABLES},
    {"High Surrogates", 0xD800, 0xDB7F, 0xD800, 0xDB7F, 0x08, 57, UBLOCK_HIGH_SURROGATES},
    {"High Private Use Surrogates", 0xDB80, 0xDBFF, 0xDB80, 0xDBFF, 0x08, 57,
     UBLOCK_HIGH_PRIVATE_USE_SURROGATES},
    {"Low Surrogates", 0xDC00, 0xDFFF, 0xDC00, 0xDFFF, 0x08, 57, UBLOCK_LOW_SURROGATES},
    {"Private Use Area", 0xE000, 0xF8FF, 0xE000, 0xF8FF, 0x00, 60, UBLOCK_PRIVATE_USE_AREA},
    {"CJK Compatibility Ideographs", 0xF900, 0xFAFF, 0xF900, 0xFA6A, 0x00, 61,
     UBLOCK_CJK_COMPATIBILITY_IDEOGRAPHS},
    {"Alphabetic Presentation Forms", 0xFB00, 0xFB4F, 0xFB00, 0xFB4F, 0x04, 62,
     UBLOCK_ALPHABETIC_PRESENTATION_FORMS},
    {"Arabic Presentation Forms-A", 0xFB50, 0xFDFF, 0xFB50, 0xFDFD, 0x00, 63,
     UBLOCK_ARABIC_PRESENTATION_FORMS_A},
    {"Variation Selectors", 0xFE00, 0xFE0F, 0xFE00, 0xFE0F, 0x02, -1, UBLOCK_VARIATION_SELECTORS},
    {"Combining Half Marks", 0xFE20, 0xFE2F, 0xFE20, 0xFE23, 0x02, 64, UBLOCK_COMBINING_HALF_MARKS},
    {"CJK Compatibility Forms", 0xFE30, 0xFE4F, 0xFE30, 0xFE4F, 0x00, 65,
     UBLOCK_CJK_COMPATIBILITY_FORMS},
    {"Small Form Variants", 0xFE50, 0xFE6F, 0xFE50, 0xFE6B, 0x00, 66, UBLOCK_SMALL_FORM_VARIANTS},
    {"Arabic Presentation Forms-B", 0xFE70, 0xFEFF, 0xFE70, 0xFEFC, 0x10, 67,
     UBLOCK_ARABIC_PRESENTATION_FORMS_B},
    {"Halfwidth and Fullwidth Forms", 0xFF00, 0xFFEF, 0xFF01, 0xFFEE, 0x10, 68,
     UBLOCK_HALFWIDTH_AND_FULLWIDTH_FORMS},
    {"Specials", 0xFFF0, 0xFFFF, 0xFFFC, 0xFFFD, 0x10, 69, UBLOCK_SPECIALS},
    {"Linear-B Syllabary", 0x10000, 0x1007F, 0x10000, 0x1005D, 0x00, -1, UBLOCK_LINEAR_B_SYLLABARY},
    {"Linear-B Ideograms", 0x10080, 0x100FF, 0x10080, 0x100FA, 0x00, -1, UBLOCK_LINEAR_B_IDEOGRAMS},
    {"Aegean Numbers", 0x10100, 0x1013F, 0x10100, 0x1013F, 0x00, -1, UBLOCK_AEGEAN_NUMBERS},
    {"Old Italic", 0x10300, 0x1032F, 0x10300, 0x10323, 0x00, -1, UBLOCK_OLD_ITALIC},
    {"Gothic", 0x10330, 0x1034F, 0x10330, 0x1034A, 0x00, -1, UBLOCK_GOTHIC},
    {"Ugaritic", 0x10380, 0x1039F, 0x10380, 0x1039F, 0x00, -1, UBLOCK_UGARITIC},
    {"Deseret", 0x10400, 0x1044F, 0x10400, 0x1044F, 0x00, -1, UBLOCK_DESERET},
    {"Shavian", 0x10450, 0x1047F, 0x10450, 0x1047F, 0x00, -1, UBLOCK_SHAVIAN},
    {"Osmanya", 0x10480, 0x104AF, 0x10480, 0x104A9, 0x00, -1, UBLOCK_OSMANYA},
    {"Cypriot Syllabary", 0x10800, 0x1083F, 0x10800, 0x1083F, 0x00, -1, UBLOCK_CYPRIOT_SYLLABARY},
    {"Byzantine Musical Symbols", 0x1D000, 0x1D0FF, 0x1D000, 0x1D0F5, 0x00, -1,
     UBLOCK_BYZANTINE_MUSICAL_SYMBOLS},
    {"Musical Symbols", 0x1D100, 0x1D1FF, 0x1D100, 0x1D1DD, 0x00, -1, UBLOCK_MUSICAL_SYMBOLS},
    {"Tai Xuan Jing Symbols", 0x1D300, 0x1D35F, 0x1D300, 0x1D356, 0x00, -1,
     UBLOCK_TAI_XUAN_JING_SYMBOLS},
    {"Mathematical Alphanumeric Symbols", 0x1D400, 0x1D7FF, 0x1D400, 0x1D7FF, 0x00, -1,
     UBLOCK_MATHEMATICAL_ALPHANUMERIC_SYMBOLS},
    {"CJK Unified Ideographs Extension-B", 0x20000, 0x2A6DF, 0x20000, 0x2A6D6, 0x00, -1,
     UBLOCK_CJK_UNIFIED_IDEOGRAPHS_EXTENSION_B},
    {"CJK Compatibility Ideographs Supplement", 0x2F800, 0x2FA1F, 0x2F800, 0x2FA1D, 0x00, -1,
     UBLOCK_CJK_COMPATIBILITY_IDEOGRAPHS_SUPPLEMENT},
    {"Tags", 0xE0000, 0xE007F, 0xE0000, 0xE007F, 0x08, -1, UBLOCK_TAGS},
    {"Variation Selectors Supplement", 0xE0100, 0xE01EF, 0xE0100, 0xE01EF, 0x00, -1,
     UBLOCK_VARIATION_SELECTORS_SUPPLEMENT},
    {"Supplementary Private Use Area-A", 0xF0000, 0xFFFFF, 0xF0000, 0xFFFFF, 0x08, -1,
     UBLOCK_SUPPLEMENTARY_PRIVATE_USE_AREA_A},
    {"Supplementary Private Use Area-B", 0x100000, 0x10FFFF, 0x100000, 0x10FFFF, 0x08, -1,
     UBLOCK_SUPPLEMENTARY_PRIVATE_USE_AREA_B},
};
constexpr int32_t kBlockCount = static_cast<int32_t>(std::size(kBlocks));

// The row of each of the library's block codes, 0 for blocks the table does not hold.
const std::array<uint8_t, UBLOCK_COUNT>& RowOfLibraryBlock() {
    static const std::array<uint8_t, UBLOCK_COUNT> rows = [] {
        std::array<uint8_t, UBLOCK_COUNT> r{};
        for (int32_t i = 0; i < kBlockCount; ++i)
            r[static_cast<size_t>(kBlocks[i].code)] = static_cast<uint8_t>(i + 1);
        return r;
    }();
    return rows;
}

const TBlock& BlockAt(int32_t index) {
    if (index < 1 || index > kBlockCount) ThrowError(kStatusBadParameter);
    return kBlocks[index - 1];
}

constexpr int32_t kLastCodePoint = 0x10FFFF;

bool IsCodePoint(int32_t c) {
    return c >= 0 && c <= kLastCodePoint;
}

// The two-letter abbreviations of the library's categories, in the order of its enumeration;
// unassigned code points (Cn) answer 0.
constexpr std::array<const char*, U_CHAR_CATEGORY_COUNT> kCategoryNames = {
    nullptr, "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No", "Zs", "Zl", "Zp",
    "Cc",    "Cf", "Co", "Cs", "Pd", "Ps", "Pe", "Pc", "Po", "Sm", "Sc", "Sk", "So", "Pi", "Pf"};
static_assert(U_UPPERCASE_LETTER == 1 && U_FINAL_PUNCTUATION == 29);

// The program's white space: the ASCII ones, the ideographic space and its special characters
// for line ends, tabs and the like.
constexpr int32_t kWhiteSpace[] = {0x0000, 0x0009, 0x0020, 0x3000, 0xE830,
                                   0xE831, 0xE832, 0xE836, 0xE837};

constexpr int32_t kFirstPrivateUse = 0xE000;
constexpr int32_t kLastPrivateUse = 0xF8FF;
constexpr int32_t kNameBufferSize = 128;

CStr* EmptiedOrNew(CStr* into) {
    if (into) {
        into->Set(nullptr, 0, kStrEncodingUTF16);
        return into;
    }
    return CStr::Create(nullptr, 0, kStrEncodingUTF16);
}

} // namespace

XICUService::~XICUService() {
    if (encodingList) encodingList->Release();
}

IVLUnknown* XICUService::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown) {
        IUnicodeService* service = this;
        service->AddRef();
        return service;
    }
    return XBase::AcquireInterface(iid);
}

int32_t XICUService::BlockCount() {
    return kBlockCount;
}

CStr* XICUService::BlockName(int32_t index, CStr* into) {
    const TBlock& block = BlockAt(index);
    CStr* s = EmptiedOrNew(into);
    *s = block.name;
    return s;
}

void XICUService::BlockRange(int32_t index, int32_t* first, int32_t* last) {
    const TBlock& block = BlockAt(index);
    if (first) *first = block.first;
    if (last) *last = block.last;
}

uint16_t XICUService::BlockClass(int32_t index) {
    return BlockAt(index).blockClass;
}

void XICUService::BlockUsedRange(int32_t index, int32_t* first, int32_t* last) {
    const TBlock& block = BlockAt(index);
    if (first) *first = block.firstUsed;
    if (last) *last = block.lastUsed;
}

int32_t XICUService::BlockRangeBit(int32_t index) {
    return BlockAt(index).rangeBit;
}

int32_t XICUService::BlockOfCharacter(int32_t codePoint) {
    if (!IsCodePoint(codePoint)) return 0;
    const int32_t code = ublock_getCode(codePoint);
    if (code <= 0 || code >= UBLOCK_COUNT) return 0;
    return RowOfLibraryBlock()[static_cast<size_t>(code)];
}

CStr* XICUService::CharacterName(int32_t codePoint, CStr* into) {
    CStr* s = EmptiedOrNew(into);
    TempRef<CStr> made(into ? nullptr : s); // a new string goes when the library fails
    if (!IsCodePoint(codePoint)) {
        made.Forget();
        return s;
    }
    std::string name(kNameBufferSize, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_charName(codePoint, U_UNICODE_CHAR_NAME, name.data(), kNameBufferSize, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR || n >= kNameBufferSize) {
        name.assign(static_cast<size_t>(n) + 1, '\0');
        status = U_ZERO_ERROR;
        n = u_charName(codePoint, U_UNICODE_CHAR_NAME, name.data(), n + 1, &status);
    }
    if (U_FAILURE(status)) ThrowError(kStatusBadParameter);
    name.resize(static_cast<size_t>(n));
    *s = name.c_str();
    made.Forget();
    return s;
}

uint16_t XICUService::GeneralCategory(int32_t codePoint) {
    if (!IsCodePoint(codePoint)) return 0;
    const int8_t category = u_charType(codePoint);
    if (category < 0 || category >= U_CHAR_CATEGORY_COUNT) ThrowError(kStatusBadParameter);
    const char* pair = kCategoryNames[static_cast<size_t>(category)];
    if (!pair) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(pair[0]) * 256 +
                                 static_cast<uint8_t>(pair[1]));
}

bool XICUService::IsPrintable(int32_t codePoint) {
    if (!IsCodePoint(codePoint)) return false;
    if (codePoint >= kFirstPrivateUse && codePoint <= kLastPrivateUse) return true;
    return u_isprint(codePoint);
}

bool XICUService::IsWhiteSpace(int32_t codePoint) {
    for (int32_t c : kWhiteSpace)
        if (c == codePoint) return true;
    return false;
}

} // namespace Sorvex

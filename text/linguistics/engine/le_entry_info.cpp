/*
 * Fills the work record with grammatical and spelling codes, either by unpacking a dictionary
 * entry's seven attribute bytes or by deriving them from the letters of the word. A group of small
 * helpers each write a two-character digit code, which le_word_features folds into affix_notes or
 * the result arrays. Both routes lead to le_apply_features, which expands affix_notes into the
 * prefix and suffix masks, so affix_notes has to be complete before that call. Text is handled as
 * single bytes, with letter classes looked up in the dictionary's table or a language default.
 */
#include "text/linguistics/engine/le_entry_info.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>

namespace {

constexpr uint8_t kLangCyrillicFirst = 1;
constexpr uint8_t kLangPlain = 0;
constexpr uint8_t kLang7 = 7;
constexpr uint8_t kLang10 = 10;
constexpr uint8_t kLang13 = 13;

// The Portuguese future and conditional endings, in the order they are tried.
constexpr const char* kPortugueseFutures[] = {
    "arei",
    "erei",
    "irei",
    "porei",
    "ar\xE1s",
    "er\xE1s",
    "ir\xE1s",
    "por\xE1s",
    "ar\xE1",
    "er\xE1",
    "ir\xE1",
    "por\xE1",
    "aremos",
    "eremos",
    "iremos",
    "poremos",
    "areis",
    "ereis",
    "ireis",
    "poreis",
    "ar\xE3o",
    "er\xE3o",
    "ir\xE3o",
    "por\xE3o",
    "aria",
    "eria",
    "iria",
    "poria",
    "arias",
    "erias",
    "irias",
    "porias",
    "ar\xED"
    "amos",
    "er\xED"
    "amos",
    "ir\xED"
    "amos",
    "por\xED"
    "amos",
    "ar\xED"
    "eis",
    "er\xED"
    "eis",
    "ir\xED"
    "eis",
    "por\xED"
    "eis",
    "ariam",
    "eriam",
    "iriam",
    "poriam",
};

// Spanish vowel pairs at the stressed group: the distance stays, or grows by one.
constexpr const char* kStressKeeps[] = {"ua",
                                        "ue",
                                        "ui",
                                        "ia",
                                        "ie",
                                        "io",
                                        "ao",
                                        "oa",
                                        "eo",
                                        "oe",
                                        "ea",
                                        "ae",
                                        "uo",
                                        "iu",
                                        "\xFC"
                                        "e",
                                        "\xFC"
                                        "i"};
constexpr const char* kStressGrows[] = {"ai", "au", "ei", "eu", "oi", "ou"};

bool Vowel(char c, const uint32_t* classes) {
    return (le_class(classes, c) & LE_CC_VOWEL) != 0;
}

// Relies on a single-byte character set where the two cases lie 32 apart, as with 'A' 65 and 'a'
// 97.
char Lower(char c, const uint32_t* classes) {
    return (le_class(classes, c) & LE_CC_UPPER) ? static_cast<char>(c + 32) : c;
}

// An empty word gives '\0'. Callers test for it before strchr, because strchr would find the
// list's own terminator and report a match.
char Last(const char* word, int32_t length) {
    return length > 0 ? word[length - 1] : '\0';
}

bool EndsWith(const char* word, int32_t length, const char* ending) {
    return le_ends_with(word, length, ending, static_cast<int32_t>(std::strlen(ending))) != 0;
}

// pair has no terminator, so exactly two characters are compared.
bool InList(const char* pair, const char* const* list, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (std::strncmp(pair, list[i], 2) == 0) return true;
    return false;
}

const uint32_t* ClassesOf(const LeDict* dict) {
    if (dict->char_classes) return dict->char_classes;
    const uint32_t* table = le_char_table(dict->language);
    return table ? table : le_char_table(0);
}

} // namespace

// The position is counted from 1, so that 0 can mean absent: 'b' in "abc" gives 2.
int32_t le_char_in(char c, const char* list, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
        if (list[i] == c) return i + 1;
    return 0;
}

// An empty ending matches any text, and an ending longer than the text never does.
int32_t le_ends_with(const char* text, int32_t length, const char* ending, int32_t ending_length) {
    if (ending_length > length || ending_length < 0) return 0;
    return std::memcmp(text + length - ending_length, ending, static_cast<size_t>(ending_length)) ==
                   0
               ? 1
               : 0;
}

bool le_starts_with_any(const char* text, int32_t length, const char* const* list, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const auto n = static_cast<int32_t>(std::strlen(list[i]));
        if (n <= length && std::memcmp(text, list[i], static_cast<size_t>(n)) == 0) return true;
    }
    return false;
}

// Only code[0] carries the answer: '1' for a first letter a, e, i or o, '2' for another vowel, '0'
// otherwise. So "apple" gives '1', "under" '2' and "euro" '0'. An all-capitals word such as "FBI"
// is judged by its first letter's name and gives '2'.
void le_article_code(const char* word, uint8_t case_class, const uint32_t* classes, char code[2]) {
    code[0] = code[1] = '0';
    const char c = word[0];
    if (c == '\0') return;
    if (case_class == LE_CASE_CAPITALS) {
        // Read as the names of the letters: "an F", "a B".
        const char u = (le_class(classes, c) & LE_CC_LOWER) ? static_cast<char>(c - 32) : c;
        if (std::strchr("AEIO", u))
            code[0] = '1';
        else if (std::strchr("FHLMNRSXU", u))
            code[0] = '2';
        return;
    }
    // Case classes beyond LE_CASE_MIXED keep the code "00".
    if (case_class > LE_CASE_MIXED) return;
    const char lc = Lower(c, classes);
    // For a one-letter word this reads the terminator, so word must be zero-terminated.
    const char ln = Lower(word[1], classes);
    if (!Vowel(lc, classes) || (lc == 'e' && ln == 'u')) return;
    code[0] = std::strchr("aeio", lc) ? '1' : '2';
}

// A '1' tells le_word_features to go on to the final-letter code. In Portuguese a future or
// conditional ending blocks it: "falarei" ends in "arei" and stays '0', while "fala" gets '1'.
// Languages other than Spanish and Portuguese get '1' for any word.
void le_ending_class(uint8_t language, const char* word, int32_t length, char code[2]) {
    code[0] = code[1] = '0';
    const char last = Last(word, length);
    if (language == LE_LANG_SPANISH) {
        if (last && std::strchr("aeiosndr", last)) code[0] = '1';
        return;
    }
    if (language == LE_LANG_PORTUGUESE) {
        for (const char* ending : kPortugueseFutures)
            if (EndsWith(word, length, ending)) return;
        if (last && std::strchr("a\xE1"
                                "e\xEAio\xF4usrzm\xED",
                                last))
            code[0] = '1';
        return;
    }
    code[0] = '1';
}

// Gives the digit that le_apply_features later turns into a suffix bit. French has one fixed
// value, and languages not handled here keep "00".
void le_final_letter_code(uint8_t language, const char* word, int32_t length,
                          const uint32_t* classes, char code[2]) {
    code[0] = code[1] = '0';
    const char last = Last(word, length);
    if (language == LE_LANG_CATALAN) {
        code[0] = last && std::strchr("a\xE0"
                                      "e\xE9\xE8i\xED\xEFo\xF3\xF2",
                                      last)
                      ? '1'
                      : '2';
    } else if (language == LE_LANG_FRENCH) {
        code[0] = '5';
    } else if (language == LE_LANG_PORTUGUESE) {
        // Unsigned, because a plain char may be negative for bytes above 127 and would then never
        // equal 0xD2 or 0xF5.
        const auto before = static_cast<unsigned char>(length >= 2 ? word[length - 2] : '\0');
        // Must come before the test for a final s: "falamos" gives '1', but "casas" gives '2'.
        if (EndsWith(word, length, "mos"))
            code[0] = '1';
        else if (last && std::strchr("s\xE1\xEA\xF4\xEDrz", last))
            code[0] = '2';
        else if (last == 'm' || (Vowel(last, classes) && (before == 0xD2 || before == 0xF5)))
            code[0] = '4';
        else
            code[0] = '3';
    }
}

void le_language_code(uint8_t language, char code[2]) {
    code[0] = '0';
    code[1] = language == LE_LANG_CATALAN   ? '3'
              : language == LE_LANG_FRENCH  ? '8'
              : language == LE_LANG_ITALIAN ? '6'
                                            : '0';
}

// In German only an entry of class LE_CASE_INITIAL gets '1'; in other languages every entry does.
void le_capitalized_noun_code(uint8_t language, uint8_t case_class, char code[2]) {
    code[1] = '0';
    code[0] = language == LE_LANG_GERMAN && case_class != LE_CASE_INITIAL ? '0' : '1';
}

// Looks at the last two bytes only, and they must be identical, case included. "Ball" gives '1' in
// any language; "Schnee" gives '2' in German and '0' elsewhere.
void le_double_letter_code(uint8_t language, const char* word, const uint32_t* classes,
                           int32_t length, char code[2]) {
    code[0] = code[1] = '0';
    if (length < 2) return;
    const char l = word[length - 1];
    const char k = word[length - 2];
    if (l != k) return;
    if (Vowel(l, classes)) {
        if (language == LE_LANG_GERMAN) code[0] = '2';
    } else {
        code[0] = '1';
    }
}

// Walks back from the end past the last vowel group and the consonants before it, then counts from
// the end to the nearest vowel of the group before that. "casa" gives 3, written as "03". A word
// with a single vowel group gives "00".
void le_es_stress_distance(const char* word, int32_t length, const uint32_t* classes,
                           char code[2]) {
    int distance = 0;
    bool in_last_group = false;
    bool consonant_after = false;
    for (int32_t i = length - 1; i >= 0; --i) {
        const bool vowel = Vowel(word[i], classes);
        if (!in_last_group) {
            in_last_group = vowel;
            continue;
        }
        if (!vowel) {
            consonant_after = true;
            continue;
        }
        // This vowel still belongs to the last group, like the u of "agua", so the walk goes on.
        if (!consonant_after) continue;
        // At the first letter there is no preceding character to pair with.
        if (i == 0) {
            distance = length;
        } else {
            distance = length - i;
            if (Vowel(word[i - 1], classes)) {
                // The vowel before decides which of the two counts. In "puerta" the pair "ue"
                // keeps the e at 4; in "baile" the pair "ai" moves the count from i at 3 to a at
                // 4. A pair in neither list resets the distance to 0.
                const char pair[2] = {word[i - 1], word[i]};
                if (InList(pair, kStressKeeps, std::size(kStressKeeps))) {
                } else if (InList(pair, kStressGrows, std::size(kStressGrows))) {
                    ++distance;
                } else {
                    distance = 0;
                }
            }
        }
        break;
    }
    // The code has room for two digits only.
    if (distance > 99) distance = 99;
    code[0] = static_cast<char>('0' + distance / 10);
    code[1] = static_cast<char>('0' + distance % 10);
}

// The digit is the distance of the stressed vowel from the end. A written acute leaves "00". Fixed
// endings come next: "hablar" gives 2, "hablamos" 4, "desea" 2 and "desean" 3. Other words longer
// than two letters are measured by le_es_stress_distance.
void le_es_stress_code(const char* word, int32_t length, const uint32_t* classes, char code[2]) {
    code[0] = code[1] = '0';
    for (int32_t i = 0; i < length; ++i)
        if (le_class(classes, word[i]) & LE_CC_ACUTE) return;
    const char last = Last(word, length);
    if (last == 'r' || last == 'd') {
        code[1] = '2';
    } else if (EndsWith(word, length, "ndo") || EndsWith(word, length, "mos")) {
        code[1] = '4';
    } else if (EndsWith(word, length, "ea") || EndsWith(word, length, "ee") ||
               EndsWith(word, length, "oa") || EndsWith(word, length, "oe")) {
        code[1] = '2';
    } else if (EndsWith(word, length, "ean") || EndsWith(word, length, "een") ||
               EndsWith(word, length, "oen")) {
        code[1] = '3';
    } else if (length > 2) {
        le_es_stress_distance(word, length, classes, code);
    }
}

// Expands affix_notes by language: the low four bits mostly select a prefix bit and the next three
// a suffix bit, while Portuguese takes its suffix from the low three. Bit 7 is not read here. The
// result is true for every language.
bool le_apply_features(const LeDict* dict, LeWork* work) {
    LeAffix& affix = work->affix;
    // Masks start afresh unless work flag 0x02 is set and there is already an alternative; in that
    // case new bits join the earlier ones.
    if (!((work->work_flags & 0x02) && work->alt_count >= 1)) {
        affix.prefix_mask = 0;
        affix.suffix_mask = 0;
    }
    const uint8_t f = affix.affix_notes;
    const int low = f & 0x0F;
    const int high = (f >> 4) & 0x07;
    switch (dict->language) {
    case LE_LANG_PORTUGUESE:
        // Values 0 to 4 give 0x0080 up to 0x0800; 5 to 7 add nothing.
        if ((f & 7) <= 4) affix.suffix_mask |= static_cast<uint16_t>(0x0080 << (f & 7));
        break;
    case LE_LANG_CATALAN: {
        constexpr uint16_t kPrefix[] = {0, 0x0001, 0x0002, 0x0200, 0x0400};
        if (low >= 1 && low <= 4) affix.prefix_mask |= kPrefix[low];
        if (high == 1 || high == 2) affix.suffix_mask |= static_cast<uint16_t>(high);
        break;
    }
    case LE_LANG_FRENCH: {
        // Slot 5 is zero, so a low value of 5 passes the range test and sets no bit.
        constexpr uint16_t kPrefix[] = {0, 0x01, 0x02, 0x04, 0x08, 0, 0x10, 0x20, 0x40};
        if (low >= 1 && low <= 8) affix.prefix_mask |= kPrefix[low];
        if (high >= 1 && high <= 6)
            affix.suffix_mask |= static_cast<uint16_t>(0x0080 << (high - 1));
        break;
    }
    case LE_LANG_ITALIAN:
        if (f & 0x10) affix.suffix_mask |= 0x0100;
        if (low >= 1 && low <= 11) affix.prefix_mask |= static_cast<uint16_t>(1u << (low - 1));
        break;
    case LE_LANG_SPANISH: {
        affix.affix_state = static_cast<uint8_t>(low);
        // Assigned, not added, so earlier suffix bits do not survive in Spanish. With f = 0x33 the
        // mask is 0x0600 and affix_state is 3.
        affix.suffix_mask = static_cast<uint16_t>((f & 0x70) << 5);
        const int k = work->alt_count;
        // side_marks is written for slots 0 to 2 only. The low value goes into the top four bits
        // and the suffix bits to the bottom: f = 0x33 adds 0x3006.
        if (k >= 0 && k <= 2)
            affix.side_marks[k] |= static_cast<uint16_t>((low << 12) | (affix.suffix_mask >> 8));
        break;
    }
    default:
        break;
    }
    return true;
}

// attributes must hold at least seven bytes. A null pointer or an entry outside the arrays leaves
// the work record untouched, and the result is 0 in every case. The meaning of the bytes depends
// on the dictionary: with an H section, with an affix table, or by language alone.
int32_t le_record_entry_info(uint8_t extra_position, uint8_t language, int32_t entry,
                             const uint8_t* attributes, const LeDict* dict, LeWork* work) {
    if (!attributes || entry < 0 || entry >= LE_MAX_ENTRIES) return 0;
    const uint8_t* b = attributes;
    uint8_t low = 0;
    uint8_t high = 0;
    // The field is remapped, not copied: 1, 2 and 3 become 0x0800, 0x0400 and 0x4000 in
    // result_info.
    switch (b[3] & 0x03) {
    case 1:
        high |= 0x08;
        break;
    case 2:
        high |= 0x04;
        break;
    case 3:
        high |= 0x40;
        break;
    default:
        high &= static_cast<uint8_t>(~0x0C);
        break;
    }
    switch (b[6] & 0x03) {
    case 1:
        high |= 0x10;
        break;
    case 2:
        high |= 0x20;
        break;
    default:
        high &= static_cast<uint8_t>(~0x30);
        break;
    }
    uint8_t& variant = work->result_variant[entry];
    if (dict->section_h_size != 0) {
        if (b[0] & 0x01) high |= 0x02;
        if (b[1] >= 64) low |= 0x04;
        // The two bits change places: 1 sets 0x08, 2 sets 0x02 and 3 sets both.
        switch ((b[1] >> 3) & 0x03) {
        case 0:
            low &= static_cast<uint8_t>(~0x0A);
            break;
        case 1:
            low |= 0x08;
            break;
        case 2:
            low |= 0x02;
            break;
        default:
            low |= 0x0A;
            break;
        }
        if (b[1] & 0x06) high |= 0x01;
        if (b[1] & 0x01) low |= 0x01;
        if (b[4] & 0x80) low |= 0x40;
        work->result_aux_a[entry] = static_cast<uint8_t>((b[4] >> 1) & 0x3F);
        // Bit 0 of b[4] becomes the top bit, and the upper seven bits of b[5] fill the rest: b[4]
        // = 0x01 with b[5] = 0x06 gives 0x83.
        work->result_aux_b[entry] = static_cast<uint8_t>(
            ((b[4] & 0x01) ? 0x80 : 0) + ((b[5] >> 1) & 0x7C) + ((b[5] >> 1) & 0x03));
        // One source bit has two targets, chosen by language; for other languages it is dropped.
        if (b[5] & 0x01) {
            if (language == LE_LANG_GERMAN) low |= 0x20;
            if (language == LE_LANG_DUTCH) low |= 0x80;
        }
        if (b[6] & 0x04) low |= 0x10;
        if (extra_position != 0) {
            // Needs the finished low byte. With 0x20 or 0x40 set, extra_position is a place in the
            // word counted from 1, so 5 sets mask bit 4 and replaces the old mask. Otherwise the
            // number itself is stored as the variant.
            if (low & 0x60) {
                work->found_mask = LeMask{};
                le_mask_set(work->found_mask.w, extra_position - 1);
            } else {
                variant = extra_position;
            }
        }
    } else if (work->affix.affix_size != 0) {
        LeAffix& affix = work->affix;
        const auto group = static_cast<uint8_t>((b[1] >> 3) & 0x07);
        // The group goes where le_apply_features looks for it: b[1] = 0x18 gives group 3, stored
        // as 3 in Portuguese and 0x30 elsewhere.
        affix.affix_notes =
            language == LE_LANG_PORTUGUESE ? group : static_cast<uint8_t>(group << 4);
        const int kind = (b[1] >> 1) & 0x03;
        // The array element may hold earlier bits, so the two kind bits are cleared before being
        // set again; the others stay.
        variant = static_cast<uint8_t>(variant & ~0x30);
        if (kind == 1) variant |= 0x10;
        if (kind == 2) variant |= 0x20;
        affix.affix_notes |= static_cast<uint8_t>((b[4] >> 1) & 0x0F);
        if (language == LE_LANG_SPANISH && (b[4] & 0x01)) affix.affix_notes |= 0x80;
        // Comes last, once all parts of affix_notes are in place.
        le_apply_features(dict, work);
        // Bits 6 and 7 of b[5] go to the bottom two bits, and bits 3 and 4 to the next two: 0xD8
        // gives 0x0F.
        variant |= static_cast<uint8_t>((b[5] >> 6) | ((b[5] >> 1) & 0x0C));
        // Gathers four separate bits and adds them to flags already there: b[5] = 0x07 with b[6] =
        // 0x04 gives 0x1E.
        work->result_flags[entry] |=
            static_cast<uint8_t>(((b[5] & 6) << 2) | ((b[5] & 1) << 2) | ((b[6] >> 1) & 2));
    } else if (language == kLangCyrillicFirst || language == LE_LANG_SECOND) {
        variant = static_cast<uint8_t>((b[4] >> 1) & 0x3F);
    } else if (language == LE_LANG_GREEK || language == LE_LANG_ENGLISH) {
        const int v = b[1] & 0x06;
        // Only 2 and 4 map to a variant; both bits together count as none.
        variant = v == 2 ? 1 : v == 4 ? 2 : 0;
        if (language == LE_LANG_GREEK) {
            if (b[6] & 0x04) low |= 0x10;
            if (b[1] & 0x01) low |= 0x01;
            if (b[4] & 0x01) high |= 0x02;
        }
    }
    const auto info = static_cast<uint16_t>((high << 8) | low);
    work->result_info[entry] = info;
    const uint8_t entry_class = static_cast<uint8_t>(b[2] >> 5);
    // The last entry that qualifies wins. While chosen_flags is still 0 any entry is accepted, so
    // the first one gets in whatever its case class.
    if (work->query_case_class >= entry_class || entry_class == LE_CASE_OPTIONAL ||
        work->chosen_flags == 0)
        work->chosen_flags = info;
    return 0;
}

// Derives the features from the spelling, working on a local copy whose capitals are restored from
// the first result, so word itself is not changed. Languages without a case here only have
// chosen_flags reset.
void le_word_features(const char* word, int32_t length, const LeDict* dict, LeWork* work) {
    const uint32_t* classes = ClassesOf(dict);
    if (length > LE_MAX_WORD) length = LE_MAX_WORD;
    // A negative length would turn into a huge size in memcpy.
    if (length < 0) length = 0;
    char copy[LE_WORD_BUFFER];
    std::memcpy(copy, word, static_cast<size_t>(length));
    copy[length] = '\0';
    const uint8_t first_class = work->result_count > 0 ? work->result_case_class[0] : 0;
    if (first_class != 0)
        le_restore_capitals(copy, length, first_class, work->result_case_mask[0].w, first_class,
                            classes);
    work->chosen_flags = 0;
    const uint8_t language = dict->language;
    LeAffix& affix = work->affix;
    char code[2];
    switch (language) {
    case LE_LANG_ENGLISH:
    case kLangPlain:
        le_article_code(copy, first_class, classes, code);
        work->result_variant[0] = static_cast<uint8_t>(code[0] - '0');
        return;
    case LE_LANG_CATALAN:
    case LE_LANG_FRENCH:
    case LE_LANG_SPANISH:
    case LE_LANG_ITALIAN:
    case LE_LANG_PORTUGUESE:
        le_ending_class(language, copy, length, code);
        // Only Catalan, French and Portuguese can pass this test.
        if (code[0] == '1' && language != LE_LANG_SPANISH && language != LE_LANG_ITALIAN) {
            le_final_letter_code(language, copy, length, classes, code);
            // Portuguese keeps the digit in the low three bits. Catalan and French move it up, so
            // with empty notes the French 5 becomes 0x50, which le_apply_features reads as suffix
            // bit 0x0800.
            const auto d = static_cast<uint8_t>((code[0] - '0') & 7);
            if (language == LE_LANG_PORTUGUESE)
                affix.affix_notes |= d;
            else
                affix.affix_notes = static_cast<uint8_t>((affix.affix_notes | d) << 4);
        }
        if (language == LE_LANG_CATALAN || language == LE_LANG_FRENCH ||
            language == LE_LANG_ITALIAN) {
            le_language_code(language, code);
            // Must follow the shift above, or the language code would be moved out of the low four
            // bits too.
            affix.affix_notes |= static_cast<uint8_t>(le_code_value(code));
        }
        if (language == LE_LANG_SPANISH) {
            le_es_stress_code(copy, length, classes, code);
            // Four bits are kept so that the stress value cannot spill into the suffix bits above.
            affix.affix_notes |= static_cast<uint8_t>(le_code_value(code) & 0x0F);
        }
        le_apply_features(dict, work);
        return;
    case LE_LANG_GERMAN:
    case kLang7:
    case kLang10:
    case LE_LANG_DUTCH:
    case kLang13:
    case LE_LANG_17:
        for (int i = 0; i < work->result_count && i < LE_MAX_ENTRIES; ++i) {
            le_capitalized_noun_code(language, work->result_case_class[i], code);
            if (code[0] == '1') work->result_info[i] |= 0x08;
            work->result_aux_a[i] = 0;
            work->result_aux_b[i] = 0;
            // The double-letter code depends on the word alone, so each entry receives the same
            // value; for the other languages of this group it stays 0.
            if (language == LE_LANG_GERMAN || language == kLang7 || language == kLang13) {
                le_double_letter_code(language, copy, classes, length, code);
                work->result_aux_b[i] = static_cast<uint8_t>((code[0] - '0') & 3);
            }
        }
        return;
    default:
        return;
    }
}

/*
 * Answers small questions about affixes, capitals and accents for words that the caller has
 * already split or classified. Letters are judged by class bits from the table that ClassesOf
 * picks or the caller passes. le_affix_fit looks at the letters where stem and affix meet, while
 * le_affix_masks_fit compares the feature bits kept for both sides. The functions that change
 * accents work in place, one byte for one, so word lengths and letter positions stay valid.
 */
#include "text/linguistics/engine/le_affix_case_fit.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>

namespace {

constexpr uint32_t kAccents = LE_CC_ACUTE | LE_CC_GRAVE | LE_CC_CIRCUMFLEX | LE_CC_DIAERESIS;
constexpr uint16_t kPronounCheck = 0x8000;
constexpr uint16_t kPortugueseInfinitive = 0x20;
constexpr uint16_t kItalianBeforeVowel = 0x40;
constexpr uint32_t kSpanishVariant = 0x40;
constexpr uint16_t kDroppedAccents = 0x10;

// The plain capital of an accented capital (Latin-1), or 0 when it has none.
char PlainCapital(unsigned char c) {
    if (c >= 0xC0 && c <= 0xC5) return 'A';
    if (c == 0xC7) return 'c';
    if (c >= 0xC8 && c <= 0xCB) return 'E';
    if (c >= 0xCC && c <= 0xCF) return 'I';
    if (c >= 0xD2 && c <= 0xD6) return 'O';
    if (c >= 0xD9 && c <= 0xDC) return 'U';
    return '\0';
}

// The plain small vowel of an accented letter of either case.
char PlainSmall(char c, const uint32_t* classes) {
    unsigned char u = static_cast<unsigned char>(c);
    // A small accented letter lies 32 above its capital in Latin-1: 0xE9 becomes 0xC9, gives 'E',
    // and adding 32 returns 'e'. A letter without a plain form comes back unchanged.
    if (le_class(classes, c) & LE_CC_LOWER) u = static_cast<unsigned char>(u - 32);
    const char plain = PlainCapital(u);
    if (!plain) return c;
    return (plain >= 'A' && plain <= 'Z') ? static_cast<char>(plain + 32) : plain;
}

// Falls back in steps: the dictionary's own table, the table of its language, then table 0, which
// also serves a null dictionary.
const uint32_t* ClassesOf(const LeDict* dict) {
    if (dict && dict->char_classes) return dict->char_classes;
    const uint32_t* table = le_char_table(dict ? dict->language : 0);
    return table ? table : le_char_table(0);
}

bool StemEndsIn(const char* s, int32_t n, const char* ending) {
    const auto e = static_cast<int32_t>(std::strlen(ending));
    // The length is tested first, so a stem shorter than the ending is refused before memcmp could
    // read ahead of the buffer.
    return n >= e && std::memcmp(s + n - e, ending, static_cast<size_t>(e)) == 0;
}

bool OneOf(const char* x, std::initializer_list<const char*> list) {
    for (const char* item : list)
        if (std::strcmp(x, item) == 0) return true;
    return false;
}

// Needs n of at least 1, which le_affix_fit has checked, and x with its leading hyphen. The verb's
// last letter decides which pronouns may follow: parle takes -t-il, parlent takes -ils because it
// ends in nt, and peut takes -il but not -ils.
int32_t FrenchInversion(const char* s, int32_t n, const char* x) {
    const char last = s[n - 1];
    bool fits = false;
    switch (static_cast<unsigned char>(last)) {
    case 'a':
    case 'c':
    case 'e':
        fits = OneOf(x, {"-t-il", "-t-elle", "-t-on"});
        break;
    case 'd':
    case 't':
        fits = OneOf(x, {"-il", "-elle", "-on"}) ||
               (OneOf(x, {"-ils", "-elles"}) && StemEndsIn(s, n, "nt"));
        break;
    case 'i':
        fits = std::strcmp(x, "-je") == 0 && StemEndsIn(s, n, "ai");
        break;
    case 's':
        fits = OneOf(x, {"-je", "-tu", "-y", "-en", "-y-en"});
        break;
    case 'x':
        fits = OneOf(x, {"-je", "-tu"});
        break;
    case 0xE9:
        fits = std::strcmp(x, "-je") == 0;
        break;
    case 'z':
        fits = OneOf(x, {"-y", "-en", "-y-en"});
        break;
    default:
        break;
    }
    return fits ? LE_FOUND : LE_NOT_FOUND;
}

} // namespace

int32_t le_affix_fit(const char* stem, int32_t stem_length, const LeDict* dict,
                     const LeAffix* affix) {
    const uint32_t* classes = ClassesOf(dict);
    const char* p = affix->prefix_text;
    const char* x = affix->suffix_text;
    const int32_t n = stem_length;
    if (n <= 0) return LE_NOT_FOUND;
    const uint8_t language = dict->language;
    const char first = stem[0];
    const bool first_vowel = (le_class(classes, first) & LE_CC_VOWEL) != 0;
    // After an elided prefix the stem has to begin with a vowel or h. The one exception is French
    // d'yeux, where the length of 4 makes the comparison exact.
    if (p[0] != '\0' && !first_vowel && first != 'h') {
        const bool yeux = language == LE_LANG_FRENCH && std::strcmp(p, "d'") == 0 && n == 4 &&
                          std::memcmp(stem, "yeux", 4) == 0;
        return yeux ? LE_FOUND : LE_NOT_FOUND;
    }
    switch (language) {
    case LE_LANG_ITALIAN:
        // Under this feature bit a stem such as uomo is refused, since its first letter is not i
        // and a vowel follows it.
        if ((affix->prefix_features & kItalianBeforeVowel) && p[0] != '\0' && first != 'i' &&
            n >= 2 && (le_class(classes, stem[1]) & LE_CC_VOWEL))
            return LE_NOT_FOUND;
        if (std::strcmp(p, "c'") == 0 && !(le_class(classes, first) & LE_CC_E_I))
            return LE_NOT_FOUND;
        return LE_FOUND;
    case LE_LANG_CATALAN: {
        if (x[0] == '\0') return LE_FOUND;
        // A mask of 3 fits any stem. Otherwise the stem must end in a vowel other than u; then the
        // letter 0xF9 asks for bit 0x2 and the remaining vowels for bit 0x1.
        if (affix->suffix_mask == 3) return LE_FOUND;
        const char c = stem[n - 1];
        if (!(le_class(classes, c) & LE_CC_VOWEL) || c == 'u') return LE_NOT_FOUND;
        if (static_cast<unsigned char>(c) == 0xF9)
            return (affix->suffix_mask & 0x2) ? LE_FOUND : LE_NOT_FOUND;
        return (affix->suffix_mask & 0x1) ? LE_FOUND : LE_NOT_FOUND;
    }
    case LE_LANG_FRENCH:
        if (x[0] == '\0' || !(affix->suffix_features & kPronounCheck)) return LE_FOUND;
        return FrenchInversion(stem, n, x);
    case LE_LANG_PORTUGUESE: {
        if (!(affix->suffix_features & kPronounCheck)) return LE_FOUND;
        const char c = stem[n - 1];
        // strchr also matches the zero that ends its list, hence the extra test that the letter is
        // not zero. In falar the r follows an a, so the stem fits; a stem of one letter is refused
        // before the byte ahead of it is read.
        if (affix->suffix_features & kPortugueseInfinitive)
            return c == 'r' && n >= 2 && std::strchr("aeio", stem[n - 2]) && stem[n - 2]
                       ? LE_FOUND
                       : LE_NOT_FOUND;
        return c && std::strchr("i\xE0\xEA\xEC\xF4", c) ? LE_FOUND : LE_NOT_FOUND;
    }
    default:
        return LE_FOUND;
    }
}

int32_t le_affix_masks_fit(const LeDict* dict, const LeWork* work) {
    const uint8_t language = dict->language;
    if (language != LE_LANG_CATALAN && language != LE_LANG_FRENCH && language != LE_LANG_ITALIAN &&
        language != LE_LANG_PORTUGUESE)
        return LE_FOUND;
    const LeAffix& a = work->affix;
    // A side with text needs a bit common to its mask and features; an empty side asks nothing.
    if (a.prefix_text[0] != '\0' && (a.prefix_mask & a.prefix_features) == 0) return LE_NOT_FOUND;
    if (a.suffix_text[0] != '\0') {
        bool holds = (a.suffix_mask & a.suffix_features) != 0;
        // French capitals are often written without accents, so -LA can also stand for -là. The
        // bits 0x1A00 of the mask are then enough, although mask and features share none.
        if (!holds && language == LE_LANG_FRENCH && (work->variant & 0x40) &&
            work->query_case_class == LE_CASE_CAPITALS && std::strcmp(a.suffix_text, "-la") == 0 &&
            (a.suffix_mask & 0x1A00))
            holds = true;
        if (!holds) return LE_NOT_FOUND;
    }
    return LE_FOUND;
}

// The classes are compared as numbers, so the order of the LE_CASE values matters. Below
// LE_CASE_MIXED an entry class no greater than the written one fits; from there on the masks
// decide, because two mixed spellings can have their capitals in different places.
int32_t le_case_fits(const char* word, int32_t length, uint8_t w, const uint32_t wm[2], uint8_t e,
                     const uint32_t em[2]) {
    const bool hyphen = std::memchr(word, '-', static_cast<size_t>(length)) != nullptr;
    const bool same = wm[0] == em[0] && wm[1] == em[1];
    if (w >= LE_CASE_MIXED) {
        if (e < w) return LE_FAIL;
        if (same) return LE_DONE;
        // A hyphenated word may add a capital to its first letter: written 0x82000000 against
        // entry 0x02000000 differs in bit 31 alone and fits. The reverse, with the capital in the
        // entry but not in the written word, fails.
        if (hyphen && ((wm[0] ^ em[0]) & 0x7FFFFFFFu) == 0 && wm[1] == em[1] &&
            (wm[0] & 0x80000000u))
            return LE_DONE;
        return LE_FAIL;
    }
    if (e <= w) return LE_DONE;
    if (w == LE_CASE_CAPITALS && e == LE_CASE_MIXED) return hyphen || same ? LE_DONE : LE_FAIL;
    return LE_FAIL;
}

void le_fold_capital_accents(char* text, const uint32_t* classes, uint8_t mode) {
    for (char* c = text; *c; ++c) {
        const uint32_t k = le_class(classes, *c);
        if (mode == LE_LANG_SPANISH && (k & LE_CC_DIAERESIS)) continue;
        if (mode == LE_LANG_GREEK) {
            if (k & (LE_CC_ACUTE | LE_CC_GRAVE)) *c = static_cast<char>(*c - 1);
            continue;
        }
        if ((k & LE_CC_UPPER) && (k & LE_CC_VOWEL) && (k & kAccents)) {
            const char plain = PlainCapital(static_cast<unsigned char>(*c));
            // A letter for which PlainCapital has no answer stays, since writing the zero would
            // cut the text short.
            if (plain) *c = plain;
        }
    }
}

int32_t le_drop_accent(char* text, int32_t mode, LeRequest* request) {
    LeSession* session = le_session_of(request);
    const uint32_t* classes = ClassesOf(session ? session->dict : nullptr);
    if (mode == 2) {
        const int16_t at = session ? session->compound_position : -1;
        // The position is checked against the text before it is used, and -1 stands for none. An ï
        // there becomes i; a letter without a diaeresis is left alone, and the answer is LE_DONE
        // in both cases.
        if (at >= 0 && at < static_cast<int16_t>(strnlen(text, LE_WORD_BUFFER)) &&
            (le_class(classes, text[at]) & LE_CC_DIAERESIS))
            text[at] = PlainSmall(text[at], classes);
        return LE_DONE;
    }
    if (mode == 3) {
        for (char* c = text; *c; ++c)
            if (le_class(classes, *c) & (LE_CC_ACUTE | LE_CC_GRAVE)) *c = PlainSmall(*c, classes);
        if (session && session->work) session->work->work_flags |= kDroppedAccents;
        return LE_DONE;
    }
    return LE_FAIL;
}

int32_t le_find_acute(const LeRequest* request, const char* text, int32_t* position) {
    const LeSession* session = le_session_of(request);
    const uint32_t* classes = ClassesOf(session ? session->dict : nullptr);
    // The position is written when an accent is found and otherwise keeps the caller's value.
    for (int32_t i = 0; text[i] && i < LE_MAX_WORD; ++i) {
        if (le_class(classes, text[i]) & LE_CC_ACUTE) {
            *position = i;
            return 1;
        }
    }
    return 0;
}

int32_t le_capital_accent_lookup(const char* word, int32_t /*length*/, LeRequest* request) {
    LeSession* session = le_session_of(request);
    const LeWork* work = session->work;
    if (request->language == LE_LANG_SPANISH && (request->variant & 0xFFFF) == kSpanishVariant) {
        int32_t p = 0;
        if (work->query_case_class == LE_CASE_LOWER || le_find_acute(request, word, &p) == 1) {
            if (le_mask_test(work->query_case_mask.w, p))
                request->request_flags |= LE_RQ_FORM_NOT_ALLOWED;
            return LE_NOT_FOUND;
        }
    }
    // The accented first letters are looked up in the personal dictionaries, and the accent
    // variants of the main dictionary are searched, once those searches exist; until then
    // nothing is found here, and the alternatives found so far stay as they are.
    return LE_NOT_FOUND;
}

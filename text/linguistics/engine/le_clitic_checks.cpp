// Portuguese and Spanish verb forms with attached pronouns: whether the verb form fits the
// pronoun and, where it does not, the correct form offered as an alternative.
#include "text/linguistics/engine/le_affix_rules.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>

namespace {

// One byte per letter: an accented letter has the length of its plain one, so SetLast can exchange
// them in place and indexes into a stem stay valid.
constexpr unsigned char kAAcute = 0xE1, kEAcute = 0xE9, kIAcute = 0xED, kOAcute = 0xF3,
                        kUAcute = 0xFA, kECirc = 0xEA, kOCirc = 0xF4, kUDiaeresis = 0xFC;
// Bit of the request's variant under which the Spanish check may excuse a missing accent on a word
// in capitals.
constexpr uint32_t kCapitalsVariant = 0x40;
constexpr uint32_t kCmdAltStart = LE_CMD_ALT_START;

// Both texts carry the leading hyphen and are compared whole, so "-lo" does not match "-los".
struct TRewrite {
    const char* from;
    const char* to;
};
constexpr TRewrite kLToVowel[] = {{"-la", "-a"}, {"-las", "-as"}, {"-lo", "-o"}, {"-los", "-os"}};
constexpr TRewrite kVowelToL[] = {{"-a", "-la"}, {"-as", "-las"}, {"-o", "-lo"}, {"-os", "-los"}};
constexpr TRewrite kLToN[] = {{"-la", "-na"}, {"-las", "-nas"}, {"-lo", "-no"}, {"-los", "-nos"}};
constexpr TRewrite kVowelToN[] = {{"-a", "-na"}, {"-as", "-nas"}, {"-o", "-no"}, {"-os", "-nos"}};
// "-nos" is left out here and in kNToVowel, so Rewrite answers null for it; in Portuguese it is
// also the pronoun "us".
constexpr TRewrite kNToL[] = {{"-na", "-la"}, {"-nas", "-las"}, {"-no", "-lo"}};
constexpr TRewrite kNToVowel[] = {{"-na", "-a"}, {"-nas", "-as"}, {"-no", "-o"}};

template <size_t N>
const char* Rewrite(const char* pronoun, const TRewrite (&list)[N]) {
    for (const TRewrite& r : list)
        if (std::strcmp(pronoun, r.from) == 0) return r.to;
    return nullptr;
}

// Plain char may be signed; without this cast a byte such as 0xE1 could turn negative and never
// equal kAAcute.
unsigned char U(char c) {
    return static_cast<unsigned char>(c);
}

int Len(const char* s) {
    return static_cast<int>(strnlen(s, LE_MAX_WORD));
}

// Counts back from the end: Last("cai", 1) is 'a'. A word that is too short gives 0, which matches
// no letter, so callers need no length test.
unsigned char Last(const char* s, int back = 0) {
    const int n = Len(s);
    return n > back ? U(s[n - 1 - back]) : 0;
}

bool EndsWith(const char* s, const char* ending) {
    const int n = Len(s), k = Len(ending);
    return n >= k && std::memcmp(s + n - k, ending, static_cast<size_t>(k)) == 0;
}

void SetLast(char* s, unsigned char c) {
    const int n = Len(s);
    if (n > 0) s[n - 1] = static_cast<char>(c);
}

void DropLast(char* s) {
    const int n = Len(s);
    if (n > 0) s[n - 1] = '\0';
}

// A result longer than LE_MAX_WORD leaves s as it was, without a signal. The buffer must hold
// LE_MAX_WORD + 1 bytes, because the terminator is copied too.
void Append(char* s, const char* tail) {
    const int n = Len(s);
    const int k = Len(tail);
    if (n + k > LE_MAX_WORD) return;
    std::memcpy(s + n, tail, static_cast<size_t>(k) + 1);
}

// Vowels after which a final i is stressed as a syllable of its own and is written with an acute,
// as in "cair", "caí-lo".
bool VowelForI(unsigned char c) {
    return c == 'a' || c == 'e' || c == 'o' || c == 'u' || c == kUDiaeresis;
}

LeAffix& AffixOf(LeRequest* request) {
    return le_session_of(request)->work->affix;
}

// Looks up stem and tail joined in a local buffer, so the caller's stem keeps its spelling
// whatever the answer.
bool Found(const char* stem, const char* tail, LeRequest* request) {
    char form[LE_WORD_BUFFER] = {};
    le_strncpy(form, stem, LE_MAX_WORD);
    Append(form, tail);
    return le_verify_form(form, Len(form), request) == LE_FOUND;
}

// Joins the stem with the pronoun now held in the affix record, so a replacement pronoun has to be
// set before this call.
int32_t Offer(const char* stem, LeRequest* request) {
    le_join_suffix_alt(stem, AffixOf(request).suffix_text, request);
    return LE_ACCEPT_CORRECTED;
}

int32_t Refuse(LeRequest* request) {
    request->request_flags |= LE_RQ_PRONOUN_REFUSED;
    return LE_ACCEPT_REMARK;
}

// Matches "-lo", "-la" and their plurals but not "-lhe". The tests run left to right and stop at
// the terminator, so a short text is not read past its end.
bool LPronoun(const char* pronoun) {
    return pronoun[0] != '\0' && pronoun[1] == 'l' && (pronoun[2] == 'o' || pronoun[2] == 'a');
}

// A pronoun without a row in the list stays as it is and the stem is still offered; LToVowel and
// VowelToL refuse in that case.
template <size_t N>
int32_t RewriteAndOffer(char* stem, const TRewrite (&list)[N], LeRequest* request) {
    if (const char* to = Rewrite(AffixOf(request).suffix_text, list))
        le_pt_set_pronoun(to, request);
    return Offer(stem, request);
}

// Turns "-los" into "-os", or into "-nos" when the mask also reports a nasal ending. The text is
// built in a local buffer because le_pt_set_pronoun clears suffix_text before it copies.
int32_t LToVowel(char* stem, LeRequest* request) {
    LeAffix& affix = AffixOf(request);
    const char* to = Rewrite(affix.suffix_text, kLToVowel);
    if (!to) return Refuse(request);
    char pronoun[sizeof affix.suffix_text] = {};
    le_strncpy(pronoun, to, sizeof pronoun - 2);
    if ((affix.suffix_features & 0x04) && (affix.suffix_mask & 0x800)) {
        // After a nasal ending the pronoun takes an n: "-o" becomes "-no".
        char nasal[sizeof pronoun] = "-n";
        // Skips the hyphen of the vowel form, since "-n" already has one. The limit leaves room
        // for those two characters and the terminator.
        le_strncat(nasal, pronoun + 1, sizeof nasal - 3);
        std::memcpy(pronoun, nasal, sizeof pronoun);
    }
    le_pt_set_pronoun(pronoun, request);
    return Offer(stem, request);
}

// Expects a stem whose final consonant the caller has already removed: "compras" with "-o" arrives
// as "compra" and is offered with "-lo".
int32_t VowelToL(char* stem, LeRequest* request) {
    const char* to = Rewrite(AffixOf(request).suffix_text, kVowelToL);
    if (!to) return Refuse(request);
    le_pt_set_pronoun(to, request);
    return Offer(stem, request);
}

// Handles a stem in r before a pronoun. Irregular verbs are tested first because they lose or gain
// more than the r; after them, a pronoun other than the l forms leaves the infinitive accepted
// unchanged.
int32_t PtInfinitive(char* stem, LeRequest* request) {
    const char* pronoun = AffixOf(request).suffix_text;
    const bool l_pronoun = LPronoun(pronoun);
    if (Last(stem) != 'r') return Refuse(request);
    if (EndsWith(stem, "quer")) {
        // "quer" becomes "querê" before "-lo" and "querer" before a pronoun such as "-me".
        if (l_pronoun)
            Append(stem, "\xEA");
        else
            Append(stem, "er");
        request->request_flags |= LE_RQ_VERB_CORRECTED;
        return Offer(stem, request);
    }
    if (EndsWith(stem, "fazer") || EndsWith(stem, "trazer") || EndsWith(stem, "dizer")) {
        const int n = Len(stem);
        // Before an l pronoun "fazer" is cut to "fa" and becomes "fá", while "dizer" becomes plain
        // "di". Before others the z is overwritten with r: "fazer" gives "far", "dizer" gives
        // "dir".
        if (l_pronoun) {
            stem[n - 3] = '\0';
            if (Last(stem) == 'a') SetLast(stem, kAAcute);
        } else {
            stem[n - 3] = 'r';
            stem[n - 2] = '\0';
        }
        request->request_flags |= LE_RQ_VERB_CORRECTED;
        return Offer(stem, request);
    }
    if (!l_pronoun) return LE_FOUND;
    DropLast(stem);
    const unsigned char d = Last(stem);
    // "cair" loses its r and becomes "caí". The toggle below has no pair for i, so "partir" simply
    // becomes "parti", while "comprar" becomes "comprá".
    if (d == 'i' && VowelForI(Last(stem, 1))) {
        SetLast(stem, kIAcute);
        request->request_flags |= LE_RQ_ACCENT_CHANGED;
    } else if (d == 'a' || d == 'e' || d == 'o' || d == 'i') {
        le_pt_toggle_accent(stem, request);
    }
    request->request_flags |= LE_RQ_FINAL_DROPPED;
    return Offer(stem, request);
}

int32_t PtOtherForm(char* stem, LeRequest* request) {
    const unsigned char d = Last(stem);
    const bool after_vowel = VowelForI(Last(stem, 1));
    // The last test already admits every plain final i, so the preceding vowel matters for í
    // alone.
    const bool shape = d == kAAcute || d == kOCirc || d == kECirc ||
                       ((d == 'i' || d == kIAcute) && after_vowel) || d == 'i';
    if (!shape || !LPronoun(AffixOf(request).suffix_text)) return Refuse(request);
    bool wanted = false;
    if (d == kIAcute && after_vowel) {
        SetLast(stem, 'i');
        wanted = true;
    } else if (d == kAAcute || d == kOCirc || d == kECirc) {
        // The infinitive has no accent on this vowel: "comprá" must become "compra" before "r" is
        // added for the lookup of "comprar".
        le_pt_toggle_accent(stem, request);
    }
    if (Found(stem, "r", request)) {
        if (wanted) {
            SetLast(stem, kIAcute);
            request->request_flags |= LE_RQ_FINAL_DROPPED;
            return Offer(stem, request);
        }
        // The accent was removed for the lookup alone and the typed form is accepted, so the flag
        // set by the toggle must not remain.
        request->request_flags &= ~LE_RQ_ACCENT_CHANGED;
        return LE_FOUND;
    }
    return wanted ? Refuse(request) : LE_NOT_FOUND;
}

// Covers the five plain lower-case vowels; other bytes, including letters already accented, come
// back unchanged.
unsigned char WithAcute(unsigned char c) {
    switch (c) {
    case 'a':
        return kAAcute;
    case 'e':
        return kEAcute;
    case 'i':
        return kIAcute;
    case 'o':
        return kOAcute;
    case 'u':
        return kUAcute;
    default:
        return c;
    }
}

unsigned char WithoutAcute(unsigned char c) {
    switch (c) {
    case kAAcute:
        return 'a';
    case kEAcute:
        return 'e';
    case kIAcute:
        return 'i';
    case kOAcute:
        return 'o';
    case kUAcute:
        return 'u';
    default:
        return c;
    }
}

const uint32_t* ClassesOf(const LeRequest* request) {
    return le_session_of(request)->dict->char_classes;
}

bool HasAcute(const char* stem, const LeRequest* request) {
    const uint32_t* classes = ClassesOf(request);
    for (int i = 0; stem[i] && i < LE_MAX_WORD; ++i)
        if (le_class(classes, stem[i]) & LE_CC_ACUTE) return true;
    return false;
}

int32_t EsOffer(const char* stem, LeRequest* request) {
    le_join_suffix_alt(stem, AffixOf(request).suffix_text, request);
    return LE_ACCEPT_CORRECTED;
}

} // namespace

// Switches a/á, e/ê and o/ô in either direction. Other endings, é and ó among them, change neither
// the stem nor the flag. A second call restores the letter but leaves the flag set.
void le_pt_toggle_accent(char* stem, LeRequest* request) {
    static constexpr unsigned char kPairs[][2] = {{'a', kAAcute}, {'e', kECirc}, {'o', kOCirc}};
    const unsigned char d = Last(stem);
    for (const auto& p : kPairs) {
        if (d == p[0] || d == p[1]) {
            SetLast(stem, d == p[0] ? p[1] : p[0]);
            request->request_flags |= LE_RQ_ACCENT_CHANGED;
            return;
        }
    }
}

// Removes the final consonant and adjusts the vowel before it. After s nothing else changes
// ("compras", "compra"); otherwise the vowel takes its accent: "faz" gives "fá", "fez" gives "fê".
// Setting LE_RQ_FINAL_DROPPED is left to the callers.
void le_pt_drop_final(char* stem, LeRequest* request) {
    if (Last(stem) == 's') {
        DropLast(stem);
        return;
    }
    DropLast(stem);
    // Must come before the toggle, which would write ê: "quer" becomes "qué".
    if (EndsWith(stem, "que")) {
        SetLast(stem, kEAcute);
        request->request_flags |= LE_RQ_ACCENT_CHANGED;
    } else if (Last(stem) == 'i' && VowelForI(Last(stem, 1))) {
        SetLast(stem, kIAcute);
        request->request_flags |= LE_RQ_ACCENT_CHANGED;
    } else if (Last(stem) != 'i') {
        le_pt_toggle_accent(stem, request);
    }
}

// Saves the current pronoun and its features before overwriting the text. The argument must not
// point into suffix_text, which is zeroed before the copy, and a second call would replace the
// saved pronoun with the first replacement.
void le_pt_set_pronoun(const char* pronoun, LeRequest* request) {
    LeAffix& affix = AffixOf(request);
    std::memcpy(affix.replacement_suffix, affix.suffix_text, sizeof affix.replacement_suffix);
    affix.replacement_features = affix.suffix_features;
    request->request_flags |= LE_RQ_PRONOUN_REPLACED;
    std::memset(affix.suffix_text, 0, sizeof affix.suffix_text);
    le_strncpy(affix.suffix_text, pronoun, sizeof affix.suffix_text - 1);
}

// The low seven feature bits choose the pronoun group and must match a case exactly; a combination
// gives LE_NOT_FOUND. The mask bits describe the verb ending and are tested in order, so the first
// match wins. 0x100 removes the last letter, 0x200 also adjusts the vowel, 0x400 goes with a vowel
// ending and 0x800 with a nasal one. The stem may be changed even when the pronoun is then
// refused.
int32_t le_pt_clitic_check(char* stem, LeRequest* request) {
    LeAffix& affix = AffixOf(request);
    const uint16_t mask = affix.suffix_mask;
    const unsigned char d = Last(stem);
    switch (affix.suffix_features & 0x7F) {
    case 2:
        if (!(mask & 0x100)) return LE_FOUND;
        DropLast(stem);
        request->request_flags |= LE_RQ_FINAL_DROPPED;
        return Offer(stem, request);
    case 4:
        if (mask & 0x100) {
            if (request->command == kCmdAltStart) return LE_NOT_FOUND;
            DropLast(stem);
            request->request_flags |= LE_RQ_FINAL_DROPPED;
            return Offer(stem, request);
        }
        if (mask & 0x200) {
            le_pt_drop_final(stem, request);
            request->request_flags |= LE_RQ_FINAL_DROPPED;
            return Offer(stem, request);
        }
        if (mask & 0x400) {
            // A stem such as "caí" is accepted here without a lookup.
            if ((d == 'i' || d == kIAcute) && VowelForI(Last(stem, 1))) return LE_FOUND;
            if (d == kAAcute || d == kOCirc || d == kECirc) {
                SetLast(stem, d == kAAcute ? 'a' : d == kOCirc ? 'o' : 'e');
                // An accented vowel may be what is left of a form in r or z: "comprá" leads to
                // "comprar", "fá" to "faz". If neither exists, the stem goes on without its accent
                // and the pronoun loses its l.
                if (Found(stem, "r", request) || Found(stem, "z", request)) return LE_FOUND;
                return LToVowel(stem, request);
            }
            // "compra-lo" is right if "compras" exists, since the s is lost before the l.
            if (Found(stem, "s", request)) return LE_FOUND;
            return LToVowel(stem, request);
        }
        // With none of the three endings above, the l becomes n: "compram-lo" is offered as
        // "compram-no".
        return RewriteAndOffer(stem, kLToN, request);
    case 8:
        if (mask & 0x400) return LE_FOUND;
        // "compras-o" becomes "compra-lo"; the next branch turns "comprar-o" into "comprá-lo".
        if (mask & 0x100) {
            DropLast(stem);
            request->request_flags |= LE_RQ_FINAL_DROPPED;
            return VowelToL(stem, request);
        }
        if (mask & 0x200) {
            le_pt_drop_final(stem, request);
            request->request_flags |= LE_RQ_FINAL_DROPPED;
            return VowelToL(stem, request);
        }
        if (mask & 0x800) return RewriteAndOffer(stem, kVowelToN, request);
        return LE_NOT_FOUND;
    case 16:
        if (mask & 0x800) return LE_FOUND;
        if (mask & 0x300) {
            const uint32_t before = request->request_flags;
            // Cleared so that the test below sees just what le_pt_drop_final does; the earlier
            // value is put back afterwards.
            request->request_flags &= ~LE_RQ_ACCENT_CHANGED;
            le_pt_drop_final(stem, request);
            // With a changed accent the stem is joined first with the typed pronoun, then with the
            // l form: "comprar-no" gives "comprá-no" and then "comprá-lo".
            if (request->request_flags & LE_RQ_ACCENT_CHANGED) Offer(stem, request);
            request->request_flags |= before & LE_RQ_ACCENT_CHANGED;
            request->request_flags |= LE_RQ_FINAL_DROPPED;
            if (const char* to = Rewrite(affix.suffix_text, kNToL)) {
                le_pt_set_pronoun(to, request);
                return Offer(stem, request);
            }
            return LE_ACCEPT_CORRECTED;
        }
        if (mask & 0x400) {
            const char* to = Rewrite(affix.suffix_text, kNToVowel);
            if (!to) return Refuse(request);
            le_pt_set_pronoun(to, request);
            return Offer(stem, request);
        }
        return LE_FOUND;
    case 32:
        return (mask & 0x200) ? PtInfinitive(stem, request) : PtOtherForm(stem, request);
    default:
        return LE_NOT_FOUND;
    }
}

// Here r is the length of the run of capitals at the start of the word. A single capital that is
// itself the stressed letter, or a run covering the whole word, answers 1.
int32_t le_es_capital_stress(int32_t position, const LeRequest* request) {
    const LeWork* work = le_session_of(request)->work;
    const uint32_t* mask = work->query_case_mask.w;
    int r = 0;
    while (r < 64 && le_mask_test(mask, r))
        ++r;
    if (r == 1 && position == 0) return 1;
    if (r == request->word_len) return 1;
    if (r == 1 || r == 2 || position < r) return 0;
    for (int p = r; p < 64; ++p)
        if (le_mask_test(mask, p)) return 0;
    return 1;
}

// The notes steer the result: notes[0] asks for the last letter to go, notes[1] keeps that loss
// from being flagged, and notes[2] marks a difference in accent. Stems with an acute are settled
// first, then those with notes[2], then those that may need an accent added.
int32_t le_es_clitic_check(char* stem, uint8_t options, const uint8_t notes[3], const char* text,
                           LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeAffix& affix = work->affix;
    const int n = Len(stem);
    // Index of the stressed letter, counted from the end: "compra" with affix_state 5 gives 6 - 5
    // = 1, the o. A state of 0 gives n, which is no letter, hence the s < n tests. It must be
    // computed before DropLast shortens the stem.
    const int s = affix.affix_state < n ? n - affix.affix_state : 0;
    if (affix.suffix_mask == 0) {
        le_clear_affix_side(request, 0);
        return LE_NOT_FOUND;
    }
    const uint8_t q = work->query_case_class;
    const bool capitals = (request->variant & kCapitalsVariant) &&
                          (q == LE_CASE_CAPITALS || (q != 0 && le_es_capital_stress(s, request)));
    if (HasAcute(stem, request)) {
        if (notes[0]) {
            DropLast(stem);
            if (!notes[1]) request->request_flags |= LE_RQ_FINAL_DROPPED;
        } else if (!notes[2] || capitals) {
            return LE_FOUND;
        }
        if (notes[2] && !capitals) request->request_flags |= LE_RQ_ACCENT_CHANGED;
        return EsOffer(stem, request);
    }
    if (notes[2]) {
        // The option and the affix note together mean that the stem stays without an accent: here
        // it is offered so, and further down, without notes[2], it is accepted.
        if (!(options & 0x02) || !(affix.affix_notes & 0x80))
            return notes[1] && capitals ? LE_FOUND : le_es_place_stress(stem, notes, text, request);
        request->request_flags |= LE_RQ_ACCENT_CHANGED;
        return EsOffer(stem, request);
    }
    if ((options & 0x02) && (affix.affix_notes & 0x80)) return LE_FOUND;
    if (!notes[0] && capitals) return LE_FOUND;
    // "vamos" with s = 1 becomes "vámos", and the drop below leaves "vámo" for "vámonos". Under
    // capitals the accent is neither written nor flagged.
    if (!capitals && s < n) stem[s] = static_cast<char>(WithAcute(U(stem[s])));
    if (notes[0]) {
        DropLast(stem);
        if (!notes[1]) request->request_flags |= LE_RQ_FINAL_DROPPED;
        if (!capitals) request->request_flags |= LE_RQ_ACCENT_CHANGED;
        return EsOffer(stem, request);
    }
    request->request_flags |= LE_RQ_ACCENT_CHANGED;
    return EsOffer(stem, request);
}

// With notes[2] the stem is rebuilt from the typed text by cutting off the pronoun's length, so
// that typed accents can be judged. The caller's buffer must hold LE_WORD_BUFFER bytes, as the
// whole array is copied.
int32_t le_es_place_stress(char* stem, const uint8_t notes[3], const char* text,
                           LeRequest* request) {
    LeAffix& affix = AffixOf(request);
    if (notes[2]) {
        char cut[LE_WORD_BUFFER] = {};
        le_strncpy(cut, text, LE_MAX_WORD);
        const int k = Len(affix.suffix_text);
        const int n = Len(cut);
        if (k <= n) cut[n - k] = '\0';
        // Restores an s missing from the text, so that the count from the end fits: "vamonos"
        // without "nos" is "vamo", then "vamos". DropLast removes it again below, and no loss is
        // flagged because it was not typed.
        if (notes[1]) Append(cut, "s");
        std::memcpy(stem, cut, LE_WORD_BUFFER);
    }
    const int n = Len(stem);
    const int s = affix.affix_state < n ? n - affix.affix_state : 0;
    const uint32_t* classes = ClassesOf(request);
    if (s < n && (le_class(classes, stem[s]) & LE_CC_ACUTE)) {
        if (!notes[0]) return LE_FOUND;
        DropLast(stem);
        if (notes[1]) return LE_FOUND;
        request->request_flags |= LE_RQ_FINAL_DROPPED;
        return EsOffer(stem, request);
    }
    // A Spanish word has at most one acute, so setting it at s also clears the others: "comprá"
    // with s = 1 becomes "cómpra".
    for (int i = 0; i < n; ++i)
        stem[i] = static_cast<char>(i == s ? WithAcute(U(stem[i])) : WithoutAcute(U(stem[i])));
    if (notes[0]) {
        DropLast(stem);
        if (!notes[1]) request->request_flags |= LE_RQ_FINAL_DROPPED;
    }
    request->request_flags |= LE_RQ_ACCENT_CHANGED;
    return EsOffer(stem, request);
}

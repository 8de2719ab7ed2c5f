// What happens where the parts of a compound meet: three equal consonants (German), two vowels
// that must be kept apart by a hyphen or a diaeresis (Dutch), a number in front of a word, the
// spelling of a compound where it is broken, and the break masks of its parts.
#include "text/linguistics/engine/le_compound.h"

#include "text/linguistics/engine/le_affix_case_fit.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <algorithm>
#include <cstring>

namespace {

// Bits of the session's flag_word. le_compound_break_mask does nothing while both are clear, so a
// path that builds a compound has to set one of them before its breaks are asked for.
constexpr uint16_t kSessionCorrected = 0x04;
constexpr uint16_t kSessionCompound = 0x08;
// Bits of answer_flags. le_compound_triple puts its extra alternative in the pool only when
// kAfHyphForm and kAfVariantDrops are both set, and le_compound_break_mask uses the same pair to
// choose which mask it writes.
constexpr uint8_t kAfVariantDrops = 0x02;
constexpr uint8_t kAfVariantAdds = 0x04;
constexpr uint8_t kAfHyphFormMade = 0x10;
constexpr uint8_t kAfHyphForm = 0x40;
constexpr uint16_t kInfoAfterDigits = 0x0010;
constexpr uint16_t kInfoChangesAtBreak = 0x0040;
constexpr uint16_t kInfoKeepsApart = 0x0080;
constexpr uint16_t kWorkAccentsDropped = 0x10;
constexpr unsigned char kSharpS = 0xDF;
// Compared with "<" against the length including the hyphen, so outside the link case 18
// characters is the longest text that loses its hyphen. "auto-band" has 9 and may be joined.
constexpr int kLongestJoinedDutch = 19;

bool IsVowel(const uint32_t* classes, char c) {
    return (le_class(classes, c) & LE_CC_VOWEL) != 0;
}

bool HasDiaeresis(const uint32_t* classes, char c) {
    return (le_class(classes, c) & LE_CC_DIAERESIS) != 0;
}

// Two vowels that may be read as one sound (then a hyphen must keep them apart).
bool OneSound(char x, char y, char after) {
    // For 'a' before "oo" neither "ao" nor "oo" is in the pair table, so no hyphen is needed. 'a'
    // before "ei" does count, because "ei" is a pair and the three vowels could be divided
    // differently. Pass 0 for `after` when the word ends.
    return x == y || le_dutch_diphthong(x, y) == 1 ||
           (after != 0 && le_dutch_diphthong(y, after) == 1);
}

void AddAlternative(const char* text, LeWork* work) {
    le_pool_add_work(text, static_cast<int32_t>(strnlen(text, LE_MAX_WORD)), work, 1);
}

const char* FirstAlternative(const LeWork* work) {
    if (work->alt_count <= 0) return nullptr;
    // The offset is stored low byte first. The pointer leads into the pool itself, so the text
    // must be copied before the pool is reset.
    return work->pool + (work->offsets[0] | (work->offsets[1] << 8));
}

// The text without its hyphens; *last receives where the last one stood.
void WithoutHyphens(const char* text, char* out, int16_t* last) {
    // n counts the letters written, so *last is a position in the shortened text: "auto-band"
    // gives "autoband" and 4, the start of the tail. Without a hyphen *last keeps its old value.
    // `out` needs room for LE_MAX_WORD + 1 characters.
    int n = 0;
    for (int i = 0; text[i] && i < LE_MAX_WORD; ++i) {
        if (text[i] == '-') {
            *last = static_cast<int16_t>(n);
            continue;
        }
        out[n++] = text[i];
    }
    out[n] = '\0';
}

// The request's word replaced by `text` while the tail is looked up in it.
int32_t TailIn(const char* text, int32_t first, LeRequest* request) {
    // le_compound_tail reads its letters from request->word, so the trial text has to stand there
    // during the call. Word and length are put back afterwards, while the tail fields that the
    // lookup wrote in the compound record stay for the caller. An empty text gives last = -1,
    // which le_compound_tail refuses.
    char saved[LE_WORD_BUFFER];
    std::memcpy(saved, request->word, LE_WORD_BUFFER);
    const int16_t saved_len = request->word_len;
    const auto n = static_cast<int32_t>(strnlen(text, LE_MAX_WORD));
    std::memcpy(request->word, text, static_cast<size_t>(n));
    request->word[n] = '\0';
    request->word_len = static_cast<int16_t>(n);
    const int32_t answer = le_compound_tail(request, first, n - 1);
    std::memcpy(request->word, saved, LE_WORD_BUFFER);
    request->word_len = saved_len;
    return answer;
}

} // namespace

int32_t le_dutch_diphthong(char first, char second) {
    // The pairs are ordered and in small letters: "ui" matches, "iu" and "UI" do not.
    static const char* const kPairs[] = {"ai", "au", "ei", "eu", "ie", "oe", "ou", "ui"};
    for (const char* p : kPairs)
        if (p[0] == first && p[1] == second) return 1;
    return 0;
}

void le_mark_joint(uint32_t mask[2], int32_t kind, int32_t position) {
    // A break bit stands on the last letter before the break. For position 6 the kinds 1, 2 and 4
    // set bits 5, 4 and 3, so the break falls at that position or one or two letters before it.
    // Other kinds, 0 among them, leave the mask alone.
    switch (kind) {
    case 1:
        le_mask_set(mask, position - 1);
        break;
    case 2:
        le_mask_set(mask, position - 2);
        break;
    case 4:
        le_mask_set(mask, position - 3);
        break;
    default:
        break;
    }
}

uint8_t le_compound_mask_merge(uint8_t kind, const uint32_t mask[2], int32_t start, uint8_t kind2,
                               const uint32_t masks[2], uint32_t out[2]) {
    // Position 0 is the top bit of the 64, so `below` keeps the head's positions before start, and
    // the shift moves the tail's first letter to start. With start = 4 the head keeps 0 to 3 and
    // tail bit 0 becomes bit 4. start = 0 is handled apart because a shift by 64 is undefined; the
    // clamp keeps the other shifts in range.
    start = std::clamp(start, 0, 62);
    const uint64_t below = start == 0 ? 0 : ~uint64_t(0) << (64 - start);
    const uint64_t merged = (le_mask64(mask) & below) | (le_mask64(masks) >> start);
    le_set_mask64(out, merged);
    // Class 5 wins over the rest, equal classes 1 or 2 stay as they are, and 0 yields to the other
    // part. Different classes such as 1 and 2 make a mixed word, whose capitals only the mask can
    // tell.
    if (kind == 5 || kind2 == 5) return 5;
    if (kind == kind2 && (kind == 1 || kind == 2)) return kind;
    if (kind == 0) return kind2;
    if (kind2 == 0) return kind;
    return LE_CASE_MIXED;
}

int32_t le_joint_conflict(int32_t length, const uint32_t mask[2], const uint32_t typed[2],
                          int32_t offset, LeRequest* request) {
    // This looks at the first 32 positions only: without a typed break among them the flag is set
    // at once.
    if (typed[0] == 0) {
        request->request_flags |= LE_RQ_HYPHEN_AT_START;
        return 1;
    }
    // Only the first break of the part is compared with the user's mask, which counts from the
    // start of the whole word: part break 2 at offset 5 needs typed bit 7. The outcome is the
    // request flag; the return value is 1 either way.
    for (int32_t i = 0; i < length - offset && i < 64; ++i) {
        if (!le_mask_test(mask, i)) continue;
        if (!le_mask_test(typed, offset + i)) request->request_flags |= LE_RQ_HYPHEN_AT_START;
        break;
    }
    return 1;
}

void le_compound_break_mask(const char* text, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const LeCompound* comp = session->compound;
    // A word that is neither corrected nor a compound keeps the break mask it has.
    if (!(session->flag_word & (kSessionCorrected | kSessionCompound))) return;
    const auto length = static_cast<int32_t>(strnlen(text, LE_MAX_WORD));
    uint32_t m[2] = {0, 0};
    // A part whose spelling changes at the break is left out, as its mask does not fit the letters
    // of this text. HyphFormWithDictionary clears that bit once the mask matches the spelled form,
    // and from then on the part is counted here.
    if (comp->joint_mask.w[0] != 0 && !(comp->head_info & kInfoChangesAtBreak))
        for (int p = 0; p < comp->head_len && p < 64; ++p)
            if (le_mask_test(comp->joint_mask.w, p)) le_mask_set(m, p);
    // j is where the tail begins in `text`. A corrected text has it in joint[1]; if a letter is
    // added only at the break, or joint[1] was not set, tail_start still holds.
    const int32_t j =
        (comp->state & LE_CS_BREAK_ADDS) || comp->joint[1] == 0 ? comp->tail_start : comp->joint[1];
    if (comp->tail_mask.w[0] != 0 && !(comp->tail_info & kInfoChangesAtBreak) && j < length)
        for (int k = 0; k < length - j && k < 64; ++k)
            if (le_mask_test(comp->tail_mask.w, k)) le_mask_set(m, j + k);
    int joint = -1;
    // The joint gets its own break on the letter before the tail, so a tail at 6 sets bit 5. It
    // gets none when one of these states treats the joint in another way, or when a hyphen already
    // stands in front of the tail.
    if (!(comp->state & (LE_CS_HYPHEN_AT_JOINT | LE_CS_JOINT_REMARK | LE_CS_BREAK_ADDS |
                         LE_CS_BREAK_DROPS | 0x4000)) &&
        j > 0 && comp->head_len != 0 && j <= length && text[j - 1] != '-') {
        joint = j - 1;
        le_mask_set(m, joint);
    }
    if (request->language == LE_LANG_GERMAN) {
        const int at = joint < 0 ? 0 : joint;
        // In German no break follows a digit at the joint: in "100fach" the tail starts at 3, bit
        // 2 stands on '0' and is cleared. With no joint break the test falls on position 0.
        if (at < length && (le_class(session->dict->char_classes, text[at]) & LE_CC_DIGIT))
            m[at / 32] &= ~(0x80000000u >> (at % 32));
    }
    // The mask goes to the form it describes: with both flags set it belongs to the hyphenation
    // form, and found_mask keeps what it had.
    if ((request->answer_flags & (kAfHyphForm | kAfVariantDrops)) ==
        (kAfHyphForm | kAfVariantDrops)) {
        request->hyph_form_mask[0] = m[0];
        request->hyph_form_mask[1] = m[1];
    } else {
        work->found_mask.w[0] = m[0];
        work->found_mask.w[1] = m[1];
    }
}

int32_t le_sz_to_ss(char* text, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    int changed = 0;
    // Works in place and makes the text one character longer for each sharp s, up to LE_MAX_WORD,
    // so the buffer must have full size. "Maß" becomes "Mass". The moved block of n - i + 1 bytes
    // includes the closing zero.
    for (int i = 0; text[i] && i < LE_MAX_WORD; ++i) {
        if (static_cast<unsigned char>(text[i]) != kSharpS) continue;
        const auto n = static_cast<int>(strnlen(text, LE_MAX_WORD));
        if (n >= LE_MAX_WORD) break;
        std::memmove(text + i + 1, text + i, static_cast<size_t>(n - i + 1));
        text[i] = 's';
        text[i + 1] = 's';
        // The case masks grow with the letters. The gap opened at i + 1 is filled from bit i, so
        // both s have the case of the letter they replace and the later letters keep their own
        // bits.
        le_mask_move(work->query_case_mask.w, i + 1, 1);
        if (le_mask_test(work->query_case_mask.w, i)) le_mask_set(work->query_case_mask.w, i + 1);
        for (int e = 0; e < work->result_count; ++e) {
            le_mask_move(work->result_case_mask[e].w, i + 1, 1);
            if (le_mask_test(work->result_case_mask[e].w, i))
                le_mask_set(work->result_case_mask[e].w, i + 1);
        }
        ++changed;
        ++i;
    }
    return changed ? 1 : 0;
}

int32_t le_compound_digits(const char* word, int32_t length, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    const uint32_t* classes = session->dict->char_classes;
    int32_t digits = 0;
    while (digits < length && (le_class(classes, word[digits]) & LE_CC_DIGIT))
        ++digits;
    // A number alone is no compound, and a word without leading digits has no numeric head.
    if (digits == 0 || digits == length) return LE_NOT_FOUND;
    char rest[LE_WORD_BUFFER] = {};
    std::memcpy(rest, word + digits, static_cast<size_t>(std::min(length - digits, LE_MAX_WORD)));
    const bool found = le_verify_form(rest, length - digits, request) == LE_FOUND;
    bool after_digits = false;
    // Being a word is not enough for the rest: one of its entries must carry the bit that allows
    // it behind a number.
    for (int e = 0; found && e < work->result_count; ++e)
        after_digits |= (work->result_info[e] & kInfoAfterDigits) != 0;
    if (!after_digits) {
        // By now found_mask may hold the breaks of the rest, counted from its own first letter, so
        // a refusal clears it.
        work->found_mask = LeMask{};
        return LE_NOT_FOUND;
    }
    session->flag_word |= kSessionCompound;
    work->result_info[0] &= static_cast<uint16_t>(~0x11);
    comp->head_len = static_cast<int16_t>(digits);
    comp->tail_start = static_cast<int16_t>(digits);
    if (request->language == LE_LANG_GERMAN) work->result_case_class[0] = LE_CASE_OPTIONAL;
    // The masks were made for the word without its digits: behind "24", a break on letter 3 of the
    // rest belongs on position 5.
    if (request->use_hyph_dict) {
        le_mask_move(work->found_mask.w, 0, digits);
        le_mask_move(comp->tail_mask.w, 0, digits);
    }
    if (request->language == LE_LANG_GERMAN) return LE_FOUND;
    // le_compound_apply builds its text from request->word, so `word` must be that same text here.
    // "24karaats" is answered as corrected to "24-karaats", while German has already accepted
    // number and word written together.
    return le_compound_apply(digits, "-", 1, true, request);
}

int32_t le_compound_triple(LeRequest* request, const LeCompoundPart* part, bool tail_found) {
    if (!part->link_mark) return LE_NOT_FOUND;
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    const bool german = request->language == LE_LANG_GERMAN;
    const char* w = request->word;
    const int32_t n = request->word_len;
    const int32_t k = part->head_len;
    // Outside this range either w[k - 1] or the first letter behind the head would not exist.
    if (k < 1 || k >= n) return LE_NOT_FOUND;
    // The mode comes with the head's entry: 2 asks for a hyphen between equal letters, 1 writes
    // the repeated letter once less, and other values leave the joint as it is. In one German
    // dialect a head ending in s is taken out of both rules.
    int m = part->triple_mode;
    if (german && request->dialect == 64 && w[k - 1] == 's') m = 0;
    const char next = k + 1 < n ? w[k + 1] : '\0';
    const uint8_t both = kAfHyphForm | kAfVariantDrops;
    if (tail_found) {
        // "schifffahrt" with a head of 6 compares letters 5 and 6, both f, and becomes
        // "schiff-fahrt". joint[1] is then 7, the tail's first letter, which gets a capital.
        if (m == 2 && w[k - 1] == w[k]) {
            comp->state |= LE_CS_HYPHEN_AT_JOINT;
            le_compound_apply(k, "-", 1, true, request);
            le_mask_set(work->result_case_mask[0].w, comp->joint[1]);
            work->result_case_class[0] = LE_CASE_MIXED;
            return LE_ACCEPT_CORRECTED;
        }
        // In mode 1 the same word becomes "schiffahrt", and the dropped letter is wanted only
        // where the word is broken. Before l or r German keeps all three: "stofffleck" with a head
        // of 5 has 'l' at k + 1 and passes unchanged.
        if (m == 1 && w[k - 1] == w[k] && !(german && (next == 'l' || next == 'r'))) {
            comp->state |= LE_CS_BREAK_DROPS | LE_CS_HYPH_ONLY;
            work->found_mask = LeMask{};
            le_mask_set(work->found_mask.w, k - 1);
            comp->joint_kind = 0;
            if ((request->answer_flags & both) == both) {
                // This text goes into the pool first because the next le_compound_apply overwrites
                // comp->corrected. The call with k - 1 must come last, since it decides where
                // joint[0] and joint[1] point.
                le_compound_apply(k, "", 1, false, request);
                AddAlternative(comp->corrected, work);
                session->flag_word |= kSessionCorrected;
                request->answer_flags |= kAfHyphFormMade;
            }
            return le_compound_apply(k - 1, "", 1, false, request);
        }
        comp->state |= LE_CS_APPLIED;
        return LE_FOUND;
    }
    if (m == 2) {
        // Here the hyphen was typed already: in "schiff-fahrt" letters 5 and 7 agree around it,
        // and the word stands as written if the rest is a tail.
        if (w[k] == '-' && k + 1 < n && w[k - 1] == w[k + 1]) {
            const int32_t r = le_compound_tail(request, k + 1, n - 1);
            comp->state |= LE_CS_APPLIED;
            return r != LE_NOT_FOUND ? LE_FOUND : LE_NOT_FOUND;
        }
        return LE_NOT_FOUND;
    }
    // The tail may share the head's last letter. In "schiffahrt" with a head of 6 the tail is
    // tried from 5, "fahrt". Success leaves tail_start at 5, and the code below relies on that.
    if (m == 1 && le_compound_tail(request, k - 1, n - 1) != LE_NOT_FOUND) {
        const char c = w[k];
        const char letter[2] = {w[k - 1], '\0'};
        // Before l or r the third letter has to be written: "stoffleck" with a head of 5 has 'l'
        // at 5 and is corrected to "stofffleck".
        if (german && (c == 'l' || c == 'r')) {
            comp->state |= LE_CS_LETTER_DOUBLED;
            return le_compound_apply(k - 1, letter, 1, true, request);
        }
        comp->state |= LE_CS_BREAK_ADDS | LE_CS_HYPH_ONLY;
        if ((request->answer_flags & both) == both) {
            le_compound_apply(k - 1, "", 1, false, request);
            AddAlternative(comp->corrected, work);
            session->flag_word |= kSessionCorrected;
            request->answer_flags =
                static_cast<uint8_t>((request->answer_flags & ~kAfVariantDrops) | kAfHyphFormMade);
        }
        request->answer_flags |= kAfVariantAdds;
        LeMask breaks; // the request block is packed: its mask is set through a copy
        // For a head of 6 this is bit 5, which puts the break behind "schiff" in the form with
        // three f.
        le_mask_set(breaks.w, k - 1);
        request->hyph_form_mask[0] = breaks.w[0];
        request->hyph_form_mask[1] = breaks.w[1];
        // The shared letter now counts with the tail, so head and tail no longer overlap when
        // their break masks are joined.
        comp->head_len = comp->tail_start;
        comp->joint_kind = 0;
        return le_compound_apply(k - 1, letter, 1, true, request);
    }
    return LE_NOT_FOUND;
}

int32_t le_compound_dutch_joint(LeRequest* request, const LeCompoundPart* part, bool tail_found,
                                bool link_case) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    const uint32_t* classes = session->dict->char_classes;
    const char* w = request->word;
    const int32_t n = request->word_len;
    int32_t k = part->head_len;
    // The joint lies one letter further on for link class 2, for class 8 in the link case, and
    // when the tail has a case class other than 0. p and d below are the letters on both sides of
    // it.
    if (part->link_class == 2 || (part->link_class == 8 && link_case) || comp->tail_case_class != 0)
        ++k;
    if (k < 1 || k >= n) return LE_NOT_FOUND;
    const char p = w[k - 1];
    const char d = w[k];
    const bool keeps_apart = ((comp->head_info | comp->tail_info) & kInfoKeepsApart) != 0;
    auto set_corrected = [&](const char* text) {
        // Copies a whole LE_WORD_BUFFER, so `text` has to be a buffer of at least that size and
        // not a short string.
        std::memcpy(comp->corrected, text, LE_WORD_BUFFER);
        comp->corrected[LE_MAX_WORD] = '\0';
    };
    // The corrected text taken without its hyphens.
    auto joined_form = [&](const char* text) {
        // joint[1] receives the place of the last hyphen counted in the joined text, which is
        // where the tail begins there.
        char out[LE_WORD_BUFFER] = {};
        WithoutHyphens(text, out, &comp->joint[1]);
        set_corrected(out);
        session->word_begin = 0;
        session->flag_word |= kSessionCorrected;
        comp->state |= LE_CS_HYPHEN_DROPPED;
    };
    if (tail_found) {
        const int32_t ts = comp->tail_start;
        // Only two vowels can clash. In "zeeeend" the head ends at 3 with e and the tail starts
        // with e, so the corrected text is "zee-eend", joint[1] is 4 and the break stands on
        // letter 2.
        if (d != '-' && IsVowel(classes, p) && ts < n && IsVowel(classes, w[ts])) {
            const char t = w[ts];
            if (!OneSound(p, t, ts + 1 < n ? w[ts + 1] : '\0')) return LE_FOUND;
            // Twice the size, because a word of full length grows by one here; it is cut again
            // before it is copied.
            char out[2 * LE_WORD_BUFFER] = {};
            std::memcpy(out, w, static_cast<size_t>(k));
            out[k] = '-';
            std::memcpy(out + k + 1, w + k, static_cast<size_t>(n - k));
            out[LE_MAX_WORD] = '\0';
            set_corrected(out);
            comp->state |= LE_CS_HYPH_ONLY | LE_CS_HYPHEN_AT_JOINT;
            comp->joint[1] = static_cast<int16_t>(k + 1);
            request->answer_flags |= kAfVariantDrops;
            le_mask_set(work->found_mask.w, k - 1);
            return LE_ACCEPT_CORRECTED;
        }
        comp->state |= LE_CS_APPLIED;
        return LE_FOUND;
    }
    if (d == '-') {
        if (k + 1 >= n) return LE_NOT_FOUND;
        if (le_compound_tail(request, k + 1, n - 1) != LE_NOT_FOUND) {
            // A typed hyphen between two vowels is accepted without asking whether they form one
            // sound.
            if (IsVowel(classes, p) && IsVowel(classes, w[k + 1])) {
                comp->state |= LE_CS_APPLIED;
                return LE_FOUND;
            }
            // Otherwise the hyphen goes if a link is involved, or if the word is short and neither
            // part asks to be kept apart. In a longer word it may stay.
            if (link_case || (n < kLongestJoinedDutch && !keeps_apart)) {
                joined_form(w);
                if (!link_case) comp->joint_kind = 0;
                return LE_ACCEPT_CORRECTED;
            }
            return LE_FOUND;
        }
        // Both signs may have been typed, as in "zee-ëend". The tail is then looked up once more
        // in a copy that went through le_drop_accent.
        if (!HasDiaeresis(classes, w[k + 1])) return LE_NOT_FOUND;
        comp->tail_start = static_cast<int16_t>(k + 1);
        char plain[LE_WORD_BUFFER] = {};
        std::memcpy(plain, w, static_cast<size_t>(n));
        session->compound_position = static_cast<int16_t>(k + 1);
        le_drop_accent(plain, 2, request);
        if (TailIn(plain, k + 1, request) == LE_NOT_FOUND) {
            // A failed try must not leave the work block marked as having lost its accents.
            work->work_flags &= static_cast<uint16_t>(~kWorkAccentsDropped);
            return LE_NOT_FOUND;
        }
        set_corrected(plain);
        comp->joint[1] = comp->tail_start;
        // The same limit as for the plain hyphen above, where it is written n <
        // kLongestJoinedDutch.
        if (!IsVowel(classes, p) && n <= 18 && !keeps_apart) {
            joined_form(plain);
            comp->joint_kind = 0;
        }
        return LE_ACCEPT_CORRECTED;
    }
    // Without a hyphen one case is left: a diaeresis right behind a vowel, doing the hyphen's
    // work.
    if (!IsVowel(classes, p) || !HasDiaeresis(classes, d)) return LE_NOT_FOUND;
    comp->tail_start = static_cast<int16_t>(k);
    char plain[LE_WORD_BUFFER] = {};
    std::memcpy(plain, w, static_cast<size_t>(n));
    session->compound_position = static_cast<int16_t>(k);
    le_drop_accent(plain, 2, request);
    if (TailIn(plain, k, request) == LE_NOT_FOUND) {
        work->work_flags &= static_cast<uint16_t>(~kWorkAccentsDropped);
        return LE_NOT_FOUND;
    }
    // "naöorlogs" has a before oo once the mark is gone, which cannot be misread, so "naoorlogs"
    // is enough. "zeeëend" would leave e before e and becomes "zee-eend", with the tail one
    // position later, at 4.
    if (!OneSound(p, plain[k], k + 1 < n ? plain[k + 1] : '\0')) {
        set_corrected(plain); // the diaeresis was not needed
        comp->joint[1] = static_cast<int16_t>(k);
    } else {
        char out[2 * LE_WORD_BUFFER] = {};
        std::memcpy(out, plain, static_cast<size_t>(k));
        out[k] = '-';
        std::memcpy(out + k + 1, plain + k, static_cast<size_t>(n - k));
        out[LE_MAX_WORD] = '\0';
        set_corrected(out); // the hyphen takes the place of the diaeresis
        comp->joint[1] = static_cast<int16_t>(k + 1);
    }
    return LE_ACCEPT_CORRECTED;
}

namespace {

constexpr uint16_t kWorkKeepsApart = 0x80;
constexpr uint16_t kInfoHeadEntry = 0x0004;
constexpr uint8_t kAfSpellingBits = kAfVariantDrops | kAfVariantAdds | kAfHyphForm;

struct THyphFormParts {
    // le_compound_hyph_form clamps the positions so that 0 <= head_end <= tail <= length, and the
    // copies below depend on it. The text pointers lead to its local buffers and are valid only
    // during the call.
    const char* text;      // the compound as written (or as corrected)
    int32_t length;        // its length
    int32_t tail;          // where the tail begins
    int32_t head_end;      // where the head ends
    int32_t head_length;   // the head's length in the form
    bool head_changes;     // the head's spelling changes where it is broken
    bool tail_changes;     // the tail's does
    const char* taken_out; // the first alternative taken out of the pool (empty: none)
};

// The form of a compound as the hyphenation dictionary spells its parts where they are broken:
// the head and the tail take the hyphenator's spellings, the masks follow the letters, and the
// form is offered as an alternative.
int32_t HyphFormWithDictionary(LeRequest* request, const THyphFormParts& p) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    int32_t l = p.head_length;
    int32_t tail = p.tail;
    char head[LE_WORD_BUFFER] = {};
    // A part takes the hyphenator's spelling only if it changes and one was noted; with an empty
    // spelling the written letters serve.
    if (p.head_changes && comp->head_spelling[0] != '\0')
        std::memcpy(head, comp->head_spelling, LE_MAX_WORD);
    else
        std::memcpy(head, p.text, static_cast<size_t>(l));
    char link[LE_WORD_BUFFER] = {};
    // One to five characters between head and tail are taken as the link text; a wider gap is not.
    if (tail - p.head_end >= 1 && tail - p.head_end <= 5)
        std::memcpy(link, p.text + p.head_end, static_cast<size_t>(tail - p.head_end));
    char tail_text[LE_WORD_BUFFER] = {};
    if (p.tail_changes && comp->tail_spelling[0] != '\0')
        std::memcpy(tail_text, comp->tail_spelling, LE_MAX_WORD);
    else if (tail < p.length)
        std::memcpy(tail_text, p.text + tail, static_cast<size_t>(p.length - tail));
    int32_t answer = LE_FOUND;
    if (request->language == LE_LANG_GERMAN && p.head_changes && comp->head_spelling[0] == '\0' &&
        l >= 2 && (head[l - 1] == 'k' || head[l - 2] == 'k')) {
        // The older spelling broken as "k-k" is written with "ck".
        const char was = head[l - 2];
        // "dekk" is tried as "deck": l is 4, so letter 2 becomes c. The change is undone unless
        // the dictionary verifies the new form.
        head[l - 2] = 'c';
        answer = le_verify_form(head, l, request);
        if (answer != LE_FOUND) head[l - 2] = was;
    }
    if (p.head_changes) {
        const auto spelled = static_cast<int32_t>(strnlen(head, LE_MAX_WORD));
        // A head that got longer or shorter moves what follows: a spelling of 7 letters for l = 6
        // gives by = 1, and the tail, the word length and the stored positions go up together.
        // tail_start = 0 means that there is no tail and stays 0.
        const int32_t by = spelled < l ? -1 : spelled > l ? 1 : 0;
        if (by != 0) {
            l += by;
            tail += by;
            comp->head_len = static_cast<int16_t>(comp->head_len + by);
            request->word_len =
                static_cast<int16_t>(std::clamp<int32_t>(request->word_len + by, 0, LE_MAX_WORD));
            if (comp->tail_start != 0)
                comp->tail_start = static_cast<int16_t>(comp->tail_start + by);
        }
        // The user's breaks are compared with the old mask first. Only then does the second word,
        // which holds the breaks of the spelled form, take its place.
        le_joint_conflict(l, comp->joint_mask.w, work->user_break_mask.w, 0, request);
        comp->joint_mask.w[0] = comp->joint_mask.w[1];
        if (!(work->work_flags & kWorkKeepsApart))
            comp->head_info &= static_cast<uint16_t>(~kInfoKeepsApart);
        comp->head_info &= static_cast<uint16_t>(~kInfoChangesAtBreak);
        // The joint kind belongs to a head entry, so the head is verified again in its new
        // spelling to read it. This overwrites the result entries, which the caller has saved.
        if (link[0] != '\0') {
            const int32_t verified = le_verify_form(head, l, request);
            answer = verified;
            int taken = -1;
            for (int e = 0; e < work->result_count; ++e)
                if (work->result_info[e] & kInfoHeadEntry) taken = e;
            if (verified == LE_FOUND && taken >= 0) comp->joint_kind = work->result_variant[taken];
        }
    }
    char form[3 * LE_WORD_BUFFER] = {};
    std::strcat(form, head);
    std::strcat(form, link);
    // With no link text, or just a hyphen, there is no special break to place, so the kind is
    // cleared unless the link itself was uncertain.
    if ((link[0] == '\0' || link[0] == '-') && !(comp->state & LE_CS_UNCERTAIN))
        comp->joint_kind = 0;
    else if (comp->joint_kind != 0)
        le_mark_joint(comp->joint_mask.w, comp->joint_kind, l);
    std::strcat(form, tail_text);
    if (p.tail_changes) {
        // p.length counts the whole text, so the comparison runs over p.length - tail letters, the
        // tail alone.
        le_joint_conflict(p.length, comp->tail_mask.w, work->user_break_mask.w, tail, request);
        comp->tail_mask.w[0] = comp->tail_mask.w[1];
        if (!(work->work_flags & kWorkKeepsApart))
            comp->tail_info &= static_cast<uint16_t>(~kInfoKeepsApart);
        comp->tail_info &= static_cast<uint16_t>(~kInfoChangesAtBreak);
    }
    form[LE_MAX_WORD] = '\0';
    bool replaced = false;
    // Only a changed part makes a new form. If none was made, the alternative taken out of the
    // pool is put back below, as it would be lost otherwise.
    if (p.head_changes || p.tail_changes) {
        session->flag_word |= kSessionCorrected;
        AddAlternative(form, work);
        replaced = true;
        request->answer_flags |= kAfHyphFormMade;
        answer = LE_ACCEPT_CORRECTED;
    }
    request->answer_flags &= static_cast<uint8_t>(~kAfSpellingBits);
    if (p.taken_out[0] != '\0' && !replaced) AddAlternative(p.taken_out, work);
    return answer;
}

} // namespace

int32_t le_compound_hyph_form(LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    const bool h = (comp->head_info & kInfoChangesAtBreak) != 0;
    const bool t = (comp->tail_info & kInfoChangesAtBreak) != 0;
    // Verifying parts on the way writes over the result entries, yet these describe the whole
    // compound. Classes and masks are therefore saved here and put back once the form is built.
    uint8_t saved_class[LE_MAX_ENTRIES];
    LeMask saved_mask[LE_MAX_ENTRIES];
    const int16_t saved_count = work->result_count;
    for (int e = 0; e < LE_MAX_ENTRIES; ++e) {
        saved_class[e] = work->result_case_class[e];
        saved_mask[e] = work->result_case_mask[e];
    }
    if (request->use_hyph_dict) {
        // Neither part changes its spelling, so the difference lies at the joint alone. Clearing
        // the first mask words makes le_compound_break_mask skip both parts, which leaves at most
        // the joint's own break.
        if ((session->flag_word & kSessionCompound) && (comp->state & LE_CS_HYPH_ONLY) && !h &&
            !t) {
            comp->joint_mask.w[0] = 0;
            comp->tail_mask.w[0] = 0;
            work->found_mask.w[0] = 0;
            le_compound_break_mask(request->word, request);
            return LE_FOUND;
        }
    } else if (!h && !t) {
        return LE_FOUND;
    }
    char text[LE_WORD_BUFFER] = {};
    char taken_out[LE_WORD_BUFFER] = {}; // the first alternative, when it was taken out
    if (session->flag_word & kSessionCorrected) {
        const char* first = FirstAlternative(work);
        if (first) le_strncpy(taken_out, first, LE_MAX_WORD);
        le_strncpy(text, first ? first : comp->corrected, LE_MAX_WORD);
        le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
    } else {
        std::memcpy(text, request->word, LE_WORD_BUFFER);
    }
    session->flag_word |= kSessionCompound;
    const auto length = static_cast<int32_t>(strnlen(text, LE_MAX_WORD));
    int32_t tail = 0;
    int32_t head_end = 0;
    // Three sources for the positions: without a tail the head ends the word; in a corrected text
    // the joints count, since letters were added or dropped; otherwise the values of the split fit
    // as they are.
    if (comp->tail_start == 0) {
        tail = request->word_len;
        head_end = comp->head_len;
    } else if (session->flag_word & kSessionCorrected) {
        tail = comp->joint[1] > 0 ? comp->joint[1] : comp->tail_start;
        head_end = comp->joint[0] > 0 ? comp->joint[0] : comp->head_len;
    } else {
        tail = comp->tail_start;
        head_end = comp->head_len;
    }
    tail = std::clamp(tail, 0, length);
    head_end = std::clamp(head_end, 0, tail);
    const int32_t l = std::clamp<int32_t>(comp->head_len != 0 ? comp->head_len : tail, 0, length);
    if (request->use_hyph_dict) {
        THyphFormParts parts{text, length, tail, head_end, l, h, t, taken_out};
        const int32_t answer = HyphFormWithDictionary(request, parts);
        if (h || t) {
            for (int e = 0; e < LE_MAX_ENTRIES; ++e) {
                work->result_case_class[e] = saved_class[e];
                work->result_case_mask[e] = saved_mask[e];
            }
            work->result_count = saved_count;
        }
        return answer;
    }
    char form[3 * LE_WORD_BUFFER] = {};
    char head[LE_WORD_BUFFER] = {};
    std::memcpy(head, text, static_cast<size_t>(l));
    if (h) {
        le_joint_conflict(l, comp->joint_mask.w, work->user_break_mask.w, 0, request);
        char spelled[LE_WORD_BUFFER] = {};
        // If no other spelling is found for the breaks, the head goes into the form as written.
        if (le_spelling_at_breaks(head, spelled, comp->joint_mask.w, true, l, request) == LE_FOUND)
            std::memcpy(head, spelled, LE_WORD_BUFFER);
    }
    std::strcat(form, head);
    if (tail - head_end >= 1 && tail - head_end <= 5)
        le_strncat(form, text + head_end, static_cast<size_t>(tail - head_end));
    if (t) {
        le_joint_conflict(0, comp->tail_mask.w, work->user_break_mask.w, tail, request);
        char part[LE_WORD_BUFFER] = {};
        le_strncpy(part, text + tail, LE_MAX_WORD);
        char spelled[LE_WORD_BUFFER] = {};
        if (le_spelling_at_breaks(part, spelled, comp->tail_mask.w, true, length - tail, request) ==
            LE_FOUND)
            std::memcpy(part, spelled, LE_WORD_BUFFER);
        std::strcat(form, part);
        if (request->answer_flags & kAfHyphForm) {
            // In front of the tail the hyphenation form has one letter more or less than the text:
            // with a tail at 5 the new tail is put in at 6 or 4, and at 5 if nothing changes at
            // the joint. The form is cut there first, so the old tail does not remain in front of
            // the new one.
            const int32_t at = (comp->state & LE_CS_BREAK_ADDS)    ? tail + 1
                               : (comp->state & LE_CS_BREAK_DROPS) ? tail - 1
                                                                   : tail;
            if (at >= 0 && at < LE_MAX_WORD) {
                request->hyph_form[at] = '\0';
                le_strncat(request->hyph_form, part, static_cast<size_t>(LE_MAX_WORD - at));
            }
        }
    } else if (tail < length) {
        std::strcat(form, text + tail);
    }
    form[LE_MAX_WORD] = '\0';
    request->answer_flags |= kAfHyphFormMade;
    for (int e = 0; e < LE_MAX_ENTRIES; ++e) {
        work->result_case_class[e] = saved_class[e];
        work->result_case_mask[e] = saved_mask[e];
    }
    AddAlternative(form, work);
    session->flag_word |= kSessionCorrected;
    return LE_ACCEPT_CORRECTED;
}

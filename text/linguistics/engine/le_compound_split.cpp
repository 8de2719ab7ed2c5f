// The split of a compound into a head found in the dictionary's head table, a link text and a
// tail that is a word of its own; the split at a hyphen the user typed; and the corrected text
// of a compound that should be written otherwise.
#include "text/linguistics/engine/le_compound.h"

#include "text/linguistics/engine/le_affix_case_fit.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/linguistics/engine/le_word_cache.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kSessionCorrected = 0x04;
constexpr uint16_t kSessionCompound = 0x08;
constexpr uint32_t kRqCompoundCorrected = 0x200;
constexpr uint32_t kRqCompoundRemark = 0x40;
constexpr uint32_t kRqJoinedDigits = 0x400000;
constexpr uint8_t kAfVariantDrops = 0x02;
constexpr uint8_t kAfVariantAdds = 0x04;
constexpr uint8_t kAfHyphForm = 0x40;
constexpr uint8_t kAfSpellingBits = kAfVariantDrops | kAfVariantAdds | kAfHyphForm;
constexpr uint8_t kCaseNoteSmallStart = 0x08;
constexpr uint16_t kInfoHead = 0x0004;
constexpr uint16_t kInfoHeadAfterDigits = 0x1000;
// Either bit of kInfoTail makes an entry a tail. kInfoTailAfterHead counts only behind a head with
// kInfoHeadAfterDigits, and kInfoTailHyphen marks a tail that has to be joined with a hyphen.
constexpr uint16_t kInfoTailHyphen = 0x0400;
constexpr uint16_t kInfoTail = 0x000A;
constexpr uint16_t kInfoTailAfterHead = 0x0010;
constexpr uint16_t kInfoChangesAtBreak = 0x40;
constexpr uint16_t kWorkHyphForm = 0x40;
// Limits the probes for one prefix, so a table without empty slots cannot keep the search going.
constexpr int kHeadProbes = 50;
constexpr int kLinkClassSize = 12;
constexpr int kLinkTextSize = 4;
// link_value has five bits, so this is the largest value it can hold.
constexpr uint8_t kNoAlternativeLink = 31;
// Has to differ from the LE_ answers, because the helpers of le_compound_split return both through
// one value.
constexpr int kContinue = -1;

// The link texts of section K: class c holds three texts of 4 bytes.
int LinkClassCount(const LeSession* session) {
    return static_cast<int>(session->section_k.size() / kLinkClassSize);
}

// Copies text t of class c (at most 3 characters); answers its length.
int LinkClassText(const LeSession* session, int c, int t, char out[kLinkTextSize]) {
    out[0] = '\0';
    // Bad indexes give an empty text, the same answer as an unused slot, so callers just stop at
    // length 0. Class 2, text 1 starts at byte 12 * 2 + 4 * 1 = 28.
    if (c < 0 || c >= LinkClassCount(session) || t < 0 || t >= LE_LINK_MAX) return 0;
    const uint8_t* p = session->section_k.data() + kLinkClassSize * c + kLinkTextSize * t;
    int n = 0;
    while (n < LE_LINK_MAX && p[n] != 0) {
        out[n] = static_cast<char>(p[n]);
        ++n;
    }
    out[n] = '\0';
    return n;
}

// The head's own link text from section I.
int HeadLinkText(const LeSession* session, uint8_t language, int link_class,
                 char out[kLinkTextSize]) {
    out[0] = '\0';
    // The records have 5 bytes in one language and 4 in the others, so class 3 begins at 15 or at
    // 12. The size check covers a whole record before a byte of it is read.
    const size_t stride = language == LE_LANG_17 ? 5 : 4;
    const size_t at = stride * static_cast<size_t>(link_class);
    if (at + stride > session->section_i.size()) return 0;
    const uint8_t* p = session->section_i.data() + at;
    int n = 0;
    while (n < LE_LINK_MAX && p[n] != 0) {
        out[n] = static_cast<char>(p[n]);
        ++n;
    }
    out[n] = '\0';
    return n;
}

bool IsVowel(const uint32_t* classes, char c) {
    return (le_class(classes, c) & LE_CC_VOWEL) != 0;
}

// Verifies characters [from, from + length) of a text.
// Runs the verification of one part of a compound. With a hyphenation dictionary in use, the
// spelling that the hyphenator gives the part where it is broken is kept in the analysis record;
// the request's own hyphenation form and its flags stay as they were, as they belong to the
// whole word.
template <class TVerify>
int32_t VerifyNotingSpelling(LeRequest* request, TVerify verify) {
    LeCompound* comp = le_compound_of(request);
    const uint8_t flags = request->answer_flags & kAfSpellingBits;
    char form[sizeof request->hyph_form];
    std::memcpy(form, request->hyph_form, sizeof form);
    const uint32_t mask[2] = {request->hyph_form_mask[0], request->hyph_form_mask[1]};
    // Cleared first, so that a spelling bit seen after verify() was set by this part and not by an
    // earlier step.
    request->answer_flags &= static_cast<uint8_t>(~kAfSpellingBits);
    const int32_t answer = verify();
    // Emptied on each call, so the spelling of a part verified before is not taken for this one's.
    comp->part_spelling[0] = '\0';
    comp->part_spelling_word = 0;
    if (request->use_hyph_dict && (request->answer_flags & kAfHyphForm)) {
        std::memcpy(comp->part_spelling, request->hyph_form, LE_MAX_WORD);
        comp->part_spelling[LE_MAX_WORD] = '\0';
        comp->part_spelling_word = request->hyph_form_mask[0];
    }
    // Only the spelling bits return to their old state; other bits that the verification set
    // remain.
    request->answer_flags =
        static_cast<uint8_t>((request->answer_flags & ~kAfSpellingBits) | flags);
    std::memcpy(request->hyph_form, form, sizeof form);
    request->hyph_form_mask[0] = mask[0];
    request->hyph_form_mask[1] = mask[1];
    return answer;
}

// The tail as the hyphenator spells it where it is broken (from its verification just before),
// with that spelling's breaks as the tail mask's second word.
void NoteTailSpelling(const LeRequest* request, LeCompound* comp) {
    // Has to follow the tail's verification directly, since the next part verified empties
    // part_spelling. A reset of tail_mask must come before this call, because it fills the mask's
    // second word.
    comp->tail_spelling[0] = '\0';
    if (!request->use_hyph_dict || comp->part_spelling[0] == '\0') return;
    std::memcpy(comp->tail_spelling, comp->part_spelling, LE_WORD_BUFFER);
    comp->tail_mask.w[1] = comp->part_spelling_word;
}

int32_t VerifyPart(const char* text, int32_t from, int32_t length, LeRequest* request) {
    // The copy below relies on this range, as the length must fit into `part` with its closing
    // zero.
    if (length <= 0 || length > LE_MAX_WORD) return LE_NOT_FOUND;
    char part[LE_WORD_BUFFER] = {};
    std::memcpy(part, text + from, static_cast<size_t>(length));
    return VerifyNotingSpelling(request, [&] { return le_verify_form(part, length, request); });
}

// Head, middle text and the word from `rest` on, verified as one word.
int32_t VerifyJoined(const LeRequest* request, int32_t head, const char* middle, int32_t rest,
                     LeRequest* asked) {
    // The first pointer is only read for the word, the second is the request that is verified
    // with; the calls here pass the same one twice. Head 4, middle "s" and rest 5 replace letter 4
    // of the word by "s". The sum may be longer than a word, hence the large buffer and the check
    // before verifying.
    char form[3 * LE_WORD_BUFFER] = {};
    std::memcpy(form, request->word, static_cast<size_t>(head));
    std::strcat(form, middle);
    if (rest < request->word_len) std::strcat(form, request->word + rest);
    const auto n = static_cast<int32_t>(std::strlen(form));
    if (n > LE_MAX_WORD) return LE_NOT_FOUND;
    return le_verify_form(form, n, asked);
}

void AddAlternative(const char* text, LeWork* work) {
    le_pool_add_work(text, static_cast<int32_t>(strnlen(text, LE_MAX_WORD)), work, 1);
}

// The case class of the query's letters from `first` on.
uint8_t QueryClassFrom(const LeRequest* request, const LeWork* work, int32_t first,
                       const uint32_t* classes) {
    char typed[LE_WORD_BUFFER] = {};
    std::memcpy(typed, request->word, LE_WORD_BUFFER - 1);
    // The capitals are kept in a mask apart from the letters, so they are put back into a copy
    // before a part of it can be classed.
    le_restore_capitals(typed, request->word_len, work->query_case_class, work->query_case_mask.w,
                        work->query_case_class, classes);
    uint32_t mask[2] = {0, 0};
    // With nothing left to look at, the answer is small letters.
    if (first >= request->word_len) return LE_CASE_LOWER;
    return le_case_mask(typed, first, request->word_len - 1, mask, classes);
}

// The capitals mask of a part of `length` letters, filled in for the classes that imply it.
LeMask ClassMask(uint8_t case_class, const LeMask& mask, int32_t length) {
    // le_compound_mask_merge joins bits and does not read them out of a class, so a class that
    // implies capitals must have them set: LE_CASE_CAPITALS with length 3 sets bits 0 to 2.
    LeMask m = mask;
    if (case_class == LE_CASE_INITIAL) le_mask_set(m.w, 0);
    if (case_class == LE_CASE_CAPITALS)
        for (int p = 0; p < length && p < 64; ++p)
            le_mask_set(m.w, p);
    return m;
}

// The found parts: a head ended the search as found.
int32_t FoundAsHead(LeRequest* request, LeCompound* comp) {
    // This state keeps le_compound_break_mask from setting a break at a joint, and the spelling
    // bits are dropped, as a head without a tail has no joint to spell.
    comp->state |= LE_CS_JOINT_REMARK;
    request->answer_flags &=
        static_cast<uint8_t>(~(kAfVariantDrops | kAfVariantAdds | kAfHyphForm));
    return LE_FOUND;
}

// The word replaced by another text for a while, and given back.
struct TWordSwap {
    // The destructor puts the word back, so the early returns of the split need no step of their
    // own. Nested swaps are undone in reverse order. Setting `swapped` to false by hand makes the
    // new text stay. Only the word and its length are kept, not the case masks.
    LeRequest* request;
    char word[LE_WORD_BUFFER];
    int16_t length;
    bool swapped = false;
    explicit TWordSwap(LeRequest* r) : request(r), length(r->word_len) {
        std::memcpy(word, r->word, LE_WORD_BUFFER);
    }
    void Set(const char* text, int32_t n) {
        n = std::min<int32_t>(n, LE_MAX_WORD);
        std::memcpy(request->word, text, static_cast<size_t>(n));
        request->word[n] = '\0';
        request->word_len = static_cast<int16_t>(n);
        swapped = true;
    }
    void GiveBack() {
        if (!swapped) return;
        std::memcpy(request->word, word, LE_WORD_BUFFER);
        request->word_len = length;
        swapped = false;
    }
    ~TWordSwap() { GiveBack(); }
};

// The link text that le_compound_link chose (index 0: no link).
int ChosenLink(const LeSession* session, int32_t index, char out[kLinkTextSize]) {
    out[0] = '\0';
    if (index <= 0) return 0;
    // Undoes 1 + LE_LINK_MAX * c + t from le_compound_link_forms. With three texts a class, index
    // 8 is class 7 / 3 = 2 and text 7 % 3 = 1.
    return LinkClassText(session, (index - 1) / LE_LINK_MAX, (index - 1) % LE_LINK_MAX, out);
}

int32_t le_compound_link_forms(LeRequest* request, const LeCompoundPart* part, bool try_links,
                               int32_t* link_length, int32_t* link_index);

} // namespace

LeCompound* le_compound_of(const LeRequest* request) {
    LeSession* session = le_session_of(request);
    return session ? session->compound : nullptr;
}

void le_mask_move(uint32_t m[2], int32_t from, int32_t by) {
    if (by == 0) return;
    // With `from` inside 0 to 64 the shifts below are defined; p <= 0 is answered apart because a
    // shift by 64 is not.
    from = std::clamp(from, 0, 64);
    auto below = [](int32_t p) { return p <= 0 ? uint64_t(0) : ~uint64_t(0) << (64 - p); };
    const uint64_t v = le_mask64(m);
    uint64_t moved = v & ~below(from);
    // Positions before `from` stay, and the others move on and leave `by` cleared places, which
    // the caller fills if they need a bit. With from = 3 and by = 1, bit 3 goes to 4 and place 3
    // is 0. What passes position 63 is lost.
    if (by > 0) {
        moved = by >= 64 ? 0 : moved >> by;
        le_set_mask64(m, (v & below(from)) | moved);
        return;
    }
    // Moving back: the positions the letters leave behind lose their bits.
    moved = -by >= 64 ? 0 : moved << -by;
    // With from = 5 and by = -2, bit 5 goes to 3, and the old bits 3 and 4 are dropped together
    // with the letters they described.
    le_set_mask64(m, (v & below(std::max(0, from + by))) | moved);
}

int32_t le_compound_heads(LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    // Parts are stored by growing head length, and a prefix with several head entries gives
    // several parts. le_compound_split walks them from the end and so tries the longest head
    // first.
    comp->part_count = 0;
    const LeTable& heads = session->section_h;
    const auto size = static_cast<int64_t>(heads.size());
    if (size == 0) return 0;
    const int n = request->word_len;
    const int shortest = std::max<int>(1, session->value_714);
    const int longest = std::min<int>(n, session->limit_712);
    const auto* w = reinterpret_cast<const unsigned char*>(request->word);
    uint32_t h = 0;
    uint32_t companion = 0;
    for (int k = 0; k < longest; ++k) {
        // Computes h = (256 * h + letter) mod 32749. As 32768 leaves 19, the bits above the low
        // fifteen are folded back as (h >> 7) * 19. With h below 32749 the sum is at most 32767 +
        // 255 * 19 = 37612, so one subtraction brings it into range.
        h = (((h << 8) & 0x7FFF) | w[k]) + ((h >> 7) & 0x1FF) * 19;
        if (h > 32748) h -= 32749;
        companion ^= h;
        // Short prefixes are skipped only after they have entered the hash, because the longer
        // ones build on it.
        if (k + 1 < shortest) continue;
        const auto v = static_cast<int64_t>(h & 0xFF);
        int64_t slot = static_cast<int64_t>(companion & 0x7FFF) % size;
        // The steps grow, so after i of them the slot has moved by 3i + v(i * i - 2i). For v = 10
        // that is -7, 6 and 39. The slot can go below zero, which is why the remainder is taken
        // twice.
        int64_t step = 3 - v;
        bool hit = false;
        for (int probe = 0; probe < kHeadProbes; ++probe) {
            const uint8_t b = heads[static_cast<size_t>(slot)];
            // A zero byte is an empty slot and ends the search. A match of one byte says only that
            // the prefix may be a head, so it is verified as a word below.
            if (b == 0) break;
            if (b == v) {
                hit = true;
                break;
            }
            slot = ((slot + step) % size + size) % size;
            step += 2 * v;
        }
        if (!hit) continue;
        const uint8_t query = work->query_case_class;
        // A German head is verified as if typed with a capital first letter, whatever the user
        // wrote. The real class is put back at once, since later steps judge the user's capitals
        // by it.
        if (request->language == LE_LANG_GERMAN) work->query_case_class = LE_CASE_INITIAL;
        int32_t found = VerifyPart(request->word, 0, k + 1, request);
        work->query_case_class = query;
        if (found != LE_FOUND && request->language == LE_LANG_GERMAN && k + 1 < n &&
            request->word[k + 1] == '-' && query == LE_CASE_INITIAL) {
            // The whole first part of a hyphenated word, as the dictionary writes it.
            char head[LE_WORD_BUFFER] = {};
            std::memcpy(head, request->word, static_cast<size_t>(k + 1));
            found = VerifyNotingSpelling(request,
                                         [&] { return le_verify_exact_form(head, 0, request); });
        }
        if (found != LE_FOUND) continue;
        for (int e = 0; e < work->result_count; ++e) {
            // A prefix can be a word without being allowed as a head.
            if (!(work->result_info[e] & (kInfoHead | kInfoHeadAfterDigits))) continue;
            if (comp->part_count == LE_MAX_PARTS) return comp->part_count;
            LeCompoundPart& part = comp->parts[comp->part_count++];
            part = LeCompoundPart{};
            part.head_len = static_cast<int16_t>(k + 1);
            part.link_class = work->result_aux_a[e];
            // One byte carries three fields: 0x2E gives link class 11 from bits 2 to 6, triple
            // mode 2 from bits 0 and 1 and, as bit 7 is clear, a link mark.
            part.link_value = static_cast<uint8_t>((work->result_aux_b[e] >> 2) & 0x1F);
            part.triple_mode = static_cast<uint8_t>(work->result_aux_b[e] & 3);
            part.link_mark = !(work->result_aux_b[e] & 0x80);
            char text[kLinkTextSize];
            if (LinkClassText(session, part.link_value, 0, text) == 0) {
                // No alternative link text for its class.
                part.link_mark = false;
                part.no_link = true;
            }
            // What the split needs later is copied into the part, because the next prefix verified
            // overwrites the work arrays and the noted spelling.
            part.case_class = work->result_case_class[e];
            part.case_mask = work->result_case_mask[e];
            part.info = work->result_info[e];
            part.found_word = work->found_mask.w[0];
            part.variant = work->result_variant[e];
            std::memcpy(part.spelling, comp->part_spelling, LE_WORD_BUFFER);
            part.spelling_word = comp->part_spelling_word;
        }
    }
    return comp->part_count;
}

int32_t le_compound_tail(LeRequest* request, int32_t first, int32_t last) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    const uint32_t* classes = session->dict->char_classes;
    // Both ends are included, so an empty tail arrives as first > last and is refused.
    if (first < 0 || first > last || last >= request->word_len) return LE_NOT_FOUND;
    const uint8_t saved_class = work->query_case_class;
    const LeMask saved_mask = work->query_case_mask;
    // In a mixed word the tail needs a class of its own: its letters are classed alone, with a
    // mask whose bit 0 is the tail's first letter. The simpler classes serve for the part as they
    // are.
    if (saved_class > LE_CASE_CAPITALS) {
        char typed[LE_WORD_BUFFER] = {};
        std::memcpy(typed, request->word, LE_WORD_BUFFER - 1);
        le_restore_capitals(typed, request->word_len, saved_class, saved_mask.w, saved_class,
                            classes);
        work->query_case_class = le_case_mask(typed, first, last, work->query_case_mask.w, classes);
    }
    int32_t answer = VerifyPart(request->word, first, last - first + 1, request);
    // A tail that would itself need correcting is not a tail. Its alternatives and the corrected
    // flag are removed, or the compound would offer them as its own.
    if (answer == LE_ACCEPT_CORRECTED) {
        work->result_count = 0;
        le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
        session->flag_word &= static_cast<uint16_t>(~kSessionCorrected);
        answer = LE_NOT_FOUND;
    }
    if (answer == LE_FOUND && work->result_count > 0) {
        const bool after_hyphen = first > 0 && request->word[first - 1] == '-';
        int taken = -1;
        // Entries that want a hyphen and ordinary ones may both fit. Behind a typed hyphen the
        // first kind ends the search, otherwise the second does; if the preferred kind is missing,
        // the last usable entry counts. LE_ACCEPT_CORRECTED from here on means a tail that needs a
        // hyphen in front of it.
        answer = LE_NOT_FOUND;
        for (int e = 0; e < work->result_count; ++e) {
            const uint16_t info = work->result_info[e];
            if (info & kInfoTailHyphen) {
                taken = e;
                answer = LE_ACCEPT_CORRECTED;
                if (after_hyphen) break;
            } else if ((info & kInfoTail) ||
                       ((info & kInfoTailAfterHead) && (comp->head_info & kInfoHeadAfterDigits))) {
                taken = e;
                answer = LE_FOUND;
                if (!after_hyphen) break;
            }
        }
        if (taken >= 0) {
            const uint16_t info = work->result_info[taken];
            comp->tail_case_class = work->result_case_class[taken];
            if (request->language == LE_LANG_GERMAN && (info & 0x0008))
                comp->tail_case_class = LE_CASE_INITIAL;
            // The breaks found for the tail are kept in the tail's own positions, and found_mask
            // is freed for the whole word. The reset comes before NoteTailSpelling, which adds the
            // second mask word.
            comp->tail_mask = LeMask{};
            comp->tail_mask.w[0] = work->found_mask.w[0];
            work->found_mask = LeMask{};
            comp->tail_start = static_cast<int16_t>(first);
            NoteTailSpelling(request, comp);
            comp->tail_variant = work->result_variant[taken];
            comp->tail_info = info;
            // The taken entry stands first.
            if (taken != 0) {
                // The joint rules and le_compound_apply work on entry 0, so the chosen entry is
                // copied there and the count becomes 1.
                work->result_case_class[0] = work->result_case_class[taken];
                work->result_case_mask[0] = work->result_case_mask[taken];
                work->result_info[0] = work->result_info[taken];
                work->result_variant[0] = work->result_variant[taken];
                work->result_flags[0] = work->result_flags[taken];
                work->result_attr_no[0] = work->result_attr_no[taken];
            }
            const bool head_hyphen =
                comp->head_len < request->word_len && request->word[comp->head_len] == '-';
            // Where a hyphen is involved or the head has capitals of its own, the classes of both
            // parts are merged into one for the whole compound. Otherwise the tail's class stands
            // for it.
            if (answer == LE_ACCEPT_CORRECTED || comp->head_case_class == LE_CASE_CAPITALS ||
                comp->head_case_class == LE_CASE_MIXED || head_hyphen) {
                comp->tail_case_mask = work->result_case_mask[0];
                // At the start of a sentence a small head gets a capital, and a note is set if the
                // user typed none. saved_mask is asked because the query's mask may describe only
                // the tail at this point.
                if ((comp->head_case_class == LE_CASE_LOWER ||
                     comp->head_case_class == LE_CASE_OPTIONAL) &&
                    le_sentence_start(request) == 1) {
                    comp->head_case_class = LE_CASE_INITIAL;
                    le_mask_set(comp->head_case_mask.w, 0);
                    if (!le_mask_test(saved_mask.w, 0)) request->case_notes |= kCaseNoteSmallStart;
                }
                const LeMask head_mask =
                    ClassMask(comp->head_case_class, comp->head_case_mask, first);
                const LeMask tail_mask =
                    ClassMask(comp->tail_case_class, comp->tail_case_mask, last - first + 1);
                work->result_case_class[0] = le_compound_mask_merge(
                    comp->head_case_class, head_mask.w, first, comp->tail_case_class, tail_mask.w,
                    work->result_case_mask[0].w);
            } else {
                work->result_case_class[0] = comp->tail_case_class;
            }
            work->result_count = 1;
        }
    }
    // Found or not, the query describes the whole word again.
    work->query_case_class = saved_class;
    work->query_case_mask = saved_mask;
    return answer;
}

int32_t le_compound_link(LeRequest* request, const LeCompoundPart* part, bool try_links,
                         int32_t* link_length, int32_t* link_index) {
    LeSession* session = le_session_of(request);
    // Trying links verifies whole words and so overwrites the entries that the tail lookup left.
    // They come back if no link fits; if one does, the entries of the joined word stay.
    const LeEntriesKept kept(session->work);
    const int32_t answer =
        le_compound_link_forms(request, part, try_links, link_length, link_index);
    if (answer != LE_FOUND) kept.Restore(session->work);
    return answer;
}

namespace {

int32_t le_compound_link_forms(LeRequest* request, const LeCompoundPart* part, bool try_links,
                               int32_t* link_length, int32_t* link_index) {
    LeSession* session = le_session_of(request);
    const LeWork* work = session->work;
    const int c = part->link_value;
    const int k = part->head_len;
    // Comes in as the length of the link typed behind the head; the joined forms skip that many
    // letters and go on at k + d.
    const int d = *link_length;
    const bool german = request->language == LE_LANG_GERMAN;
    auto german_check = [&]() {
        // In German one of the first two entries must have a capital first letter, unless the word
        // was written with a leading hyphen.
        if (!german || request->leading_hyphen) return true;
        return (work->result_count > 0 && work->result_case_class[0] == LE_CASE_INITIAL) ||
               (work->result_count > 1 && work->result_case_class[1] == LE_CASE_INITIAL);
    };
    if (try_links) {
        // A head without alternative texts can still give a word when the typed link is simply
        // left out.
        if (d != 0 && part->no_link) {
            if (VerifyJoined(request, k, "", k + d, request) == LE_FOUND) {
                if (!german_check()) return LE_NOT_FOUND;
                *link_index = 0;
                return LE_FOUND;
            }
        }
        if (c < LinkClassCount(session)) {
            // The texts are tried in their stored order and the first that makes a word wins. A
            // German word that fails the capital check ends the search instead of passing on to
            // the next text.
            for (int t = 0; t < LE_LINK_MAX; ++t) {
                char text[kLinkTextSize];
                if (LinkClassText(session, c, t, text) == 0) break;
                if (VerifyJoined(request, k, text, k + d, request) != LE_FOUND) continue;
                if (!german_check()) break;
                *link_index = 1 + LE_LINK_MAX * c + t;
                if (request->use_hyph_dict && text[0] == '-') {
                    // Position k is the hyphen itself, and a break is not marked on it.
                    if (k < 64) request->hyph_form_mask[k / 32] &= ~(0x80000000u >> (k % 32));
                }
                return LE_FOUND;
            }
        }
        return LE_NOT_FOUND;
    }
    if (c == kNoAlternativeLink || !part->no_link) return LE_NOT_FOUND;
    for (int t = 0; t < LE_LINK_MAX; ++t) {
        char text[kLinkTextSize];
        const int n = LinkClassText(session, c, t, text);
        if (n == 0) break;
        if (k + n > request->word_len || std::memcmp(request->word + k, text, size_t(n)) != 0)
            continue;
        if (VerifyJoined(request, k, "", k + n, request) != LE_FOUND) continue;
        bool initial = false;
        for (int e = 0; e < work->result_count; ++e)
            initial |= work->result_case_class[e] == LE_CASE_INITIAL;
        if (german && !request->leading_hyphen && initial) {
            *link_length = n;
            *link_index = 0;
            return LE_FOUND;
        }
        return LE_NOT_FOUND;
    }
    return LE_NOT_FOUND;
}

} // namespace

int32_t le_compound_apply(int32_t head_len, const char* text, int32_t length, bool insert,
                          LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    // The text is built from request->word, which is left alone, so repeated calls each start from
    // the same word. The result stands in comp->corrected until the next call; putting it in the
    // pool is left to the caller.
    const int32_t n_word = request->word_len;
    const int32_t i = std::clamp<int32_t>(head_len, 0, n_word);
    const auto x_len = static_cast<int32_t>(strnlen(text, LE_MAX_WORD));
    char out[3 * LE_WORD_BUFFER] = {}; // head, text and the rest (or the tail's own spelling)
    std::memcpy(out, request->word, static_cast<size_t>(i));
    comp->joint[0] = static_cast<int16_t>(i);
    if (request->use_hyph_dict && text[0] == '-' && i < 64)
        work->found_mask.w[i / 32] &= ~(0x80000000u >> (i % 32));
    std::memcpy(out + i, text, static_cast<size_t>(x_len));
    int32_t used = i + x_len;
    // Inserting keeps the letter at i, replacing skips `length` letters. In "schifffahrt", (5, "",
    // 1, false) goes on at 6 with delta -1, and (6, "-", 1, true) goes on at 6 with delta 1.
    const int32_t rest = insert ? i : std::min(i + length, n_word);
    // The tail starts behind the added text, and one further if a hyphen already stood at i.
    comp->joint[1] = static_cast<int16_t>(used + (request->word[i] == '-' ? 1 : 0));
    const int32_t delta = insert ? length : x_len - (rest - i);
    const int32_t new_len = n_word + delta;
    // In a hyphenation form the tail is written as the hyphenator spells it, in place of the
    // letters of the word.
    if ((comp->tail_info & kInfoChangesAtBreak) && (request->answer_flags & kAfHyphForm) &&
        comp->tail_spelling[0] != '\0') {
        const auto t = static_cast<int32_t>(strnlen(comp->tail_spelling, LE_MAX_WORD));
        std::memcpy(out + used, comp->tail_spelling, static_cast<size_t>(t));
        used += t;
        if (request->answer_flags & 0x10) {
            int first_break = -1;
            for (int p = 0; p < 64 && first_break < 0; ++p)
                if (le_mask_test(comp->tail_mask.w, p)) first_break = p;
            if (!le_mask_test(work->user_break_mask.w, comp->tail_start + first_break))
                request->request_flags |= LE_RQ_HYPHEN_AT_START;
        }
    } else if (rest < n_word) {
        std::memcpy(out + used, request->word + rest, static_cast<size_t>(n_word - rest));
        used += n_word - rest;
    }
    // Up to three parts were put together, so the text is cut to word length before it goes into
    // the record.
    out[std::min<int32_t>(used, LE_MAX_WORD)] = '\0';
    std::memcpy(comp->corrected, out, LE_WORD_BUFFER);
    comp->corrected[LE_MAX_WORD] = '\0';
    // The capitals follow the letters.
    uint32_t* first_mask = work->result_case_mask[0].w;
    // Behind a head in capitals the added text is in capitals too. Before a tail in capitals it is
    // small, and the tail's bits are set anew in the result and the query. In the last case the
    // masks just move with the letters.
    if (comp->head_case_class == LE_CASE_CAPITALS) {
        for (int p = i; p < comp->joint[1]; ++p)
            le_mask_set(first_mask, p);
    } else if (comp->tail_case_class == LE_CASE_CAPITALS) {
        for (int p = i; p < comp->joint[1] && p < 64; ++p) {
            first_mask[p / 32] &= ~(0x80000000u >> (p % 32));
            work->query_case_mask.w[p / 32] &= ~(0x80000000u >> (p % 32));
        }
        for (int p = comp->joint[1]; p < new_len; ++p) {
            le_mask_set(first_mask, p);
            le_mask_set(work->query_case_mask.w, p);
        }
    } else {
        // Classes up to LE_CASE_INITIAL say by themselves where the capitals are, so only the
        // masks of the higher ones are moved.
        for (int e = 0; e < work->result_count; ++e)
            if (work->result_case_class[e] > LE_CASE_INITIAL)
                le_mask_move(work->result_case_mask[e].w, rest, delta);
    }
    // The user's breaks move along with an inserted text, except for a letter that is added only
    // at the break.
    if (request->use_hyph_dict && insert && !(comp->state & LE_CS_BREAK_ADDS))
        le_mask_move(work->user_break_mask.w, i, length);
    return LE_ACCEPT_CORRECTED;
}

int32_t le_compound_joint_check(LeRequest* request, int32_t head_len, int32_t link_length,
                                bool link_mark) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    const uint32_t* classes = session->dict->char_classes;
    const uint8_t language = request->language;
    const char* w = request->word;
    const int32_t n = request->word_len;
    const int32_t j = head_len + link_length;
    // j is where the tail would start; at either end of the word there would be no head or no
    // tail.
    if (j <= 0 || j >= n) return LE_NOT_FOUND;
    // A typed hyphen is stepped over for the lookup. Whether it was right is decided by the
    // answers below.
    const int32_t from = w[j] == '-' ? j + 1 : j;
    const int32_t answer = le_compound_tail(request, from, n - 1);
    if (answer == LE_ACCEPT_CORRECTED) {
        if (language == LE_LANG_DUTCH)
            comp->tail_info &= static_cast<uint16_t>(~kInfoChangesAtBreak);
        // The tail wants a hyphen. It may stand at j, or just before j when the link text itself
        // is the hyphen, and then the word is right as written.
        if (w[j] == '-' || w[j - 1] == '-') return LE_FOUND;
        const uint32_t typed[2] = {request->hyphen_mask[0], request->hyphen_mask[1]};
        // No hyphen is added where the request already has a mark at j, nor behind a head that has
        // neither a link here nor the link mark.
        if (le_mask_test(typed, j) || (link_length == 0 && !link_mark)) return LE_NOT_FOUND;
        comp->tail_start = static_cast<int16_t>(j);
        char copy[2 * LE_WORD_BUFFER] = {};
        std::memcpy(copy, w, static_cast<size_t>(n));
        int32_t g = j;
        if ((work->work_flags & kWorkHyphForm) && std::memchr(w, '\xDF', static_cast<size_t>(n))) {
            le_sz_to_ss(copy, request);
            g = j + 1;
        }
        const uint8_t c = QueryClassFrom(request, work, j, classes);
        // The capitals typed in the tail decide. Small letters or just a capital first letter give
        // no compound, and in German a mixed tail gives none either.
        if (c < LE_CASE_CAPITALS || (language == LE_LANG_GERMAN && c == LE_CASE_MIXED))
            return LE_NOT_FOUND;
        char out[2 * LE_WORD_BUFFER] = {};
        std::memcpy(out, copy, static_cast<size_t>(std::min<int32_t>(g, LE_MAX_WORD)));
        std::strcat(out, "-");
        std::strncat(out, copy + g, LE_MAX_WORD);
        out[LE_MAX_WORD] = '\0';
        std::memcpy(comp->corrected, out, LE_WORD_BUFFER);
        request->request_flags |= kRqCompoundCorrected;
        // The tail now starts behind the new hyphen, so the masks below open a place for it at g
        // as well.
        ++comp->tail_start;
        AddAlternative(comp->corrected, work);
        session->flag_word |= kSessionCorrected;
        for (int e = 0; e < work->result_count; ++e)
            if (work->result_case_class[e] > LE_CASE_INITIAL)
                le_mask_move(work->result_case_mask[e].w, g, 1);
        le_mask_move(work->query_case_mask.w, g, 1);
        return LE_ACCEPT_CORRECTED;
    }
    // An ordinary tail is joined without a hyphen, so a typed one makes the answer "not found". It
    // is accepted between two vowels in the listed languages and, for some German dialects,
    // between a sharp s and an s in a word all in capitals.
    if (answer == LE_FOUND && w[j] == '-') {
        const bool vowels = IsVowel(classes, w[j - 1]) && j + 1 < n && IsVowel(classes, w[j + 1]);
        if ((language == 0 || language == 7 || language == 10 || language == 13) && vowels)
            return LE_FOUND;
        if (language == LE_LANG_GERMAN && work->query_case_class == LE_CASE_CAPITALS &&
            static_cast<unsigned char>(w[j - 1]) == 0xDF && j + 1 < n && w[j + 1] == 's' &&
            (request->dialect & 0x80))
            return LE_FOUND;
        return LE_NOT_FOUND;
    }
    return answer;
}

int32_t le_compound_split(LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    const uint8_t language = request->language;
    const bool german = language == LE_LANG_GERMAN;
    const bool dutch = language == LE_LANG_DUTCH;
    // The record serves for one word after another, so the positions of the last one are cleared.
    // A joint[1] of 0 tells le_compound_break_mask and le_compound_split_hyphen that no corrected
    // text has set it.
    comp->head_len = comp->tail_start = 0;
    comp->joint[0] = comp->joint[1] = 0;
    comp->joint_kind = 0;
    comp->corrected[0] = '\0';
    const int32_t n = request->word_len;
    if (n <= 0) return LE_NOT_FOUND;
    // A word written with a leading hyphen may be a tail standing alone, and then no head is
    // looked for.
    if (request->leading_hyphen && le_compound_tail(request, 0, n - 1) != LE_NOT_FOUND) {
        comp->state |= LE_CS_WHOLE_TAIL;
        return LE_FOUND;
    }
    const int count = le_compound_heads(request);
    if (count == 0) return LE_NOT_FOUND;
    const uint32_t kept_found = comp->parts[0].found_word;
    uint32_t kept_spelling_word = 0; // the first hyphenator mask word met
    bool spelling_word_kept = false;
    const uint8_t query = work->query_case_class;

    // The links tried after a tail was found: a form with another link that is a word itself
    // is the right spelling.
    auto links_then_apply = [&](const LeCompoundPart& part, int32_t d, bool insert,
                                uint16_t state) -> int32_t {
        int32_t length = d;
        int32_t index = 0;
        // No other link makes a word: the caller goes on with its own rule, and le_compound_link
        // has put the entries back.
        if (le_compound_link(request, &part, true, &length, &index) != LE_FOUND) return kContinue;
        comp->state |= state;
        char text[kLinkTextSize];
        // Index 0 gives an empty text with t = 0, so that a replaced link of d letters just
        // disappears.
        const int t = ChosenLink(session, index, text);
        return le_compound_apply(part.head_len, text, insert ? t : std::max(t, d), insert, request);
    };
    // The Dutch rule when the tail was not found: 10 or 2 are final; kContinue goes on.
    auto dutch_not_found = [&](const LeCompoundPart& part, bool link_case, bool have_link,
                               uint16_t state, bool* next) -> int32_t {
        const int32_t r = le_compound_dutch_joint(request, &part, false, link_case);
        if (r == LE_FOUND) return r;
        if (r != LE_ACCEPT_CORRECTED) return kContinue;
        // The corrected text stands in for the word while links are tried, because
        // le_compound_link and le_compound_apply both read request->word. An early return needs no
        // more care, as the swap ends with the function.
        TWordSwap swap(request);
        char joined[LE_WORD_BUFFER] = {};
        std::memcpy(joined, comp->corrected, LE_WORD_BUFFER - 1);
        swap.Set(joined, static_cast<int32_t>(std::strlen(joined)));
        const int32_t applied = links_then_apply(part, 0, false, state);
        if (applied != kContinue) return applied;
        swap.GiveBack();
        if (have_link || link_case) return LE_ACCEPT_CORRECTED;
        if (count == 1) return LE_NOT_FOUND;
        comp->corrected[0] = '\0';
        session->flag_word &= static_cast<uint16_t>(~kSessionCorrected);
        *next = true;
        return kContinue;
    };

    for (int c = count - 1; c >= 0; --c) {
        LeCompoundPart part = comp->parts[c];
        const int32_t k = part.head_len;
        const char* w = request->word;
        // le_compound_tail reads the head's length, class and info from the record, so they are
        // set before a joint of this part is tested.
        comp->head_len = static_cast<int16_t>(k);
        comp->head_case_class = part.case_class;
        comp->head_case_mask = part.case_mask;
        comp->head_info = part.info;
        comp->joint_mask = LeMask{};
        // Word 0 holds the breaks of the head as written; word 1, filled below, holds those of its
        // spelling at the break.
        comp->joint_mask.w[0] = part.found_word;
        comp->joint_kind = part.variant;
        comp->head_spelling[0] = '\0';
        if (request->use_hyph_dict && (part.info & kInfoChangesAtBreak)) {
            // The head as the hyphenator spells it where it is broken.
            std::memcpy(comp->head_spelling, part.spelling, LE_WORD_BUFFER);
            comp->joint_mask.w[1] = part.spelling_word;
            if (!spelling_word_kept) {
                kept_spelling_word = part.spelling_word;
                spelling_word_kept = true;
            }
        }
        char link[kLinkTextSize];
        int l = HeadLinkText(session, language, part.link_class, link);
        // A head in capitals without a link text of its own is joined with a hyphen. Its link mark
        // is taken away, so the rules for letters that meet directly do not apply.
        if (l == 0 && part.case_class == LE_CASE_CAPITALS) {
            std::strcpy(link, "-");
            l = 1;
            part.link_mark = false;
        }
        // The link has to follow the head in full. k + l may equal n, which is the case of a head
        // standing alone.
        const bool continues =
            k < n && l > 0 && k + l <= n && std::memcmp(w + k, link, size_t(l)) == 0;
        bool next = false;
        if (continues) {
            // A head with its link and a hyphen behind it, such as "Arbeits-", is complete without
            // a tail. A German query keeps its own class unless that is mixed.
            if (k + l == n && request->trailing_hyphen) {
                work->result_case_class[0] =
                    german && query < LE_CASE_MIXED ? query : part.case_class;
                return FoundAsHead(request, comp);
            }
            const int32_t g = le_compound_joint_check(request, k, l, part.link_mark);
            const bool dutch_class = dutch && (part.link_class == 2 || part.link_class == 8);
            if (g == LE_NOT_FOUND) {
                if (dutch_class) {
                    // The Dutch rules may still find a tail behind a hyphen or under a diaeresis.
                    const int32_t r = dutch_not_found(part, true, true, LE_CS_CORRECTED, &next);
                    if (r != kContinue) return r;
                } else if (language == LE_LANG_17 && w[k] == 's' && n < LE_MAX_WORD) {
                    // The s of the link and the first s of the tail may have been written only
                    // once. The word is tried with another s at k + l: with k = 4 and l = 1 it
                    // goes to position 5 and the rest moves on. n < LE_MAX_WORD leaves room for
                    // it.
                    TWordSwap swap(request);
                    char with_s[LE_WORD_BUFFER] = {};
                    std::memcpy(with_s, w, static_cast<size_t>(k + l));
                    with_s[k + l] = 's';
                    std::memcpy(with_s + k + l + 1, swap.word + k + l,
                                static_cast<size_t>(n - k - l));
                    swap.Set(with_s, n + 1);
                    const int32_t r = le_compound_joint_check(request, k, l, part.link_mark);
                    if (r != LE_NOT_FOUND) {
                        // Without this the destructor would bring back the shorter word, and the
                        // positions just stored would no longer fit it.
                        swap.swapped = false; // the word keeps its "s"
                        return r;
                    }
                }
            } else {
                const int32_t applied = links_then_apply(part, l, false, LE_CS_CORRECTED);
                if (applied != kContinue) return applied;
                if (!dutch) {
                    // With two s in a row the form with a single one is offered: letter k is left
                    // out, and the tail then starts at k.
                    if (language == LE_LANG_17 && w[k] == 's' && k + 1 < n && w[k + 1] == 's') {
                        char out[LE_WORD_BUFFER] = {};
                        std::memcpy(out, w, static_cast<size_t>(k));
                        std::memcpy(out + k, w + k + 1, static_cast<size_t>(n - k - 1));
                        std::memcpy(comp->corrected, out, LE_WORD_BUFFER);
                        comp->joint[1] = static_cast<int16_t>(k);
                        AddAlternative(comp->corrected, work);
                        return LE_ACCEPT_CORRECTED;
                    }
                    comp->state |= LE_CS_APPLIED;
                    return LE_FOUND;
                }
                if (dutch_class) {
                    const int32_t r = le_compound_dutch_joint(request, &part, true, true);
                    // If the Dutch rule finds nothing, the straight joint further down gets its
                    // turn with the same head.
                    if (r != LE_NOT_FOUND) return r;
                } else {
                    comp->state |= LE_CS_APPLIED;
                    return LE_FOUND;
                }
            }
        } else if (k < n && l > 0) {
            // The head has a link text, but the word does not show it, so the tail is tried right
            // behind the head.
            const int32_t g = le_compound_joint_check(request, k, 0, part.link_mark);
            if (g == LE_FOUND) {
                const int32_t applied = links_then_apply(part, 0, false, LE_CS_CORRECTED);
                if (applied != kContinue) return applied;
            }
            // The link mark allows the head to be joined without its link, so the rules for
            // letters that meet decide here.
            if ((g == LE_FOUND || g == LE_ACCEPT_CORRECTED) && part.link_mark) {
                const int32_t r = dutch ? le_compound_dutch_joint(request, &part, true, false)
                                        : le_compound_triple(request, &part, true);
                comp->state |= LE_CS_APPLIED;
                return r;
            }
            if (g == LE_NOT_FOUND) {
                if (dutch) {
                    const int32_t r = dutch_not_found(
                        part, false, true, LE_CS_CORRECTED | LE_CS_HYPHEN_DROPPED, &next);
                    if (r != kContinue) return r;
                } else {
                    // No tail starts at k, but one may start at k - 1 and share the head's last
                    // letter.
                    const int32_t r = le_compound_triple(request, &part, false);
                    if (r == LE_FOUND || r == LE_ACCEPT_CORRECTED) return r;
                }
            }
            if (next) continue;
            // The missing link is proposed only if the tail was found and the split is hardly in
            // doubt, with a single head candidate or a hyphen typed at k. A German word in small
            // letters gets no proposal here.
            if ((!german || query != LE_CASE_LOWER) && (count == 1 || w[k] == '-') &&
                g == LE_FOUND) {
                comp->state |= LE_CS_LINK_ADDED;
                le_compound_apply(k, link, l, true, request);
                // In German both parts joined by a hyphen begin with a capital: position 0 and
                // joint[1], the first letter behind the hyphen.
                if (german && std::strcmp(link, "-") == 0 && comp->tail_case_class != 0) {
                    work->result_case_class[0] = LE_CASE_MIXED;
                    le_mask_set(work->result_case_mask[0].w, 0);
                    le_mask_set(work->result_case_mask[0].w, comp->joint[1]);
                }
                // le_compound_split_hyphen looks for this state and refuses a German word that has
                // it.
                comp->state |= LE_CS_LINK_INSERTED;
                work->result_count = 1;
                return LE_ACCEPT_CORRECTED;
            }
        }
        if (next) continue;
        // The head joined straight to the tail.
        if (k < n && part.link_mark) {
            // Also reached when the letters behind the head looked like its link but led to no
            // result: they may belong to the tail instead.
            const int32_t g = le_compound_joint_check(request, k, 0, part.link_mark);
            if (g != LE_NOT_FOUND) {
                const int32_t applied = links_then_apply(part, 0, true, LE_CS_CORRECTED);
                if (applied != kContinue) return applied;
                const int32_t r = dutch ? le_compound_dutch_joint(request, &part, true, false)
                                        : le_compound_triple(request, &part, true);
                if (r == LE_FOUND) comp->state |= LE_CS_APPLIED;
                return r;
            }
            if (dutch && l == 0) {
                const int32_t r = dutch_not_found(part, false, part.link_mark,
                                                  LE_CS_CORRECTED | LE_CS_HYPHEN_DROPPED, &next);
                if (r != kContinue) return r;
            } else if (!dutch) {
                const int32_t r = le_compound_triple(request, &part, false);
                if (r != LE_NOT_FOUND) return r;
            }
            continue;
        }
        // The head is the whole word and a hyphen follows. It is accepted as it stands if it has
        // capitals of its own, if it may be joined without a link, or if its link is the hyphen
        // itself.
        if (k == n && request->trailing_hyphen) {
            if (part.case_class == LE_CASE_CAPITALS || part.case_class == LE_CASE_MIXED ||
                part.link_mark || std::strcmp(link, "-") == 0) {
                if (work->result_count < 1) work->result_count = 1;
                if (german && k + l == n && query < LE_CASE_MIXED)
                    work->result_case_class[0] = query;
                return FoundAsHead(request, comp);
            }
            if (!german || query != LE_CASE_LOWER) {
                // The link is missing in front of the trailing hyphen: with the link "s", "Arbeit"
                // becomes "Arbeits". Both joints are then set behind the link, at 6 + 1 = 7,
                // because there is no tail.
                request->request_flags |= kRqCompoundCorrected;
                comp->state |= LE_CS_JOINT_REMARK | LE_CS_UNCERTAIN;
                session->flag_word |= kSessionCorrected;
                const int32_t r = le_compound_apply(k, link, l, true, request);
                comp->joint[0] = static_cast<int16_t>(k + l);
                comp->joint[1] = comp->joint[0];
                AddAlternative(comp->corrected, work);
                return r;
            }
            // A German word in small letters gets only the remark flag and no corrected text.
            request->request_flags |= kRqCompoundRemark;
            return LE_NOT_FOUND;
        }
    }
    // No head was accepted, but alternatives stand in the pool, and they are enough for a
    // corrected answer. The count is raised so that there is an entry to go with them.
    if (work->alt_count > 0) {
        if (work->result_count < 1) work->result_count = 1;
        if (comp->joint_mask.w[0] == 0) {
            comp->joint_mask.w[0] = kept_found;
            comp->joint_mask.w[1] = kept_spelling_word;
        }
        return LE_ACCEPT_CORRECTED;
    }
    // The states and breaks left by failed tries must not be taken for those of the next one.
    comp->state = 0;
    work->found_mask = LeMask{};
    return LE_NOT_FOUND;
}

int32_t le_compound_split_hyphen(LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    const uint32_t* classes = session->dict->char_classes;
    const uint8_t language = request->language;
    const bool german = language == LE_LANG_GERMAN;
    const int32_t n = request->word_len;
    // The first hyphen is the joint; later ones stay in the tail.
    const char* dash = static_cast<const char*>(std::memchr(request->word, '-', size_t(n)));
    if (!dash) return LE_NOT_FOUND;
    const auto h = static_cast<int32_t>(dash - request->word);
    // The query's case is narrowed to the head and then to each tail tried, so it is saved here.
    // The capitals are put back in `typed` so that each part can be classed alone.
    const uint8_t saved_class = work->query_case_class;
    const LeMask saved_mask = work->query_case_mask;
    char typed[LE_WORD_BUFFER] = {};
    std::memcpy(typed, request->word, LE_WORD_BUFFER - 1);
    le_restore_capitals(typed, n, saved_class, saved_mask.w, saved_class, classes);
    auto restore_query = [&]() {
        work->query_case_class = saved_class;
        work->query_case_mask = saved_mask;
    };
    bool digits_head = false;
    bool head_found = false;
    if (h > 0) {
        work->query_case_class = le_case_mask(typed, 0, h - 1, work->query_case_mask.w, classes);
        char head[LE_WORD_BUFFER] = {};
        std::memcpy(head, request->word, static_cast<size_t>(h));
        // Outside German a number in front of the hyphen is a head without a lookup. It gets class
        // 5, which is turned into small letters before the merge, because class 5 would otherwise
        // win over the tail's class.
        if (!german && le_all_digits(head, classes)) {
            digits_head = true;
            head_found = true;
        } else {
            head_found = le_verify_form(head, h, request) == LE_FOUND;
        }
    }
    if (head_found && h + 1 < n) {
        struct THead {
            uint8_t case_class;
            LeMask mask;
            uint16_t info;
        } heads[LE_MAX_ENTRIES];
        int head_count = digits_head ? 1 : work->result_count;
        if (digits_head) heads[0] = {5, LeMask{}, 0};
        // Copied because verifying the tail overwrites the entries that this loop walks through.
        for (int e = 0; e < head_count && !digits_head; ++e)
            heads[e] = {work->result_case_class[e], work->result_case_mask[e],
                        work->result_info[e]};
        for (int e = 0; e < head_count; ++e) {
            const THead head = heads[e];
            // The hyphen is right only behind some heads: numbers, capitals, Dutch mixed case, or
            // an entry that carries the hyphen bit. Words with other heads go on to the joined
            // form below.
            const bool fits = digits_head || head.case_class == LE_CASE_CAPITALS ||
                              (language == LE_LANG_DUTCH && head.case_class == LE_CASE_MIXED) ||
                              (head.info & kInfoTailHyphen);
            if (!fits) continue;
            work->query_case_class =
                le_case_mask(typed, h + 1, n - 1, work->query_case_mask.w, classes);
            const bool tail_capital = le_mask_test(work->query_case_mask.w, 0);
            if (VerifyPart(request->word, h + 1, n - h - 1, request) != LE_FOUND) continue;
            int taken = -1;
            // Three passes in order of preference: entries with a bit of 0x0018, in German only
            // for a tail typed with a capital; then 0x0002 for a tail typed small; at last either
            // tail bit, whatever the capitals.
            for (int t = 0; t < work->result_count && taken < 0; ++t)
                if ((work->result_info[t] & 0x0018) && (!german || tail_capital)) taken = t;
            for (int t = 0; t < work->result_count && taken < 0; ++t)
                if ((work->result_info[t] & 0x0002) && !tail_capital) taken = t;
            for (int t = 0; t < work->result_count && taken < 0; ++t)
                if (work->result_info[t] & 0x000A) taken = t;
            if (taken < 0) continue;
            comp->head_len = static_cast<int16_t>(h);
            comp->tail_start = static_cast<int16_t>(h + 1);
            comp->head_case_class = head.case_class;
            comp->head_case_mask = head.mask;
            comp->tail_case_class = work->result_case_class[taken];
            comp->tail_case_mask = work->result_case_mask[taken];
            comp->tail_info = work->result_info[taken];
            comp->tail_variant = work->result_variant[taken];
            NoteTailSpelling(request, comp);
            uint8_t head_class = head.case_class;
            LeMask head_mask = head.mask;
            if ((head_class == LE_CASE_LOWER || head_class == LE_CASE_OPTIONAL) &&
                le_sentence_start(request) == 1) {
                head_class = LE_CASE_INITIAL;
                le_mask_set(head_mask.w, 0);
                if (!le_mask_test(saved_mask.w, 0)) request->case_notes |= kCaseNoteSmallStart;
            }
            if (head_class == 5) head_class = LE_CASE_LOWER;
            uint32_t merged[2] = {0, 0};
            head_mask = ClassMask(head_class, head_mask, h);
            const LeMask tail_mask =
                ClassMask(comp->tail_case_class, comp->tail_case_mask, n - h - 1);
            // The tail starts behind the hyphen: with h = 3 the head fills 0 to 2 and the tail's
            // bit 0 lands on 4.
            const uint8_t kind = le_compound_mask_merge(head_class, head_mask.w, h + 1,
                                                        comp->tail_case_class, tail_mask.w, merged);
            // le_case_fits gets the whole word, so the query's own class and mask are put back
            // before it. On a misfit the next head entry is tried and narrows them again.
            restore_query();
            if (le_case_fits(typed, n, saved_class, saved_mask.w, kind, merged) != 0) continue;
            work->result_count = 1;
            work->result_case_class[0] = kind;
            work->result_case_mask[0].w[0] = merged[0];
            work->result_case_mask[0].w[1] = merged[1];
            work->result_info[0] = comp->tail_info;
            session->flag_word |= kSessionCompound;
            return LE_FOUND;
        }
    }
    restore_query();

    // Nothing found: the word without its hyphen.
    char joined[LE_WORD_BUFFER] = {};
    std::memcpy(joined, request->word, static_cast<size_t>(h));
    // In "auto-band" h is 4, the copy leaves out character 4, and n - 1 = 8 letters remain. From
    // here on the positions in the record refer to this joined text.
    std::memcpy(joined + h, request->word + h + 1, static_cast<size_t>(n - h - 1));
    int32_t r = LE_NOT_FOUND;
    {
        TWordSwap swap(request);
        swap.Set(joined, n - 1);
        // Breaks left by the tries above would otherwise mix with those of the split.
        comp->joint_mask = LeMask{};
        work->found_mask = LeMask{};
        r = le_compound_split(request);
        // le_compound_digits lets German write number and word together, so when the split fails,
        // the joined text may still be right.
        if (german && r == LE_NOT_FOUND) {
            r = le_compound_digits(request->word, request->word_len, request);
            if (r != LE_NOT_FOUND) {
                request->request_flags |= kRqJoinedDigits;
                comp->joint[0] = comp->tail_start;
                comp->joint[1] = comp->head_len;
            }
        }
        // The joined text is the right spelling, while comp->corrected holds a form for the break
        // only. The first goes to the pool, and the flag set here makes the code below copy the
        // second to hyph_form.
        if (r == LE_ACCEPT_CORRECTED && (comp->state & LE_CS_HYPH_ONLY)) {
            AddAlternative(joined, work);
            request->answer_flags |= kAfHyphForm;
            if (comp->state & LE_CS_BREAK_DROPS) request->answer_flags |= kAfVariantDrops;
        }
    }
    if (r == LE_NOT_FOUND) {
        work->found_mask = LeMask{};
        return LE_NOT_FOUND;
    }
    if (r == LE_FOUND) {
        // The joined word is right as it stands, so it is the correction itself. If it is not
        // added to the pool here, le_compound_hyph_form can still take it from comp->corrected.
        std::memcpy(comp->corrected, joined, LE_WORD_BUFFER);
        if (!(work->work_flags & kWorkHyphForm) &&
            !((comp->head_info | comp->tail_info) & kInfoChangesAtBreak))
            AddAlternative(comp->corrected, work);
        session->flag_word |= kSessionCompound;
    } else {
        // The split could only repair the joined text by putting a link in, so in German dropping
        // the hyphen is not offered as the answer.
        if (german && (comp->state & LE_CS_LINK_INSERTED)) return LE_NOT_FOUND;
        if (request->answer_flags & kAfHyphForm)
            std::memcpy(request->hyph_form, comp->corrected, LE_WORD_BUFFER);
        else
            AddAlternative(comp->corrected, work);
    }
    comp->state = static_cast<uint16_t>((comp->state & ~LE_CS_APPLIED) | LE_CS_HYPHEN_DROPPED);
    request->request_flags |= kRqCompoundCorrected;
    session->flag_word |= kSessionCorrected;
    // No corrected text has set the joints, so the positions of the split serve.
    if (comp->joint[1] == 0) {
        comp->joint[0] = comp->tail_start;
        comp->joint[1] = comp->head_len;
    }
    // Without a whole-word correction the joint kind decides where the break falls, but only if
    // the joints differ, as they do with a link text between head and tail. In the remaining cases
    // the kind is cleared, so that later steps mark no break from it.
    if (comp->state & LE_CS_CORRECTED)
        session->flag_word |= kSessionCompound;
    else if (comp->joint[0] != comp->joint[1] && comp->joint_kind != 0)
        le_mark_joint(comp->joint_mask.w, comp->joint_kind, comp->joint[0]);
    else
        comp->joint_kind = 0;
    return LE_ACCEPT_CORRECTED;
}

// The verify path of dictionaries with compound data: the word as it stands, with the full stop
// after it, without its typed hyphens, then the compound analysis; its findings become the
// request's answer, a corrected form among the alternatives, and the break mask of the parts.
#include "text/linguistics/engine/le_compound.h"

#include "text/linguistics/engine/le_affix_case_fit.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_second_stage.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>

namespace {

// Set in the session's flag_word once a form other than the typed one has been put among the
// alternatives. BreakText and FinalNotes then work on that form, and several answers turn from
// LE_FOUND into LE_ACCEPT_CORRECTED.
constexpr uint16_t kSessionCorrected = 0x04;
constexpr uint16_t kSessionCompound = 0x08;
constexpr uint32_t kRqCompoundRemark = 0x40;
// Doubles as a guard: once it is set, FoundByAnalysis adds no second corrected form, and Run ends
// with LE_ACCEPT_CORRECTED whatever the last step returned.
constexpr uint32_t kRqCompoundCorrected = 0x200;
constexpr uint32_t kRqWithoutHyphens = 0x800000;
constexpr uint8_t kAfChecked = 0x01;
constexpr uint8_t kAfVariantDrops = 0x02;
constexpr uint8_t kAfVariantAdds = 0x04;
constexpr uint8_t kAfFromUserDict = 0x20;
constexpr uint8_t kAfHyphForm = 0x40;
constexpr uint8_t kCaseNoteReplaced = 0x02;
constexpr uint16_t kWorkSingleEntry = 0x01;
constexpr uint16_t kWorkAccentLookup = 0x02;
constexpr uint16_t kWorkWordForm = 0x04;
constexpr uint16_t kWorkAccentsDropped = 0x10;
constexpr uint16_t kWorkHyphForm = 0x40;
// Holds two bits, 0x200 and the 0x40 of kWorkHyphForm; the test in FinalNotes passes when either
// is set.
constexpr uint16_t kWorkSpellingKinds = 0x240;
constexpr uint16_t kInfoApart = 0x20;
constexpr uint16_t kInfoChangesAtBreak = 0x40;
// Four state bits (0x4000, 0x2000, 0x1000, 0x200), any one of which is enough for the remark.
constexpr uint16_t kNeedsRemark = 0x7200;
// A language code compared with request->language, not a length.
constexpr uint8_t kLangShortAbbreviations = 10;

// Offsets are stored as byte pairs, low byte first: 0x2C, 0x01 give 0x012C, which is position 300
// in the pool. Returns null when there is no alternative, so callers need a fallback. The pointer
// leads into the work pool and is not a copy.
const char* FirstAlternative(const LeWork* work) {
    if (work->alt_count <= 0) return nullptr;
    return work->pool + (work->offsets[0] | (work->offsets[1] << 8));
}

// The length search stops at LE_MAX_WORD, so a text without a zero in that range is entered with
// that length.
void AddAlternative(const char* text, LeWork* work) {
    le_pool_add_work(text, static_cast<int32_t>(strnlen(text, LE_MAX_WORD)), work, 1);
}

// Looks at the second result when there are several, otherwise at the single one. With no results
// it answers false before any result_info is read.
bool EntryHasApart(const LeWork* work) {
    if (work->result_count <= 0) return false;
    const int e = work->result_count > 1 ? 1 : 0;
    return (work->result_info[e] & kInfoApart) != 0;
}

// Serves one request and owns nothing: the four pointers are borrowed. The constructor reads
// through the session at once, so the null checks in le_verify_compound_word have to come first.
class TCompoundWord {
public:
    explicit TCompoundWord(LeRequest* request)
        : fRequest(request), fSession(le_session_of(request)), fWork(fSession->work),
          fComp(fSession->compound) {}

    int32_t Run();

private:
    // Opens the full alternative pool before the lookup. Word and length are read at the time of
    // the call, which is why Run can edit the word in place and simply call again.
    int32_t VerifyWord() {
        fWork->alt_capacity = LE_POOL_MAX;
        return le_verify_form(fRequest->word, fRequest->word_len, fRequest);
    }
    bool Session(uint16_t bit) const { return (fSession->flag_word & bit) != 0; }
    // The text on which the break mask is built.
    const char* BreakText(bool hyph_form_first) const {
        // After a correction the mask has to fit the corrected text, not the typed one. The
        // hyphenation form takes precedence when the caller asks for it and the variant drops
        // letters; otherwise the first alternative is used, with the typed word as fallback for an
        // empty pool.
        if (Session(kSessionCorrected)) {
            if (hyph_form_first && (fRequest->answer_flags & kAfVariantDrops))
                return fRequest->hyph_form;
            const char* first = FirstAlternative(fWork);
            return first ? first : fRequest->word;
        }
        if (fComp->state & LE_CS_BREAK_ADDS) return fRequest->hyph_form;
        return fRequest->word;
    }
    // Enters the joint between head and tail into joint_mask. Both callers do this just before
    // le_compound_break_mask. A joint kind or head length of zero means there is no joint to mark.
    void MarkMainJoint() {
        if (fComp->joint_kind != 0 && fComp->head_len != 0)
            le_mark_joint(fComp->joint_mask.w, fComp->joint_kind, fComp->head_len);
    }
    int32_t OtherAnswer(int32_t answer, int* next);
    int32_t NotFound(int* next);
    int32_t FoundByAnalysis(int32_t answer, int* next);
    int32_t FinalNotes(int32_t answer);

    LeRequest* fRequest;
    LeSession* fSession;
    LeWork* fWork;
    LeCompound* fComp;
};

// Run tests the steps once each in rising order, so a step can hand over to a later one but not
// back to an earlier one. kStepDone matches no test and so skips whatever is left.
enum : int { kStepOther = 5, kStepFound = 6, kStepFinal = 7, kStepDone = 8 };

int32_t TCompoundWord::Run() {
    LeRequest* r = fRequest;
    const uint8_t language = r->language;
    // FinalNotes reads the compound state even when no split has run, so findings of an earlier
    // word must be gone by then.
    fComp->Clear();
    int32_t answer = LE_NOT_FOUND;
    int next = kStepOther;
    if (r->trailing_hyphen) {
        // The word is the first part of a larger compound.
        answer = le_compound_split(r);
        // Here the analysis comes before the plain lookup, the reverse of the ordinary branch
        // below. LE_NOT_FOUND leads to the lookup of the whole word; other answers not handled
        // here go on to OtherAnswer.
        if (answer == LE_FOUND) {
            if ((fComp->state & kNeedsRemark) && r->trailing_hyphen)
                r->request_flags |= kRqCompoundRemark;
            fSession->flag_word |= kSessionCompound;
            next = kStepFound;
        } else if (answer == LE_NOT_FOUND) {
            answer = VerifyWord();
            if (answer == LE_FOUND) {
                next = kStepFinal;
                if ((fComp->state & LE_CS_UNCERTAIN) || !(fWork->work_flags & kWorkWordForm)) {
                    // Finds the first result of case class 2. With classes {1, 2} it is at index
                    // 1, so a query not in capitals gets LE_ACCEPT_REMARK; with {2, 1} it is at
                    // index 0 and the word stays LE_FOUND. No such result also leads to the
                    // remark.
                    int capitals = -1;
                    for (int e = 0; e < fWork->result_count && capitals < 0; ++e)
                        if (fWork->result_case_class[e] == 2) capitals = e;
                    if (capitals < 0 ||
                        (capitals > 0 && fWork->query_case_class != LE_CASE_CAPITALS)) {
                        r->request_flags |= kRqCompoundRemark;
                        answer = LE_ACCEPT_REMARK;
                    }
                }
            }
        } else if (answer == LE_ACCEPT_CORRECTED && language == 7) {
            // The corrected form equals the typed word, so there is nothing to correct. The
            // alternatives are emptied and the path goes straight to the final step, because
            // FoundByAnalysis would offer the same text as a correction.
            if ((fComp->state & LE_CS_CORRECTED) && std::strcmp(r->word, fComp->corrected) == 0) {
                fComp->state = static_cast<uint16_t>((fComp->state & ~0x0300) | LE_CS_APPLIED);
                r->alt_pool[0] = '\0';
                if (r->trailing_hyphen) {
                    r->request_flags |= kRqCompoundRemark;
                    answer = LE_ACCEPT_REMARK;
                } else {
                    answer = LE_FOUND;
                }
                next = kStepFinal;
            } else {
                next = kStepFound;
            }
        }
    } else if (r->trailing_apostrophe) {
        // First the word with its apostrophe. Any answer but LE_NOT_FOUND means the apostrophe
        // belongs to the word, so its flag is cleared.
        answer = VerifyWord();
        if (answer != LE_NOT_FOUND) {
            r->trailing_apostrophe = 0;
        } else if (r->word_len > 1 && r->word[r->word_len - 1] == '\'') {
            // Second try without the apostrophe: "dogs'" of length 5 becomes "dogs" of length 4.
            // If that succeeds, the word stays shortened and trailing_apostrophe stays set; if it
            // fails, the character is put back so that later steps see the typed word.
            r->word[--r->word_len] = '\0';
            answer = VerifyWord();
            if (answer == LE_NOT_FOUND) {
                r->word[r->word_len++] = '\'';
                r->word[r->word_len] = '\0';
            }
            if (r->answer_flags & kAfFromUserDict) return answer;
        }
        next = answer == LE_FOUND ? kStepFinal : kStepOther;
    } else {
        const uint8_t query = fWork->query_case_class;
        // A German part after a leading hyphen is looked up as if it had an initial capital. The
        // real case class is put back right after this one lookup, since the later lookups and the
        // capitals of a corrected form depend on it.
        if (language == LE_LANG_GERMAN && r->leading_hyphen)
            fWork->query_case_class = LE_CASE_INITIAL;
        answer = VerifyWord();
        fWork->query_case_class = query;
        // These answers are final as they stand: no full stop, compound analysis or notes may
        // alter them.
        if ((r->answer_flags & kAfFromUserDict) || (r->case_notes & kCaseNoteReplaced))
            return answer;
        // A short abbreviation that is only listed with its full stop.
        const int shortest = language == kLangShortAbbreviations ? 6 : 4;
        // Applies to words of up to 3 characters, or up to 5 in language 10. "etc" becomes "etc."
        // with length 4, word_end moves along, and analysis_text_b gives up its first character,
        // so the full stop is counted once.
        if ((answer == LE_NOT_FOUND || (fWork->work_flags & kWorkSingleEntry)) && r->add_period &&
            r->word_len < shortest) {
            r->word[r->word_len++] = '.';
            r->word[r->word_len] = '\0';
            ++fSession->word_end;
            le_drop_first_char(r->analysis_text_b);
            if (VerifyWord() == LE_FOUND) {
                r->add_period = 0;
                answer = LE_FOUND;
            } else {
                // Undoes the three changes together; leaving one out would put word, word_end and
                // analysis text out of step. The answer is left alone, so a LE_FOUND from the
                // first lookup still stands.
                r->word[--r->word_len] = '\0';
                --fSession->word_end;
                le_prepend_period(r->analysis_text_b);
            }
        }
        if (answer == LE_NOT_FOUND) {
            if (EntryHasApart(fWork)) answer = le_german_sz_check(r->word, r->word_len, r);
        }
        if (answer == LE_NOT_FOUND && (r->hyphen_mask[0] || r->hyphen_mask[1])) {
            // Joins the parts in a separate buffer: "co-operate" is looked up as "cooperate" with
            // n = 9. The typed word is not changed; the joined form is offered as an alternative.
            // A hit of the kWorkHyphForm kind counts only when use_hyph_dict is set, and a word of
            // hyphens alone leaves n at 0 and is not looked up.
            char joined[LE_WORD_BUFFER] = {};
            int n = 0;
            for (int i = 0; i < r->word_len; ++i)
                if (r->word[i] != '-') joined[n++] = r->word[i];
            if (n > 0 && le_verify_form(joined, n, r) == LE_FOUND &&
                (!(fWork->work_flags & kWorkHyphForm) || r->use_hyph_dict)) {
                AddAlternative(joined, fWork);
                fSession->flag_word |= kSessionCorrected;
                r->request_flags |= kRqWithoutHyphens;
                answer = LE_ACCEPT_CORRECTED;
            }
        }
        bool by_analysis = false;
        // The split runs only after the direct lookups have failed, so a listed word is not taken
        // apart. by_analysis records the source of LE_FOUND, because only a split result needs
        // FoundByAnalysis.
        if (answer == LE_NOT_FOUND) {
            answer = le_compound_split(r);
            if (answer == LE_FOUND) {
                fSession->flag_word |= kSessionCompound;
                if (language == LE_LANG_DUTCH)
                    fWork->work_flags &= static_cast<uint16_t>(~kWorkAccentsDropped);
                by_analysis = true;
            }
        }
        if (r->leading_hyphen) fWork->result_case_mask[0].w[0] &= 0x7FFFFFFFu;
        if (answer == LE_FOUND)
            next = by_analysis ? kStepFound : kStepFinal;
        else
            next = kStepOther;
    }

    // From here the handlers set next themselves, so the order of these three tests is the order
    // of the work.
    if (next == kStepOther) {
        if (answer == LE_NOT_FOUND) {
            answer = NotFound(&next);
        } else {
            answer = OtherAnswer(answer, &next);
        }
    }
    if (next == kStepFound) answer = FoundByAnalysis(answer, &next);
    if (next == kStepFinal) answer = FinalNotes(answer);
    // A corrected form has been added to the alternatives, so this answer overrides whatever the
    // later steps returned.
    if (r->request_flags & kRqCompoundCorrected) return LE_ACCEPT_CORRECTED;
    return answer;
}

int32_t TCompoundWord::NotFound(int* next) {
    LeRequest* r = fRequest;
    const uint8_t language = r->language;
    // Removes what the failed attempts left behind. The accent test further down relies on it: a
    // stale kWorkAccentsDropped would look as if le_drop_accent had just changed the word.
    fWork->result_count = 0;
    fWork->work_flags = 0;
    fComp->state = 0;
    int32_t answer = LE_NOT_FOUND;
    if (r->hyphen_mask[0] || r->hyphen_mask[1]) {
        // Any result here is passed through OtherAnswer, which also chooses the next step.
        answer = le_compound_split_hyphen(r);
        if (answer != LE_NOT_FOUND) return OtherAnswer(answer, next);
    }
    answer = le_compound_digits(r->word, r->word_len, r);
    if (answer != LE_NOT_FOUND) {
        *next = answer == LE_ACCEPT_CORRECTED ? kStepFound : kStepFinal;
        return answer;
    }
    // German ends here with or without a result; the accent retry below is for Dutch.
    if (language == LE_LANG_GERMAN) {
        answer = le_german_sz_check(r->word, r->word_len, r);
        *next = answer == LE_ACCEPT_CORRECTED ? kStepFound : kStepFinal;
        return answer;
    }
    if (language == LE_LANG_DUTCH) {
        char plain[LE_WORD_BUFFER] = {};
        // One byte less than the buffer is copied into a zeroed array, so the copy ends in a zero.
        // le_drop_accent works on this copy and reports a change through kWorkAccentsDropped;
        // without that bit a second split would see the same word.
        std::memcpy(plain, r->word, LE_WORD_BUFFER - 1);
        le_drop_accent(plain, 3, r);
        *next = kStepFinal;
        if (!(fWork->work_flags & kWorkAccentsDropped)) return LE_NOT_FOUND;
        // le_compound_split takes its text from the request, so the accentless copy is put there
        // for one call. The typed word goes back before the result is examined, which covers both
        // outcomes.
        char given[LE_WORD_BUFFER];
        std::memcpy(given, r->word, LE_WORD_BUFFER);
        std::memcpy(r->word, plain, LE_WORD_BUFFER);
        const int32_t split = le_compound_split(r);
        std::memcpy(r->word, given, LE_WORD_BUFFER);
        if (split == LE_NOT_FOUND) {
            fWork->work_flags &= static_cast<uint16_t>(~kWorkAccentsDropped);
            return LE_NOT_FOUND;
        }
        fSession->flag_word |= kSessionCorrected | kSessionCompound;
        fWork->work_flags |= kWorkAccentLookup;
        // The analysis may have written its own corrected form; the accentless word is offered
        // only if it has not.
        AddAlternative(fComp->corrected[0] ? fComp->corrected : plain, fWork);
        *next = kStepFound;
        return LE_ACCEPT_CORRECTED;
    }
    *next = kStepDone;
    return LE_NOT_FOUND;
}

int32_t TCompoundWord::OtherAnswer(int32_t answer, int* next) {
    LeRequest* r = fRequest;
    if (r->trailing_hyphen) fSession->flag_word |= kSessionCompound;
    if (fComp->state & LE_CS_CORRECTED) answer = LE_ACCEPT_CORRECTED;
    // Here the spelling at the break differs from the running text. The answer is rebuilt from the
    // session flag and so replaces the LE_ACCEPT_CORRECTED set just above: without
    // kSessionCorrected the word counts as found.
    if (fComp->state & (LE_CS_BREAK_ADDS | LE_CS_BREAK_DROPS)) {
        answer = Session(kSessionCorrected) ? LE_ACCEPT_CORRECTED : LE_FOUND;
        if (r->use_hyph_dict) {
            MarkMainJoint();
            le_compound_break_mask(BreakText(false), r);
        }
        *next = kStepFinal;
        return answer;
    }
    *next = answer == LE_ACCEPT_CORRECTED ? kStepFound : kStepFinal;
    return answer;
}

int32_t TCompoundWord::FoundByAnalysis(int32_t answer, int* next) {
    LeRequest* r = fRequest;
    *next = kStepFinal;
    // A corrected form was offered earlier; going on would add another.
    if (r->request_flags & kRqCompoundCorrected) {
        if (fComp->state & LE_CS_CORRECTED) answer = LE_ACCEPT_CORRECTED;
        return answer;
    }
    if (fComp->corrected[0] != '\0') {
        // When both state bits are set, dropping takes precedence and the adding flag is not set.
        if (fComp->state & LE_CS_BREAK_DROPS)
            r->answer_flags |= kAfVariantDrops;
        else if (fComp->state & LE_CS_BREAK_ADDS)
            r->answer_flags |= kAfVariantAdds;
        // This form matters only for hyphenation. It goes to hyph_form and not to the
        // alternatives, and kRqCompoundCorrected stays clear, so this branch alone does not turn
        // the word into a corrected one.
        if (fComp->state & LE_CS_HYPH_ONLY) {
            std::memcpy(r->hyph_form, fComp->corrected, LE_WORD_BUFFER);
            r->answer_flags |= kAfHyphForm;
        } else {
            // The corrected form is offered with the capitals of the word found.
            char offered[LE_WORD_BUFFER] = {};
            std::memcpy(offered, fComp->corrected, LE_WORD_BUFFER - 1);
            const auto n = static_cast<int32_t>(std::strlen(offered));
            const uint32_t* classes = fSession->dict->char_classes;
            // A word typed in capitals gets its correction in capitals. Otherwise the case pattern
            // of the first result is applied, and without results the form stays as the analysis
            // wrote it.
            if (fWork->query_case_class == LE_CASE_CAPITALS) {
                le_restore_capitals(offered, n, LE_CASE_CAPITALS, fWork->query_case_mask.w,
                                    LE_CASE_CAPITALS, classes);
            } else if (fWork->result_count > 0) {
                le_restore_capitals(offered, n, fWork->result_case_class[0],
                                    fWork->result_case_mask[0].w, fWork->result_case_class[0],
                                    classes);
            }
            // Has to precede the break mask below, since BreakText reads the first alternative as
            // soon as kSessionCorrected is set.
            AddAlternative(offered, fWork);
            r->request_flags |= kRqCompoundCorrected;
            fSession->flag_word |= kSessionCorrected;
        }
        if (r->trailing_hyphen) {
            if (fComp->tail_start > 0)
                r->request_flags |= kRqCompoundRemark;
            else
                fComp->state |= LE_CS_JOINT_REMARK;
        }
    }
    fSession->flag_word |= kSessionCompound;
    if (fComp->state & LE_CS_CORRECTED) answer = LE_ACCEPT_CORRECTED;
    if (r->use_hyph_dict) {
        MarkMainJoint();
        le_compound_break_mask(BreakText(true), r);
        if (!(r->request_flags & kRqCompoundCorrected))
            answer = Session(kSessionCorrected) ? LE_ACCEPT_CORRECTED : LE_FOUND;
    }
    // Neither part changes its spelling at a break, so FinalNotes has no form to look for and is
    // skipped.
    if (!((fComp->head_info | fComp->tail_info) & kInfoChangesAtBreak)) {
        *next = kStepDone;
        return Session(kSessionCorrected) ? LE_ACCEPT_CORRECTED : LE_FOUND;
    }
    return answer;
}

int32_t TCompoundWord::FinalNotes(int32_t answer) {
    LeRequest* r = fRequest;
    // A plain word found as typed needs no form and no compound mask when use_hyph_dict is set.
    if (answer == LE_FOUND && !Session(kSessionCompound) && r->use_hyph_dict) return answer;
    if (Session(kSessionCompound) || (r->request_flags & kRqCompoundCorrected)) {
        // The form's answer replaces the current one unless it is LE_NOT_FOUND or the word already
        // carries a remark, which must not be lost.
        const int32_t h = le_compound_hyph_form(r);
        if (h != LE_NOT_FOUND && answer != LE_ACCEPT_REMARK) answer = h;
    } else if ((fWork->work_flags & kWorkSpellingKinds) && answer != LE_NOT_FOUND &&
               !r->use_hyph_dict) {
        const int32_t h = le_hyph_spelling_form(r);
        if (h != LE_NOT_FOUND && answer != LE_ACCEPT_REMARK) answer = h;
    }
    if (answer == LE_NOT_FOUND) return answer;
    if (r->use_hyph_dict) {
        const bool hyph_only = (fComp->state & LE_CS_HYPH_ONLY) != 0;
        // The joint and part masks were made for another spelling, so their first words are
        // cleared before the mask is built anew for this text.
        if (hyph_only) {
            fComp->joint_mask.w[0] = 0;
            fComp->parts_hyph_mask.w[0] = 0;
            r->answer_flags |= kAfVariantDrops;
        }
        const char* first = FirstAlternative(fWork);
        const char* text = Session(kSessionCorrected) && first ? first : r->word;
        le_compound_break_mask(text, r);
        if (Session(kSessionCompound) && hyph_only) {
            le_compound_break_mask(text, r);
            r->answer_flags |= kAfVariantDrops;
        }
    } else if (!fWork->found_mask.empty() &&
               ((r->answer_flags & kAfChecked) || !(r->answer_flags & kAfHyphForm))) {
        // Without use_hyph_dict the found mask survives only when kAfHyphForm is set and
        // kAfChecked is not.
        fWork->found_mask = LeMask{};
    }
    return answer;
}

} // namespace

// Entry point. A missing session, compound or work area gives LE_NOT_FOUND, the same answer as an
// unknown word.
int32_t le_verify_compound_word(LeRequest* request) {
    LeSession* session = le_session_of(request);
    if (!session || !session->compound || !session->work) return LE_NOT_FOUND;
    return TCompoundWord(request).Run();
}

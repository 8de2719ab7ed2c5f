// The service's word operations: verifying a word, building and fetching its alternatives, the
// parts the engine split off it, and the break codes of a word for hyphenation.
#include "text/linguistics/ling_service.h"

#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/ling_sessions.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kTypographicApostrophe = 0x92;
constexpr uint8_t kApostrophe = 0x27;
constexpr uint8_t kNoBreakSpace = 0xA0;
// The base values are compared with the low byte of a language code, so 0x0105 and 0x0005 are
// treated alike.
constexpr uint8_t kBaseFrench = 5;
constexpr uint8_t kBaseEnglish = 7;
constexpr uint8_t kBaseGerman = 6;
constexpr uint8_t kBaseDutch = 10;
constexpr int kPasteTextLimit = 123;

// Works in place up to the NUL and keeps the length, so break positions stay valid. The cast is
// needed where char is signed: 0x92 would read as -110 and never match.
void Replace(char* text, uint8_t from, uint8_t to) {
    for (; *text; ++text)
        if (static_cast<uint8_t>(*text) == from) *text = static_cast<char>(to);
}

// Position 0 is the highest bit of the first word; position 33 is 0x40000000 in the second.
// Positions outside 0 to 63 answer false.
bool MaskBit(const uint32_t mask[2], int32_t q) {
    return q >= 0 && q < 64 && (mask[q / 32] & (0x80000000u >> (q % 32))) != 0;
}

// Copies entry i of the request's alternative pool into text (which holds a whole pool); false
// when the entry's offset lies outside the pool.
bool PoolText(const LeRequest& request, int32_t i, char* text) {
    const int offset = le_alt_offset(request, i);
    if (offset < 0 || offset >= LE_POOL_SIZE) return false;
    // The copy can fill all of its range without a NUL, so the caller must pass a zeroed buffer.
    std::strncpy(text, request.alt_pool + offset, LE_POOL_SIZE - 1 - offset);
    return true;
}

} // namespace

// The difference in length selects the case: equal for a changed letter at the break, one longer
// for a letter that the break adds, one shorter for a letter that it drops. Any other difference
// writes nothing. The codes must come in zeroed, since the last case reads them back, and count is
// added to, not set.
void LingHyphenationCodes(const char* w, int32_t n, const char* h, int32_t hLength,
                          const uint32_t mask[2], uint8_t base, uint8_t* codes, int32_t* count) {
    if (hLength == n) {
        // Other languages get no codes here; Hyphenate then fills in their plain breaks from the
        // engine's mask.
        if (base != kBaseGerman && base != kBaseDutch) return;
        for (int32_t q = 0; q < n && q < kLingMaxWord; ++q) {
            // German "backen" with the form "bakken" and a break at position 2: h[2] is 'k', so
            // codes[2] goes from 1 to 2. For Dutch it is the letter after the break that is
            // compared, and a difference gives 4.
            if (!MaskBit(mask, q)) continue;
            codes[q] = 1;
            ++*count;
            if (base == kBaseDutch && q < n - 1 && w[q + 1] != h[q + 1]) codes[q] = 4;
            if (base == kBaseGerman && (h[q] == 'k' || h[q] == 'K')) codes[q] = 2;
        }
    } else if (hLength == n + 1) {
        // A triple letter in the hyphenated form where the word has a double one.
        int32_t i = 0;
        // "Schiffahrt" (10) with the form "Schifffahrt" (11) stops at i = 4, the first f of the
        // three, so t is 5. The break at position 5 of the form is written as codes[4] = 3, a
        // break after the first f that doubles it. From then on s is 1, and letter 6 of the word
        // reads bit 7 of the mask.
        while (i < hLength - 3 && !(h[i] == h[i + 1] && h[i + 1] == h[i + 2]))
            ++i;
        if (i >= hLength - 3) return;
        const int32_t t = i + 1;
        int32_t s = 0;
        for (int32_t j = 0; j < n && j < kLingMaxWord; ++j) {
            if (!MaskBit(mask, j + s)) continue;
            if (j == t) {
                if (j >= 1) codes[j - 1] = 3;
                s = 1;
            } else {
                codes[j] = base == kBaseGerman && w[j] != h[j + s] ? 2 : 1;
            }
            ++*count;
        }
    } else if (n == hLength + 1) {
        // k counts the letters of the word that the form lacks. "omaatje" with the form "omatje"
        // and a break at position 2 first sets codes[2] to 1; at i = 3 the letters differ, so the
        // break moves on to codes[3] with code 5, and count stays 1. With no break just before the
        // differing letter but one on it, the code becomes 6.
        int32_t k = 0;
        for (int32_t i = 0; i < hLength && i < kLingMaxWord; ++i) {
            if (MaskBit(mask, i)) {
                codes[i] = 1;
                ++*count;
            }
            if (w[i + k] != h[i]) {
                if (i >= 1 && codes[i - 1] != 0) {
                    codes[i - 1] = 0;
                    codes[i] = 5;
                } else if (codes[i] != 0) {
                    codes[i] = 6;
                }
                ++k;
            }
        }
    }
}

int32_t CLingService::Verify(const uint8_t* text, int32_t length, uint16_t language, int32_t) {
    // Without dictionaries every word is right, as before any was installed.
    if (!HasDictionaries() || !text || length <= 0) return 0;
    // The other overload changes the word in place and reads it up to its NUL, hence a zeroed,
    // writable copy with room to spare. Bytes beyond kLingMaxWord are left out.
    char word[kLingMaxWord + 2] = {};
    std::memcpy(word, text, static_cast<size_t>(std::min(length, kLingMaxWord)));
    return Verify(word, length, language, false);
}

int32_t CLingService::Verify(const std::string& word, uint16_t language) {
    char buffer[kLingMaxWord + 2] = {};
    word.copy(buffer, kLingMaxWord);
    return Verify(buffer, static_cast<int32_t>(std::strlen(buffer)), language, true);
}

int32_t CLingService::Verify(char* word, int32_t, uint16_t language, bool keepAnalysis) {
    // In a language that cannot be served every word is accepted, so a missing dictionary does not
    // mark a whole text as wrong.
    if (ChangeLanguage(language) == kLingLanguageUnavailable) return 0;
    // Words the user accepted for this run.
    if (!fSessionWords.empty() && fSessionWords.count(word)) return 0;
    uint16_t current = 0;
    LeRequest* request = GetCurrentSession(&current, nullptr);
    if (!request) return 0;
    const uint8_t base = static_cast<uint8_t>(current & 0xFF);
    char copy[LE_WORD_BUFFER * 4] = {};
    const bool converted = base == kBaseFrench || base == kBaseEnglish;
    // The engine gets the plain apostrophe for these two languages. The copy puts the caller's own
    // characters back after the call.
    if (converted) {
        std::strncpy(copy, word, sizeof copy - 1);
        Replace(word, kTypographicApostrophe, kApostrophe);
    }
    request->command = LE_CMD_VERIFY;
    request->use_hyph_dict = 0;
    request->trim_punctuation = 1;
    // The mark is used up by one word. Without the reset, the last word of one paragraph would
    // still stand as the word before the first of the next.
    if (fParagraphStart) {
        request->previous_word[0] = '\0';
        fParagraphStart = false;
    }
    char before[LE_WORD_BUFFER], after[LE_WORD_BUFFER];
    // The dispatch may overwrite the parts split off the last document word. PrepareForPaste still
    // needs them for the replacement the user is typing, so they are set aside and put back.
    if (keepAnalysis) {
        std::memcpy(before, request->analysis_text_a, sizeof before);
        std::memcpy(after, request->analysis_text_b, sizeof after);
    }
    int32_t result = le_dispatch(word, request);
    if (keepAnalysis) {
        std::memcpy(request->analysis_text_a, before, sizeof before);
        std::memcpy(request->analysis_text_b, after, sizeof after);
    }
    if (result == LE_ACCEPT_PREPARED) result = 0;
    if (converted) std::strcpy(word, copy);
    if (result == LE_FOUND) result = 0;
    // Prepared and found words have become 0 by now, so only an accepted word is reported as
    // repeated, and a rejected one keeps its verdict. The repeat is tested before the exclusion
    // and wins when both flags are set.
    if ((result == 0 || result == LE_ACCEPT_CORRECTED) && (request->request_flags & LE_RQ_REPEATED))
        return kLingRepeatedWord;
    if (request->request_flags & LE_RQ_EXCLUDED_MET) return kLingExcludedWord;
    return result;
}

void CLingService::BuildAlternatives() {
    LeRequest* request = GetCurrentSession(nullptr, nullptr);
    if (!request) return;
    // Set once; each LE_FOUND asks for another round on the same request, and the first other
    // answer ends the loop. The results gather in the request's pool, so this must run after
    // Verify and before GetAlternative.
    request->command = LE_CMD_ALT_START;
    while (le_dispatch("", request) == LE_FOUND) {
    }
}

std::string CLingService::GetAlternative(int32_t index, bool* excluded, bool withHyphens) const {
    uint16_t language = 0;
    const LeRequest* request = GetCurrentSession(&language, nullptr);
    if (excluded) *excluded = false;
    if (language == 0 || !request || index < 1 || index > request->alt_count) return {};
    char text[LE_POOL_SIZE + LE_MAX_WORD] = {};
    if (!PoolText(*request, index - 1, text)) return {};
    // Break masks and exclusions of candidates come from the personal dictionaries, which are
    // not open yet: no alternative carries either.
    const uint8_t base = static_cast<uint8_t>(language & 0xFF);
    // Reverses the conversion made in Verify, so that a suggestion carries the typographic
    // apostrophe; with hyphens asked for, the text stays as the engine gave it.
    if (!withHyphens && (base == kBaseFrench || base == kBaseEnglish))
        Replace(text, kApostrophe, kTypographicApostrophe);
    return text;
}

std::vector<std::string> CLingService::FindWords(const std::string& text, uint16_t language,
                                                 bool anagram, int16_t shortest) {
    std::vector<std::string> found;
    if (text.empty()) return found;
    // The search borrows the language's session: the language current before, and the session
    // as the last check left it (its word's analysis, its alternatives, which the spelling
    // dialog may still read), are both as they were afterwards.
    struct TBorrowed {
        explicit TBorrowed(TState* s) : state(s), current(s->current) {}
        ~TBorrowed() {
            // Runs at every return. The request is set only after its copy has been taken, so a
            // return before that does not write an empty block over a session.
            if (request) *request = saved;
            state->current = current;
        }
        TBorrowed(const TBorrowed&) = delete;
        TBorrowed& operator=(const TBorrowed&) = delete;
        TState* state;
        const int32_t current;
        LeRequest* request = nullptr;
        LeRequest saved{};
    } borrowed(State());
    if (ChangeLanguage(language) != 0) return found;
    uint16_t current = 0;
    LeRequest* request = GetCurrentSession(&current, nullptr);
    if (!request) return found;
    borrowed.saved = *request;
    borrowed.request = request;
    const uint8_t base = static_cast<uint8_t>(current & 0xFF);
    const bool converted = base == kBaseFrench || base == kBaseEnglish;
    // The main dictionary's words first, then those of the personal dictionaries that it does
    // not hold.
    const uint32_t commands[2] = {anagram ? LE_CMD_ANAGRAM : LE_CMD_PATTERN,
                                  anagram ? LE_CMD_USER_ANAGRAM : LE_CMD_USER_PATTERN};
    for (const uint32_t command : commands) {
        char word[LE_WORD_BUFFER] = {};
        text.copy(word, kLingMaxWord);
        if (converted) Replace(word, kTypographicApostrophe, kApostrophe);
        const auto length = static_cast<int16_t>(std::strlen(word));
        request->command = command;
        request->use_hyph_dict = 0;
        request->trim_punctuation = 1;
        // For an anagram of 7 letters, shortest 4 passes 4, while 0, 7 or 9 passes 7, which asks
        // for all letters. A pattern passes 0.
        request->anagram_param =
            anagram ? (shortest > 0 && shortest < length ? shortest : length) : 0;
        // Goes on to the next command instead of returning, since the personal dictionaries may
        // have a word where the main one has none.
        if (le_dispatch(word, request) != LE_FOUND) continue;
        for (int32_t i = 0; i < request->alt_count && i < LE_POOL_MAX; ++i) {
            char entry[LE_POOL_SIZE + LE_MAX_WORD] = {};
            if (!PoolText(*request, i, entry) || !entry[0]) continue;
            if (converted) Replace(entry, kApostrophe, kTypographicApostrophe);
            // Compared after the apostrophes are converted, in the form the caller gets; a
            // duplicate keeps its first place.
            if (std::find(found.begin(), found.end(), entry) == found.end())
                found.emplace_back(entry);
        }
    }
    return found;
}

std::string CLingService::GetCurrentWord() const {
    const LeRequest* request = GetCurrentSession(nullptr, nullptr);
    if (!request) return {};
    // The length is bounded by the buffer, so a word that fills it without a NUL is not read past
    // its end.
    return std::string(request->word, strnlen(request->word, LE_WORD_BUFFER));
}

std::string CLingService::PrepareForPaste(const std::string& text) const {
    const LeRequest* request = GetCurrentSession(nullptr, nullptr);
    if (text.empty() || !request) return text;
    const std::string before(request->analysis_text_a,
                             strnlen(request->analysis_text_a, LE_WORD_BUFFER));
    const std::string after(request->analysis_text_b,
                            strnlen(request->analysis_text_b, LE_WORD_BUFFER));
    if (before.empty() && after.empty()) return text;
    // With "(" and ")." split off the checked word, "word" comes back as "(word).". The limit
    // applies only here: a text with nothing to add is returned whole.
    return before + text.substr(0, kPasteTextLimit) + after;
}

int32_t CLingService::Hyphenate(const uint8_t* word, int32_t length, uint8_t* kinds,
                                int16_t minimum, uint16_t language) {
    // Cleared before the first return, so every early answer leaves the caller with no hyphenation
    // points instead of old ones.
    if (kinds && length > 0) std::memset(kinds, 0, static_cast<size_t>(length));
    // Without dictionaries no word has a hyphenation point, as before any was installed.
    if (!HasDictionaries() || !word || length <= 0) return 0;
    char text[kLingMaxWord + 2] = {};
    const int32_t n = std::min(length, kLingMaxWord);
    std::memcpy(text, word, static_cast<size_t>(n));
    THyphenateInfo info{};
    const int32_t answer = Hyphenate(text, n, &info, minimum, language);
    // An unavailable language leaves kinds zeroed. After another failure the codes are still
    // copied, as some parts of the text may have been hyphenated.
    if (answer == kLingLanguageUnavailable) return answer;
    if (kinds) std::memcpy(kinds, info.codes, static_cast<size_t>(n));
    return answer == 0 ? 0 : answer;
}

int32_t CLingService::Hyphenate(char* text, int32_t length, THyphenateInfo* info,
                                int16_t minimumLength, uint16_t language) {
    std::memset(info, 0, sizeof *info);
    info->length = length;
    const int32_t changed = ChangeLanguage(language);
    uint16_t current = 0;
    bool hyphenation = false;
    LeRequest* request = GetCurrentSession(&current, &hyphenation);
    if (changed != 0) return changed;
    if (!hyphenation) {
        if (fState && fState->current >= 0) {
            // The problem is told once. The record stays usable: its words are still verified.
            TLingDict& dict = fState->dicts[fState->current];
            if (!(dict.flags & kDictUserInformed)) {
                dict.flags |= kDictUserInformed;
                // The flag is put on a copy, just to make TellUserTheProblem choose the
                // hyphenation headline. On the record itself it would count as unusable, and
                // ChangeLanguage would then refuse spelling too. The told mark does go on the
                // record.
                TLingDict told = dict;
                told.flags |= kDictNoHyphenation;
                TellUserTheProblem(dict.language, &told);
            }
        }
        return kLingLanguageUnavailable;
    }
    if (current == 0 || !request) return 0;
    const uint8_t base = static_cast<uint8_t>(language & 0xFF);
    const int32_t total =
        std::min<int32_t>(static_cast<int32_t>(strnlen(text, kLingMaxWord)), kLingMaxWord);
    int32_t result = 0;
    // No-break spaces divide the text into parts hyphenated one by one. In "ab", space, "cd" the
    // parts start at 0 and 3, and start is added to the codes so that they stay relative to the
    // whole text.
    for (int32_t start = 0; start < total;) {
        int32_t end = start;
        while (end < total && static_cast<uint8_t>(text[end]) != kNoBreakSpace)
            ++end;
        // The part is ended in place and the byte put back afterwards, so the text must be
        // writable, including the byte just behind its last character.
        const char saved = text[end];
        text[end] = '\0';
        char part[kLingMaxWord + 2] = {};
        std::memcpy(part, text + start, static_cast<size_t>(end - start));
        if (end - start >= minimumLength) {
            if (base == kBaseFrench) Replace(part, kApostrophe, kTypographicApostrophe);
            if (base == kBaseEnglish) Replace(part, kTypographicApostrophe, kApostrophe);
            request->command = LE_CMD_HYPHENATE;
            request->use_hyph_dict = 1;
            const int32_t answer = le_dispatch(part, request);
            // The engine can also clear use_hyph_dict during the call, which counts as no result.
            // The loop goes on with the next part, and the last such answer is the one returned.
            if (request->use_hyph_dict == 0 || answer != LE_FOUND) {
                result = answer;
            } else {
                uint8_t* codes = info->codes + start;
                const int32_t n = request->word_len;
                // The changed spellings are coded first. The plain pass below fills only positions
                // that are still 0, so it neither overwrites a code of 2 to 6 nor counts a break
                // twice.
                if (request->answer_flags & LE_AF_HYPH_FORM) {
                    const uint32_t mask[2] = {request->hyph_form_mask[0],
                                              request->hyph_form_mask[1]};
                    LingHyphenationCodes(
                        request->word, n, request->hyph_form,
                        static_cast<int32_t>(strnlen(request->hyph_form, LE_WORD_BUFFER)), mask,
                        base, codes, &info->count);
                }
                // Positions in hyphen_mask are taken out: found 0xA0000000 with hyphen 0x20000000
                // leaves 0x80000000, a break at position 0 only.
                const uint32_t found[2] = {request->found_mask[0] & ~request->hyphen_mask[0],
                                           request->found_mask[1] & ~request->hyphen_mask[1]};
                for (int32_t p = 0; p < n && start + p < kLingMaxWord; ++p) {
                    if (MaskBit(found, p) && codes[p] == 0) {
                        codes[p] = 1;
                        ++info->count;
                    }
                }
            }
            request->use_hyph_dict = 0;
        }
        text[end] = saved;
        start = end + 1;
    }
    return result;
}

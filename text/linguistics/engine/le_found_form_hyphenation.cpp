// The hyphenation of a word form that the main dictionary found: its break points, and the
// spelling it takes where it is broken (German "ck" broken as "k-k" in the older rules, three
// equal consonants at a joint), taken from the session's hyphenation dictionary.
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_hyphenation.h"
#include "text/linguistics/engine/le_records.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kAfVariantDrops = 0x02;
constexpr uint8_t kAfVariantAdds = 0x04;
constexpr uint16_t kInfoSpellingDrops = 0x40;
constexpr unsigned char kSharpS = 0xDF;
constexpr unsigned char kYDiaeresis = 0xFF;
constexpr unsigned char kCaseBit = 0x20;

// Raises or lowers one letter of the engine's character set; other characters stay.
char Raised(char c, const uint32_t* classes) {
    const auto u = static_cast<unsigned char>(c);
    if (!(le_class(classes, c) & LE_CC_LOWER) || u == kSharpS || u == kYDiaeresis) return c;
    return static_cast<char>(u & ~kCaseBit);
}

char Lowered(char c, const uint32_t* classes) {
    if (!(le_class(classes, c) & LE_CC_UPPER)) return c;
    return static_cast<char>(static_cast<unsigned char>(c) | kCaseBit);
}

} // namespace

bool le_hyphenate_found_form(const char* form, int32_t length, bool capital_first,
                             LeRequest* request) {
    LeSession* session = le_session_of(request);
    if (!session || !session->work || !form) return false;
    LeHyphenator* block = le_hyphenator_of(session);
    if (!block || !block->pattern_record) return false;
    LeWork* work = session->work;
    const uint32_t* classes = session->dict && session->dict->char_classes
                                  ? session->dict->char_classes
                                  : le_char_table(request->language);
    if (!classes) classes = le_char_table(0);
    const auto n = static_cast<size_t>(std::clamp<int32_t>(
        static_cast<int32_t>(strnlen(form, static_cast<size_t>(std::max(length, 0)))), 0,
        LE_MAX_WORD));
    char text[LE_WORD_BUFFER] = {};
    std::memcpy(text, form, n);
    bool raised = false;
    if (capital_first && n > 0) {
        const char c = Raised(text[0], classes);
        raised = c != text[0];
        text[0] = c;
    }
    block->command = LE_HY_HYPHENATE;
    if (le_hyphenate(text, block) != LE_DONE) return false;
    work->found_mask.w[0] = block->breaks[0];
    work->found_mask.w[1] = block->breaks[1];
    if (!block->changed) return true;
    char spelling[LE_WORD_BUFFER] = {};
    std::memcpy(spelling, block->spelling, LE_MAX_WORD);
    if (raised) spelling[0] = Lowered(spelling[0], classes);
    request->answer_flags |=
        (work->chosen_flags & kInfoSpellingDrops) ? kAfVariantDrops : kAfVariantAdds;
    request->answer_flags |= LE_AF_HYPH_FORM;
    std::memcpy(request->hyph_form, spelling, sizeof request->hyph_form);
    request->hyph_form_mask[0] = block->spelling_breaks[0];
    request->hyph_form_mask[1] = block->spelling_breaks[1];
    return true;
}

/*
 * Builds a table of class bits per byte value for each built-in character set and offers the
 * low-level text steps that read such tables: trimming marks off a word, testing for digits and
 * spotting doubled marks. The tables are parsed once from text lists and then only read, so a
 * caller fetches one by language and passes it on as `classes`. Separator marking and the hash
 * functions need no table: the first fills position masks counted from the start of the word, the
 * others turn a text into a check value and a slot in a table of four-byte entries.
 */
#include "text/linguistics/engine/le_char_classes.h"

#include "text/linguistics/engine/le_request.h"

#include <cstdlib>
#include <cstring>

namespace {

// The members of each class bit in the four built-in character sets, as byte values in
// hexadecimal with inclusive ranges: set A (most Latin languages), B, C (Cyrillic), D (Greek).
struct TClassMembers {
    uint32_t bit;
    const char* sets[4];
};

// A byte may appear in several rows and then carries several bits, so the order of the rows does
// not matter. Every token must be a hexadecimal number or a range, with a space between tokens,
// also where a literal is split over two lines: the parser moves on only by what strtol can read.
constexpr TClassMembers kMembers[] = {
    {0x8, {"", "", "", "9B-9D A0 A3 A7-A9 AE-AF B3-B4 BB-BD C0 C3 C7-C9 CE-CF D3-D4"}},
    {0x10,
     {"21-22 27 29 2C 2E 3A-3C 3E-3F 5D 7D 85 8B 91-94 97 9B AB BB",
      "21 29 2C 2E 3A-3B 3F 5D 85 8D 8F A1-A4 AB", "21 29 2C 2E 3A-3B 3F 5D 92 94 97 9D BD",
      "21-22 29-2A 2C-2D 3A-3B 5D 7D 84-85 8C 93-94 98 D8 DA DC DE E0"}},
    {0x20,
     {"22 27-28 3C 3E 5B 60 7B 82 84-85 8B 8F-91 93-94 97 9B A1 AB BB BF",
      "28 5B 82 84-85 8B 8D A1 A3 AF", "28 5B 91 93 97 9D B5",
      "22 28 2A 2D 5B 7B 85 8B DA DC-DD DF"}},
    {0x40, {"AA BA DF", "DF", "", ""}},
    {0x80,
     {"43-44 49 4C-4D 56 58 63-64 69 6C-6D 76 78", "", "",
      "43-44 49 4C-4D 56 58 63-64 69 6C-6D 76 78"}},
    {0x100, {"24 A2-A3 A8", "", "", "24 83 E3-E5"}},
    {0x200,
     {"21-2F 3A-40 5B-60 7B-7E 85 8C 91-94 96-97 A1-A4 A6-A9 AB-B4 B7-B8 BB BF",
      "21 28-29 2C-2E 3A-3B 3F 5B 5D 85 8C-8D", "21 28-29 2C-2E 3A-3B 3F 5B 5D 96-97 9D",
      "23-26 2A-2B 3C-40 5C 5E-60 7C 7E 80-89 8D-8E 90-94 96-97 D8 DA DC E1-E7"}},
    {0x400,
     {"00 09-0D 20-22 27-29 2C-2F 3A-3C 3E-3F 5B 5D 60 7B 7D 85 91-94 96-97 A1 AB BB BF",
      "00 09-0D 20-22 27-29 2C-2E 3A-3C 3E-3F 5B 5D 60 7B 7D 85 8C-8D",
      "00 09-0D 20-22 27-29 2C-2E 3A-3C 3E-3F 5B 5D 60 7B 7D 96-97 9D",
      "00 09-0D 20-22 27-29 2C-2F 3A-3B 5B 5D 7B 7D 85 8B-8C 98 DA DC-E0"}},
    {0x800, {"45 49 65 69 C8 E8", "45 49 65 69", "45 49 65 69", ""}},
    {0x1000, {"49 69", "49 69", "49 69", ""}},
    {0x2000,
     {"22 27-29 3C 3E 5B 5D 60 7B 7D 84 91-94 A1 AB BB BF", "22 27-29 3C 3E 5B 5D 60 7B 7D",
      "22 27-29 3C 3E 5B 5D 60 7B 7D", "22 27-29 5B 5D 7B 7D 8B-8C DD-E0"}},
    {0x4000, {"C2 CA CE D4 DB E2 EA EE F4 FB", "", "", ""}},
    {0x8000, {"", "", "", "2C-2F"}},
    {0x10000, {"", "", "", "27 2E"}},
    {0x20000, {"C0 C8 CC D2 D9 E0 E8 EC F2 F9", "", "", ""}},
    {0x40000, {"A4 C4 CB CF D6 DC E4 EB EF F6 FC", "", "", ""}},
    {0x80000,
     {"41 45 49 4F 55 61 65 69 6F 75", "41 45 49 4F 55 61 65 69 6F 75",
      "41 45 49 4F 55 61 65 69 6F 75", ""}},
    {0x100000, {"00-1F 7F-81 83 86-8A 8D-8E 95 98 9A 9D-9E", "00-1F 7F", "00-1F 7F", "00-1F 7F"}},
    {0x200000,
     {"22 27 29-2A 2C-2E 3B 3E 5D 7D 92 94 96-97 AB BB",
      "22 27 29-2A 2C-2E 3B 3E 5D 7D 8C-8D 8F A1-A4 AB",
      "22 27 29-2A 2C-2E 3B 3E 5D 7D 92 94 96-97 BD", "22 27 29 2C-2D 3A 5D 7D 8C 98 DA DC DE E0"}},
    {0x400000,
     {"22 27-28 2A 2D 3C 5B 60 7B 84 91 93 96-97 A1 AB BB BF",
      "22 27-28 2A 2D 3C 5B 60 7B 82 84 8B-8D A1 A3 AF",
      "22 27-28 2A 2D 3C 5B 60 7B 91 93 96-97 B5", "22 27-28 2D 5B 7B 8B DA DC-DD DF"}},
    {0x800000, {"21 2E 3A 3F 97", "21 2E 3A 3F 8D", "21 2E 3A 3F 97", "21 2E 3B"}},
    {0x1000000,
     {"21-22 27-29 2C-2F 3A-3C 3E-3F 5B 5D 60 7B 7D 82 84-85 8B 8F-94 96-97 9B A1 AB BB BF",
      "21-22 27-29 2C-2E 3A-3C 3E-3F 5B 5D 60 7B 7D 82 84-85 8B-8D 8F A1-A4 AB AF",
      "21-22 27-29 2C-2E 3A-3C 3E-3F 5B 5D 60 7B 7D 91-94 96-97 9A-9D B1 B5 BD",
      "21-22 27-29 2C-2F 3A-3B 5B 5D 7B 7D 85 8B-8C 98 DA DC-E0"}},
    {0x2000000, {"09-0D 20", "09-0D 20", "09-0D 20", "09-0D 20"}},
    {0x4000000,
     {"9F B4 C1 C9 CD D3 DA E1 E9 ED F3 FA FF", "", "",
      "9A 9F A2 A5 AC B2 B7 BA BF C2 C5 CC D2 D7 FA FC"}},
    {0x8000000, {"30-39 B9 BC-BE", "30-39", "30-39", "30-39 8A 8F 95"}},
    {0x10000000,
     {"41 45 49 4F 55 61 65 69 6F 75 C0-C6 C8-CF D2-DD E0-E6 E8-EF F2-FD",
      "41 45 49 4F 55 61 65 69 6F 75",
      "41 45 49 4F 55 61 65 69 6F 75 81 8E A1 C0 C5 C8-C9 CE D3 DB DD-E0 E5 E8-E9 EE F3 FB FD-FF",
      "41 45 49 4F 55 61 65 69 6F 75 99-9A 9E-9F A1-A2 A4-A5 AB-AC B1-B2 B6-B7 B9-BA BE-BF C1-C2 "
      "C4-C5 CB-CC D1-D2 D6-D7 D9 DB F9-FC"}},
    {0x20000000,
     {"61-7A E0-FF", "61-7A B1 B3 B5-B6 B9-BC BE-BF E0-F6 F8-FE", "61-7A A0-AC AE-AF E0-FF",
      "61-7A B9-D7 F9-FD"}},
    {0x40000000,
     {"41-5A 9F C0-DE", "41-5A 91 93 95-96 99-9C 9E-9F C0-D6 D8-DE", "41-5A 80-8C 8E-8F C0-DF",
      "41-5A 99-B7 D9 DB"}},
    {0x80000000, {"48 68", "48 68", "48 68", ""}},
};

// Which built-in set serves each engine language (0 to 19).
constexpr int kSetOfLanguage[LE_LANGUAGE_COUNT] = {0, 1, 2, 0, 1, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 3, 0, 0, 1, 0};

// Starts from all zeros and ORs in one bit per row, so a byte that no row lists has no class at
// all.
struct TBuiltInTables {
    uint32_t sets[4][256] = {};
    TBuiltInTables() {
        for (const TClassMembers& row : kMembers) {
            for (int s = 0; s < 4; ++s) {
                const char* p = row.sets[s];
                while (*p) {
                    char* next = nullptr;
                    const long first = std::strtol(p, &next, 16);
                    long last = first;
                    // A '-' directly behind a number makes a range with both ends included:
                    // "9B-9D" marks 9B, 9C and 9D. A single number is a range of one.
                    if (*next == '-') last = std::strtol(next + 1, &next, 16);
                    for (long c = first; c <= last && c < 256; ++c)
                        sets[s][c] |= row.bit;
                    p = next;
                    while (*p == ' ')
                        ++p;
                }
            }
        }
    }
};

// strchr also finds the terminator of its list, so without the second test a zero byte would count
// as a mark.
bool IsMark(char c) {
    return std::strchr("!,.:;?", c) != nullptr && c != '\0';
}

// Whether c counts as a punctuation mark for the doubled-mark check.
bool CountsAsMark(char c, uint8_t language, const uint32_t* classes) {
    if (!IsMark(c)) return false;
    // Language 8 accepts these two marks whatever classes its table gives them.
    if (language == 8 && (c == '!' || c == '?')) return true;
    const uint32_t k = le_class(classes, c);
    return (k & LE_CC_PUNCT) && (k & LE_CC_SEPARATOR) &&
           (k & (LE_CC_MAY_CLOSE | LE_CC_SENTENCE_END)) && !(k & LE_CC_QUOTE_BRACKET);
}

// Reads a text for runs of marks: true when a different mark begins right after a run of
// exactly two. `final_run` and `final_mark` receive the run where the reading ends.
bool ScanRuns(const char* text, int length, bool backwards, uint8_t language,
              const uint32_t* classes, int* final_run, char* final_mark) {
    // "!!?" is reported when the '?' arrives, because the run before it is exactly two; "!!!?" is
    // not, as its run is three. Any other character resets the run. On a true answer the two
    // outputs are left unwritten, so callers may use them only after false.
    char mark = 0;
    int run = 0;
    for (int k = 0; k < length; ++k) {
        const char c = text[backwards ? length - 1 - k : k];
        if (!CountsAsMark(c, language, classes)) {
            mark = 0;
            run = 0;
        } else if (c == mark) {
            ++run;
        } else {
            if (run == 2) return true;
            mark = c;
            run = 1;
        }
    }
    *final_run = run;
    *final_mark = mark;
    return false;
}

} // namespace

// Languages served by the same set share one table. A language number out of range gives null,
// which the caller has to check for before using the table.
const uint32_t* le_char_table(uint8_t language) {
    static const TBuiltInTables tables; // built on first use, never freed
    if (language >= LE_LANGUAGE_COUNT) return nullptr;
    return tables.sets[kSetOfLanguage[language]];
}

// Cuts from the end first, then from the start, and answers with inclusive positions. `edges`
// records what stood directly beside the word and whether something was cut that is not usual
// there. LE_FAIL means that at most one character remains; the positions are set in that case too.
int32_t le_trim_word(const char* text, int16_t* start, int16_t* end, uint8_t* edges,
                     const uint32_t* classes) {
    const int n = static_cast<int>(std::strlen(text));
    *edges = 0;
    int e = n - 1;
    int s = 0;
    constexpr uint32_t kCut = LE_CC_PUNCT | LE_CC_SEPARATOR;
    // Stops at index 1, so the first character is never cut from this side; the test for e <= 0
    // below then catches texts with nothing behind it.
    while (e >= 1 && (le_class(classes, text[e]) & kCut)) {
        if (!(le_class(classes, text[e]) & (LE_CC_MAY_CLOSE | LE_CC_SENTENCE_END)))
            *edges |= LE_EDGE_CUT;
        --e;
    }
    if (e < n - 1) {
        // Only the mark next to the word counts: in "word)." that is the bracket, so no period is
        // noted. A double hyphen is not recorded as a hyphen. Reading text[e + 2] is in bounds, as
        // it is at worst the terminator.
        const char first_cut = text[e + 1];
        if (first_cut == '.')
            *edges |= LE_EDGE_PERIOD_AFTER;
        else if (first_cut == '\'')
            *edges |= LE_EDGE_APOSTROPHE_AFTER;
        else if (first_cut == '-' && text[e + 2] != '-')
            *edges |= LE_EDGE_HYPHEN_AFTER;
    }
    if (e <= 0) {
        *start = 0;
        *end = static_cast<int16_t>(e < 0 ? 0 : e);
        return LE_FAIL;
    }
    while (s < e && (le_class(classes, text[s]) & kCut)) {
        // In ".5" the point is cut like any other mark but does not raise LE_EDGE_CUT, even if its
        // class does not let it open a word.
        const bool point_before_digit =
            text[s] == '.' && (le_class(classes, text[s + 1]) & LE_CC_DIGIT);
        if (!(le_class(classes, text[s]) & LE_CC_MAY_OPEN) && !point_before_digit)
            *edges |= LE_EDGE_CUT;
        ++s;
    }
    if (s > 0) {
        const char last_cut = text[s - 1];
        if (last_cut == '\'')
            *edges |= LE_EDGE_APOSTROPHE_BEFORE;
        else if (last_cut == '-' && !(s >= 2 && text[s - 2] == '-'))
            *edges |= LE_EDGE_HYPHEN_BEFORE;
    }
    *start = static_cast<int16_t>(s);
    *end = static_cast<int16_t>(e);
    return s == e ? LE_FAIL : LE_DONE;
}

// Here `end` is exclusive, unlike the end position that le_trim_word gives. Mask positions count
// from `start`, and neighbours outside the span are not looked at.
int32_t le_mark_separators(const char* text, int start, int end, uint32_t hyphens[2],
                           uint32_t slashes[2], uint32_t dashes[2], uint32_t ellipses[2]) {
    hyphens[0] = hyphens[1] = slashes[0] = slashes[1] = 0;
    dashes[0] = dashes[1] = ellipses[0] = ellipses[1] = 0;
    bool in_ellipsis = false;
    for (int i = start; i < end; ++i) {
        const int p = i - start;
        const char c = text[i];
        if (c == '-') {
            // Each hyphen with another beside it is a dash: "a--b" sets dash bits 1 and 2, "a-b"
            // sets hyphen bit 1.
            const bool run =
                (i > start && text[i - 1] == '-') || (i + 1 < end && text[i + 1] == '-');
            le_mask_set(run ? dashes : hyphens, p);
        } else if (static_cast<unsigned char>(c) == 0x97) {
            le_mask_set(dashes, p);
        } else if (c == '/') {
            le_mask_set(slashes, p);
        }
        if (c == '.') {
            // An ellipsis needs three periods to begin but then takes in every period that follows
            // directly: "...." marks all four, ".." none.
            if (!in_ellipsis && i + 2 < end && text[i + 1] == '.' && text[i + 2] == '.')
                in_ellipsis = true;
            if (in_ellipsis) le_mask_set(ellipses, p);
        } else {
            in_ellipsis = false;
        }
    }
    return LE_DONE;
}

void le_check_doubled_marks(LeRequest* request, const uint32_t* classes) {
    const uint8_t language = request->language;
    const int word_len = request->word_len;
    int run = 0;
    char mark = 0;
    const char* after = request->analysis_text_b;
    // The text after the word is read backwards and the text before it forwards, so in both cases
    // the reading ends next to the word and `run` is the run that touches it. If the word's own
    // edge is the same mark, the run is really three long, as in "...", and is not flagged.
    if (ScanRuns(after, static_cast<int>(strnlen(after, LE_WORD_BUFFER)), true, language, classes,
                 &run, &mark) ||
        (run == 2 && !(word_len > 0 && request->word[word_len - 1] == mark))) {
        request->request_flags |= LE_RQ_DOUBLED_MARK;
        return;
    }
    const char* before = request->analysis_text_a;
    if (ScanRuns(before, static_cast<int>(strnlen(before, LE_WORD_BUFFER)), false, language,
                 classes, &run, &mark) ||
        (run == 2 && !(word_len > 0 && request->word[0] == mark)))
        request->request_flags |= LE_RQ_DOUBLED_MARK;
}

// An empty text answers 1, so a caller that needs at least one digit has to test for it
// separately.
int32_t le_all_digits(const char* text, const uint32_t* classes) {
    for (; *text; ++text)
        if (!(le_class(classes, *text) & LE_CC_DIGIT)) return 0;
    return 1;
}

// A rolling value modulo 32749 and the XOR of all its intermediate values. For "ab" the first goes
// from 97 to 97 * 256 + 98 = 24930, and the second is 97 ^ 24930 = 24835. An empty span gives 0
// for both.
void le_hash_text(const char* text, int first, int last, uint16_t* h1, uint32_t* h2) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t a = first <= last ? p[first] : 0;
    uint32_t b = a;
    for (int i = first + 1; i <= last; ++i) {
        // Multiplies by 256 without a division: 128 * 256 is 32768, which leaves 19 modulo 32749,
        // so the part above the low seven bits counts 19 times. The sum is at most 37612, and one
        // subtraction brings it back into range.
        a = (a >> 7) * 19 + (a & 0x7F) * 256 + p[i];
        if (a > 32748) a -= 32749;
        b ^= a;
    }
    *h1 = static_cast<uint16_t>(a);
    *h2 = b & 0x7FFF;
}

// Walks at most eleven entries and stops early at an empty one. LE_FOUND says only that the 15-bit
// check value matches, which different texts can share. `slot` stays at the last entry read, but
// is not written when there is no table or no whole entry.
int32_t le_hash_probe(const char* text, int first, int last, uint16_t* check, uint32_t* slot,
                      uint32_t table_bytes, const uint8_t* table) {
    uint16_t h1 = 0;
    uint32_t h2 = 0;
    le_hash_text(text, first, last, &h1, &h2);
    *check = h1;
    // Only whole entries are probed: a table whose size is no multiple of 4 ends before its
    // last partial entry.
    const uint32_t entries = table_bytes / 4;
    if (entries == 0 || !table) return LE_NOT_FOUND;
    const uint32_t last_index = entries - 1;
    uint32_t index = h2 & last_index;
    const uint32_t k = h1 & 7;
    // The step grows by 2k after each probe: with k = 2 the probes lie 0, 5, 14 and 27 entries
    // from the start. With k = 0 it stays 3. Whoever fills the table must follow the same
    // sequence.
    uint32_t step = 3 + k;
    for (int probe = 0; probe < 11; ++probe) {
        *slot = index;
        const uint8_t* e = table + 4 * index;
        // Entries are stored high byte first; the low 15 bits hold the check value, and a value of
        // 0 marks a free entry that ends the search.
        const uint32_t entry = (uint32_t(e[0]) << 24) | (e[1] << 16) | (e[2] << 8) | e[3];
        if (entry == 0) return LE_NOT_FOUND;
        if ((entry & 0x7FFF) == h1) return LE_FOUND;
        index += step;
        step += 2 * k;
        // A loop rather than one subtraction, because in a small table the step can be larger than
        // the number of entries.
        while (index > last_index)
            index -= entries;
    }
    return LE_NOT_FOUND;
}

/*
 * Converts between the engine's small data forms: hyphen positions as bit masks, string pools with
 * offset tables, "#"-separated dictionary lines, decimal numbers, bit buffers and a code tree
 * built from counts. Stripping and inserting hyphens share one mask layout, in which the top bit
 * of the first word stands for a break after the first character. The pools hold terminated
 * strings end to end, and a two-byte offset marks where each begins. Apart from the bit buffers,
 * results go into memory the caller supplies.
 */
#include "text/linguistics/engine/le_utilities.h"

#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"

#include <cstdlib>
#include <cstring>

namespace {

// Low byte first: 300 is stored as 0x2C, 0x01.
int OffsetAt(const uint8_t* offsets, int i) {
    return offsets[2 * i] | (offsets[2 * i + 1] << 8);
}

void SetOffset(uint8_t* offsets, int i, int value) {
    offsets[2 * i] = static_cast<uint8_t>(value & 0xFF);
    offsets[2 * i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Compares text with a pool string over the longer of the two lengths.
bool SameString(const char* text, int32_t length, const char* stored) {
    const auto stored_len = static_cast<int32_t>(std::strlen(stored));
    if (stored_len != length) return false;
    return std::memcmp(text, stored, static_cast<size_t>(length)) == 0;
}

// The work area of le_insert_hyphens: 67 characters and the terminator, enough for the longest
// word the engine keeps with three break points; further breaks are dropped.
constexpr int kHyphenArea = 67;

} // namespace

int32_t le_insert_hyphens(char* word, const uint32_t mask[2], char hyphen) {
    char out[kHyphenArea + 1];
    // Works on a copy because the loop shifts the mask out at the top. "abcd" with mask[0] =
    // 0x40000000 becomes "ab-cd", answer 5. The buffer behind word needs room for the result, up
    // to 68 bytes.
    uint32_t m[2] = {mask[0], mask[1]};
    int o = 0;
    int w = 0;
    int p = 0; // position among the characters that are not hyphens
    for (int j = 0; word[j] != '\0' && j < LE_MAX_WORD; ++j) {
        // Hyphens already present are dropped and use up no mask bit.
        if (word[j] == hyphen) continue;
        if (o < kHyphenArea) out[o++] = word[j];
        if ((m[w] & 0x80000000u) && o < kHyphenArea) out[o++] = hyphen;
        m[w] <<= 1;
        if (p++ == 31) w = 1;
    }
    out[o] = '\0';
    std::memcpy(word, out, static_cast<size_t>(o) + 1);
    return o;
}

int32_t le_strip_hyphens(char* word, uint32_t mask[2], char hyphen) {
    mask[0] = mask[1] = 0;
    int i = 0;
    int w = 0;
    uint32_t bit = 0x80000000u;
    for (int j = 0; word[j] != '\0' && j < LE_MAX_WORD; ++j) {
        if (word[j] != hyphen) {
            // Stripping in place works because i never passes j.
            word[i++] = word[j];
            bit >>= 1;
            if (i == 32) {
                w = 1;
                bit = 0x80000000u;
            }
        } else if (i == 32) {
            // After character 32 the state has already moved to the second word, where bit << 1
            // would shift out to 0; this break is the first word's last bit.
            mask[0] |= 0x00000001u;
        } else if (i > 0) {
            // bit is already one place past the last character kept. In "ab-cd" it is 0x20000000
            // at the hyphen, so 0x40000000 is stored. A leading hyphen leaves no mark, and two in
            // a row mark the same break.
            mask[w] |= bit << 1;
        }
    }
    word[i] = '\0';
    return i;
}

int32_t le_pool_reset(int16_t* count, int16_t* used, char* pool, uint8_t* first_offset) {
    *count = 0;
    *used = 0;
    SetOffset(first_offset, 0, 0);
    pool[0] = '\0';
    return LE_FOUND;
}

int32_t le_pool_add(const char* text, int32_t length, int16_t* count, int16_t* used,
                    int16_t maximum, int16_t size, char* pool, uint8_t* offsets) {
    // Room is checked before duplicates, so a full pool answers LE_FAIL even for a string it
    // already holds.
    if (*count >= maximum) return LE_FAIL;
    // The strict limit leaves a byte for the terminator: with size 10 and 4 used, 5 characters
    // still fit.
    if (length < 0 || *used + length >= size) return LE_FAIL;
    for (int i = 0; i < *count; ++i)
        if (SameString(text, length, pool + OffsetAt(offsets, i))) return LE_NOT_FOUND;
    SetOffset(offsets, *count, *used);
    ++*count;
    std::memcpy(pool + *used, text, static_cast<size_t>(length));
    pool[*used + length] = '\0';
    *used = static_cast<int16_t>(*used + length + 1);
    return LE_FOUND;
}

int32_t le_pool_add_work(const char* text, int32_t length, LeWork* work, int32_t duplicate_mode) {
    if (work->alt_count >= work->alt_capacity) return LE_FAIL;
    if (length < 0 || static_cast<uint32_t>(work->alt_used + length) >=
                          static_cast<uint32_t>(work->alt_pool_size))
        return LE_FAIL;
    // Mode 1 compares with the whole pool, mode 2 with the last string only, other modes with
    // none. In mode 2 an empty pool gives -1, which the loop raises to 0.
    const int from = duplicate_mode == 1   ? 0
                     : duplicate_mode == 2 ? work->alt_count - 1
                                           : work->alt_count;
    for (int i = from < 0 ? 0 : from; i < work->alt_count; ++i)
        if (SameString(text, length, work->pool + OffsetAt(work->offsets, i))) return LE_NOT_FOUND;
    SetOffset(work->offsets, work->alt_count, work->alt_used);
    ++work->alt_count;
    std::memcpy(work->pool + work->alt_used, text, static_cast<size_t>(length));
    work->pool[work->alt_used + length] = '\0';
    work->alt_used = static_cast<int16_t>(work->alt_used + length + 1);
    return LE_FOUND;
}

namespace {

bool EndsField(char c) {
    return c == '#' || c == '\0' || c == '\r' || c == '\n';
}

// Copies at most `limit` characters up to the end of the field; answers the count.
int CopyField(const char*& p, char* out, int limit) {
    // Leaves p on the character that ended the field, so the caller can tell "#" from the line's
    // end. out needs limit + 1 bytes.
    int n = 0;
    while (!EndsField(*p) && n < limit)
        out[n++] = *p++;
    while (!EndsField(*p))
        ++p; // the rest of an over-long field is dropped
    out[n] = '\0';
    return n;
}

} // namespace

int32_t le_split_text_line(const char* line, char* word, bool* annex, bool* mark, char* annex_text,
                           int32_t* annex_length, int32_t attribute_count, char* attributes) {
    *annex = false;
    *mark = false;
    // The only failure. A missing later field ends the split with LE_DONE and leaves its output
    // buffer untouched, so callers clear the buffers first.
    if (line[0] != '#') return LE_FAIL;
    const char* p = line + 1;
    CopyField(p, word, LE_MAX_WORD);
    if (*p != '#') return LE_DONE;
    ++p;
    if (*p == '1') *mark = true;
    if (*p == '\0' || p[1] != '#') return LE_DONE;
    p += 2;
    // With an attribute_count of 2, "#word#1#0A1F#text" gives attributes "0A1F" and annex "text";
    // with 0, the annex follows the mark directly.
    if (attribute_count != 0) {
        CopyField(p, attributes, 2 * attribute_count);
        if (*p != '#') return LE_DONE;
        ++p;
    }
    *annex = true;
    *annex_length = CopyField(p, annex_text, LE_ANNEX_MAX);
    return LE_DONE;
}

int32_t le_number_text(uint16_t value, char* text) {
    int n = 0;
    uint32_t v = value;
    // Digits come out lowest first, 307 as "703", and are then reversed. The loop runs at least
    // once so that 0 gives "0".
    do {
        text[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    text[n] = '\0';
    le_reverse_text(text, n);
    return n;
}

void le_reverse_text(char* text, int32_t length) {
    for (int32_t i = 0, j = length - 1; i < j; ++i, --j) {
        const char c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
}

LeBitBuffer* le_new_bit_buffer(int32_t size) {
    auto* buffer = static_cast<LeBitBuffer*>(std::calloc(1, sizeof(LeBitBuffer)));
    if (!buffer) return nullptr;
    // The buffer is zeroed and has 64 spare bytes behind the requested size; le_free_bit_buffer
    // releases both blocks.
    buffer->bytes = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size) + 64, 1));
    if (!buffer->bytes) {
        std::free(buffer);
        return nullptr;
    }
    buffer->bit = 0x80;
    return buffer;
}

void le_free_bit_buffer(LeBitBuffer* buffer) {
    if (!buffer) return;
    std::free(buffer->bytes);
    std::free(buffer);
}

int32_t le_build_code_tree(LeCodeNode nodes[LE_CODE_NODES]) {
    // The sentinel's count is above that of any node that can be picked, so it stands for "none
    // found". Sums are kept in 16 bits, so the leaf counts may total at most 65535.
    nodes[LE_CODE_SENTINEL].count = 0xFFFF;
    int n = LE_CODE_LEAVES;
    for (;;) {
        int smallest = LE_CODE_SENTINEL;
        int second = LE_CODE_SENTINEL;
        for (int i = 0; i < n; ++i) {
            if (nodes[i].count == 0) continue;
            // The old smallest moves to second place. On equal counts the lower index stays
            // smallest, so the same counts give the same tree.
            if (nodes[i].count < nodes[smallest].count) {
                second = smallest;
                smallest = i;
            } else if (nodes[i].count < nodes[second].count) {
                second = i;
            }
        }
        if (second == LE_CODE_SENTINEL || n >= LE_CODE_SENTINEL) break;
        // Counts 5, 2 and 1 first join 1 and 2 into 3, then 3 and 5 into the root with 8.
        nodes[n].count = static_cast<uint16_t>(nodes[smallest].count + nodes[second].count);
        nodes[n].first_child = static_cast<uint16_t>(smallest);
        nodes[n].second_child = static_cast<uint16_t>(second);
        // A zero count takes a joined node out of later rounds; its real count stays in
        // saved_count.
        nodes[smallest].saved_count = nodes[smallest].count;
        nodes[smallest].count = 0;
        nodes[second].saved_count = nodes[second].count;
        nodes[second].count = 0;
        ++n;
    }
    // With a single nonzero count no inner node is made and the root is node 256.
    nodes[n - 1].saved_count = nodes[n - 1].count;
    return n - 1;
}

// The loader of a hyphenation dictionary file: its header checked, then every table read into
// the block's pattern-table record. A read that delivers fewer bytes than asked is accepted (the
// rest of the zeroed table stays zero); only a read error fails.
#include "text/linguistics/engine/le_hyphenation.h"

#include "text/linguistics/engine/le_files.h"
#include "text/linguistics/engine/le_languages.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint8_t kSignature = 0x43; // "C"
constexpr uint32_t kPatternHighFlag = 1;
// Sizes and offsets are stored in 16 bits; a separate flag supplies the seventeenth by adding this
// base.
constexpr uint32_t kLongPatternBase = 65536;
constexpr uint8_t kOffsetHighBit = 0x80;
constexpr uint8_t kSkipBits = 0x7F;

// Adds its bit to those already set, so several causes can stand together, and returns LE_FAIL so
// that callers can pass it straight on.
int32_t Fail(LeHyphenator* block, uint8_t bit) {
    block->load_state |= bit;
    return LE_FAIL;
}

// Reads count bytes into buffer; a short read is accepted.
bool ReadInto(int32_t file, uint32_t count, uint8_t* buffer) {
    if (count == 0) return true;
    int32_t read = 0;
    const int32_t answer = count > static_cast<uint32_t>(LE_LONG_TRANSFER)
                               ? le_file_read_long(file, static_cast<int32_t>(count), buffer, &read)
                               : le_file_read(file, static_cast<int32_t>(count), buffer, &read);
    // A count of 0 read, as at the end of the file, still passes.
    return answer == LE_DONE && read >= 0;
}

// Nothing seeks, so the order of these reads is the file's layout: text, letter table, byte table,
// then the optional extra table. Moving one would shift all that follow.
int32_t ReadTables(int32_t file, LeHyphenator* block, uint8_t* temporary) {
    LeHyphTables* t = block->pattern_record;
    // The table was allocated one byte larger than its share of the file; that last byte is never
    // read into and stays zero.
    const auto text_size = static_cast<uint32_t>(t->text_table.size() - 1);
    if (!ReadInto(file, text_size, t->text_table.data())) return Fail(block, LE_HY_LS_READ_FAILED);
    std::memset(temporary, 0, LE_HY_LETTER_TABLE_BYTES);
    if (!ReadInto(file, LE_HY_LETTER_TABLE_BYTES, temporary))
        return Fail(block, LE_HY_LS_READ_FAILED);
    // Each entry is stored low byte first: the bytes 0x34 0x12 give 0x1234.
    for (int i = 0; i < 256; ++i)
        t->letter_table[i] = static_cast<uint16_t>(temporary[2 * i] | (temporary[2 * i + 1] << 8));
    if (!ReadInto(file, LE_HY_BYTE_TABLE_BYTES, t->byte_table))
        return Fail(block, LE_HY_LS_READ_FAILED);
    if (t->extra_size > 0 && !ReadInto(file, t->extra_size, t->extra_table.data()))
        return Fail(block, LE_HY_LS_READ_FAILED);
    return LE_DONE;
}

// The index lies in the file as two parallel arrays of 3-byte items, first all keys, then all
// targets, with the pattern data behind them. Item k of both arrays makes up entry k.
int32_t ReadIndex(int32_t file, LeHyphenator* block) {
    LeHyphTables* t = block->pattern_record;
    const size_t count = t->index_count;
    std::vector<uint8_t> bytes(3 * count, 0);
    if (!ReadInto(file, static_cast<uint32_t>(bytes.size()), bytes.data()))
        return Fail(block, LE_HY_LS_READ_FAILED);
    for (size_t k = 0; k < count; ++k)
        std::memcpy(t->index[k].key, &bytes[3 * k], 3);
    // The buffer still holds the keys; without clearing it, a short second read would leave key
    // bytes to be taken for targets.
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    if (!ReadInto(file, static_cast<uint32_t>(bytes.size()), bytes.data()))
        return Fail(block, LE_HY_LS_READ_FAILED);
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* target = &bytes[3 * k];
        const uint8_t flags = target[2];
        // The third byte carries two values. With 0x85 the top bit adds 65536 to the 16-bit offset
        // and the low seven bits give a flag_length of 5.
        t->index[k].offset = le_be16(target) + ((flags & kOffsetHighBit) ? kLongPatternBase : 0);
        t->index[k].flag_length = flags & kSkipBits;
    }
    if (t->pattern_size > 0 && !ReadInto(file, t->pattern_size, t->pattern_data.data()))
        return Fail(block, LE_HY_LS_READ_FAILED);
    return LE_DONE;
}

} // namespace

// The version is not tested here; the loader does that itself before calling.
int32_t le_hyph_check_header(const uint8_t* header, uint8_t language) {
    if (header[0] != kSignature || le_be16(header + LE_HY_HDR_FILE_KIND) != LE_HY_FILE_KIND ||
        le_be16(header + LE_HY_HDR_FORMAT) != LE_HY_FORMAT ||
        header[LE_HY_HDR_LANGUAGE] != language)
        return LE_FAIL;
    return LE_DONE;
}

// Passes the caller's result through, so an exit can close and answer in one statement. A failed
// close turns even a success into a failure.
int32_t le_hyph_close(int32_t file, LeHyphenator* block, int32_t result) {
    if (le_file_close(file) != LE_DONE) return Fail(block, LE_HY_LS_CLOSE_FAILED);
    return result;
}

// Checks the header, sizes the tables from it, then reads them in file order. Once the file is
// open, each return goes through le_hyph_close; on failure load_state tells the cause, and the
// record may be partly filled.
int32_t le_hyph_load_patterns(LeHyphenator* block) {
    LeHyphTables* t = block->pattern_record;
    if (!t) return Fail(block, LE_HY_LS_NO_MEMORY);
    int32_t file = LE_NO_FILE;
    if (le_file_open(block->folder, block->name, &file, LE_OPEN_READ) != LE_DONE)
        return Fail(block, LE_HY_LS_OPEN_FAILED);
    uint8_t header[LE_HY_HEADER_SIZE] = {};
    if (!ReadInto(file, LE_HY_HEADER_SIZE, header))
        return le_hyph_close(file, block, Fail(block, LE_HY_LS_READ_FAILED));
    const uint16_t version = le_be16(header + LE_HY_HDR_VERSION);
    if ((version != 1 && version != 2) || le_hyph_check_header(header, block->language) != LE_DONE)
        return le_hyph_close(file, block, Fail(block, LE_HY_LS_NOT_HYPH_FILE));
    t->index_count = le_be16(header + LE_HY_HDR_INDEX_COUNT);
    t->left_min = le_be16(header + LE_HY_HDR_LEFT_MIN);
    t->right_min = le_be16(header + LE_HY_HDR_RIGHT_MIN);
    t->window = le_be16(header + LE_HY_HDR_WINDOW);
    t->extra_size = le_be16(header + LE_HY_HDR_EXTRA_SIZE);
    t->hyph_byte = header[LE_HY_HDR_HYPH_BYTE];
    const uint32_t text_size = le_be16(header + LE_HY_HDR_TEXT_SIZE);
    t->pattern_size = le_be16(header + LE_HY_HDR_PATTERN_SIZE);
    // The flag extends the 16-bit size: a stored 100 with the flag set means 65636 bytes.
    if (le_be16(header + LE_HY_HDR_PATTERN_HIGH) == kPatternHighFlag)
        t->pattern_size += kLongPatternBase;
    try {
        // The tables must have their sizes before any read, because the readers write straight
        // into them. Filling with zeros is also what gives a short read its zero remainder.
        t->text_table.assign(text_size + 1, 0);
        if (t->extra_size > 0) t->extra_table.assign(t->extra_size, 0);
        t->index.assign(t->index_count, LeHyphIndexEntry{});
        if (t->pattern_size > 0) t->pattern_data.assign(t->pattern_size, 0);
    } catch (const std::bad_alloc&) {
        return le_hyph_close(file, block, Fail(block, LE_HY_LS_NO_MEMORY));
    }
    uint8_t temporary[LE_HY_LETTER_TABLE_BYTES + 1] = {};
    // The index is read only after the tables succeed, as it starts where they end. The failing
    // reader has already set its bit, so a bare LE_FAIL is enough.
    if (ReadTables(file, block, temporary) != LE_DONE || ReadIndex(file, block) != LE_DONE)
        return le_hyph_close(file, block, LE_FAIL);
    return le_hyph_close(file, block, LE_DONE);
}

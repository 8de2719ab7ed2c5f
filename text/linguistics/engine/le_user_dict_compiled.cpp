#include "text/linguistics/engine/le_user_dict_compiled.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_files.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_user_dict.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_user_dict_text.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kLargestKey = 4;
constexpr int kPairNumbers = 6;

// Reads exactly count bytes at offset (from the dictionary's start) into out.
bool ReadAt(const LeUserDict* dict, uint32_t offset, uint32_t count, std::vector<uint8_t>* out) {
    const uint64_t at = uint64_t(dict->base_offset) + offset;
    if (at > INT32_MAX) return false;
    try {
        out->assign(count, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (count == 0) return true;
    int32_t read = 0;
    return le_file_seek(dict->file, static_cast<int32_t>(at), 0) == LE_DONE &&
           le_file_read(dict->file, static_cast<int32_t>(count), out->data(), &read) == LE_DONE &&
           read == static_cast<int32_t>(count);
}

// The length of a section between two offsets of the header, or false when they are reversed or
// the section does not fit in 16 bits.
bool SectionLength(uint32_t from, uint32_t to, uint16_t* length) {
    if (to < from || to - from > 0xFFFF) return false;
    *length = static_cast<uint16_t>(to - from);
    return true;
}

int32_t Load(LeUserDict* dict, bool handle_given, int32_t file) {
    LeCompiledImage* image = dict->image;
    if (handle_given) {
        if (file == LE_NO_FILE ||
            le_file_seek(file, static_cast<int32_t>(dict->base_offset), 0) != LE_DONE)
            return LE_FAIL;
        dict->file = file;
        dict->file_given = true;
    } else {
        if (le_file_open(dict->file_folder, dict->file_name, &file, LE_OPEN_READ) != LE_DONE)
            return LE_FAIL;
        dict->file = file;
        dict->file_given = false;
    }
    dict->dict.file = dict->file;
    std::vector<uint8_t> header;
    if (!ReadAt(dict, 0, LE_HEADER_SIZE, &header)) return LE_FAIL;
    const uint8_t* h = header.data();
    // A file that also carries the text header's mark at this place is no compiled dictionary.
    if (std::memcmp(h + LE_UDC_MARK_CHECK, LE_UD_COMPILED_MARK, LE_UDC_MARK_CHECK_LEN) == 0)
        return LE_FAIL;
    image->words_offset = le_be32(h + LE_UDC_WORDS_OFFSET);
    image->pairs_offset = le_be32(h + LE_UDC_PAIRS_OFFSET);
    image->index_offset = le_be32(h + LE_UDC_INDEX_OFFSET);
    image->table_offset = le_be32(h + LE_UDC_TABLE_OFFSET);
    image->counts_offset = le_be32(h + LE_UDC_COUNTS_OFFSET);
    image->counts_end = le_be32(h + LE_UDC_COUNTS_END);
    const uint64_t block_base = uint64_t(image->words_offset) + dict->base_offset;
    if (block_base > INT32_MAX) return LE_FAIL;
    dict->dict.block_base = static_cast<uint32_t>(block_base);
    if (dict->kind == LE_UD_KIND_COMPILED_PLAIN) {
        image->kind7_value = le_be32(h + LE_UDC_KIND7_VALUE);
        dict->flagged_count = h[LE_UDC_KIND7_FLAGGED];
    } else {
        dict->flagged_count = h[LE_UDC_FLAGGED];
        dict->tag = h[LE_UDC_TAG];
        dict->category = h[LE_UDC_CATEGORY];
        dict->entry_key_len = h[LE_UDC_KEY_BYTES];
        if (dict->entry_key_len > LE_UD_KEY_BYTES) return LE_FAIL;
    }
    uint8_t language = h[LE_UDC_LANGUAGE];
    if (language >= LE_LANGUAGE_COUNT) language = 0;
    dict->language = language;
    dict->dict.language = language;
    dict->dict.max_word_len = le_be16(h + LE_UDC_MAX_WORD_LEN);
    dict->dict.block_size = le_be16(h + LE_UDC_BLOCK_SIZE);
    dict->dict.block_count = static_cast<int16_t>(le_be16(h + LE_UDC_BLOCK_COUNT));
    dict->dict.key_len = h[LE_UDC_KEY_LEN];
    if (dict->dict.block_size < LE_UDC_MIN_BLOCK || dict->dict.block_size > LE_UDC_MAX_BLOCK ||
        dict->dict.block_count < 0 || dict->dict.key_len > kLargestKey)
        return LE_FAIL;
    if (image->pairs_offset < image->words_offset) return LE_FAIL;
    image->words_length = image->pairs_offset - image->words_offset;
    if (!SectionLength(image->pairs_offset, image->index_offset, &image->pairs_length) ||
        !SectionLength(image->counts_offset, image->counts_end, &image->counts_length))
        return LE_FAIL;
    image->index_length = le_be16(h + LE_UDC_INDEX_SIZE);
    image->table_length = LE_UDC_BYTE_TABLE;
    try {
        image->decode_buffer.assign(size_t(dict->dict.block_size) * 8, 0);
        dict->work.block_buffer.assign(dict->dict.block_size, 0);
        if (dict->kind == LE_UD_KIND_COMPILED && dict->flagged_count > 0) {
            const uint32_t m = dict->flagged_count;
            const uint32_t bytes = 3 * m / 8 + (m % 8 != 0 ? 1 : 0);
            image->exclusion_filter.assign(bytes, 0);
            image->filter_bits = static_cast<uint16_t>(8 * bytes);
        }
        image->tree.assign(LE_CODE_NODES, LeCodeNode{});
    } catch (const std::bad_alloc&) {
        return LE_FAIL;
    }
    if (!ReadAt(dict, image->pairs_offset, image->pairs_length, &dict->letter_pairs))
        return LE_FAIL;
    if (dict->letter_pairs.size() >= kPairNumbers) {
        const uint8_t* pairs = dict->letter_pairs.data();
        const int32_t a = le_be16(pairs), b = le_be16(pairs + 2), c = le_be16(pairs + 4);
        dict->pair_rows_start = a - 1;
        dict->pair_row_length = b;
        dict->pair_second_half = 2 * b + (a - 1);
        dict->pair_codes = c - 1;
    }
    if (!ReadAt(dict, image->index_offset, image->index_length, &dict->block_index)) return LE_FAIL;
    dict->dict.block_index = dict->block_index.empty() ? nullptr : dict->block_index.data();
    dict->dict.block_index_size = static_cast<uint32_t>(dict->block_index.size());
    if (!ReadAt(dict, image->table_offset, LE_UDC_BYTE_TABLE, &image->byte_table)) return LE_FAIL;
    std::vector<uint8_t> counts;
    if (!ReadAt(dict, image->counts_offset, image->counts_length, &counts)) return LE_FAIL;
    le_expand_symbol_counts(counts.data(), static_cast<int32_t>(counts.size()), image->tree.data());
    image->tree_root = static_cast<uint16_t>(le_build_code_tree(image->tree.data()));
    dict->dict.state = 0;
    dict->work.current_block = -1;
    dict->work.user_dict_work = 0;
    dict->dict.char_classes = le_char_table(language);
    if (!dict->dict.char_classes) return LE_FAIL;
    image->walk_block = image->walk_skip = image->walk_mode = 0;
    return LE_DONE;
}

} // namespace

void le_expand_symbol_counts(const uint8_t* counts, int32_t length, LeCodeNode* tree) {
    for (int i = 0; i < 256; ++i)
        tree[i].count = 0;
    int32_t at = 0;
    while (at + 1 < length) {
        const uint8_t first = counts[at];
        if (first == 0 && at != 0) break;
        const uint8_t last = counts[at + 1];
        at += 2;
        if (last < first) continue;
        for (int v = first; v <= last; ++v) {
            if (at >= length) break;
            tree[v].count = counts[at++];
        }
    }
    tree[256].count = 1;
}

int32_t le_user_dict_load_compiled(LeUserDict* dict, bool handle_given, int32_t file) {
    if (!dict || !dict->image) return LE_FAIL;
    return Load(dict, handle_given, file);
}

/*
 * Takes sizes and limits from a dictionary header, allocates the session's tables to match, and
 * fills them in one forward pass through the file: packed cache records, the tables, the text
 * section, then character and substitution classes where the version has them. No table carries
 * its own position, so a wrong size or order shifts everything behind it. FillCache hashes the
 * records into slots that le_cache_slot addresses. The dict ends up with bare pointers into the
 * session's vectors, which must not be resized while it is in use. Failures set a bit in
 * request->state and return LE_FAIL.
 */
#include "text/linguistics/engine/le_dictionary_tables.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_files.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The largest chunk of packed cache records read at once (whole records).
constexpr int32_t kCacheChunk = 65532;
// The most slots tried for one record. A record that finds no empty one among them is left out of
// the cache without an error.
constexpr int kCacheProbes = 10;

// The upper half of the third byte and the whole fourth byte do not count: 00 00 30 02 is still
// empty. Slots are zeroed when allocated, so they start out empty.
bool SlotEmpty(const uint8_t* slot) {
    return slot[0] == 0 && slot[1] == 0 && (slot[2] & 0x0F) == 0;
}

// Reads exactly table.size() bytes.
bool ReadTable(int32_t file, LeTable& table) {
    // An empty table takes no bytes from the file and counts as read. A short read is a failure
    // even if the call itself reports LE_DONE.
    if (table.empty()) return true;
    int32_t read = 0;
    return le_file_read(file, static_cast<int32_t>(table.size()), table.data(), &read) == LE_DONE &&
           read == static_cast<int32_t>(table.size());
}

// Enters the packed records of a chunk into the cache.
void FillCache(LeSession* session, const uint8_t* records, int32_t count, uint32_t* stored) {
    // Works as a mask only for a power of two. With no slots the loader asks for no records, so
    // this function is not reached.
    const uint32_t mask = session->cache_slots - 1;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + LE_CACHE_RECORD * i;
        // Joins 20 bits from three bytes: 0x12, 0x34, 0x56 give 0x12345, and with 8192 slots the
        // mask leaves 0x0345.
        uint32_t slot = ((uint32_t(r[1]) << 12) | (uint32_t(r[2]) << 4) | (r[3] >> 4)) & mask;
        // Repacks the record into the four bytes of a slot. With r[0] = 0x05, r[1] = 0x92 and r[3]
        // = 0x56 the first two are 0x0B and 0x26.
        const uint8_t value[4] = {static_cast<uint8_t>(((r[0] << 1) | (r[1] >> 7)) & 0xFF),
                                  static_cast<uint8_t>((((r[1] >> 3) & 0x0F) << 4) | (r[3] & 0x07)),
                                  r[4], r[5]};
        // The step grows by 2 * r[5] before each move. For r[5] = 2 it starts at 1, then the moves
        // are 5, 9 and 13, giving slots 5, 14 and 27 past the first. For r[5] above 3 the unsigned
        // start value wraps, and the first addition brings it back.
        uint32_t step = 3u - r[5];
        for (int probes = 1; probes <= kCacheProbes; ++probes) {
            // Once more than half the slots are taken, a record may not go deeper than the deepest
            // one stored so far; it is dropped instead. This keeps cache_probe_limit from growing
            // as the cache fills up.
            if (*stored > session->cache_slots / 2 && probes > session->cache_probe_limit) break;
            uint8_t* at = le_cache_slot(session, slot);
            if (SlotEmpty(at)) {
                std::memcpy(at, value, 4);
                if (probes > session->cache_probe_limit)
                    session->cache_probe_limit = static_cast<uint16_t>(probes);
                ++*stored;
                break;
            }
            step += 2u * r[5];
            slot = (slot + step) & mask;
        }
    }
}

} // namespace

// Returns null without a cache or for a slot out of range. In a cache of several blocks the upper
// bits choose the block and the lower 13 the slot in it: slot 20000 is in block 2 at index 3616,
// byte 14464. The shift and the mask assume blocks of 8192 slots, so LE_CACHE_BLOCK has to agree
// with them.
uint8_t* le_cache_slot(LeSession* session, uint32_t slot) {
    if (session->cache_blocks.empty() || slot >= session->cache_slots) return nullptr;
    if (session->cache_blocks.size() == 1) return session->cache_blocks[0].data() + 4 * slot;
    return session->cache_blocks[slot >> 13].data() + 4 * (slot & 0x1FFF);
}

// Expects the header in memory and a session with dict and work already in place, since none of
// them is checked for null. A failed load leaves the tables filled so far in the session.
int32_t le_load_dictionary_tables(int32_t file, const uint8_t* header, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeDict* dict = session->dict;
    LeWork* work = session->work;
    dict->block_size = le_be16(header + LE_HDR_BLOCK_SIZE);
    const uint16_t header_blocks = le_be16(header + LE_HDR_HEADER_BLOCKS);
    // Longer keys are cut to 4 bytes.
    dict->key_len = std::min<uint8_t>(header[LE_HDR_KEY_LEN], 4);
    dict->block_count = static_cast<int16_t>(le_be16(header + LE_HDR_BLOCK_COUNT));
    dict->max_word_len = le_be16(header + LE_HDR_MAX_WORD_LEN);
    dict->code_width = le_be16(header + LE_HDR_CODE_WIDTH);
    dict->section_h_size = le_be16(header + LE_HDR_H_SIZE);
    // The blocks start behind the header blocks: with 1024-byte blocks and 2 header blocks, at
    // byte 2048.
    dict->block_base = uint32_t(dict->block_size) * header_blocks;
    work->affix.affix_size = le_be16(header + LE_HDR_AFFIX_SIZE);
    session->cache_source_bytes = le_be32(header + LE_HDR_CACHE_BYTES);
    session->tables_version = le_be16(header + LE_HDR_TABLES_VERSION);
    session->value_714 = le_be16(header + LE_HDR_LIMIT_PEER);
    session->limit_712 = le_be16(header + LE_HDR_LIMIT);
    // The limit must lie above its peer value; 20 against 20 is replaced by 64.
    if (session->limit_712 <= session->value_714) session->limit_712 = 64;
    if (session->tables_version < LE_TABLES_OLDEST) {
        request->state |= LE_ST_OLD_TABLES;
        request->request_flags |= LE_RQ_NOT_OPEN;
        return LE_FAIL;
    }
    // A block count that does not fit a signed 16-bit number, or a code width the decoder does
    // not know, is no dictionary of this engine.
    if (dict->block_count < 0 ||
        (dict->code_width != 0 && (dict->code_width < 9 || dict->code_width > 12))) {
        request->state |= LE_ST_NOT_DICTIONARY;
        return LE_FAIL;
    }
    const uint32_t cache_size = request->cache_size;
    const uint16_t subst_size = le_be16(header + LE_HDR_SUBST_SIZE);
    // Rounds down to whole entries, while the table keeps its full size so that the read still
    // takes all its bytes.
    const uint32_t subst_count = subst_size / LE_SUBST_ENTRY;
    try {
        // All the tables are sized before the first body read, because ReadTable takes its byte
        // count from the size of the vector.
        session->block_index.assign(le_be16(header + LE_HDR_INDEX_SIZE), 0);
        session->affix_section.assign(work->affix.affix_size, 0);
        session->section_h.assign(dict->section_h_size, 0);
        session->section_i.assign(le_be16(header + LE_HDR_I_SIZE), 0);
        session->section_j.assign(le_be16(header + LE_HDR_J_SIZE), 0);
        session->section_k.assign(le_be16(header + LE_HDR_K_SIZE), 0);
        // The cache has a power-of-two number of 4-byte slots.
        session->cache_slots = cache_size / 4;
        // A cache_size of 65536 gives 16384 slots in two blocks. A size of 12000 gives 3000 slots,
        // which is no power of two, so the cache is switched off and the load goes on without it.
        if (session->cache_slots != 0 && (session->cache_slots & (session->cache_slots - 1)) == 0) {
            if (cache_size < LE_CACHE_BLOCK) {
                session->cache_blocks.assign(1, LeTable(cache_size, 0));
            } else {
                session->cache_blocks.assign(cache_size / LE_CACHE_BLOCK,
                                             LeTable(LE_CACHE_BLOCK, 0));
            }
        } else {
            session->cache_slots = 0;
        }
        session->substitutions.assign(subst_size, 0);
        session->subst_patterns.assign(subst_count, nullptr);
        session->subst_replacements.assign(subst_count, nullptr);
        session->section_m.assign(le_be16(header + LE_HDR_M_SIZE), 0);
        session->pass_table.assign(le_be16(header + LE_HDR_PASS_SIZE), 0);
        session->letter_pairs.assign(le_be16(header + LE_HDR_PAIRS_SIZE), 0);
        session->fragment_pool.assign(le_be16(header + LE_HDR_FRAGMENT_SIZE), 0);
        session->code_table.assign(le_be16(header + LE_HDR_CODE_SIZE), 0);
        session->length_table.assign(le_be16(header + LE_HDR_LENGTH_SIZE), 0);
        session->text_section.assign(size_t(le_be16(header + LE_HDR_TEXT_SIZE)) + 1, 0);
        session->attr_table.assign(le_be16(header + LE_HDR_ATTR_SIZE), 0);
    } catch (const std::bad_alloc&) {
        request->state |= LE_ST_NO_MEMORY;
        return LE_FAIL;
    }
    // The body follows the header blocks and the word blocks: 1024 * (2 + 500) puts it at byte
    // 514048. The seek takes a signed 32-bit position, hence the upper bound.
    const uint32_t body =
        uint32_t(dict->block_size) * (uint32_t(header_blocks) + uint32_t(dict->block_count));
    if (body > INT32_MAX || le_file_seek(file, static_cast<int32_t>(body), 0) != LE_DONE) {
        request->state |= LE_ST_SEEK_FAILED;
        return LE_FAIL;
    }

    // The word cache.
    uint32_t wanted = session->cache_source_bytes;
    // A cache no larger than the packed data gets at most one record per slot. With 16384 slots,
    // six-byte records and 120000 source bytes, 98304 are read and 21696 are skipped below.
    if (session->cache_slots == 0)
        wanted = 0;
    else if (cache_size <= session->cache_source_bytes)
        wanted = std::min<uint64_t>(wanted, uint64_t(session->cache_slots) * LE_CACHE_RECORD);
    wanted -= wanted % LE_CACHE_RECORD;
    {
        std::vector<uint8_t> chunk;
        try {
            chunk.resize(std::min<uint32_t>(wanted, kCacheChunk));
        } catch (const std::bad_alloc&) {
            request->state |= LE_ST_NO_MEMORY;
            return LE_FAIL;
        }
        uint32_t remaining = wanted;
        // Counts across all chunks, since the half-full rule in FillCache concerns the whole
        // cache.
        uint32_t stored = 0;
        while (remaining > 0) {
            const int32_t size = static_cast<int32_t>(std::min<uint32_t>(remaining, kCacheChunk));
            int32_t read = 0;
            if (le_file_read(file, size, chunk.data(), &read) != LE_DONE || read != size) {
                request->state |= LE_ST_READ_FAILED;
                return LE_FAIL;
            }
            FillCache(session, chunk.data(), size / LE_CACHE_RECORD, &stored);
            remaining -= static_cast<uint32_t>(size);
        }
    }
    // The unread records still lie before the first table, so the file has to move past them, also
    // when the cache is off.
    if (wanted < session->cache_source_bytes) {
        const uint32_t rest = session->cache_source_bytes - wanted;
        if (rest > INT32_MAX || le_file_seek(file, static_cast<int32_t>(rest), 1) != LE_DONE) {
            request->state |= LE_ST_SEEK_FAILED;
            return LE_FAIL;
        }
    }

    // The tables, in the order of the body.
    LeTable* const parts[] = {
        &session->fragment_pool, &session->code_table,   &session->length_table,
        &session->block_index,   &session->letter_pairs, &session->attr_table,
        &session->affix_section, &session->section_h,    &session->section_i,
        &session->section_j,     &session->section_k,    &session->substitutions,
        &session->section_m,     &session->pass_table};
    // Reordering the list above would still read without an error but put each table's bytes in
    // the wrong place.
    for (LeTable* part : parts) {
        if (!ReadTable(file, *part)) {
            request->state |= LE_ST_READ_FAILED;
            return LE_FAIL;
        }
    }
    {
        // The text section and the zero behind it.
        LeTable& text = session->text_section;
        int32_t read = 0;
        // Leaves out the extra byte, which is not in the file and is set to zero below.
        const auto size = static_cast<int32_t>(text.size() - 1);
        if (size > 0 && (le_file_read(file, size, text.data(), &read) != LE_DONE || read != size)) {
            request->state |= LE_ST_READ_FAILED;
            return LE_FAIL;
        }
        text.back() = 0;
    }
    if (session->code_table.size() >= 2) {
        const int32_t p = le_be16(session->code_table.data());
        // With a code width of 12 and a first number of 256 this is 4096 - 256 - 1 = 3839. The
        // width was checked above to be 0 or 9 to 12, which keeps the shift small.
        dict->last_leaf = static_cast<int16_t>((1 << (dict->code_width & 0xFF)) - p - 1);
    } else {
        dict->last_leaf = 0;
    }
    if (session->letter_pairs.size() >= 6) {
        const uint8_t* pairs = session->letter_pairs.data();
        // The three leading numbers count from one, so positions are reduced by one. With a = 7
        // and b = 30 the rows start at 6 and the second half at 6 + 60 = 66.
        const int32_t a = le_be16(pairs), b = le_be16(pairs + 2), c = le_be16(pairs + 4);
        session->pair_rows_start = a - 1;
        session->pair_row_length = b;
        session->pair_second_half = 2 * b + (a - 1);
        session->pair_codes = c - 1;
    }
    try {
        session->subst_pattern_len.assign(subst_count, 0);
        session->subst_replacement_len.assign(subst_count, 0);
    } catch (const std::bad_alloc&) {
        request->state |= LE_ST_NO_MEMORY;
        return LE_FAIL;
    }
    for (uint32_t i = 0; i < subst_count; ++i) {
        // An entry is four bytes of pattern and four of replacement, padded with spaces: "ab" with
        // two spaces has length 2. The stored pointers lead into the table and the texts have no
        // closing zero, so they can be used only together with these lengths.
        const uint8_t* entry = session->substitutions.data() + LE_SUBST_ENTRY * i;
        session->subst_patterns[i] = entry;
        session->subst_replacements[i] = entry + 4;
        uint8_t n = 0;
        while (n < 4 && entry[n] != ' ')
            ++n;
        session->subst_pattern_len[i] = n;
        n = 0;
        while (n < 4 && entry[4 + n] != ' ')
            ++n;
        session->subst_replacement_len[i] = n;
    }
    dict->subst_count = static_cast<uint16_t>(subst_count);
    dict->pass_count = static_cast<uint8_t>(session->pass_table.size() / LE_PASS_ENTRY);

    // The character classes.
    if (session->tables_version < LE_TABLES_OWN_CLASSES) {
        dict->char_classes = le_char_table(request->language);
        if (!dict->char_classes) {
            request->state |= LE_ST_OLD_TABLES;
            return LE_FAIL;
        }
    } else {
        uint8_t raw[1024];
        int32_t read = 0;
        try {
            session->own_char_classes.assign(256, 0);
        } catch (const std::bad_alloc&) {
            request->state |= LE_ST_NO_MEMORY;
            return LE_FAIL;
        }
        if (le_file_read(file, sizeof raw, raw, &read) != LE_DONE || read != int32_t(sizeof raw)) {
            request->state |= LE_ST_READ_FAILED;
            // The handle is given up here, and dict->file records that, so it must not be used
            // again after this return.
            le_file_close(file);
            dict->file = LE_NO_FILE;
            return LE_FAIL;
        }
        for (int c = 0; c < 256; ++c)
            session->own_char_classes[c] = le_be32(raw + 4 * c);
        dict->char_classes = session->own_char_classes.data();
    }

    // One class byte per substitution entry after the first.
    const uint32_t class_count = subst_count > 0 ? subst_count - 1 : 0;
    // Checked before the classes are written, because subst_classes in the dict is not sized by
    // the file.
    if (class_count > LE_MAX_SUBST_CLASSES) {
        request->state |= LE_ST_NOT_DICTIONARY;
        return LE_FAIL;
    }
    if (session->tables_version >= LE_TABLES_SUBST_CLASSES) {
        int32_t read = 0;
        if (class_count > 0 && (le_file_read(file, static_cast<int32_t>(class_count),
                                             dict->subst_classes, &read) != LE_DONE ||
                                read != static_cast<int32_t>(class_count))) {
            request->state |= LE_ST_READ_FAILED;
            return LE_FAIL;
        }
    } else {
        // Versions without stored classes give each of these entries class 7.
        std::memset(dict->subst_classes, 7, class_count);
    }

    // Set after the last read, so a failed load does not change these pointers and sizes.
    dict->block_index = session->block_index.data();
    dict->block_index_size = static_cast<uint32_t>(session->block_index.size());
    dict->fragment_pool = session->fragment_pool.data();
    dict->fragment_pool_size = static_cast<uint32_t>(session->fragment_pool.size());
    dict->code_table = session->code_table.data();
    dict->code_table_size = static_cast<uint32_t>(session->code_table.size());
    dict->length_table = session->length_table.data();
    dict->length_table_size = static_cast<uint32_t>(session->length_table.size());
    dict->attr_table = session->attr_table.data();
    dict->attr_table_size = static_cast<uint32_t>(session->attr_table.size());
    return LE_DONE;
}

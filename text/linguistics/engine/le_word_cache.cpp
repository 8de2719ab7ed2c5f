/*
 * Answers from hash slots whether a word was met before and with which attribute row. Look-up and
 * store turn the word into the same key and walk the same probe sequence, comparing check bits
 * instead of text, so a hit means a very likely match, not equal spelling. The look-up rebuilds
 * the work record's result arrays from the attribute table; the store takes its attribute number
 * from those arrays, so the entry must be recorded first. The top bit of a slot notes recent use
 * and keeps it from being overwritten.
 */
#include "text/linguistics/engine/le_word_cache.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_dictionary_tables.h"
#include "text/linguistics/engine/le_entry_info.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_word_list_scan.h"

namespace {

constexpr uint8_t kSlotMark = 0x80;
constexpr uint8_t kSlotFlag = 0x08;

struct TCacheKey {
    uint32_t start; // first slot
    uint8_t a;      // check value A (7 bits)
    uint8_t b;      // check value B
    uint8_t length; // the word length modulo 16
};

// The start is cut out of the hash by a mask, so cache_slots must be a power of two for all slots
// to be reached. A word of 17 characters gets length 1, since only four bits are kept.
TCacheKey KeyOf(const char* word, int32_t length, const LeSession* session) {
    uint16_t h1 = 0;
    uint32_t h2 = 0;
    le_hash_text(word, 0, length - 1, &h1, &h2);
    return TCacheKey{h1 & (session->cache_slots - 1), static_cast<uint8_t>((h2 >> 8) & 0x7F),
                     static_cast<uint8_t>(h2 & 0xFF), static_cast<uint8_t>(length & 0x0F)};
}

// The length bits lie across two bytes: 13 is stored as 6 in slot[1] and 1 in the top bit of
// slot[2], and (6 << 1) | 1 gives 13 again.
bool Matches(const uint8_t* slot, const TCacheKey& key) {
    const uint8_t length = static_cast<uint8_t>(((slot[1] & 0x07) << 1) | (slot[2] >> 7));
    return slot[3] == key.b && (slot[2] & 0x7F) == key.a && length == key.length;
}

uint16_t AttributeOf(const uint8_t* slot) {
    return static_cast<uint16_t>(((slot[0] & 0x7F) << 4) | (slot[1] >> 4));
}

// English entries carry their word kind among their dialect flags.
uint8_t EnglishKindBits(const uint8_t* entry) {
    switch (entry[2] & 0x1F) {
    case 2:
    case 6:
    case 9:
        return 0x08;
    case 12:
        return 0x04;
    case 13:
        return 0x02;
    case 19:
        return 0x01;
    default:
        return 0;
    }
}

bool AllZero(const uint8_t* slot) {
    return slot[0] == 0 && slot[1] == 0 && slot[2] == 0 && slot[3] == 0;
}

// Walks the probe sequence of a key: at most the longest probe run plus one slots.
template <typename TVisit>
void Probe(LeSession* session, const TCacheKey& key, TVisit visit) {
    const uint32_t mask = session->cache_slots - 1;
    uint32_t slot = key.start;
    // The steps grow as 3 + b, 3 + 3b, 3 + 5b: with b = 2 the walk visits start, start + 5, start
    // + 14 and start + 27, wrapped by the mask.
    for (uint32_t k = 1; k <= uint32_t(session->cache_probe_limit) + 1; ++k) {
        uint8_t* at = le_cache_slot(session, slot);
        if (!at || !visit(at)) return;
        slot = (slot + 3 + (2 * k - 1) * key.b) & mask;
    }
}

bool Usable(const LeRequest* request, const LeSession* session, int32_t length) {
    return session && request->cache_size != 0 && session->cache_slots != 0 && length > 0 &&
           !session->cache_blocks.empty();
}

} // namespace

int32_t le_cache_lookup(const char* word, int32_t length, bool* flag, LeRequest* request) {
    *flag = false;
    LeSession* session = le_session_of(request);
    if (!Usable(request, session, length)) return LE_NOT_FOUND;
    LeWork* work = session->work;
    const LeDict* dict = session->dict;
    const TCacheKey key = KeyOf(word, length, session);
    int n = 0;
    bool found = false;
    Probe(session, key, [&](uint8_t* slot) {
        // An empty slot would match a key whose three parts are all 0, hence the separate test.
        // The walk goes on past it.
        if (AllZero(slot) || !Matches(slot, key)) return true;
        if (n >= LE_MAX_ENTRIES) return false;
        if (slot[1] & kSlotFlag) *flag = true;
        const uint16_t attribute = AttributeOf(slot);
        if (attribute == 0) {
            work->result_attr_no[0] = 0;
            slot[0] |= kSlotMark;
            found = true;
            return false;
        }
        const uint32_t at = uint32_t(attribute - 1) * LE_ATTR_ENTRY;
        if (at + LE_ATTR_ENTRY > dict->attr_table_size) return true; // not of this dictionary
        const uint8_t* entry = dict->attr_table + at;
        if (!le_dialect_fits(entry, dict->language, work->dialect)) return true;
        const uint8_t case_class = static_cast<uint8_t>(entry[2] >> 5);
        work->result_case_mask[n] = LeMask{};
        // The slot holds no mask, so it is worked out afresh for class 1, the first letter, and
        // class 2, the letters within the 64 mask bits.
        if (case_class == 1) le_mask_set(work->result_case_mask[n].w, 0);
        if (case_class == 2)
            for (int32_t p = 0; p < length && p < 64; ++p)
                if (le_class(dict->char_classes, word[p]) & LE_CC_LETTER)
                    le_mask_set(work->result_case_mask[n].w, p);
        work->result_case_class[n] = case_class;
        work->result_flags[n] = le_dialect_flags(entry, dict->language);
        if (dict->language == LE_LANG_ENGLISH) work->result_flags[n] |= EnglishKindBits(entry);
        work->result_attr_no[n] = static_cast<int16_t>(attribute);
        work->result_info[n] = 0;
        work->result_variant[n] = 0;
        le_record_entry_info(0, dict->language, n, entry, dict, work);
        work->result_count = static_cast<int16_t>(++n);
        slot[0] |= kSlotMark;
        found = true;
        return (slot[1] & kSlotFlag) == 0;
    });
    return found ? LE_FOUND : LE_NOT_FOUND;
}

int32_t le_cache_store(const char* word, int32_t length, uint8_t case_class, int32_t entry,
                       bool set_flag, LeRequest* request) {
    LeSession* session = le_session_of(request);
    // Class 3 is refused because a slot has no room for its mask and the look-up could not rebuild
    // it.
    if (case_class == 3 || !Usable(request, session, length) || entry < 0 ||
        entry >= LE_MAX_ENTRIES)
        return LE_NOT_FOUND;
    const auto attribute = static_cast<uint16_t>(session->work->result_attr_no[entry] & 0x7FF);
    const TCacheKey key = KeyOf(word, length, session);
    uint8_t* place = nullptr;
    uint8_t* last = nullptr;
    bool there = false;
    // A slot with the same key but another attribute is a further reading of the word and is
    // passed over. The first unmarked slot is remembered, but the walk goes on to an empty slot or
    // the end, as the same entry may still follow.
    Probe(session, key, [&](uint8_t* slot) {
        last = slot;
        if (Matches(slot, key) && !AllZero(slot)) {
            slot[0] |= kSlotMark;
            if (AttributeOf(slot) == attribute) {
                if (set_flag) slot[1] |= kSlotFlag;
                there = true;
                return false;
            }
            return true;
        }
        if (!place && !(slot[0] & kSlotMark)) place = slot;
        return !AllZero(slot);
    });
    if (there || !last) return LE_NOT_FOUND;
    if (!place) place = last;
    // Only the fallback slot can still be marked here. With its mark gone, a later store can use
    // it unless a hit sets the mark again first.
    if (place[0] & kSlotMark) {
        place[0] &= static_cast<uint8_t>(~kSlotMark); // a second chance
        return LE_NOT_FOUND;
    }
    place[0] = static_cast<uint8_t>(kSlotMark | ((attribute >> 4) & 0x7F));
    place[1] = static_cast<uint8_t>(((attribute & 0x0F) << 4) | (set_flag ? kSlotFlag : 0) |
                                    ((key.length >> 1) & 0x07));
    place[2] = static_cast<uint8_t>(((key.length & 1) << 7) | key.a);
    place[3] = key.b;
    return LE_FOUND;
}

// The four-letter scan keys of the suggestion and anagram searches: the walk over the
// dictionary's letter-pair table (every beginning its words have), the scans of a key list,
// the letter-distance score that ranks candidates, and the normalisation of wildcard patterns.
#pragma once

#include <cstdint>

struct LeDict;
struct LeWork;

constexpr int LE_KEY_SIZE = 4;

// What a visitor of the letter-pair walk asks for next.
enum class LePairWalk { kGo, kSkipPair, kStop };

// One walk over the letter-pair table: for each pair on_pair(first, second), then for each of
// its entries on_entry(key, n), n the key's length without its padding spaces. Pairs 1 to B - 1
// are walked whole, then the first entry of pair B. A damaged table ends the walk.
class TPairWalk {
public:
    explicit TPairWalk(const LeDict* dict);
    bool Usable() const { return fUsable; }
    int PairCount() const { return fB; }
    template <typename P, typename E>
    void Walk(P&& on_pair, E&& on_entry) const {
        for (int k = 1; k <= fB && fUsable; ++k) {
            uint8_t first = 0, second = 0;
            int32_t start = 0, end = 0;
            if (!Pair(k, &first, &second, &start, &end)) return;
            const LePairWalk p = on_pair(first, second);
            if (p == LePairWalk::kStop) return;
            if (p == LePairWalk::kSkipPair) continue;
            uint8_t key[LE_KEY_SIZE] = {first, second, ' ', ' '};
            int32_t at = start;
            for (bool once = true; k < fB ? at < end : once; once = false) {
                if (!Entry(&at, key)) return;
                const LePairWalk e = on_entry(static_cast<const uint8_t*>(key), KeyLength(key));
                if (e == LePairWalk::kStop) return;
                if (e == LePairWalk::kSkipPair) break;
            }
        }
    }
    static int KeyLength(const uint8_t key[LE_KEY_SIZE]);

private:
    bool Pair(int k, uint8_t* first, uint8_t* second, int32_t* start, int32_t* end) const;
    bool Entry(int32_t* at, uint8_t key[LE_KEY_SIZE]) const;
    bool Byte(int64_t offset, uint8_t* out) const;

    const uint8_t* fTable;
    uint32_t fSize;
    int32_t fA = 0, fB = 0, fC = 0;
    bool fUsable = false;
};

// Appends a key to the work record's list; false when the list holds its 500 keys.
bool le_add_key(LeWork* work, const uint8_t key[LE_KEY_SIZE]);

int32_t le_build_pair_keys(const char* word, int32_t length, LeWork* work, const LeDict* dict);
// Scans the blocks of every stored key that does not sort below the key cursor, then empties
// the list: 10, or 8 when a scan failed.
int32_t le_scan_keys(LeWork* work, const LeDict* dict, const char* word, int32_t length);
int16_t le_word_distance(const uint32_t* classes, const char* a, const char* b);
int32_t le_normalize_wildcards(char* pattern, int32_t length);

// The blocks of the words that begin with the first n characters of key: first block and the
// count of further blocks.
int16_t le_key_block_range(const uint8_t* key, int n, const LeDict* dict, int16_t* count);

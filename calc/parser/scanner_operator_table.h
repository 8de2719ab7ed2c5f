// TScannerOperatorTable: the operator texts of one formula language (a user-interface language
// or the SYLK notation), from an 'FoSc' resource: which operator id and variant a text at the
// scanner's position is (the longest match wins), and which text prints an operator back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CStr;
class TStream;

constexpr uint32_t kOperatorTableType = 0x466F5363; // 'FoSc'
constexpr int16_t kOperatorTableLanguage = 4522;
constexpr int16_t kOperatorTableSylk = 4523;

// Operator ids that the program relies on.
enum : int {
    kOpIdOpenParen = 16,
    kOpIdCloseParen = 17,
    kOpIdParamSeparator = 18,
    kOpIdMultiply = 33,
    kOpIdDivide = 34,
    kOpIdModulo = 35,
    kOpIdPlus = 36,
    kOpIdMinus = 37,
    kOpIdConcat = 38,
    kOpIdConcatSpace = 39,
    kOpIdEqual = 40,
    kOpIdLessEqual = 45,
    kOpIdSpecialFunction = 251,
    kOpIdWithFormats = 252,
    kOpIdNullReference = 253,
    kOpIdQuote = 254,
    kOpIdNameSeparator = 255,
};

class TScannerOperatorTable {
public:
    // The table of the 'FoSc' resource of the program's base domain; a missing resource, or a
    // case-alternate entry without the Unicode service, throws 0x80041018.
    explicit TScannerOperatorTable(int16_t resourceId);
    // The table of a resource's bytes; a resource that does not hold together throws.
    TScannerOperatorTable(const uint8_t* resource, int32_t size);
    ~TScannerOperatorTable();
    TScannerOperatorTable(const TScannerOperatorTable&) = delete;
    TScannerOperatorTable& operator=(const TScannerOperatorTable&) = delete;

    // The length of the longest operator at the start of `chars` (0 for none), with its id and
    // variant (the variant's bits 8 and up mark the positions matched by alternates).
    int LookupOperator(const char16_t* chars, int count, int* opId, int* variant) const;
    // The same at the stream's position: behind the operator on a match, else unmoved.
    int LookupOperator(TStream* stream, int* opId, int* variant) const;
    // The same over the characters first to last (1-based) of the string.
    int LookupOperator(const CStr* text, uint32_t first, uint32_t last, int* opId,
                       int* variant) const;
    // Whether a text form of the operator follows: behind it when it does, else unmoved.
    bool MatchesOperator(TStream* stream, int opId) const;
    void TranslateBackAppend(int opId, int variant, CStr* text) const;
    void TranslateBack(int opId, int variant, CStr* text) const;

    int EntryCount() const { return static_cast<int>(entries.size()); }
    int LongestLength() const { return longest; }

    // Operator texts are at most this long.
    static constexpr int kMaxOperatorLength = 128;

private:
    struct TEntry {
        uint8_t opId;
        uint8_t variant;
        uint8_t hasAlternates;
        uint8_t length;
        const char16_t* text;
        const char16_t* alternates;
    };

    // The entries that can match at a first unit, in table order.
    struct TFirstUnit {
        char16_t unit;
        uint32_t begin, end; // into byFirstUnit
        int longest;         // of those entries
    };

    void Build(const uint8_t* resource, int32_t size);
    void BuildIndex();
    const TFirstUnit* FindFirstUnit(char16_t c) const;

    std::vector<TEntry> entries;
    // Entry indexes grouped by the first units they match (their text's and their alternate's),
    // so that a lookup compares only the entries that can match at all.
    std::vector<uint16_t> byFirstUnit;
    std::vector<TFirstUnit> firstUnits; // sorted by unit
    std::unique_ptr<char16_t[]> characters;
    int longest = 0;
};

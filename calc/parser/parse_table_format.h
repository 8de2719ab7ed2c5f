// The layout of the parse-table ('PaTa') and token-table ('YNTa') resources: what the table
// generator writes and the parser reads. Every offset of the parse-table header is a 32-bit
// number relative to the record's start; the tables hold 16-bit numbers in the machine's byte
// order (rule lengths are signed bytes).
#pragma once

#include <cstdint>

namespace ParseTableFormat {

constexpr uint32_t kParseTablesType = 0x50615461; // 'PaTa'
constexpr uint32_t kTokenTableType = 0x594E5461;  // 'YNTa'

// Header: one 32-bit field each.
constexpr int32_t kTranslationAt = 0;      // 16-bit grammar symbol per scanner token id
constexpr int32_t kTranslationCountAt = 4; // entries of that table (the parser checks ids)
constexpr int32_t kRuleLhsAt = 12;         // 16-bit left-hand symbol per rule number
constexpr int32_t kRuleLengthAt = 16;      // signed byte per rule number
constexpr int32_t kDefaultActionAt = 20;   // 16-bit per state
constexpr int32_t kDefaultGotoAt = 24;     // 16-bit per non-terminal
constexpr int32_t kActionBaseAt = 28;      // 16-bit per state
constexpr int32_t kGotoBaseAt = 32;        // 16-bit per non-terminal
constexpr int32_t kPackedAt = 36;          // 16-bit entries
constexpr int32_t kCheckAt = 40;           // 16-bit entries, parallel to the packed table
constexpr int32_t kConstantsAt = 44;       // the constants block below
constexpr int32_t kHeaderSize = 48;

// Constants block: 16-bit values.
constexpr int32_t kAcceptAction = 0;     // the shift action that ends the parse
constexpr int32_t kStateCount = 2;       // entries of the per-state tables
constexpr int32_t kTerminalCount = 4;    // left-hand symbol - this indexes the goto tables
constexpr int32_t kNonterminalCount = 6; // entries of the per-non-terminal tables
constexpr int32_t kHighestIndex = 8;     // of the packed and check tables
constexpr int32_t kRuleCount = 10;       // entries of the rule tables (highest rule + 1)
constexpr int32_t kConstantsSize = 12;

// An action base that takes the state's default action without reading a token.
constexpr int16_t kDefaultOnly = static_cast<int16_t>(0x8000);
// Actions: positive shifts (or accepts), negative reduces by rule -action, these two fail.
constexpr int16_t kErrorAction = 0;
constexpr int16_t kNoAction = static_cast<int16_t>(-32768);
// The grammar symbol of a token id that the grammar does not know.
constexpr int16_t kUndefinedSymbol = 2;

// Token table header: 16-bit fields, keyword entries from byte 12.
constexpr int32_t kKeywordCountAt = 0;
constexpr int32_t kIntegerTokenAt = 4;
constexpr int32_t kNumberTokenAt = 6;
constexpr int32_t kTextTokenAt = 8;
constexpr int32_t kIdentifierTokenAt = 10;
constexpr int32_t kKeywordsAt = 12;
// A keyword entry: token id (16), value (32), length n (8), n characters, a pad byte when n
// is even: 7 + (n | 1) bytes.
constexpr int32_t KeywordEntrySize(int32_t length) {
    return 7 + (length | 1);
}

} // namespace ParseTableFormat

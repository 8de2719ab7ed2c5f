// CJapVertTextRules: the layout rules of Japanese text set vertically. Most characters stand
// upright in a square cell; the ideographic comma and full stop (and their full-width forms)
// move to the cell's upper right, the small kana up by a quarter. Which characters the rules
// treat (class 0) comes from the 'UnCc' 3000 table of the main program.
#pragma once

#include "text/layout_rules/text_layout_rules.h"

#include <cstdint>
#include <memory>

class TUnicodeTable;

constexpr uint32_t kCJapVertTextRulesClassTag = 0x14B3042;
constexpr uint32_t kResTypeCharClasses = 0x556E4363; // 'UnCc'
constexpr int16_t kVerticalRulesClasses = 3000;

// The rules of the whole text: a record size, then four rules that the line composition reads.
struct TTextLayoutGlobalRules {
    int16_t recordSize = 0;
    uint8_t rules[4] = {};
};

// The rules of one character, prepared by the caller (size 24 and version 1 as stored; the
// pointer is the caller's).
struct TTextLayoutCharacterRules {
    int16_t recordSize = 24;
    int16_t version = 1;
    void* context = nullptr;
    uint8_t reserved1[2] = {};
    uint8_t rulesFlag = 0; // 1 when the rules treat the character
    uint8_t reserved2 = 0;
    int16_t amount = 0;
    uint8_t reserved3[2] = {};
    int32_t offsetX = 0; // 16.16: the move within the cell, across
    int32_t offsetY = 0; // 16.16: and along the line
};

class CJapVertTextRules final : public CTextLayoutRules {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Reads the classes from the resource when there is one; a damaged one leaves the rules
    // without classes, so that they treat no character.
    explicit CJapVertTextRules(const CObject* owner);
    ~CJapVertTextRules() override;

    void GetGlobalRules(TTextLayoutGlobalRules* rules) override;
    void ModifyCharStyleMetric(TCharStyleMetric* metric, TCharStyleData* data) override;
    void GetCharacterRules(uint16_t character, TTextLayoutCharacterRules* rules) override;

    bool HasClasses() const { return classes != nullptr; }

private:
    std::unique_ptr<TUnicodeTable> classes;
};

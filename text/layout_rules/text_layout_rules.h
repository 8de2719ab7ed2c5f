// CTextLayoutRules: the abstract base of the text layout rules that a style can carry: the
// rules of the whole text, the change they make to a style's character metric, and the rules of
// each character. The rules themselves (vertical Japanese text first) come with the text engine.
// Registered with the class is a 12-byte record of one layout rule.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

struct TCharStyleData;
struct TCharStyleMetric;
struct TTextLayoutCharacterRules;
struct TTextLayoutGlobalRules;

constexpr uint32_t kCTextLayoutRulesClassTag = 0x22C842;

// The record of a layout rule, as stored: a tag, a 16.16 value, a 16-bit and two 8-bit values.
#pragma pack(push, 1)
struct TTextLayoutRuleRecord {
    uint32_t tag = 0;
    int32_t value = 0; // 16.16
    int16_t amount = 0;
    int8_t first = 0;
    int8_t second = 0;
};
#pragma pack(pop)
static_assert(sizeof(TTextLayoutRuleRecord) == 12);
constexpr uint32_t kRecordTypeLayoutRule = 0xC7040;
constexpr uint32_t kFieldLayoutRuleTag = 0xC7015;
constexpr uint32_t kFieldLayoutRuleValue = 0xC7025;
constexpr uint32_t kFieldLayoutRuleAmount = 0xC7035;
constexpr uint32_t kFieldLayoutRuleFirst = 0xC7045;
constexpr uint32_t kFieldLayoutRuleSecond = 0xC7055;

class CTextLayoutRules : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CTextLayoutRules(const CObject* owner = nullptr) : CObject(owner) {}

    virtual void GetGlobalRules(TTextLayoutGlobalRules* rules) = 0;
    virtual void ModifyCharStyleMetric(TCharStyleMetric* metric, TCharStyleData* data) = 0;
    virtual void GetCharacterRules(uint16_t character, TTextLayoutCharacterRules* rules) = 0;
};

/*
 * Defines the class object of the abstract layout rules and describes the stored layout rule
 * record, field by field, to the class list.
 */
#include "text/layout_rules/text_layout_rules.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"

#include <cstddef>

TClass CTextLayoutRules::sClass(kCTextLayoutRulesClassTag, kCObjectClassTag, 0,
                                &CTextLayoutRules::RegisterClass);

namespace {

// Declared ahead because the struct object needs the function's address and the function needs the
// struct object.
void RegisterLayoutRuleRecord();
TStruct sLayoutRuleStruct(kRecordTypeLayoutRule, 0, 0, &RegisterLayoutRuleRecord);

void RegisterLayoutRuleRecord() {
    const int32_t c =
        gClassList->RegisterClass(&sLayoutRuleStruct, 1, sizeof(TTextLayoutRuleRecord), nullptr);
    // Offsets come from offsetof, so they follow the packed record if its members move; type and
    // offset must still name the same member.
    gClassList->AddField(c, kFieldLayoutRuleTag, kTypeTag, 0, offsetof(TTextLayoutRuleRecord, tag));
    gClassList->AddField(c, kFieldLayoutRuleValue, kTypeFixed, 0,
                         offsetof(TTextLayoutRuleRecord, value));
    gClassList->AddField(c, kFieldLayoutRuleAmount, kTypeInt16, 0,
                         offsetof(TTextLayoutRuleRecord, amount));
    gClassList->AddField(c, kFieldLayoutRuleFirst, kTypeInt8, 0,
                         offsetof(TTextLayoutRuleRecord, first));
    gClassList->AddField(c, kFieldLayoutRuleSecond, kTypeInt8, 0,
                         offsetof(TTextLayoutRuleRecord, second));
}

} // namespace

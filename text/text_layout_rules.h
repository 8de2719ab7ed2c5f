// CTextLayoutRules: the abstract base of the text layout rules that a style can carry. The
// rules themselves (global rules, character classes, metric changes) come with the text engine.
#pragma once

#include "core/kernel/object.h"

constexpr uint32_t kCTextLayoutRulesClassTag = 0x22C842;

class CTextLayoutRules : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
};

/*
 * Defines the descriptor that registers the class under CObject's tag.
 */
#include "text/text_layout_rules.h"

TClass CTextLayoutRules::sClass(kCTextLayoutRulesClassTag, kCObjectClassTag, 0,
                                &CTextLayoutRules::RegisterClass);

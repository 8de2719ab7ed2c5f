#include "extensions/legacyio/vl3_text.h"

TClass CVL3Text::sClass(kCVL3TextClassTag, kCVL3UnitClassTag, 0, &CVL3Text::RegisterClass);

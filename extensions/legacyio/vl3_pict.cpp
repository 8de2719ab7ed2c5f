#include "extensions/legacyio/vl3_pict.h"

TClass CVL3Pict::sClass(kCVL3PictClassTag, kCVL3UnitClassTag, 0, &CVL3Pict::RegisterClass);

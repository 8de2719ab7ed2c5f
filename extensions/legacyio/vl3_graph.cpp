#include "extensions/legacyio/vl3_graph.h"

TClass CVL3Graph::sClass(kCVL3GraphClassTag, kCVL3UnitClassTag, 0, &CVL3Graph::RegisterClass);

#include "extensions/legacyio/vl3_spreadsheet.h"

TClass CVL3Spreadsheet::sClass(kCVL3SpreadsheetClassTag, kCVL3UnitClassTag, 0,
                               &CVL3Spreadsheet::RegisterClass);

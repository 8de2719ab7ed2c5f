// Naming resources: four-character resource types and TResSpec, a resource given by id and
// either a resource file or a domain.
#pragma once

#include <cstdint>

class CDomain;
class CWinResContainer;

// A four-character resource type: "Str#" is 0x53747223.
constexpr uint32_t ResType(const char (&code)[5]) {
    return (uint32_t{static_cast<uint8_t>(code[0])} << 24) |
           (uint32_t{static_cast<uint8_t>(code[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(code[2])} << 8) | uint32_t{static_cast<uint8_t>(code[3])};
}

constexpr uint32_t kResTypeStringList = ResType("Str#");
constexpr uint32_t kResTypeResourceTable = ResType("RTbl");
constexpr uint32_t kResTypeErrorTexts = ResType("ErrT");
constexpr uint32_t kResTypeTemplateFormats = ResType("CoTe");
constexpr uint32_t kResTypeTemplate = ResType("Tmpl");
constexpr uint32_t kResTypeScanSettings = ResType("ScIn");
constexpr uint32_t kResTypeCalendarSettings = ResType("CalS");
constexpr uint32_t kResTypeJapaneseCalendar = ResType("JaCa");
constexpr uint32_t kResTypeSystemEncodings = ResType("SiIn");
constexpr uint32_t kResTypeAlertMetrics = ResType("aLay");
// The icons drawn from pixel images: rules per state, colour images, colour-conversion tables.
constexpr uint32_t kResTypeIcon = ResType("Icon");
constexpr uint32_t kResTypeColourIcon = ResType("cicn");
constexpr uint32_t kResTypeIconColorMap = ResType("CoCo");

// The id of the main program's settings resources ('ScIn', 'CalS', 'JaCa', 'SiIn').
constexpr int16_t kResIdProgramSettings = 700;

// A resource: its id and the resource file or (file null) the domain that holds it.
struct TResSpec {
    int16_t id = 0;
    CWinResContainer* file = nullptr;
    CDomain* domain = nullptr;
};

// The icon and name of a title (value type 0x10E040): the icon's resource and the name, which
// the record's receiver owns.
struct TIconTitle {
    TResSpec icon;
    class CStr* name = nullptr;
};
constexpr uint32_t kTypeIconTitle = 0x10E040;

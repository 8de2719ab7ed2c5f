// The records of the chart module's resource tables and their readers. The tables come from the
// extension's resource files, which lie outside the program: every reader checks each count and
// length against the bytes the resource really has and throws (a stream or data status) for a
// record that is cut short or claims more than it holds, so that the module leaves it out.
#pragma once

#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class CDomain;
class TStream;
class TValue;

constexpr uint32_t kResTypeCgGraphTypes = ResType("CGtd");
constexpr uint32_t kResTypeCgDisplayerGroups = ResType("CGdg");
constexpr uint32_t kResTypeCgDisplayers = ResType("CGda");
constexpr uint32_t kResTypeCgScalings = ResType("CGst");
constexpr uint32_t kResTypeCgValueLists = ResType("CGvl");
constexpr uint32_t kResTypeCgGallery = ResType("CGGa");
constexpr uint32_t kResTypeCgTagNames = ResType("CGtn");

// Gallery record flags: a group header, an entry of a group.
constexpr uint16_t kCgGalleryHeader = 0x4000;
constexpr uint16_t kCgGalleryEntry = 0x8000;
// Value-list kind flag: the kind is not offered to the user.
constexpr uint16_t kCgValueListHidden = 0x0008;

// A displayer record: its 16-byte head, then 8 bytes per alternative.
constexpr int32_t kCgDisplayerHeadSize = 16;
constexpr int32_t kCgDisplayerPairSize = 8;

// A chart type and the display modes it can be shown in.
struct TGGraphTypeRecord {
    uint32_t tag = 0;       // the chart type's class id
    uint32_t displayer = 0; // its default displayer
    int16_t baseEntry = 0;  // the gallery entry its charts start from (0 = none)
    uint16_t modes = 0;     // display-mode bits 0x1, 0x2, 0x4, 0x8
    int16_t icon = 0;
    TempRef<CStr> name;
    CDomain* domain = nullptr;
};

// A displayer of a chart type and the displayers to use instead on other chart types.
struct TGDisplayerRecord {
    uint32_t group = 0;
    uint32_t displayer = 0;
    uint32_t graphType = 0;
    int16_t modes = 0;
    std::vector<std::pair<uint32_t, uint32_t>> alternatives; // (graph type, displayer)
};

// An axis scaling and the chart type it needs.
struct TGScalingRecord {
    uint32_t scaling = 0;
    uint32_t chartType = 0;
    uint16_t flags = 0;
    int16_t icon = 0;
    TempRef<CStr> name;
};

// A group of displayers as the user sees it.
struct TGDisplayerGroup {
    uint32_t tag = 0;
    int16_t icon = 0;
    TempRef<CStr> name;
};

// A value-list kind: the tag users and documents see, the list's tag inside a series, its flags.
struct TGValueListRecord {
    uint32_t externalTag = 0;
    uint32_t internalTag = 0;
    uint16_t flags = 0;
    int16_t resourceId = 0;
    TempRef<CStr> name;
};

// A gallery group header or preset entry; its steps stay in its resource.
struct TGGallerySave {
    uint32_t group = 0;
    uint32_t graphType = 0; // the chart type the entry switches to (0 = keep)
    int16_t icon = 0;
    uint16_t flags = 0;
    int16_t baseEntry = 0; // the entry applied before this one (0 = none)
    int16_t order = 0;
    CDomain* domain = nullptr;
    int16_t resourceId = 0;
};

// One step of a gallery entry: a target, a part or a property and its value.
struct TGGalleryStep {
    uint32_t tag = 0;
    TValue* value = nullptr; // owned
    TGGalleryStep() = default;
    TGGalleryStep(uint32_t tag, TValue* value) : tag(tag), value(value) {}
    TGGalleryStep(TGGalleryStep&& other) noexcept : tag(other.tag), value(other.value) {
        other.value = nullptr;
    }
    TGGalleryStep& operator=(TGGalleryStep&&) = delete;
    ~TGGalleryStep();
};

// The readers, one per resource kind, from the resource's bytes at the stream's start.
void ReadGraphTypeRecord(TStream& stream, TGGraphTypeRecord* out);
// The group's tag alone, so that a group already known is not read further; then the rest.
uint32_t ReadDisplayerGroupTag(TStream& stream);
void ReadDisplayerGroupRest(TStream& stream, TGDisplayerGroup* out);
// A displayer record as the resource's bytes stand (low byte first); a pair count beyond the
// bytes throws.
void ReadDisplayerRecord(const uint8_t* bytes, int32_t size, TGDisplayerRecord* out);
void ReadScalingRecord(TStream& stream, TGScalingRecord* out);
void ReadValueListRecord(TStream& stream, int16_t resourceId, TGValueListRecord* out);
// The record's fixed fields (the steps follow them in the stream).
void ReadGalleryRecord(TStream& stream, TGGallerySave* out);
// The steps after the fixed fields; a count below 0 throws.
void ReadGallerySteps(TStream& stream, std::vector<TGGalleryStep>* out);
// A group header's name: the value of its first step as a string (empty without steps).
void ReadGalleryHeaderName(TStream& stream, CStr* name);
// Every name of a tag-name table, replacing earlier names of the same tags. A count or a
// string past the resource throws before any name of the table is set.
void ReadTagNames(TStream& stream, std::map<uint32_t, TempRef<CStr>>* names);

// Whether gallery record a comes before b: group headers (flags exactly 0x4000) first, then by
// group tag as unsigned numbers; the same group or two headers by their order field.
bool GalleryBefore(const TGGallerySave& a, const TGGallerySave& b);

// CGModule: the chart component's module object, one per application. It knows from the
// extension's resource tables which displayer draws a series of which chart type, how the
// displayers are grouped for the user, which axis scalings a chart type offers and which value
// lists exist with their internal tags and kind flags. Every chart class asks it through
// CGModule::sCGModule.
//
// This is its least form: the tables and the lookups the property readers and the value lists
// ask; the tables are filled record by record (as reading the resource tables will fill them).
#pragma once

#include "runtime/hooks/mivo_module.h"

#include <cstdint>
#include <utility>
#include <vector>

class CGContents;
class TValue;

constexpr uint32_t kCGModuleClassTag = 0x16A8042;

// Display-mode bits of the tables: flat, flat with depth, one-layer and full three-dimensional.
constexpr uint16_t kCgMode2D = 0x1;
constexpr uint16_t kCgMode2DDepth = 0x2;
constexpr uint16_t kCgMode3DOneLayer = 0x4;
constexpr uint16_t kCgMode3D = 0x8;
// Scaling flags: the axis kind the scaling serves, and the kind bits 8 to 11.
constexpr uint16_t kCgScalingAxisKind = 0x0300;
constexpr uint16_t kCgScalingKindBits = 0x0F00;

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
};

// A group of displayers as the user sees it.
struct TGDisplayerGroup {
    uint32_t tag = 0;
    int16_t icon = 0;
};

// A value-list kind: the tag users and documents see, the list's tag inside a series, its flags.
struct TGValueListRecord {
    uint32_t externalTag = 0;
    uint32_t internalTag = 0;
    uint16_t flags = 0;
    int16_t resourceId = 0;
};

class CGModule : public CMivoModule {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The application's chart module while it lives.
    static CGModule* sCGModule;

    CGModule();
    ~CGModule() override;
    CGModule(const CGModule&) = delete;
    CGModule& operator=(const CGModule&) = delete;

    void AddDisplayer(TGDisplayerRecord record) { displayers.push_back(std::move(record)); }
    // The first group of a tag wins.
    void AddDisplayerGroup(TGDisplayerGroup group);
    void AddScaling(TGScalingRecord record) { scalings.push_back(record); }
    void AddValueListKind(TGValueListRecord record) { valueLists.push_back(record); }

    // The group of the displayer's first record; 0 when none.
    uint32_t GetDisplayerGroup(uint32_t displayer) const;
    bool UIGroupExists(uint32_t group) const;
    // The groups (tags) of the displayers the contents' chart type offers in its display mode.
    void GetDisplayerUIGroups(TValue* out, const CGContents* contents) const;
    // The flags of the scaling's first record; 0 when none.
    uint16_t GetFlagsForScaler(uint32_t scaling) const;
    // The scalings (tags) the contents' chart type offers for an axis of those flags.
    void GetPossibleScalings(TValue* out, const CGContents* contents, uint16_t axisFlags) const;
    // The internal tag of a value-list kind (and its flags); an unknown tag is answered as it
    // is, the flags untouched.
    uint32_t GetInternalValueListTag(uint32_t externalTag, uint16_t* flags) const;
    bool IsValidValueListTag(uint32_t externalTag) const;
    bool HasValueListKinds() const { return !valueLists.empty(); }

private:
    std::vector<TGDisplayerRecord> displayers;
    std::vector<TGScalingRecord> scalings;
    std::vector<TGDisplayerGroup> groups;
    std::vector<TGValueListRecord> valueLists;
};

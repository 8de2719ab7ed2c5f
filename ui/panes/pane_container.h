// The pane container: stacks its sub-views (panes) one above the other or side by side with a
// separator band between neighbours. The panes share the length by weight, never below their
// least lengths; dragging a separator pushes the ones beyond it along when a pane reaches its
// least length.
#pragma once

#include "ui/views/container.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCPaneContainerClassTag = 0x1BF842;
// The template format: tag, frame, orientation (optional); its panes share the length alike.
constexpr uint32_t kFmtPaneContainer = 0x1BF840;
constexpr uint32_t kElemPaneOrientation = 0x1BF817;
// Orientation bit: the panes are stacked one above the other (horizontal separators).
constexpr int16_t kPanesStacked = 0x1;
// The separator band's thickness.
constexpr float kPaneSeparator = 12.0f;

// The panes' places along the axis; pure arithmetic, so that the rules can be checked alone.
struct TPaneStack {
    struct TEntry {
        float end = 0;       // where the pane ends; its separator lies from here for 12
        float minLength = 0; // its least length along the axis
        float weight = 0;    // its share of the length
    };
    std::vector<TEntry> entries;

    // Where pane i starts.
    float Start(size_t i) const { return i == 0 ? 0 : entries[i - 1].end + kPaneSeparator; }
    float Length(size_t i) const { return entries[i].end - Start(i); }
    // The separator (from 1) at coordinate c along the axis, or 0.
    int32_t SeparatorAt(float c) const;
    // Shares the length L among the panes: by weight when fresh (the first end 0), else the
    // change by weight, the least lengths kept where the panes can give way.
    void Distribute(float length);
    // Moves separator k (from 1) by *d, reduced to what could be applied; whether it moved.
    bool MoveSeparator(int32_t k, float* d);
};

class CPaneContainer : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPaneContainer(const CObject* owner, CView* superView, const TRect* frame, uint32_t viewTag,
                   const std::vector<int16_t>& weights, int16_t orientation, uint16_t viewFlags);

    bool Stacked() const { return (orientation & kPanesStacked) != 0; }
    const TPaneStack& Panes() const { return panes; }
    // The user drags separator k by d along the axis: answers the part of d applied.
    float DragSeparator(int32_t k, float d);
    // A double click on a separator: the next layout shares the length by weight again.
    void ResetSeparators();

    void DesiredSizeSelf(TLayoutPB* request) override;
    bool HasFeature(uint32_t feature) override;

private:
    void MeasureLeast(TLayouter* layouter, float cross);

    TPaneStack panes;
    int16_t orientation = 0;
    float lastCross = 0;
};

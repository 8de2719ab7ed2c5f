// CGContainer: the view of a chart in one place where the chart is shown. Only what the
// per-view cache needs of it is here yet: the contents it shows, its container index (the key
// of its cache and the entry of its layout record), its view cache, its container flags and
// its graph container, the section that shows the plot area.
#pragma once

#include "ui/component_views/mivo_view.h"

#include <cstdint>

class CGContents;
class CGGraphContainer;
class TGViewCache;

constexpr uint32_t kCGContainerClassTag = 0x16A9842;

// Container flags: an open view; no page breaks shown.
constexpr uint32_t kCGContainerOpenView = 0x1;
constexpr uint32_t kCGContainerNoPageBreaks = 0x2;

class CGContainer : public CMivoView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The view of container `index` of the contents, in the super view when one is given,
    // with the frame when one is given; the contents learns of it.
    CGContainer(const CObject* owner, CGContents* contents, int16_t index, CView* superView,
                const TRect* frame, uint32_t containerFlags);
    ~CGContainer() override;

    CGContents* Contents() const { return contents; }
    int16_t ContainerIndex() const { return ContainerNumber(); }
    uint32_t ContainerFlags() const { return containerFlags; }
    TGViewCache* ViewCache() const { return cache; }

    // The graph container: made as a sub-view at the cache's graph-container rectangle (the
    // one there is answered when there is one); removing it lets it go.
    CGGraphContainer* AddCGGraphContainer();
    void RemoveCGGraphContainer();
    CGGraphContainer* GraphContainer() const { return graph; }

    // The chart view of a view: the view itself or the nearest super view that is one.
    static CGContainer* Of(CView* view);

private:
    CGContents* contents;              // not held: the contents holds its views
    TGViewCache* cache;                // owned
    CGGraphContainer* graph = nullptr; // a sub-view, one reference
    uint32_t containerFlags;
};

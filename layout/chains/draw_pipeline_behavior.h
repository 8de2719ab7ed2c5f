// CDrawPipelineBehavior: the behaviour a view that shows text-flow chains takes while the
// program shows the chains (the link and cut commands switch that on). It is attached to each
// such view of a window and taken away again by its class. Drawing the links over the view,
// their hit records and the clicks on them come with the chains' display; here it marks the
// view as one that shows them.
#pragma once

#include "ui/component_views/show_pipelines.h"
#include "ui/views/view_behavior.h"

class CDrawPipelineBehavior : public CViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CDrawPipelineBehavior(CObject* view);
};

// A layout for tests and benchmarks: stacks the sub-views top to bottom at the container's
// width, each at its desired height.
#pragma once

#include "ui/views/layout/layout.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

class CStackLayout : public CLayout {
public:
    void LayoutSelf(CView* container, TLayoutPB* pb) override {
        Fixed y = 0;
        const Fixed width = pb->kindX == kLayoutPBFixed ? pb->desired.x : container->Size().x;
        TViewIterator* it = container->SubViews(0, nullptr);
        CView* sub = nullptr;
        while (it && it->PlusPlus(&sub)) {
            TLayoutPB request;
            request.query = pb->query;
            pb->layouter->DesiredSize(sub, &request);
            if (!pb->query) pb->layouter->Resize(sub, 0, y, width, y + request.desired.y, 0);
            y += request.desired.y;
        }
        if (it) it->Release();
        if (pb->kindY != kLayoutPBFixed) pb->desired.y = y;
        if (pb->kindX != kLayoutPBFixed) pb->desired.x = width;
    }
};

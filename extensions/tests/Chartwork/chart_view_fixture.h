// A chart shown in a chart view inside a window, for the tests and benchmarks of the per-view
// cache: a contents whose chart type is the given kind, a window held as an open window is
// (twice), the chart view of container 3 in it with its graph container.
#pragma once

#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "ui/views/windows/window.h"

template <class TType>
struct TChartInWindow {
    TChartInWindow() {
        contents = new CGContents();
        type = new TType(contents);
        contents->SetType(type);
        window = new CWindow(nullptr, 0);
        window->AddRef(); // a second holder: an open window is held beyond its last reference
        view = new CGContainer(nullptr, contents, kContainerIndex, window, nullptr, 0);
        cache = view->ViewCache();
    }
    ~TChartInWindow() {
        DropView();
        window->Release();
        window->Release();
        type->Release();
        contents->Release();
    }
    TChartInWindow(const TChartInWindow&) = delete;
    TChartInWindow& operator=(const TChartInWindow&) = delete;

    void AddSeries() {
        auto* series = new CGSeries(contents);
        contents->AddSeries(series, 1);
        series->Release();
    }
    // The chart view leaves the window and goes (its cache with it).
    void DropView() {
        if (!view) return;
        window->RemoveSubView(view, 0);
        view->Release();
        view = nullptr;
        cache = nullptr;
    }

    static constexpr int16_t kContainerIndex = 3;
    CGContents* contents = nullptr;
    TType* type = nullptr;
    CWindow* window = nullptr;
    CGContainer* view = nullptr;
    TGViewCache* cache = nullptr;
};

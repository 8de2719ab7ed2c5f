/*
 * Keeps the per-view state of one layout session and gives the session code a way to make and
 * delete layouters. NoteFrames has to run before a view is moved, since OldSizeInfo can give back
 * only what was noted. The element infos and the noted frames are separate maps, so a view may be
 * in one without the other.
 */
#include "ui/layouter.h"

#include "core/layout/layout_interfaces.h"
#include "core/layout/layout_service.h"
#include "ui/view.h"

#include <unordered_map>

namespace {

// Sessions made without a layouter make theirs through these.
TLayouter* MakeLayouter(Sorvex::XLayoutSession* session) {
    return new TLayouter(session);
}
void DeleteLayouter(TLayouter* layouter) {
    delete layouter;
}
// Its constructor sets the hooks during static initialisation, so no call is needed to install
// them.
const struct TLayouterInstaller {
    TLayouterInstaller() { Sorvex::gLayouterHooks = {&MakeLayouter, &DeleteLayouter}; }
} sLayouterInstaller;

} // namespace

struct TLayouter::TViewStates {
    std::unordered_map<CView*, Sorvex::ILayoutInfo*> infos;
    struct TOldFrames {
        TRect frame, outer, extent;
    };
    std::unordered_map<CView*, TOldFrames> oldFrames;
};

TLayouter::TLayouter(Sorvex::XLayoutSession* s) : session(s), views(new TViewStates) {}

TLayouter::~TLayouter() {
    // Each map entry owns one reference; deleting the map would release none of them.
    for (auto& entry : views->infos)
        entry.second->Release();
    delete views;
    if (heldSession) heldSession->Release();
}

int TLayouter::ViewCount() const {
    return static_cast<int>(views->infos.size());
}

void TLayouter::NoteFrames(CView* view) {
    // Noting a view again overwrites its earlier rectangles.
    TViewStates::TOldFrames& old = views->oldFrames[view];
    view->DispatchSizeInfo(CView::kSizeFrame, &old.frame);
    view->DispatchSizeInfo(CView::kSizeOuterFrame, &old.outer);
    view->DispatchSizeInfo(CView::kSizeExtent, &old.extent);
}

void TLayouter::OldSizeInfo(CView* view, int16_t kind, TRect* out) const {
    const auto found = views->oldFrames.find(view);
    if (found == views->oldFrames.end()) {
        view->DispatchSizeInfo(kind, out);
        return;
    }
    switch (kind) {
    case CView::kSizeFrame:
        *out = found->second.frame;
        break;
    case CView::kSizeOuterFrame:
        *out = found->second.outer;
        break;
    case CView::kSizeExtent:
        *out = found->second.extent;
        break;
    default:
        *out = TRect{};
    }
}

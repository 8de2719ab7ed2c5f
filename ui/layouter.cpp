#include "ui/layouter.h"

#include "core/layout/layout_interfaces.h"
#include "core/layout/layout_service.h"

#include <unordered_map>

namespace {

// Sessions made without a layouter make theirs through these.
TLayouter* MakeLayouter(Sorvex::XLayoutSession* session) {
    return new TLayouter(session);
}
void DeleteLayouter(TLayouter* layouter) {
    delete layouter;
}
const struct TLayouterInstaller {
    TLayouterInstaller() { Sorvex::gLayouterHooks = {&MakeLayouter, &DeleteLayouter}; }
} sLayouterInstaller;

} // namespace

struct TLayouter::TViewStates {
    std::unordered_map<CView*, Sorvex::ILayoutInfo*> infos;
};

TLayouter::TLayouter(Sorvex::XLayoutSession* s) : session(s), views(new TViewStates) {}

TLayouter::~TLayouter() {
    for (auto& entry : views->infos)
        entry.second->Release();
    delete views;
    if (heldSession) heldSession->Release();
}

int TLayouter::ViewCount() const {
    return static_cast<int>(views->infos.size());
}

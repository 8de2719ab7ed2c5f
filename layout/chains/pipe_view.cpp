/*
 * Ties a view to one element of a chain and holds a counted reference on that chain until the view
 * is destroyed; a null chain is accepted and gives component index 0.
 */
#include "layout/chains/pipe_view.h"

#include "layout/chains/pipeline.h"

TClass CPipeView::sClass(kCPipeViewClassTag, kCMivoViewClassTag, 0, &CPipeView::RegisterClass);

CPipeView::CPipeView(const CObject* home, CPipeline* chain_, int16_t element, const TRect& frame)
    : CMivoView(home, chain_ ? chain_->ComponentIndex() : int16_t{0}, element), chain(chain_) {
    if (chain) chain->AddRef();
    Resize(frame.left, frame.top, frame.right, frame.bottom, 0);
    SetMivoViewFlags(kPipeViewOption, true);
}

CPipeView::~CPipeView() {
    if (chain) chain->Release();
}

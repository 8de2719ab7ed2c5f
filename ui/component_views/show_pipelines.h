// Showing text-flow chains in a window: every view that shows chain links (layout and drawing
// views answer the feature) takes a chain-drawing behaviour, or loses it again. The behaviour
// belongs to the text-chain area above this one, which installs its maker; without it nothing
// is attached.
#pragma once

#include <cstdint>

class CView;
class CViewBehavior;

// The feature of a view that shows the links of text-flow chains.
constexpr uint32_t kFeatureShowsPipelines = 0x1451AA7;
// The hit tests of the chain-link tool: the container a link starts from and the one it goes
// to. A view that shows such a container takes the test and answers the container's token.
constexpr uint32_t kHitChainSource = 0x01451847;
constexpr uint32_t kHitChainTarget = 0x01454827;
// The class of the chain-drawing behaviour (CDrawPipelineBehavior).
constexpr uint32_t kCDrawPipelineBehaviorClassTag = 0x149D042;

// A new chain-drawing behaviour for the view (one reference), or null.
using TPipelineBehaviorMaker = CViewBehavior* (*)(CView* view);
// Installs the maker; answers the one it replaces (tests put it back).
TPipelineBehaviorMaker SetPipelineBehaviorMaker(TPipelineBehaviorMaker maker);

// Walks the window's views depth first: each view with the feature takes a new behaviour
// (`show`) or loses its behaviour of the chain-drawing class, is redrawn, and the views inside
// it are passed over.
void ShowPipelinesIn(CView* window, bool show);
// Whether the program shows text-flow chains now.
bool PipelinesShown();

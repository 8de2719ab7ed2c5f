// Finding the view that shows a component in the frontmost document window, through the tree
// of containers above it, and scrolling a shape of the component into that view. Views and
// windows belong to the user-interface layer above this area, which installs what the search
// needs of them; without it no view counts.
#pragma once

#include "components/kernel/cont_iterator.h"
#include "core/numeric/fixed_geometry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

class CObject;
class CContextTarget;
class CView;
class CContainers;
class CMivoComponent;
class TToken;
class TValueList;
class TAddress;
class TMessage;

// The view kinds: a view of the component's own window, and one of a container.
constexpr uint32_t kViewKindOwnWindow = 0x14519E7;
constexpr uint32_t kViewKindContainer = 0x14519F7;
// The make-view message a component is sent for a view of it, and its elements.
constexpr uint32_t kMsgCreateView = 0x1451864;
constexpr uint32_t kElemViewKind = 0x1451857;
constexpr uint32_t kElemViewExtent = 0x1451867;
constexpr uint32_t kElemViewResult = 0x1451887;
constexpr uint32_t kElemViewChainPosition = 0x1451907;
constexpr uint32_t kElemViewWindow = 0x1451B57;
constexpr uint32_t kTypeViewResult = 0x65062;
// The type of the window element: a pointer to the window the view goes into.
constexpr uint32_t kTypeViewWindow = 0x66052;
constexpr uint32_t kTypeViewExtent = 0x74050;
constexpr uint32_t kMsgScrollIntoView = 0xFD814;
constexpr uint32_t kElemScrollPolygon = 0xFD837;
constexpr uint32_t kTypeScrollPolygon = 0xA5850;
// The optional flags of a scroll into view (16-bit), and their type.
constexpr uint32_t kElemRevealFlags = 0xFD847;
constexpr uint32_t kTypeRevealFlags = 0x34080;
constexpr uint32_t kElemScrollContainer = 0x1451837;
constexpr uint32_t kFeatureScroller = 0xFD842;
constexpr uint32_t kViewsIteratorTag = 0x14519E7;
constexpr uint32_t kPropContainerSubView = 0x146B81A;
// Asked of a container token: the token of the component that maps points into the container.
constexpr uint32_t kPropOwnComponentToken = 0x7D0CA;
// The rank of no view yet.
constexpr int16_t kNoRank = 10000;

// The shape a scroll-into-view message carries for four points: a polygon record, the count
// before the points, as the views that scroll read it.
struct TFourPointShape {
    int32_t count = 4;
    TPoint points[4];

    TFourPointShape() = default;
    explicit TFourPointShape(const TPoint* from) { std::copy(from, from + 4, points); }
    explicit TFourPointShape(const TRect& r)
        : points{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}} {}
    const TPolygon* Polygon() const { return reinterpret_cast<const TPolygon*>(this); }
};
static_assert(offsetof(TFourPointShape, points) == offsetof(TPolygon, points));

// What the search needs of views and windows.
struct TViewCalls {
    // The view's window; null when it has none.
    CObject* (*windowOf)(CObject* view) = nullptr;
    // Whether views of the window count when views are ranked.
    bool (*windowCounts)(CObject* window) = nullptr;
    // Whether a view above the view is a pane that is switched off.
    bool (*inSwitchedOffPane)(CObject* view) = nullptr;
    CObject* (*superView)(CObject* view) = nullptr;
    bool (*isWindow)(CObject* object) = nullptr;
    // The desktop's front document window, the next one behind a window, bringing one front.
    CObject* (*frontDocumentWindow)() = nullptr;
    CObject* (*nextDocumentWindow)(CObject* window) = nullptr;
    void (*makeFrontDocumentWindow)(CObject* window) = nullptr;
    // Whether the view is a component view, and the container number and chain position it
    // shows.
    bool (*componentViewPlace)(CObject* view, int16_t* container, int16_t* position) = nullptr;
    // The object as a view; null for one that is none.
    CView* (*asView)(CObject* object) = nullptr;
    // The context target of a window; null for none.
    CContextTarget* (*windowTarget)(CObject* window) = nullptr;
    // The view finds again what lies under the mouse (the cursor); the view draws itself anew.
    void (*invalidateMousePos)(CObject* view, bool on) = nullptr;
    void (*updateView)(CObject* view) = nullptr;
    // A component view checks its selection hilite against the selection of its window.
    void (*checkHilite)(CObject* view) = nullptr;
};
TViewCalls SetViewCalls(const TViewCalls& calls);
const TViewCalls& ViewCalls();

// What a make-view message (kMsgCreateView) asks of a component: the view's kind, its extent
// (null: none given), the address of the container it shows (null: none), the chain position,
// and where the made view goes. The pointers stay good while the message lives.
struct TCreateViewRequest {
    uint32_t kind = 0;
    const TPoint* extent = nullptr;
    const TAddress* container = nullptr;
    int16_t chainPosition = 0;
    CObject** out = nullptr;
};
// False when the message names no kind or no place for the view (the handler then answers
// kStatusBadParameter).
bool ReadCreateViewRequest(TMessage* message, TCreateViewRequest* request);

// The position of the view's window among the document windows, front first; -1 for a view
// that does not count (no window, or one that does not count).
int16_t WindowRank(CObject* view);

struct TFindContainerInfo {
    TValueList* chain = nullptr; // receives the chain of container tokens of the best view
    // Passed to the iteration of the containers (TContIterator's filters).
    TContIterator::TElementFilter elementFilter = nullptr;
    TContIterator::TPipeIndexChooser pipeIndexChooser = nullptr;
    CObject* userObject = nullptr;
    uint32_t userValue = 0;
    int32_t slot = 0;        // out: the slot that led to the best view
    int16_t pipeIndex = 0;   // out: its pipe index
    CObject* view = nullptr; // in/out: the best view so far (not counted)
    int16_t rank = kNoRank;
    bool fullyVisible = false;
    // Looked at first: this component's own views.
    CMivoComponent* preferred = nullptr;
    bool ownView = false; // the view is one of the preferred component's own
};

// True when a better view than the info's was found below the token (walking up the tree of
// containers from it); the search stops at a fully visible view of rank 0.
bool FindContainerChain(TFindContainerInfo* info, TToken* token);

// The best view of the component whose containers the list holds: its own views when the
// info prefers it, else through its containers (only `slot` unless 0, hidden ones passed over,
// text chains entered); true when the info holds a view.
bool FindContainer(CContainers* list, TFindContainerInfo* info, int32_t slot);

// Scrolls the four-point shape (in the innermost component's coordinates) into view through
// the chain, mapped through each host on the way; answers the last view reached, or null.
CObject* BringIntoView(TValueList* chain, CObject* view, TPoint* shape, bool front);
CObject* BringIntoView(TValueList* chain, CObject* view, const TRect& rect, bool front);

#include "ui/palettes/filebrowser/sp_elements_view.h"

#include "ui/palettes/filebrowser/sp_element_controller.h"
#include "ui/palettes/filebrowser/sp_folder_panel.h"
#include "ui/views/view_iterator.h"

TClass CSPElementsView::sClass(kCSPElementsViewClassTag, kCContainerClassTag, 0,
                               &CSPElementsView::RegisterClass);

namespace {

// The features the grid answers to: a file-browser grid, a control.
constexpr uint32_t kFeatureElementsView = 0x17EC842;
constexpr uint32_t kFeatureControl = 0x710B7;
constexpr uint16_t kElementsViewFlags = 0x100;
// The grid draws in the pass before its tiles, without double buffering.
constexpr uint16_t kElementsViewNeeds = 68;

} // namespace

CSPElementsView::CSPElementsView(const CObject* owner, CView* superView, const TRect* frame,
                                 uint32_t tag, uint16_t viewFlags)
    : CContainer(owner, nullptr, frame, static_cast<uint16_t>(viewFlags | kElementsViewFlags)) {
    if (tag) SetTag(tag);
    DeclareHINeeds(kElementsViewNeeds, 0);
    SetNeverIgnoredByHitTest(true);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CSPElementsView::~CSPElementsView() {
    if (elementController) elementController->Release();
}

void CSPElementsView::SetElementController(Sorvex::ISPElementController* controller) {
    if (controller) controller->AddRef();
    if (elementController) elementController->Release();
    elementController = controller;
}

bool CSPElementsView::HasFeature(uint32_t feature) {
    return feature == kFeatureElementsView || feature == kFeatureControl ||
           CContainer::HasFeature(feature);
}

Fixed CSPElementsView::Flow(Fixed width) {
    const Fixed gap = IntToFixed(kGap);
    Fixed x = -gap, rowTop = 0, rowHeight = 0;
    bool any = false;
    TViewIterator* tiles = SubViews(0, nullptr);
    CView* tile = nullptr;
    while (tiles && tiles->PlusPlus(&tile)) {
        const TPoint size = tile->Size();
        if (size.x <= 0 || size.y <= 0) continue; // a tile without a size takes no place
        Fixed left = x + gap;
        if (any && left + size.x > width) {
            rowTop += rowHeight + gap;
            rowHeight = 0;
            left = 0;
        }
        if (tile->Location().x != left || tile->Location().y != rowTop)
            tile->MoveTo(left, rowTop, 0);
        x = left + size.x;
        if (size.y > rowHeight) rowHeight = size.y;
        any = true;
    }
    if (tiles) tiles->Release();
    return any ? rowTop + rowHeight : 0;
}

Fixed CSPElementsView::FlowPanelView(CView* view, Fixed width) {
    if (!view) return 0;
    if (view->IsA(kCSPElementsViewClassTag))
        return static_cast<CSPElementsView*>(view)->Flow(width);
    if (view->IsA(kCSPFolderPanelViewClassTag)) return CSPFolderPanel::FlowView(view, width);
    const Fixed gap = IntToFixed(kGap);
    Fixed y = 0;
    TViewIterator* sections = view->SubViews(0, nullptr);
    CView* section = nullptr;
    while (sections && sections->PlusPlus(&section)) {
        if (!section->IsA(kCSPElementsViewClassTag)) continue;
        const Fixed height = static_cast<CSPElementsView*>(section)->Flow(width);
        if (height <= 0) {
            section->Resize(0, y, width, y, 0);
            continue;
        }
        if (y > 0) y += gap;
        section->Resize(0, y, width, y + height, 0);
        y += height;
    }
    if (sections) sections->Release();
    return y;
}

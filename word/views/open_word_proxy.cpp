/*
 * Connects word texts to the window-opening framework. A static installer registers a maker for
 * the text's class tag, and the proxy it makes then supplies the split view controller, the
 * content view of each pane, the ruler and the scroll synchronizer. The controller has to exist
 * before content views or rulers are requested, since both throw without it.
 */
#include "word/views/open_word_proxy.h"

#include "components/kernel/container_views.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "text/editing/text_view_kinds.h"
#include "text/engine/text_block_list.h"
#include "ui/panes/split_panes_container.h"
#include "word/rulers/open_word_ruler.h"
#include "word/views/open_word_view.h"
#include "word/views/word_scroll_synchronizer.h"
#include "word/views/word_view_controller.h"
#include "word/word_contents.h"

namespace {

// The view kind of every pane after the first: a column of its own, not the text's window
// column.
constexpr uint32_t kViewKindFurtherPane = ~kViewKindOwnWindow;
constexpr int32_t kVerticalAxis = 1;

// The downcast is unchecked and relies on the maker being registered only under the word contents'
// class tag.
XOpenComponentProxy* MakeWordProxy(CMivoComponent* component) {
    return new XOpenWordProxy(static_cast<CWordContents*>(component));
}

// Texts open their windows through this proxy.
struct TWordWindowsInstaller {
    TWordWindowsInstaller() { SetOpenProxyMaker(kCWordContentsClassTag, &MakeWordProxy); }
} sWordWindowsInstaller;

} // namespace

XOpenWordProxy::XOpenWordProxy(CWordContents* text) : XOpenComponentProxy(text) {}

CWordContents* XOpenWordProxy::Text() const {
    return static_cast<CWordContents*>(Component());
}

XWordViewController* XOpenWordProxy::WordController() const {
    // Gives null when the controller is absent or of another class, so callers test the result.
    return dynamic_cast<XWordViewController*>(Controller());
}

IVLSplitViewController* XOpenWordProxy::MakeViewController(CSplitPanesContainer* panes) {
    return new XWordViewController(Text(), panes);
}

CView* XOpenWordProxy::CreateContentView(CView*) {
    XWordViewController* controller = WordController();
    if (!controller) ThrowError(kStatusMissing);
    const uint32_t kind = firstViewMade ? kViewKindFurtherPane : kViewKindOwnWindow;
    CView* made = Text()->MakeReflowView(0, 0, kind, nullptr, 0);
    if (!made) ThrowError(kStatusMissing);
    if (!CObject::IsA(made, kCOpenWordViewClassTag)) {
        // The view is released before throwing, as nobody else has received it yet.
        made->Release();
        ThrowError(kStatusMissing);
    }
    static_cast<COpenWordView*>(made)->SetController(controller);
    // Set only after success, so a failed first attempt still leaves the own-window kind for the
    // next one.
    firstViewMade = true;
    return made;
}

CView* XOpenWordProxy::CreateRuler(CView*, int32_t axis) {
    XWordViewController* controller = WordController();
    if (!controller) ThrowError(kStatusMissing);
    // Only axis 0 has a ruler; null tells the caller there is none.
    if (axis != 0) return nullptr;
    return new COpenWordRuler(Home(), Controller());
}

IVLUnknown* XOpenWordProxy::AcquireScrollSynchronizer(CView*, int32_t axis, const TGUID& iid) {
    if (axis != kVerticalAxis) return nullptr;
    TempRef<XWordScrollSynchronizer> made(new XWordScrollSynchronizer(kVerticalAxis));
    return made->AcquireInterface(iid);
}

int32_t XOpenWordProxy::MakeDefaultSelection(TMessage* message) {
    XWordViewController* controller = WordController();
    COpenWordView* view = controller ? controller->OpenView() : nullptr;
    // Without an open view the message is not delivered, and the status says so instead of
    // throwing.
    if (!view) return kStatusNotAvailable;
    return view->Message(message);
}

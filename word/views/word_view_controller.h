// XWordViewController: the controller of a window that shows a text on its own. The window's
// open views register with it; it remembers the one it shows, and when that view dies it takes
// the next open view of the text that lies in its content view. It wraps the window's standard
// ruler controller, which answers the rulers and every request it does not answer itself.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/panes/zoom_view_controller.h"
#include "ui/rulers/split_view_controller.h"

class COpenWordView;
class CView;
class CWordContents;

class XWordViewController final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLProperty, IVLSplitViewController>> {
public:
    // Both referenced; a null text throws 0x80041018, and so does a ruler controller that
    // cannot be made.
    XWordViewController(CWordContents* text, CView* content);
    ~XWordViewController() override;
    // Its own interfaces; any other is asked of the ruler controller.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // The ruler controller's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The window closes: text and content are let go, the open view forgotten and the ruler
    // controller closed.
    void Disconnect() override;

    COpenWordView* OpenView() const { return openView; }
    // A view registers when the controller shows none yet.
    void RegisterOpenView(COpenWordView* view);
    // The view dies: another open view of the text inside the content takes its place.
    void ForgetOpenView(COpenWordView* view);
    CWordContents* Text() const { return text; }
    CView* Content() const { return content; }

private:
    CWordContents* text = nullptr;     // counted
    CView* content = nullptr;          // counted
    COpenWordView* openView = nullptr; // not counted
    TViewRulers rulers;
};

// XZoomViewController: what the view controllers of document windows share. A window's view
// controller keeps the zoom that all its panes show, answers it as the zoom property (0x10581A)
// and the key "Zoom", announces each change through the key-value service, keeps it in the
// window's pane state, and aggregates the window's standard ruler controller, which answers
// every interface and request that the controller does not answer itself. Each kind of window
// (component, drawing, layout, sheet) derives from it and adds how its views take the zoom,
// its limits and its fit.
#pragma once

#include "core/collections/key_value_service.h"
#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/component_views/window_content.h"
#include "ui/rulers/split_view_controller.h"
#include "ui/scrolling/view_zoom.h"

#include <cstdint>
#include <functional>

class CDomain;
class CMivoComponent;
class CMivoDocument;
class CView;
class XMivoStdRulerController;

// The zoom-to-fit command of the zoom property ('ZFit').
constexpr uint32_t kZoomFitCode = 0x5A466974;

// The key number of "Zoom" in the program's name atoms (0 without them), and the key-value
// service that is told before and after a window's zoom changes (one reference; null without
// it). Every window's view controller announces its zoom through these.
uint32_t ViewZoomKey();
Sorvex::IKeyValueChange* AcquireKeyValueAnnouncer();

// The window's standard ruler controller, aggregated into its view controller (`outer`): made
// for the document and the view that holds the panes, let go with its holder.
class TViewRulers {
public:
    // Throws 0x80041018 when the ruler controller cannot be made.
    TViewRulers(IVLUnknown* outer, CMivoDocument* document, CView* panes);
    ~TViewRulers();
    TViewRulers(const TViewRulers&) = delete;
    TViewRulers& operator=(const TViewRulers&) = delete;

    // An interface of the ruler controller (counted), or null.
    IVLUnknown* AcquireInterface(const TGUID& iid);
    // Its properties; refused (0x8003C038) without it.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag);
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter);
    void SetZoom(Fixed zoom);
    void StoreState(Sorvex::ITaggedAccess* block);
    void RestoreState(Sorvex::ITaggedAccess* block);
    // The window closes: the ruler controller lets go of its document and view.
    void Disconnect();

    XMivoStdRulerController* Controller() const { return controller; }

private:
    XMivoStdRulerController* controller = nullptr; // held by inner
    Sorvex::IAggregateeUnknown* inner = nullptr;   // counted
};

class XZoomViewController
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLSplitViewController, IVLProperty, IVLViewZoom,
                                                  ISorvexFlattenState, Sorvex::IKeyValueAccess>> {
public:
    ~XZoomViewController() override;
    // IVLUnknown answers the split-view controller; its own interfaces; any other is asked of
    // the ruler controller.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // The zoom the window shows.
    virtual Fixed Zoom() const { return zoom; }
    // IVLViewZoom: the zoom is kept within the window's limits; a change reaches the views,
    // the ruler controller and the window's property observers, in that order, and is
    // announced as the key "Zoom". After Disconnect nothing changes.
    int32_t GetZoom() override { return Zoom(); }
    bool SetZoom(int32_t zoom) override {
        return ChangeZoom(zoom, [this](Fixed z) { ApplyZoom(z); });
    }

    // IVLProperty: the zoom property answers the zoom (type 0xB6000); set to a zoom step it
    // steps in or out, to 'ZFit' it fits the window's one pane, to a factor within the limits
    // it takes that zoom. Every other request is the ruler controller's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // IKeyValueAccess: the key "Zoom" is the zoom as a number (1.0 is 100 %); setting a key
    // throws 0x8003B018.
    IVLUnknown* GetValue(uint32_t key, int32_t index, const TGUID& iid) override;
    void SetValue(uint32_t key, int32_t index, IVLUnknown* value) override;

    // ISorvexFlattenState: the zoom goes into the window state's pane record (written into one
    // that is there, else into a new record of one pane) and comes back from it, then the
    // rulers' state; a record that does not read leaves the zoom as it is.
    void StoreState(Sorvex::ITaggedAccess* block) override;
    void RestoreState(Sorvex::ITaggedAccess* block) override;

    // IVLSplitViewController: the window closes; the panes' view and the component are let
    // go, the views forgotten and the ruler controller let go of its document and view.
    void Disconnect() override;

    CView* Content() const { return content; }

protected:
    // For the component the window shows and the view that holds its panes (both counted, or
    // null); without a component and `required`, throws 0x80041018, and so does a ruler
    // controller that cannot be made.
    XZoomViewController(CMivoComponent* component, CView* content, bool required);

    CMivoComponent* Subject() const { return subject; }
    // Whether the view lies in the window (any view does in a window of no view).
    bool InWindow(const CView* view) const;
    bool Disconnected() const { return disconnected; }
    XMivoStdRulerController* RulerController() const { return rulers.Controller(); }

    // The zoom's limits, 16.16.
    virtual Fixed MinZoom() const = 0;
    virtual Fixed MaxZoom() const = 0;
    // How many panes the window shows, and the zoom at which its one pane shows all of its
    // component (throws 0x80041018 without that pane): what 'ZFit' asks.
    virtual int32_t PaneCount() const = 0;
    virtual Fixed FitZoom() = 0;
    // The domain whose zoom steps the zoom property steps through (null: the program's).
    virtual CDomain* ZoomDomain() const { return nullptr; }
    // Gives the views of the window the zoom, as the user changes it.
    virtual void ApplyZoom(Fixed zoom) = 0;
    // The zoom property set to a four-character code.
    virtual int32_t SetZoomCommand(uint32_t code);
    // The zoom read from the window's state: the views take it where they are.
    virtual void RestoreZoom(Fixed stored) { SetZoom(stored); }
    // Forgets the views that the window showed, as it closes.
    virtual void ForgetViews() {}

    // Changes the zoom: limited, announced, given to the views by `apply` (with the window's
    // panes redrawn once), to the ruler controller and the window's observers. Whether it
    // changed.
    bool ChangeZoom(Fixed next, const std::function<void(Fixed)>& apply);

    Fixed zoom = 0x10000;

private:
    CMivoComponent* subject = nullptr; // counted
    CView* content = nullptr;          // counted
    TViewRulers rulers;
    bool disconnected = false;
};

// CVLWindow: the document window that holds a separate window content (for a component, the
// content wrapper around its open-content proxy). The window takes its title from the content
// and, when it first shows, the view that fills it; it gives the content back as it closes.
#pragma once

#include "storage/documents/document.h"
#include "ui/component_views/saved_selections.h"
#include "ui/component_views/window_content.h"
#include "ui/scrolling/scroll_zoom_controller.h"
#include "ui/views/windows/window.h"

#include <cstdint>

class CMivoComponent;

constexpr uint32_t kCVLWindowClassTag = 0x17E8842;
// The value of a component's storage item that keeps the state of its last closed window.
inline constexpr const char* kWindowStateValue = "Varnholtia:WindowState";
// A stored window state larger than this is not read.
constexpr int32_t kMostWindowStateBytes = 1 << 20;
// The title property, read and set as the window's title.
constexpr uint32_t kPropContentTitle = 0x14678DA;

class CVLWindow : public CWindow {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CVLWindow(CObject* home, int8_t kind);
    ~CVLWindow() override;

    // Binds the content (counted; a null one throws 0x80041018), gives it the window as its
    // site, keeps the persistent-list index (a window without one counts as changed, so that
    // its state is written) and takes the content's title.
    void SetWindowContent(ISorvexWindowContent* content, int16_t persistentIndex);
    ISorvexWindowContent* Content() const { return content; }
    // Becoming visible without a sub-view, the window asks the content for its view, which
    // fills it.
    void SetVisible(bool visible) override;
    // The content view fills the window: measured under the request and, in a real pass, given
    // the requested size (made first when the window has none yet).
    void DesiredSizeSelf(TLayoutPB* request) override;
    // A token request the window does not take goes to the actor of the content's token.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // The content's site is taken back and the content let go; the last window of a content
    // stores its state with the content first.
    void CloseWindow(int32_t how) override;
    // The window's own properties, then the content's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // ISorvexWindowContentHolder, ISorvexWindowContentSite and ISorvexScrollZoomController.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    // 11: the state goes to the content's storage item when no other window shows the content;
    // 40 and 41: the content's own state is saved and read back with the window's.
    void FlattenExtra(int16_t phase, void* data) override;
    // A window without a persistent-list index restores from the content's stored state (once,
    // however often it is asked); a stored state that is no well-formed block is ignored.
    void RestorePersState(const CStr* name, TIntPoint* size, bool* sizeFound, TWindowPos* pos,
                          bool* posFound) override;
    // The content's stored state as the window would write it now (for tests and benchmarks).
    bool StoreStateWithContent() { return StoreStateWithContent(false); }
    // Frees the addresses of the saved selections of `block` from byte `kept` of their entries
    // on (a failure on one entry does not keep the others) and shrinks the element to the kept
    // entries, or removes it when none is kept.
    void FreePersSels(Sorvex::ITaggedAccess* block, int32_t kept);
    // A component goes: when a saved selection of the window's element in the document's
    // persistent window list lies in it, all the window's saved selections are freed.
    void FreePersSelsOfComponent(CMivoComponent* component);
    // The default-selection message: the content makes the selection; when the message comes
    // back while it does, the actor chain is asked for one. Without content 0x8003B038.
    int32_t DefaultSelection(TMessage* message);
    // Other messages to the window go to the content's token (none: 0x8003B028).
    int32_t DispatchToContent(TMessage* message);
    // The window keeps itself until it closes (a window of the desktop is also held there).
    void HoldWhileOpen();
    // Whether the window's content names the component.
    bool ShowsComponent(const CMivoComponent* component) const;

private:
    template <class I>
    class TPart : public I {
    public:
        explicit TPart(CVLWindow* w) : window(w) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return window->AcquireInterface(iid);
        }
        int32_t AddRef() override { return window->AddRef(); }
        int32_t Release() override { return window->Release(); }

    protected:
        CVLWindow* window;
    };
    class XHolder final : public TPart<ISorvexWindowContentHolder> {
    public:
        using TPart::TPart;
        IVLUnknown* AcquireActiveContent(const TGUID& iid) override;
        IVLUnknown* NewContentIterator(const TGUID& iid) override;
    };
    class XSite final : public TPart<ISorvexWindowContentSite> {
    public:
        using TPart::TPart;
        void UpdateTitle() override;
        void CloseWindow() override { window->CloseWindow(0); }
    };
    class XScrollZoom final : public TPart<ISorvexScrollZoomController> {
    public:
        using TPart::TPart;
        IVLUnknown* AcquireControllerInterface(const TGUID& iid) override;
        IVLUnknown* AcquireContentInterface(const TGUID& iid) override;
    };

    void TakeContentView();
    // Whether another window of the document shows the content at `address`.
    bool ContentShownElsewhere(const TAddress& address);
    // The state written into the content's storage item; `closing` first takes the window's
    // selections away and marks its persistent flags and placement as changed.
    bool StoreStateWithContent(bool closing);
    // Without a selection, the window asks for the default one once it is up.
    void PostDefaultSelection();
    // The content's state interface (one reference), or null.
    ISorvexFlattenState* AcquireContentState();

    ISorvexWindowContent* content = nullptr;  // counted
    IVLProperty* contentProperties = nullptr; // counted, or null
    XHolder holder{this};
    XSite site{this};
    XScrollZoom scrollZoom{this};
    bool open = false;
    bool stored = false; // the state went to the content as the window closed
    bool makingDefaultSelection = false;
};

// CMDIClientImpl: the behaviour of the frame's client container. It makes the "MDICLIENT"
// window the document windows live in, tells the frame when the children are maximised,
// places document windows added to the container, and carries out the arrange commands of
// the window menu (cascade, tile both ways, arrange icons), enabled only when they would do
// something.
#pragma once

#include "core/layout/layout_interfaces.h"
#include "core/services/view_notification.h"
#include "desktop/window_behaviors/win_window_behavior.h"

#include <cstdint>
#include <vector>

class CMDIFrame;
class CWindow;
struct TIntPoint;
struct TWindowPos;

constexpr uint32_t kCMDIClientImplClassTag = 0x341842;
// The constructor id of the client's behaviour.
constexpr uint32_t kMDIClientImplConstructor = 0x22A826;
// The arrange command: its message, its parameter (a four-character code) and the codes.
constexpr uint32_t kMsgArrangeWindows = 0x670A0;
constexpr uint32_t kParamArrangeCode = 422151;
constexpr uint32_t kArrangeIcons = 0x41414963;          // 'AAIc'
constexpr uint32_t kArrangeTileHorizontal = 0x41485457; // 'AHTW'
constexpr uint32_t kArrangeCascade = 0x41537457;        // 'AStW'
constexpr uint32_t kArrangeTileVertical = 0x41565457;   // 'AVTW'

class CMDIClientImpl : public CWinWindowBehavior {
public:
    static TClass sClass;
    // Enters the constructor and the arrange command.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The behaviour of the client container `view`, a member of its aggregate `outer`
    // (null: 0x80041018); it registers with the application as the window-menu object.
    CMDIClientImpl(CObject* view, IVLUnknown* outer);
    ~CMDIClientImpl() override;

    // Makes the "MDICLIENT" window in the window of `parentWinView` and adopts it.
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The client's sunken edge: two pixels each side.
    bool ConvertFrame(TRect* frame, bool toOuter) override;
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    // The arrange command `code`: asked (`query`), 0 when it would do something, else
    // kStatusNotAvailable; carried out, the client arranges its children and 0 comes back.
    // Another code: 0x8003B018.
    int32_t Arrange(uint32_t code, bool query);

    // ---- placing document windows ----
    // Places the visible windows that wait for their first place. Without the container
    // 0x80041018.
    void PlacePendingWindows();
    size_t PendingCount() const { return pendingWindows.size(); }
    bool IsPending(const CView* window) const;
    // A sub-view was added (1) or removed (2).
    void SubViewNotification(int32_t what, CView* view);

private:
    // The window's stored size and position (pixels, and fractions of the client) from its
    // persistent record; none without one.
    void StoredPlacement(CWindow* window, TIntPoint* size, bool* sizeValid, TWindowPos* pos,
                         bool* posValid);
    CView* Container() const;
    CMDIFrame* Frame() const;
    void PlacePendingWindow(CWindow* window);

    class XLayoutable final : public Sorvex::IComplexLayoutable {
    public:
        explicit XLayoutable(CMDIClientImpl* c) : client(c) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return client->AcquireInterface(iid);
        }
        int32_t AddRef() override { return client->AddRef(); }
        int32_t Release() override { return client->Release(); }
        bool IsLayoutValid() override;
        void CalcDesires(int8_t, float, int8_t, float, uint32_t, Sorvex::IAxisConstraints*, bool,
                         Sorvex::ILayoutSession*, Sorvex::ILayoutResults*) override {}
        void Layout(const Sorvex::TLayoutPoint&, uint32_t, Sorvex::IAxisConstraints*, IVLUnknown*,
                    Sorvex::ILayoutSession*) override {
            client->PlacePendingWindows();
        }

    private:
        CMDIClientImpl* client;
    };
    class XNotification final : public Sorvex::IViewNotification {
    public:
        explicit XNotification(CMDIClientImpl* c) : client(c) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return client->AcquireInterface(iid);
        }
        int32_t AddRef() override { return client->AddRef(); }
        int32_t Release() override { return client->Release(); }
        void VisibilityWillChange(bool) override {}
        void SubViewNotification(int32_t what, CView* view) override {
            client->SubViewNotification(what, view);
        }

    private:
        CMDIClientImpl* client;
    };

    std::vector<CView*> pendingWindows; // not counted
    XLayoutable layoutable{this};
    XNotification notification{this};
};

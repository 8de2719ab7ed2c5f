// CDrawFrameServer: a hidden drawing in which every frame that a host asks for is a rectangle
// whose tenant is the hosted component. The host asks the server for frames (IFrameServer),
// each frame for views of it in the host's views (IFrameObject), and each view to move and draw
// itself (IFrameView). A frame names its rectangle by its reference in the drawing, since
// indexes change.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/frame_service.h"

#include <cstdint>
#include <list>

class TDrawFrameObject;
class TDrawFrameView;

// The size request sent to a frame's content when the frame is made, and its record.
constexpr uint32_t kMsgFrameSizeQuery = 0x65054;
constexpr uint32_t kElemFrameSizeRecord = 0x65137;
constexpr uint32_t kTypeFrameSizeRecord = 0xAE050;
// A frame's size before the content says otherwise, and the size taken for one below a unit.
constexpr Fixed kFrameDefaultSide = 0x640000;  // 100.0
constexpr Fixed kFrameSmallestSide = 0x140000; // 20.0

// The size request record (32 bytes, as the content reads it).
struct TFrameSizeRequest {
    uint8_t zero[8] = {};
    Fixed limitH = 0x1F400000; // 8000.0
    Fixed limitV = 0x1F400000;
    Fixed width = kFrameDefaultSide;
    Fixed height = kFrameDefaultSide;
    uint8_t flags[2] = {};
    uint8_t rest[6] = {};
};
static_assert(sizeof(TFrameSizeRequest) == 32);

class CDrawFrameServer final : public CDrawContents, public IFrameServer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CDrawFrameServer(CMivoDocument* document);
    CDrawFrameServer(const CObject* owner, int32_t index);
    CDrawFrameServer(const RItem& item, TClassInstanceSize size);
    ~CDrawFrameServer() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CDrawContents::AddRef(); }
    int32_t Release() override { return CDrawContents::Release(); }

    IVLUnknown* CreateFrame(TToken* content, const TGUID& iid) override;
    IVLUnknown* GetFrame(int32_t objectRef, const TGUID& iid) override;

    // ---- for the frames ----
    int32_t FrameCount() const { return static_cast<int32_t>(frames.size()); }
    void Forget(TDrawFrameObject* frame);

private:
    // Makes the rectangle of a new frame, the content its tenant; answers its reference (one
    // use of it held).
    int32_t MakeFrameObject(TToken* content);
    std::list<TDrawFrameObject*> frames; // counted
};

class TDrawFrameObject final : public IFrameObject {
public:
    TDrawFrameObject(CDrawFrameServer* server, int32_t objectRef);
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;

    int32_t GetObjectRef() override { return objectRef; }
    void SetSite(IVLUnknown* site) override;
    void DeleteObject() override;
    void GetSize(TPoint* out) override;
    void Unused() override {}
    IVLUnknown* CreateView(CView* hostView, const TPoint& position, const TGUID& iid) override;

    // ---- for the views and the server ----
    CDrawFrameServer* Server() const { return server; }
    void Forget(TDrawFrameView* view);
    void ServerGone() { server = nullptr; }
    int32_t ViewCount() const { return static_cast<int32_t>(views.size()); }
    IFrameSite* Site() const { return site; }

private:
    ~TDrawFrameObject();
    int32_t references = 1;
    int32_t objectRef;
    IFrameSite* site = nullptr;       // counted
    std::list<TDrawFrameView*> views; // not counted: each view leaves the list as it closes
    CDrawFrameServer* server;         // not counted: the server's list holds this frame
};

class TDrawFrameView final : public IFrameView {
public:
    TDrawFrameView(TDrawFrameObject* frame, CView* hostView, const TPoint& position);
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;

    void Close() override;
    void MoveTo(const TPoint& position) override;
    void Unused(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void Draw(IFocus* focus) override;

    CView* ContentsView() const { return contentsView; }
    const TPoint& Position() const { return position; }
    void FrameGone() { frame = nullptr; }

private:
    ~TDrawFrameView();
    int32_t references = 1;
    CView* hostView; // counted
    TPoint position;
    CView* contentsView = nullptr; // counted
    TDrawFrameObject* frame;       // counted
};

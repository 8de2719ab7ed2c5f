// IFrameService: the service by which a component is hosted in a floating frame made of a
// drawing object. The drawing module provides it.
#pragma once

#include "core/kernel/interfaces.h"

class CMivoDocument;

inline constexpr TGUID IID_IFrameService = {
    0x6717CE6C, 0x7D21, 0x11D6, {0xB5, 0x1B, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// The service id under which the provider is registered.
inline constexpr TGUID kFrameServiceId = {
    0x596729D8, 0x7D21, 0x11D6, {0xB7, 0x43, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

class IFrameService : public IVLUnknown {
public:
    // A frame server in the document, answering the interface iid with a reference; null when
    // there is none.
    virtual IVLUnknown* CreateFrameServer(CMivoDocument* document, const TGUID& iid) = 0;

protected:
    ~IFrameService() = default;
};

// ---- the frames a frame server hands out ----

class CView;
class IFocus;
class TToken;
struct TPoint;

inline constexpr TGUID IID_IFrameServer = {
    0x6E786C67, 0x7D21, 0x11D6, {0x87, 0xDD, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
inline constexpr TGUID IID_IFrameObject = {
    0x7498DD52, 0x7D21, 0x11D6, {0xB7, 0x75, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
inline constexpr TGUID IID_IFrameView = {
    0x7AD5CDD9, 0x7D21, 0x11D6, {0xA5, 0xAA, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
inline constexpr TGUID IID_IFrameSite = {
    0x816B4DB6, 0x7D21, 0x11D6, {0xB6, 0x7C, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// A component placed in a floating frame: the frame server makes frames, each a drawing object
// whose tenant is the hosted component.
class IFrameServer : public IVLUnknown {
public:
    // A new frame for the content (may be null: an empty frame), answering the interface iid.
    virtual IVLUnknown* CreateFrame(TToken* content, const TGUID& iid) = 0;
    // The frame of the drawing object's reference, made for it when there is none yet.
    virtual IVLUnknown* GetFrame(int32_t objectRef, const TGUID& iid) = 0;

protected:
    ~IFrameServer() = default;
};

// What the host supplies to a frame; the frame only keeps it.
class IFrameSite : public IVLUnknown {
protected:
    ~IFrameSite() = default;
};

class IFrameObject : public IVLUnknown {
public:
    virtual int32_t GetObjectRef() = 0;
    virtual void SetSite(IVLUnknown* site) = 0;
    // Deletes the frame's drawing object.
    virtual void DeleteObject() = 0;
    // The width and height of the drawing object's bounds.
    virtual void GetSize(TPoint* out) = 0;
    virtual void Unused() = 0;
    // A view of the frame in the host's view at the position.
    virtual IVLUnknown* CreateView(CView* hostView, const TPoint& position, const TGUID& iid) = 0;

protected:
    ~IFrameObject() = default;
};

class IFrameView : public IVLUnknown {
public:
    // Takes the tenant's view out of the host's view and the view out of its frame.
    virtual void Close() = 0;
    virtual void MoveTo(const TPoint& position) = 0;
    virtual void Unused(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) = 0;
    // Draws the frame's object and its tenant into the focus, as a drawing view draws them.
    virtual void Draw(IFocus* focus) = 0;

protected:
    ~IFrameView() = default;
};

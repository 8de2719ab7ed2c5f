// The events of a PostScript focus: sinks (the typography extension's font manager) advise
// the focus's connection point and hear when the focus is closed, before its insertions are
// merged, and when it lets go of them.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/interfaces.h"

#include <cstdint>
#include <vector>

namespace Sorvex {

// {B196B284-BAB4-101A-B69C-00AA00341D07}
inline constexpr TGUID IID_IVLConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {B196B286-BAB4-101A-B69C-00AA00341D07}
inline constexpr TGUID IID_IVLConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {56E62026-CB54-11D7-BBF1-000A958A2DE0}
inline constexpr TGUID IID_IPSFocusEvents = {
    0x56E62026, 0xCB54, 0x11D7, {0xBB, 0xF1, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class IVLConnectionPoint;

class IVLConnectionPointContainer : public IVLUnknown {
public:
    virtual IVLUnknown* EnumConnectionPoints() = 0;
    // The point of the events interface, with a reference; null for others.
    virtual IVLConnectionPoint* FindConnectionPoint(const TGUID& iid) = 0;

protected:
    ~IVLConnectionPointContainer() = default;
};

class IVLConnectionPoint : public IVLUnknown {
public:
    virtual void GetConnectionInterface(TGUID* out) = 0;
    // The container with a reference; null once it let go of the point.
    virtual IVLConnectionPointContainer* GetConnectionPointContainer() = 0;
    // Answers the cookie that Unadvise takes. Throws 0x80041018 for a null sink.
    virtual uintptr_t Advise(IVLUnknown* sink) = 0;
    virtual void Unadvise(uintptr_t cookie) = 0;
    virtual IVLUnknown* EnumConnections() = 0;

protected:
    ~IVLConnectionPoint() = default;
};

class IPSFocusEvents : public IVLUnknown {
public:
    virtual void OnFocusClose(IVLUnknown* notifierSource) = 0;
    virtual void OnFocusDetach() = 0;

protected:
    ~IPSFocusEvents() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IVLConnectionPointContainer>) {
    return Sorvex::IID_IVLConnectionPointContainer;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IVLConnectionPoint>) {
    return Sorvex::IID_IVLConnectionPoint;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IPSFocusEvents>) {
    return Sorvex::IID_IPSFocusEvents;
}

namespace Sorvex {

class TPSFocusEventsCP final : public XBase<TInterfaceList<IVLConnectionPoint>> {
public:
    explicit TPSFocusEventsCP(IVLConnectionPointContainer* container) : container(container) {}

    void GetConnectionInterface(TGUID* out) override;
    IVLConnectionPointContainer* GetConnectionPointContainer() override;
    uintptr_t Advise(IVLUnknown* sink) override;
    void Unadvise(uintptr_t cookie) override;
    IVLUnknown* EnumConnections() override { return nullptr; }

    // Calls every sink; a sink may advise or unadvise meanwhile.
    void FireClose(IVLUnknown* notifierSource);
    void FireDetach();
    void Detach() { container = nullptr; }
    IVLConnectionPointContainer* Container() const { return container; }
    int32_t SinkCount() const { return static_cast<int32_t>(sinks.size()); }

private:
    ~TPSFocusEventsCP() override;
    template <class F>
    void Fire(F call);

    IVLConnectionPointContainer* container; // no reference
    std::vector<IPSFocusEvents*> sinks;     // a reference each
    std::vector<size_t*> iterators;         // the positions of the firings under way
};

} // namespace Sorvex

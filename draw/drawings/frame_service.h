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

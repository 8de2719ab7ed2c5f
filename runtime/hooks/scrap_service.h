// The clipboard as the program's objects reach it: a service of the program-wide registry that
// the transfer area provides. Selections paste from it; the document translator asks it
// whether the clipboard holds a document's own pieces.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CObject;
class TValue;

// {77C558BD-0B9C-11D7-8F98-000393B0893C}: the clipboard service.
inline constexpr TGUID kScrapServiceId = {
    0x77C558BD, 0x0B9C, 0x11D7, {0x8F, 0x98, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {5895BFB5-51F8-4AB3-A1BD-FF2D1D8D3FA3}
inline constexpr TGUID IID_IScrapService = {
    0x5895BFB5, 0x51F8, 0x4AB3, {0xA1, 0xBD, 0xFF, 0x2D, 0x1D, 0x8D, 0x3F, 0xA3}};

// The scrap's property that answers its value: a clipboard document its piece, a channel
// itself.
constexpr uint32_t kPropScrapValue = 0x8D81A;

// The program's clipboard: copies hand it the object that holds what was copied (the scrap),
// pastes ask whether it holds data and take the data as a value.
class IScrapService : public IVLUnknown {
public:
    // Makes `scrap` (may be null: the clipboard is emptied) the current scrap; the service
    // takes its own reference.
    virtual void SetScrap(CObject* scrap) = 0;
    // The current scrap with one reference for the caller, or null.
    virtual CObject* AcquireScrap() = 0;
    virtual bool HasData() = 0;
    // The clipboard's data into `out`; 0, or a negative status.
    virtual int32_t GetData(TValue* out) = 0;
    // At the quit, while everything the copy is drawn with still lives: what the program put
    // on the system clipboard is rendered there for after the program, and the scrap is let
    // go. Later scraps stay inside the program. Once is enough; again does nothing.
    virtual void Terminate() = 0;

protected:
    ~IScrapService() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IScrapService>) {
    return IID_IScrapService;
}

// The clipboard service's interface `iid` (one reference), or null when the registry has no
// clipboard service (or the service not that interface). CApplication::AcquireScrapService is
// the form that throws.
IVLUnknown* FindScrapService(const TGUID& iid);

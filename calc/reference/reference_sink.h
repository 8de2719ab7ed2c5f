// IReferenceSink: where references go while the user points at cells or other parts of
// components for a formula being edited. The formula's edit field implements it; the selection
// that follows the pointer (a sheet's reference-pointing selection, for one) tells it of each
// reference as the pointer moves and when the pointing ends.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CObject;

namespace RAVudoro {

// {3E1B7A52-8C4D-4F60-9A2E-71D5C0B8E4A3}
inline constexpr TGUID IID_IReferenceSink = {
    0x3E1B7A52, 0x8C4D, 0x4F60, {0x9A, 0x2E, 0x71, 0xD5, 0xC0, 0xB8, 0xE4, 0xA3}};

class IReferenceSink : public IVLUnknown {
public:
    // A reference to the part of the object is inserted and selected. The part is pointer-wide
    // so that it can carry a reference description (TReferenceDesc*, the caller's, valid for
    // the call). With `startNew` a new temporary reference begins; otherwise the reference
    // replaces the temporary one (the reference follows the pointer).
    virtual void InsertReference(CObject* object, uintptr_t part, bool startNew) = 0;
    // The same, leaving the inserted text unselected.
    virtual void InsertReferenceNoSelect(CObject* object, uintptr_t part, bool startNew) = 0;
    // The temporary reference stays: pointing has ended.
    virtual void CommitReference() = 0;
    // The object relative to which references are written, while it lives; else null.
    virtual CObject* ReferenceOwner() = 0;

protected:
    ~IReferenceSink() = default;
};

} // namespace RAVudoro

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<RAVudoro::IReferenceSink>) {
    return RAVudoro::IID_IReferenceSink;
}

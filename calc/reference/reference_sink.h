// IReferenceSink: where references go while the user points at cells or other parts of
// components for a formula being edited. The formula's edit field implements it; the selection
// that follows the pointer (a sheet's reference-pointing selection, for one) tells it of each
// reference as the pointer moves and when the pointing ends.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CObject;
class CView;
struct TPoint;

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

// {6B0F2C3D-91A4-4E7B-8C55-2D0E7A1B9F44}
inline constexpr TGUID IID_IReferenceTracker = {
    0x6B0F2C3D, 0x91A4, 0x4E7B, {0x8C, 0x55, 0x2D, 0x0E, 0x7A, 0x1B, 0x9F, 0x44}};
// {A2C7D915-3E60-4B8F-B1D4-58F0C6E2A739}
inline constexpr TGUID IID_IReferenceTrackerFactory = {
    0xA2C7D915, 0x3E60, 0x4B8F, {0xB1, 0xD4, 0x58, 0xF0, 0xC6, 0xE2, 0xA7, 0x39}};

// What follows the mouse over a component while a reference is picked: it tells the sink of
// each reference the pointer makes.
class IReferenceTracker : public IVLUnknown {
public:
    // Follows the mouse pressed at the point of the view until it is released; 1 when the
    // press made a reference, 0 when the press is not the tracker's.
    virtual int32_t TrackMouse(CView* view, const TPoint& point, uint8_t modifiers) = 0;
    // Picking ends: the tracker lets go of the sink.
    virtual void EndTracking() = 0;

protected:
    ~IReferenceTracker() = default;
};

// A component's side of reference picking: the tracker for a sink (one reference).
class IReferenceTrackerFactory : public IVLUnknown {
public:
    virtual IReferenceTracker* AcquireReferenceTracker(IReferenceSink* sink) = 0;

protected:
    ~IReferenceTrackerFactory() = default;
};

} // namespace RAVudoro

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<RAVudoro::IReferenceSink>) {
    return RAVudoro::IID_IReferenceSink;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<RAVudoro::IReferenceTracker>) {
    return RAVudoro::IID_IReferenceTracker;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<RAVudoro::IReferenceTrackerFactory>) {
    return RAVudoro::IID_IReferenceTrackerFactory;
}

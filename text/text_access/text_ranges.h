// What a range handed out by a text access's range iterator is, by kind: a note with its
// marker and text, a URL reference, a cross reference's target, a named marker, an index
// entry's levels, a formula's source text, a floating object's properties. Each range answers
// ISorvexTextRange (where it lies in the run) beside the interface of its kind.
//
// Every operation with a string `out` empties it and fills it, or makes a new string when it
// is null (the new string then belongs to the caller); it answers the string filled.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CStr;
class CStrList;
class TValue;
class ISorvexTextAccess;

// {CA9CD14E-4D38-11D6-9E57-000A27D760C8}
inline constexpr TGUID IID_ISorvexTextnoteAccess = {
    0xCA9CD14E, 0x4D38, 0x11D6, {0x9E, 0x57, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {96E7FB96-828A-11D6-93B6-003065B4F908}
inline constexpr TGUID IID_ISorvexTextnoteMarkerCycleList = {
    0x96E7FB96, 0x828A, 0x11D6, {0x93, 0xB6, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {2656C088-8754-11D6-9D81-003065B4F908}
inline constexpr TGUID IID_ISorvexURLRefAccess = {
    0x2656C088, 0x8754, 0x11D6, {0x9D, 0x81, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {D2D2B2B7-875B-11D6-B8E9-003065B4F908}
inline constexpr TGUID IID_IVLTextAccessXRefInfo = {
    0xD2D2B2B7, 0x875B, 0x11D6, {0xB8, 0xE9, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {92F37722-8757-11D6-B0F8-003065B4F908}
inline constexpr TGUID IID_IVLTextAccessNameInfo = {
    0x92F37722, 0x8757, 0x11D6, {0xB0, 0xF8, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// {BD703E3A-A18E-11D7-AD32-000393B0893C}
inline constexpr TGUID IID_IVLTextAccessIndexEntryInfo = {
    0xBD703E3A, 0xA18E, 0x11D7, {0xAD, 0x32, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {D8C79290-4D38-11D6-9A24-000A27D760C8}
inline constexpr TGUID IID_IVLTextFormulaAccess = {
    0xD8C79290, 0x4D38, 0x11D6, {0x9A, 0x24, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {271713B0-8763-11D6-8458-003065B4F908}
inline constexpr TGUID IID_IVLTextAccessFloatingObjectAccess = {
    0x271713B0, 0x8763, 0x11D6, {0x84, 0x58, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};

// How a note's marker is made.
constexpr int32_t kNoteMarkerOwnText = 0;
constexpr int32_t kNoteMarkerNumber = 1;
constexpr int32_t kNoteMarkerCycle = 2;

class ISorvexTextnoteAccess : public IVLUnknown {
public:
    virtual int32_t GetNoteFlags() = 0;
    virtual int32_t GetNoteNumber() = 0;
    virtual int32_t GetMarkerMode() = 0;
    virtual CStr* GetMarkerText(CStr* out) = 0;
    // A text access over the note's own text, with a reference for the caller.
    virtual ISorvexTextAccess* AcquireNoteTextAccess(const TGUID& iid) = 0;

protected:
    ~ISorvexTextnoteAccess() = default;
};

// The marker cycle of the notes (the markers that stand in for numbers), one string each.
class ISorvexTextnoteMarkerCycleList : public IVLUnknown {
public:
    // A new list the caller releases, or null when the text has no cycle.
    virtual CStrList* AcquireMarkerCycle() = 0;

protected:
    ~ISorvexTextnoteMarkerCycleList() = default;
};

class ISorvexURLRefAccess : public IVLUnknown {
public:
    virtual CStr* GetURL(CStr* out) = 0;

protected:
    ~ISorvexURLRefAccess() = default;
};

class IVLTextAccessXRefInfo : public IVLUnknown {
public:
    virtual CStr* GetTargetName(CStr* out) = 0;

protected:
    ~IVLTextAccessXRefInfo() = default;
};

class IVLTextAccessNameInfo : public IVLUnknown {
public:
    virtual CStr* GetName(CStr* out) = 0;

protected:
    ~IVLTextAccessNameInfo() = default;
};

// Levels and synonyms count from 1.
class IVLTextAccessIndexEntryInfo : public IVLUnknown {
public:
    virtual int32_t SynonimCount() = 0;
    virtual int32_t LevelCount(int32_t synonym) = 0;
    virtual CStr* GetLevelText(int32_t synonym, int32_t level, CStr* out) = 0;
    // Null when the level has no sort key.
    virtual CStr* GetLevelSortKey(int32_t synonym, int32_t level, CStr* out) = 0;

protected:
    ~IVLTextAccessIndexEntryInfo() = default;
};

class IVLTextFormulaAccess : public IVLUnknown {
public:
    virtual CStr* GetFormulaText(CStr* out) = 0;

protected:
    ~IVLTextFormulaAccess() = default;
};

// The properties of a floating object, as the object's own property interface takes them.
class IVLTextAccessFloatingObjectAccess : public IVLUnknown {
public:
    virtual int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                bool recordForm) = 0;
    virtual int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) = 0;

protected:
    ~IVLTextAccessFloatingObjectAccess() = default;
};

#define VL_TEXT_RANGE_INTERFACE_ID(I)                                                              \
    constexpr const TGUID& InterfaceIdOf(TInterfaceTag<I>) {                                       \
        return IID_##I;                                                                            \
    }
VL_TEXT_RANGE_INTERFACE_ID(ISorvexTextnoteAccess)
VL_TEXT_RANGE_INTERFACE_ID(ISorvexTextnoteMarkerCycleList)
VL_TEXT_RANGE_INTERFACE_ID(ISorvexURLRefAccess)
VL_TEXT_RANGE_INTERFACE_ID(IVLTextAccessXRefInfo)
VL_TEXT_RANGE_INTERFACE_ID(IVLTextAccessNameInfo)
VL_TEXT_RANGE_INTERFACE_ID(IVLTextAccessIndexEntryInfo)
VL_TEXT_RANGE_INTERFACE_ID(IVLTextFormulaAccess)
VL_TEXT_RANGE_INTERFACE_ID(IVLTextAccessFloatingObjectAccess)
#undef VL_TEXT_RANGE_INTERFACE_ID

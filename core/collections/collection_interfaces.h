// The interfaces of the simple collections: small trees of typed values (null, boolean,
// integer, number, date, name, text string, data, array, dictionary) that keep settings and
// state from one run to the next and are stored as XML property lists. Every value is an
// interface object reached by GUID; a tree lives in a container, made by the collection
// service. This header only declares: it is light enough for every client of a collection.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>
#include <limits>
#include <string>

class CStr;
class TFilePath;
class TStream;

namespace Sorvex {

// ---- kinds ----

constexpr int32_t kCollectionKindNone = 0;           // no such member (KindAt, KindFor)
constexpr int32_t kCollectionKindNotCollection = -1; // a member object without ICollectionObject
constexpr int32_t kCollectionKindNull = 1;
constexpr int32_t kCollectionKindBoolean = 2;
constexpr int32_t kCollectionKindInteger = 3;
constexpr int32_t kCollectionKindNumber = 4;
constexpr int32_t kCollectionKindDate = 5;
constexpr int32_t kCollectionKindName = 6;
constexpr int32_t kCollectionKindByteString = 7; // reserved: nothing makes or implements it
constexpr int32_t kCollectionKindTextString = 8;
constexpr int32_t kCollectionKindData = 9;
constexpr int32_t kCollectionKindArray = 10;
constexpr int32_t kCollectionKindDictionary = 11;

// A date's zone that says no zone is given: the largest finite double.
constexpr double kCollectionNoZone = std::numeric_limits<double>::max();
// The time of a date made by kind, and the default of date reads.
constexpr double kCollectionNoTime = std::numeric_limits<double>::max();

// The format kind of the XML property list, the only one the collection service reads.
constexpr int32_t kCollectionFormatXMLPropertyList = 1;

// ---- status codes ----

constexpr int32_t kStatusCollectionUnreadable = static_cast<int32_t>(0x80252018); // not XML
constexpr int32_t kStatusCollectionBadIndex = static_cast<int32_t>(0x80252068);
// A format other than the property list, or no reader for it.
constexpr int32_t kStatusCollectionBadFormat = static_cast<int32_t>(0x80252088);
// Well-formed XML that is no property list (a key without a value, a second root...).
constexpr int32_t kStatusCollectionMalformed = static_cast<int32_t>(0x80252098);

// ---- identifiers ----

// {129805C8-8B18-11D8-8B9F-000A95A27B30}
inline constexpr TGUID IID_ICollectionObject = {
    0x129805C8, 0x8B18, 0x11D8, {0x8B, 0x9F, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {1A818952-8B18-11D8-BBF5-000A95A27B30}
inline constexpr TGUID IID_ICollectionSerialize = {
    0x1A818952, 0x8B18, 0x11D8, {0xBB, 0xF5, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {F9B73403-E897-11D8-B1ED-000A95A27B30}
inline constexpr TGUID IID_ICollectionVisitor = {
    0xF9B73403, 0xE897, 0x11D8, {0xB1, 0xED, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {0DAB1086-E898-11D8-BFEF-000A95A27B30}
inline constexpr TGUID IID_ICollectionFormatter = {
    0x0DAB1086, 0xE898, 0x11D8, {0xBF, 0xEF, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {3C8407C4-8B18-11D8-BE1F-000A95A27B30}
inline constexpr TGUID IID_ICollectionBoolean = {
    0x3C8407C4, 0x8B18, 0x11D8, {0xBE, 0x1F, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {438D8DD5-8B18-11D8-829B-000A95A27B30}
inline constexpr TGUID IID_ICollectionInteger = {
    0x438D8DD5, 0x8B18, 0x11D8, {0x82, 0x9B, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {4B2B6DB8-8B18-11D8-8BB4-000A95A27B30}
inline constexpr TGUID IID_ICollectionNumber = {
    0x4B2B6DB8, 0x8B18, 0x11D8, {0x8B, 0xB4, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {C19A5876-CE8B-11D8-97E1-000A95A27B30}
inline constexpr TGUID IID_ICollectionDate = {
    0xC19A5876, 0xCE8B, 0x11D8, {0x97, 0xE1, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {53622C36-8B18-11D8-8D92-000A95A27B30}
inline constexpr TGUID IID_ICollectionName = {
    0x53622C36, 0x8B18, 0x11D8, {0x8D, 0x92, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {46AA0013-911D-11D8-902C-000A95A27B30}
inline constexpr TGUID IID_ICollectionByteString = {
    0x46AA0013, 0x911D, 0x11D8, {0x90, 0x2C, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {5BA20022-8B18-11D8-9EDC-000A95A27B30}
inline constexpr TGUID IID_ICollectionTextString = {
    0x5BA20022, 0x8B18, 0x11D8, {0x9E, 0xDC, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {698587F0-1A38-11DA-BA9B-000A95A27B30}
inline constexpr TGUID IID_ICollectionData = {
    0x698587F0, 0x1A38, 0x11DA, {0xBA, 0x9B, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {3A5C4B07-F024-11D8-A8EE-000A95A27B30}
inline constexpr TGUID IID_IArray = {
    0x3A5C4B07, 0xF024, 0x11D8, {0xA8, 0xEE, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {71D69394-8B18-11D8-9AD5-000A95A27B30}
inline constexpr TGUID IID_IMutableArray = {
    0x71D69394, 0x8B18, 0x11D8, {0x9A, 0xD5, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {EDA22346-F023-11D8-86C6-000A95A27B30}
inline constexpr TGUID IID_IDictionary = {
    0xEDA22346, 0xF023, 0x11D8, {0x86, 0xC6, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {7ABD9C5C-8B18-11D8-ADF2-000A95A27B30}
inline constexpr TGUID IID_IMutableDictionary = {
    0x7ABD9C5C, 0x8B18, 0x11D8, {0xAD, 0xF2, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {3618A992-8B18-11D8-9429-000A95A27B30}
inline constexpr TGUID IID_ICollectionContainer = {
    0x3618A992, 0x8B18, 0x11D8, {0x94, 0x29, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {2A34CB2B-8B18-11D8-ADB1-000A95A27B30}
inline constexpr TGUID IID_ICollectionService = {
    0x2A34CB2B, 0x8B18, 0x11D8, {0xAD, 0xB1, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {293429E4-BE17-11D9-8F9D-000A95A27B30}
inline constexpr TGUID IID_IUpdatePersistent = {
    0x293429E4, 0xBE17, 0x11D9, {0x8F, 0x9D, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {0FED5D8F-8EC8-11D8-BC03-000A95A27B30}
inline constexpr TGUID IID_ICollectionReader = {
    0x0FED5D8F, 0x8EC8, 0x11D8, {0xBC, 0x03, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {21F53A46-8B18-11D8-9767-000A95A27B30}: the collection service, XSimpleCollectionService.
inline constexpr TGUID CLSID_XSimpleCollectionService = {
    0x21F53A46, 0x8B18, 0x11D8, {0x97, 0x67, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {1609E48A-8EC8-11D8-94C1-000A95A27B30}: the XML property-list reader.
inline constexpr TGUID CLSID_XXMLCollectionReader = {
    0x1609E48A, 0x8EC8, 0x11D8, {0x94, 0xC1, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {95D2E99C-E92A-11D8-AA16-000A95A27B30}: the XML property-list formatter.
inline constexpr TGUID CLSID_XXMLCollectionFormatter = {
    0x95D2E99C, 0xE92A, 0x11D8, {0xAA, 0x16, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

class ICollectionVisitor;
class ICollectionFormatter;

// ---- values ----

// The base of every kind's interface.
class ICollectionObject : public IVLUnknown {
public:
    virtual int32_t Kind() = 0;
    // Interface `iid` of the container that owns the tree (found through the holders), with a
    // reference; null outside a container or when the container lacks `iid`.
    virtual IVLUnknown* AcquireContainer(const TGUID& iid) = 0;
    // Interface `iid` of the direct holder (array, dictionary or container), or null.
    virtual IVLUnknown* AcquireParent(const TGUID& iid) = 0;
    // Walks the direct members (arrays and dictionaries); answers 1 when the visitor stopped
    // the walk, else 0. Scalars have no members and answer 0.
    virtual int32_t Visit(ICollectionVisitor* visitor) = 0;

protected:
    ~ICollectionObject() = default;
};

// Writes a value through a formatter.
class ICollectionSerialize : public IVLUnknown {
public:
    virtual void Serialize(ICollectionFormatter* formatter) = 0;

protected:
    ~ICollectionSerialize() = default;
};

class ICollectionBoolean : public ICollectionObject {
public:
    virtual bool GetValue() = 0;
    virtual void SetValue(bool value) = 0;

protected:
    ~ICollectionBoolean() = default;
};

class ICollectionInteger : public ICollectionObject {
public:
    virtual int32_t GetValue() = 0;
    virtual void SetValue(int32_t value) = 0;

protected:
    ~ICollectionInteger() = default;
};

class ICollectionNumber : public ICollectionObject {
public:
    virtual float GetValue() = 0;
    virtual void SetValue(float value) = 0;

protected:
    ~ICollectionNumber() = default;
};

// A time (the absolute time of the date type, in seconds) and a zone (kCollectionNoZone when
// none is given).
class ICollectionDate : public ICollectionObject {
public:
    virtual double GetTime() = 0;
    virtual bool HasZone() = 0;
    virtual double GetZone() = 0;
    virtual void SetDate(double time, double zone) = 0;

protected:
    ~ICollectionDate() = default;
};

// An atom of the program-wide name table; stored and exchanged as its text.
class ICollectionName : public ICollectionObject {
public:
    virtual uint32_t GetValue() = 0;
    virtual void SetValue(uint32_t atom) = 0;

protected:
    ~ICollectionName() = default;
};

// Reserved identifier; no value has it.
class ICollectionByteString : public ICollectionObject {
protected:
    ~ICollectionByteString() = default;
};

class ICollectionTextString : public ICollectionObject {
public:
    // The held string with a reference for the caller, or null.
    virtual CStr* AcquireText() = 0;
    // Keeps a private copy of `text`; null clears the value.
    virtual void SetText(const CStr* text) = 0;

protected:
    ~ICollectionTextString() = default;
};

class ICollectionData : public ICollectionObject {
public:
    // The bytes (still the value's; null when empty) and their count in *length.
    virtual const void* GetData(uint32_t* length) = 0;
    // Null `bytes` resizes the block and keeps its leading bytes.
    virtual void SetData(const void* bytes, uint32_t length) = 0;

protected:
    ~ICollectionData() = default;
};

// A walk over the members of an array or dictionary. Every operation answers 1 to stop the
// walk, anything else to go on. `key` is the dictionary key (0 in arrays), `transient` the
// entry's transient flag (false in arrays).
class ICollectionVisitor : public IVLUnknown {
public:
    virtual int32_t VisitObject(IVLUnknown* object, uint32_t key, bool transient) = 0;
    virtual int32_t VisitNull() = 0;
    virtual int32_t VisitBoolean(bool value, uint32_t key, bool transient) = 0;
    virtual int32_t VisitInteger(int32_t value, uint32_t key, bool transient) = 0;
    virtual int32_t VisitNumber(float value, uint32_t key, bool transient) = 0;
    // No walk calls it: dates are always member objects.
    virtual int32_t VisitDate(double time, double zone, uint32_t key, bool transient) = 0;
    virtual int32_t VisitName(uint32_t atom, uint32_t key, bool transient) = 0;

protected:
    ~ICollectionVisitor() = default;
};

// ---- arrays and dictionaries ----

// Indexes outside the stated range throw kStatusCollectionBadIndex and change nothing.
class IArray : public ICollectionObject {
public:
    virtual int32_t Count() = 0;
    // The member's kind; an object member's own Kind, or -1 without ICollectionObject.
    virtual int32_t KindAt(int32_t index) = 0;
    // The member as an object (an inline member becomes a child object first).
    virtual IVLUnknown* AcquireAt(int32_t index, const TGUID& iid) = 0;
    virtual bool GetBooleanAt(int32_t index, bool byDefault) = 0;
    virtual int32_t GetIntegerAt(int32_t index, int32_t byDefault) = 0;
    virtual float GetNumberAt(int32_t index, float byDefault) = 0;
    virtual uint32_t GetNameAt(int32_t index, uint32_t byDefault) = 0;
    virtual double GetDateAt(int32_t index, double byDefault) = 0;

protected:
    ~IArray() = default;
};

class IMutableArray : public IArray {
public:
    // An object reference: counted, not owned, not written.
    virtual void AppendObject(IVLUnknown* object) = 0;
    virtual void AppendBoolean(bool value) = 0;
    virtual void AppendInteger(int32_t value) = 0;
    virtual void AppendNumber(float value) = 0;
    virtual void AppendName(uint32_t atom) = 0;
    virtual void AppendDate(double time, double zone) = 0;
    virtual IVLUnknown* AppendNew(int32_t kind, const TGUID& iid) = 0;
    // A deep copy of `value`.
    virtual void AppendCopy(IVLUnknown* value) = 0;
    // 0 <= index <= Count().
    virtual void InsertObjectAt(int32_t index, IVLUnknown* object) = 0;
    virtual void InsertBooleanAt(int32_t index, bool value) = 0;
    virtual void InsertIntegerAt(int32_t index, int32_t value) = 0;
    virtual void InsertNumberAt(int32_t index, float value) = 0;
    virtual void InsertDateAt(int32_t index, double time, double zone) = 0;
    virtual void InsertNameAt(int32_t index, uint32_t atom) = 0;
    virtual IVLUnknown* InsertNewAt(int32_t index, int32_t kind, const TGUID& iid) = 0;
    virtual void Nop(int32_t, int32_t) = 0;
    // 0 <= index < Count().
    virtual void SetBooleanAt(int32_t index, bool value) = 0;
    virtual void SetIntegerAt(int32_t index, int32_t value) = 0;
    virtual void SetNumberAt(int32_t index, float value) = 0;
    virtual void SetNameAt(int32_t index, uint32_t atom) = 0;
    virtual void SetDateAt(int32_t index, double time, double zone) = 0;
    virtual IVLUnknown* SetNewAt(int32_t index, int32_t kind, const TGUID& iid) = 0;
    // Moves the member to before the one that was at `to` (to = Count(): to the end); false
    // when nothing moved.
    virtual bool Move(int32_t from, int32_t to) = 0;
    virtual bool Swap(int32_t i, int32_t j) = 0;
    virtual void RemoveAt(int32_t index) = 0;

protected:
    ~IMutableArray() = default;
};

// Members under 32-bit keys, atoms of the program-wide name table. The order of keys (walks,
// GetKeys, the written form) is the table's own: nothing may depend on it.
class IDictionary : public ICollectionObject {
public:
    // The key of a name: its atom in the program-wide name table (added when new).
    virtual uint32_t KeyForName(const std::string& name) = 0;
    // 0 when there is no entry (*transient untouched); else the member's kind and the entry's
    // transient flag.
    virtual int32_t KindFor(uint32_t key, bool* transient) = 0;
    virtual IVLUnknown* AcquireFor(uint32_t key, const TGUID& iid) = 0;
    virtual bool GetBoolean(uint32_t key, bool byDefault) = 0;
    virtual int32_t GetInteger(uint32_t key, int32_t byDefault) = 0;
    virtual float GetNumber(uint32_t key, float byDefault) = 0;
    virtual uint32_t GetName(uint32_t key, uint32_t byDefault) = 0;
    virtual double GetDate(uint32_t key, double byDefault) = 0;
    virtual int32_t Count() = 0;
    // Copies up to `max` keys (and their transient flags when `transient` is given); answers
    // the number copied.
    virtual int32_t GetKeys(uint32_t* keys, bool* transient, int32_t max) = 0;

protected:
    ~IDictionary() = default;
};

// A transient entry is not part of the persistent state: it is not written, its changes do
// not mark the container modified, and objects under it have no holder.
class IMutableDictionary : public IDictionary {
public:
    virtual void SetBoolean(uint32_t key, bool value, bool transient) = 0;
    virtual void SetInteger(uint32_t key, int32_t value, bool transient) = 0;
    virtual void SetNumber(uint32_t key, float value, bool transient) = 0;
    virtual void SetName(uint32_t key, uint32_t atom, bool transient) = 0;
    virtual void SetDate(uint32_t key, double time, double zone, bool transient) = 0;
    // Get-or-create: the existing member when kind and flag match, else a new one.
    virtual IVLUnknown* SetNew(uint32_t key, int32_t kind, const TGUID& iid, bool transient) = 0;
    // A deep copy of `value`; a null value removes the key.
    virtual void SetCopy(uint32_t key, IVLUnknown* value, bool transient) = 0;
    // An object reference; the entry is transient.
    virtual void SetObject(uint32_t key, IVLUnknown* object) = 0;
    virtual void Remove(uint32_t key) = 0;

protected:
    ~IMutableDictionary() = default;
};

// ---- container, persistence and service ----

class ICollectionContainer : public IVLUnknown {
public:
    virtual IVLUnknown* AcquireRoot(const TGUID& iid) = 0;
    // A new root of the kind (the old one is let go); does not mark the container modified.
    virtual IVLUnknown* CreateRoot(int32_t kind, const TGUID& iid) = 0;
    // The program-wide name table asked for `iid`.
    virtual IVLUnknown* AcquireNameAtoms(const TGUID& iid) = 0;
    virtual bool IsModified() = 0;
    virtual void ClearModified() = 0;
    // Asks that objects with a persistent form be brought up to date before each save.
    virtual void RequestPersistentUpdate() = 0;
    // Brings the persistent forms up to date when that was requested; answers true when the
    // walk was stopped.
    virtual bool UpdatePersistent() = 0;

protected:
    ~ICollectionContainer() = default;
};

// An object that keeps a persistent form of itself inside a collection (a file reference).
class IUpdatePersistent : public IVLUnknown {
public:
    virtual void UpdatePersistentData() = 0;

protected:
    ~IUpdatePersistent() = default;
};

// Writes a container's tree; the values call one operation each.
class ICollectionFormatter : public IVLUnknown {
public:
    // Keeps the container and runs its persistent update (answering what that answered).
    virtual bool SetContainer(IVLUnknown* container) = 0;
    virtual int32_t FormatKind() = 0;
    virtual bool IsModified() = 0;
    // Writes the whole document and clears the container's modified flag.
    virtual void WriteTo(TStream* stream) = 0;
    // Writes a member object through its ICollectionSerialize.
    virtual void WriteObject(IVLUnknown* object) = 0;
    virtual void WriteNull() = 0;
    virtual void WriteBoolean(bool value) = 0;
    virtual void WriteInteger(int32_t value) = 0;
    virtual void WriteNumber(float value) = 0;
    virtual void WriteDate(double time, double zone) = 0;
    virtual void WriteName(uint32_t atom) = 0;
    virtual void WriteText(const CStr* text) = 0;
    virtual void WriteData(const void* bytes, uint32_t length) = 0;
    virtual void BeginArray() = 0;
    virtual void EndArray() = 0;
    virtual void BeginDictionary() = 0;
    virtual void EndDictionary() = 0;
    virtual void WriteKey(uint32_t atom) = 0;

protected:
    ~ICollectionFormatter() = default;
};

// Reads a container from a file or a stream; answers the new container asked for `iid`.
class ICollectionReader : public IVLUnknown {
public:
    virtual IVLUnknown* ReadFile(TFilePath* file, int32_t format, int32_t reserved,
                                 const TGUID& iid) = 0;
    virtual IVLUnknown* ReadStream(TStream* stream, int32_t format, int32_t reserved,
                                   const TGUID& iid) = 0;

protected:
    ~ICollectionReader() = default;
};

// Makes containers and loose values; found through the service registry under
// CLSID_XSimpleCollectionService. `extra` is ignored (callers pass 0).
class ICollectionService : public IVLUnknown {
public:
    virtual IVLUnknown* CreateContainer(const TGUID& iid, int32_t extra) = 0;
    virtual IVLUnknown* ReadContainer(TFilePath* file, int32_t format, const TGUID& iid,
                                      int32_t extra) = 0;
    virtual IVLUnknown* ReadContainerFromStream(TStream* stream, int32_t format, const TGUID& iid,
                                                int32_t extra) = 0;
    // A loose value of the kind (it reports changes nowhere), or null for a kind that makes
    // nothing.
    virtual IVLUnknown* CreateObject(int32_t kind, const TGUID& iid, int32_t extra) = 0;

protected:
    ~ICollectionService() = default;
};

// ---- names for the interface templates ----

#define VORLANO_COLLECTION_INTERFACE_ID(I)                                                         \
    constexpr const TGUID& InterfaceIdOf(TInterfaceTag<I>) {                                       \
        return IID_##I;                                                                            \
    }
VORLANO_COLLECTION_INTERFACE_ID(ICollectionObject)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionSerialize)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionVisitor)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionFormatter)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionBoolean)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionInteger)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionNumber)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionDate)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionName)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionByteString)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionTextString)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionData)
VORLANO_COLLECTION_INTERFACE_ID(IArray)
VORLANO_COLLECTION_INTERFACE_ID(IMutableArray)
VORLANO_COLLECTION_INTERFACE_ID(IDictionary)
VORLANO_COLLECTION_INTERFACE_ID(IMutableDictionary)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionContainer)
VORLANO_COLLECTION_INTERFACE_ID(IUpdatePersistent)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionReader)
VORLANO_COLLECTION_INTERFACE_ID(ICollectionService)
#undef VORLANO_COLLECTION_INTERFACE_ID

} // namespace Sorvex

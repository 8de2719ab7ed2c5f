// Construction of objects from templates: byte streams of records, each naming a template
// format and carrying its parameter values. The constructor reads one record at a time, builds
// a construction message from it and lets the constructor registry make the object of the
// format's class. Objects of one template level are numbered in order so that later records can
// refer to earlier ones; templates include other templates; dimensions are scaled from template
// points to screen pixels. The service is found through the service registry under
// kConstructorServiceId.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/stream_status.h"

#include <cstdint>

class CDomain;
class CStr;
class CTemplateFormatList;
class TStream;
class TValue;

// {C0C5E2B8-0246-11D8-8442-000A958A2DE0}: the service's class.
inline constexpr TGUID kConstructorServiceId = {
    0xC0C5E2B8, 0x0246, 0x11D8, {0x84, 0x42, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {D1C26952-0226-11D8-AE24-000A958A2DE0}
inline constexpr TGUID IID_IConstructorService = {
    0xD1C26952, 0x0226, 0x11D8, {0xAE, 0x24, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {E9CE5FF2-0226-11D8-9403-000A958A2DE0}
inline constexpr TGUID IID_IConstructor = {
    0xE9CE5FF2, 0x0226, 0x11D8, {0x94, 0x03, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {12328E1C-FFD9-11D7-ACBD-000A958A2DE0}
inline constexpr TGUID IID_IConstructorObjects = {
    0x12328E1C, 0xFFD9, 0x11D7, {0xAC, 0xBD, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

constexpr int32_t kStatusTemplateNotFound = static_cast<int32_t>(0x80044818);
// Templates nest (includes within includes) at most this deep.
constexpr int32_t kStatusTemplateTooDeep = static_cast<int32_t>(0x80044828);
constexpr int32_t kMaxTemplateLevels = 32;

// The first 32-bit value of a template whose dimensions are not scaled.
constexpr uint32_t kTemplateUnscaled = 0x1C3240;
// The header record of a panel template (its family, name and order for the panel boxes), which
// the construction passes by.
constexpr uint32_t kFmtPanelHeader = 0x19A140;
// The format class that includes another template.
constexpr uint32_t kTemplateIncludeClass = 0x3F040;
// Elements of the construction message.
constexpr uint32_t kElemTemplateParent = 0x3C037;   // type 0x3C052
constexpr uint32_t kElemConstructMessage = 0x44827; // type 0x3B050
constexpr uint32_t kElemTemplateStream = 0x44817;   // type 0xCC052
constexpr uint32_t kElemConstructor = 0x44837;      // type 0x44850
constexpr uint32_t kTypeMessagePtr = 0x3B050;
constexpr uint32_t kTypeConstructorPtr = 0x44850;
// Sent to an object that asked construction to stop; element 0x3B017 is the object.
constexpr uint32_t kMsgConstructionStopped = 0x44814;
constexpr uint32_t kElemStoppedObject = 0x3B017;
constexpr uint32_t kCChangeTmplExceptionClassTag = 0x5B042;

// Value types that template values take.
constexpr uint32_t kTypeFixedRect = 0x74840;    // four 16.16 values x0, y0, x1, y1
constexpr uint32_t kTypeTemplateRect = 0x8C840; // four 16-bit values in the stream

// Answers of IConstructor::ConstructNext.
constexpr int32_t kConstructMade = 0;
constexpr int32_t kConstructEnd = 1;
constexpr int32_t kConstructSkipped = 2;
constexpr int32_t kConstructUnknownFormat = 3;
constexpr int32_t kConstructNull = 4;

// Thrown by an object under construction to have the whole construction redone from another
// template resource.
class CChangeTmplException : public CException {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    explicit CChangeTmplException(uint32_t id) : templateId(id) {}
    uint32_t templateId;
};

namespace Sorvex {

// The objects of one template level in the order made (null entries included).
class IConstructorObjects : public IVLUnknown {
public:
    virtual int32_t Count() = 0;
    // Object `number` (1-based) with a reference; null when out of range.
    virtual CObject* AcquireObject(int32_t number) = 0;
    // The same without a reference; false when out of range.
    virtual bool GetObject(int32_t number, CObject** out) = 0;
    virtual void AddObject(CObject* object) = 0;

protected:
    ~IConstructorObjects() = default;
};

class IConstructor : public IVLUnknown {
public:
    // Reads the next record and makes its object (one reference in *made): kConstructMade,
    // kConstructEnd, kConstructSkipped, kConstructUnknownFormat or kConstructNull.
    virtual int32_t ConstructNext(CObject* parent, TValue* parameters, CObject** made) = 0;
    // Applies the pending object references of the current level.
    virtual void Finish() = 0;
    virtual void RequestStop() = 0;
    // Makes the stream the current level's; a stream that starts with 0x1C3240 is not scaled.
    virtual void SetStream(TStream* stream) = 0;
    virtual TStream* AcquireStream() = 0;
    virtual void SetObjects(IConstructorObjects* objects) = 0;
    virtual IVLUnknown* AcquireObjects(const TGUID& iid) = 0; // made on first use
    virtual void SetResourceContext(const TResSpec& context) = 0;
    virtual void GetResourceContext(TResSpec* context) = 0;
    // The scale factors, 16.16 fixed.
    virtual int32_t ScaleX() = 0;
    virtual int32_t ScaleY() = 0;

protected:
    ~IConstructor() = default;
};

class IConstructorService : public IVLUnknown {
public:
    // The first object built from the template resource that the resource dictionary names
    // by the key (one reference); 0x80044818 when there is no such resource.
    virtual CObject* ConstructFromResource(uint32_t resourceKey, CObject* parent,
                                           TValue* parameters) = 0;
    virtual CObject* ConstructFromStream(TStream* stream, const TResSpec* context, CObject* parent,
                                         TValue* parameters) = 0;
    // A new constructor on the stream and formats (the service's own when null).
    virtual IVLUnknown* AcquireConstructor(TStream* stream, CTemplateFormatList* formats,
                                           const TGUID& iid) = 0;
    // The formats of every 'CoTe' resource of every domain, made on first use (one reference).
    virtual CTemplateFormatList* AcquireFormatList() = 0;

protected:
    ~IConstructorService() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IConstructorObjects>) {
    return IID_IConstructorObjects;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IConstructor>) {
    return IID_IConstructor;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IConstructorService>) {
    return IID_IConstructorService;
}

// Lets the view layer record the help texts of constructed objects; without one they are
// dropped. `text` is a help text, or null and `listRef` names one in a string list of the
// domain ({string number 16, list id 16}: the number in the low half). Answers the registrar
// it replaces, which a test puts back.
using THelpTextRegistrar = void (*)(CObject* object, CStr* text, uint32_t listRef, CDomain* domain);
THelpTextRegistrar SetTemplateHelpTextRegistrar(THelpTextRegistrar registrar);

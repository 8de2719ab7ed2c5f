// CCalcInterface: what a component shows the calculation engine. The engine never looks inside
// a component: it reads references written in the component's notation, turns descriptors
// into the component's data-part codes and back, and gives references up, all through here.
// CCalculator::CalcInterface finds a component's interface.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>

class CFormulaParser;
class TAddress;
class TStream;
struct TObjAndRefDesc;
struct TReferenceDesc;

constexpr uint32_t kCCalcInterfaceClassTag = ClassId(0x290B); // 0x1485842
// The property that answers a component's interface, and the value type of the answer.
constexpr uint32_t kPropCalcInterface = 0x148581A;
constexpr uint32_t kTypeCalcInterface = 0x1485852;
// A component that has no interface refuses the property with this.
constexpr int32_t kStatusPropertyRefused = static_cast<int32_t>(0x8003C038);

class CCalcInterface : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CCalcInterface(CObject* component) : component(component) {}
    ~CCalcInterface() override;

    CObject* Component() const { return component; }

    // The kind written into every descriptor this interface makes.
    virtual uint32_t DescriptorKind();
    // Reads a reference in this component's notation at the stream's position: a new
    // descriptor (the caller's) with the stream behind the reference, or null with the stream
    // unmoved. Text that looks like a reference but is not valid sets *errorPosition to the
    // stream position where it goes wrong. `object` may name the component meant.
    virtual TReferenceDesc* AnalyzeText(TStream* text, const TAddress* receiver, uint16_t flags,
                                        uint16_t refFlags, int32_t* errorPosition,
                                        CObject** object);
    // The data-part code of a descriptor of this component's kind, the reference made in the
    // component when needed; false when it cannot. The first form is the one a compilation
    // calls.
    virtual bool DescToDataPart(const TObjAndRefDesc* desc, CFormulaParser* parser, uint32_t* part);
    virtual bool DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part);
    // Takes or gives back one use of a reference part.
    virtual void UseFreeReference(uint32_t part, bool use);
    virtual void FreeReference(uint32_t part);
    // A descriptor of the part with its object (a reference taken); false when it cannot.
    virtual bool DataPartToDesc(uint32_t part, TObjAndRefDesc* desc);

private:
    CObject* component; // not counted: the component owns its interface
};

class CCalculator {
public:
    // The object's interface, or null; never throws. One object is remembered with its answer.
    static CCalcInterface* CalcInterface(CObject* object);
    // Forgets the remembered object (its interface goes away).
    static void ForgetInterface(const CCalcInterface* calcInterface);
};

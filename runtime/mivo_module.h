// CMivoModule: the program-wide part of one component family or service area. Modules also
// take part in formulas through reference descriptors: the calculation engine asks them to
// read references that name no component. The application keeps every module
// (CApplication::Modules).
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>

class TAddress;
class TStream;
struct TReferenceDesc;

constexpr uint32_t kCMivoModuleClassTag = ClassId(0x28A1); // 0x1450842

class CMivoModule : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CMivoModule(int16_t value) : value(value) {}

    // Whether the module reads and writes descriptors of that kind.
    virtual bool SupportsDescriptorKind(uint32_t kind);
    // Reads a reference in the module's notation at the stream's position: a new descriptor
    // (the caller's) with the stream behind the reference, or null. Text that looks like a
    // reference but is not valid sets *errorPosition to where it goes wrong.
    virtual TReferenceDesc* AnalyzeText(TStream* text, const TAddress* receiver, uint16_t flags,
                                        uint16_t refFlags, int32_t* errorPosition);

    int16_t Value() const { return value; }

private:
    int16_t value; // kept for the derived module
};

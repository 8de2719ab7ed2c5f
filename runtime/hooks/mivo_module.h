// CMivoModule: the program-wide part of one component family or service area. Modules also
// take part in formulas through reference descriptors: the calculation engine asks them to
// read references that name no component. The application keeps every module
// (CApplication::Modules).
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>

class CDomain;
class CStr;
class TAddress;
class TStream;
class TValue;
struct TObjAndRefDesc;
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

    // ---- life cycle and descriptor operations ----
public:
    // The application made the module: 0, or a failure status.
    virtual int32_t Initialize() { return 0; }
    // The application ends: the module lets go of what it made; the domain to unload, or null.
    virtual CDomain* Terminate(bool) { return nullptr; }
    // Whether two descriptors of a kind the module supports name the same thing; the base
    // answers whether they have the same size and the same bytes (the same block while no
    // size is installed).
    virtual bool EqualDescriptors(const TReferenceDesc* a, const TReferenceDesc* b);
    // Appends the text of the descriptor, seen from the receiver, in the formula language of
    // `language`, to `text`: 0, or a failure status. The base appends the formula language's
    // null reference and answers 0 (kStatusNotHandled while no formula language is installed).
    virtual int32_t CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t language,
                               CStr* text);
    // Moves the record's descriptor by the relocation (a value the caller describes); the base
    // leaves it.
    virtual void RelocateDesc(TObjAndRefDesc*, TValue*) {}
    // A new descriptor (the caller's, freed with TReferenceDesc::Free) for data of an old
    // descriptor kind; null when the module does not know the old kind (the base knows none).
    virtual TReferenceDesc* ConvertToNewDescriptor(uint8_t oldKind, const void* data, int32_t size);
    // Puts a descriptor read from another machine into this one's form; the base leaves it.
    virtual void MakeDescriptorNative(TReferenceDesc*) {}
};

// The size in bytes of a reference descriptor, its header included. The calculation area, which
// owns the descriptors' layout, installs it; answers the one it replaces.
using TReferenceDescSize = int32_t (*)(const TReferenceDesc* desc);
TReferenceDescSize SetReferenceDescSize(TReferenceDescSize size);

// Appends the formula language's null reference (what stands where no reference can be) in a
// language to the text. The calculation area, which owns the formula languages, installs it;
// answers the one it replaces.
using TNullReferenceText = void (*)(uint16_t language, CStr* text);
TNullReferenceText SetNullReferenceText(TNullReferenceText append);

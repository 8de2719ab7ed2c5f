// CButtonModule: the one module object of the button component kind. It answers for the button
// kind of reference in formulas: the letter X names the value of the button the formula
// belongs to.
#pragma once

#include "runtime/hooks/mivo_module.h"

#include <cstdint>

constexpr uint32_t kCButtonModuleClassTag = 0x1D4C042;
// The program's module list constructs the module by this tag.
constexpr uint32_t kBtModuleConstructorTag = 0x1D4C016;
// The button class and its value property: the two identifiers of a button reference.
constexpr uint32_t kBtDescriptorKind = 0x1D4D042;
constexpr uint32_t kBtDescriptorValue = 0x1D4D01A;

class CButtonModule : public CMivoModule {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CButtonModule();

    // The formula palette types titles of selected buttons while the module is loaded.
    int32_t Initialize() override;
    CDomain* Terminate(bool quitting) override;
    // Only the button descriptor.
    bool SupportsDescriptorKind(uint32_t kind) override;
    // An X or x not followed by a letter or digit: a new button descriptor with the character
    // consumed; otherwise null and the stream where it was.
    TReferenceDesc* AnalyzeText(TStream* text, const TAddress* receiver, uint16_t flags,
                                uint16_t refFlags, int32_t* errorPosition) override;
    // "X" for the button descriptor; other descriptors add nothing. 0.
    int32_t CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t language,
                       CStr* text) override;
    // The old descriptor of kind 0: the four bytes 01 D4 D0 1A (high byte first) give a button
    // descriptor with flags 0; anything else null.
    TReferenceDesc* ConvertToNewDescriptor(uint8_t oldKind, const void* data,
                                           int32_t size) override;

    // A new button descriptor with the flags (the caller's, freed with TReferenceDesc::Free);
    // null when it cannot be allocated.
    static TReferenceDesc* NewButtonDescriptor(uint16_t flags);
};

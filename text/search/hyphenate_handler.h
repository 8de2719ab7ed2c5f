// CHyphenateHandler: hyphenates, or removes the hyphenation of, all texts of a scope in one go.
// It is a traversal like the search: each text's iterator recognises it by its class and
// computes the text's hyphenation points through the linguistic service (mode 0) or clears them
// (mode 1); the iterators never report a match, so one step runs through the whole scope.
#pragma once

#include "components/kernel/traversal.h"

#include <cstdint>

class IVLUnknown;

// The handler's messages (registered under their families 0x014A3010 and 0x014A3020).
constexpr uint32_t kMsgHyphenate = 0x014A3014;
constexpr uint32_t kMsgRemoveHyphenation = 0x014A3024;
constexpr uint8_t kHyphenationCompute = 0;
constexpr uint8_t kHyphenationClear = 1;

class CHyphenateHandler : public CTraversal {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CHyphenateHandler(const CObject* owner);
    // The handler of a hyphenation dialog: the holder is counted for the handler's life, the
    // dialog is zombie-held.
    CHyphenateHandler(IVLUnknown* holder, CObject* dialog);
    ~CHyphenateHandler() override;

    // Answers one of the two messages (the query form: always available).
    int32_t HandleMessage(TMessage* message);
    // One step over the whole scope in the mode.
    void RunHyphenation(uint8_t mode);

    CObject* Dialog() const { return CObject::TestZombie(fDialog); }

private:
    IVLUnknown* fHolder = nullptr;
    CObject* fDialog = nullptr;
    TTraversalData fHyphData;
    uint8_t mode = kHyphenationCompute;
};

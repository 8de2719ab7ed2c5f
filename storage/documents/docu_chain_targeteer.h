// CDocuChainTargeteer: follows the target document and offers the chain of documents whose
// settings are in effect there (the target, the document it inherits from, and so on) as a
// list that the user interface and the document services read, outermost first.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/actors/targeteer.h"

#include <cstdint>

class CMivoDocument;

constexpr uint32_t kCDocuChainTargeteerClassTag = ClassId(10483); // 0x1479842
// A chain index at or beyond the chain's length.
constexpr int32_t kStatusChainIndexBeyond = static_cast<int32_t>(0x8003C048);

class CDocuChainTargeteer : public CTargeteer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CDocuChainTargeteer();
    ~CDocuChainTargeteer() override;

    // Builds the chain for the current target: index 0 the last document it inherits from
    // (usually the home document), the last index the target. Each listed document is held by
    // one zombie hold. A target that is no program document gives an empty chain.
    void BuildDocuChain();
    // Rebuilds the chain and announces, from the first position where it differs, the removed
    // positions of the old chain and then the inserted ones of the new.
    void TargetChanged() override;

    // The chain properties by 0-based index: the name of an element (kPropElementValue,
    // kPropElementName) and the number of elements (kPropListCount).
    int32_t GetChainProperty(uint32_t tag, TValue* value, int32_t index);
    // The chain properties with a 1-based index in the parameter; what the chain does not
    // answer goes to the targeteer.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    int32_t ChainCount() const { return count; }
    // The live document at a 0-based chain index, or null (beyond the chain, or gone).
    CMivoDocument* ChainDocument(int32_t index) const;

private:
    void FreeChain(CMivoDocument** old, int32_t oldCount);

    int32_t count = 0;
    CMivoDocument** chain = nullptr; // each zombie-held
};

// The program's document-chain targeteer, which the target document sets.
extern CDocuChainTargeteer gDocuChainTargeteer;

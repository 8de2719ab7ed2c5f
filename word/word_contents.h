// CWordContents: the contents of the word-processing component, one story of formatted text.
// This is the least form the text engine needs: the text's blocks and style runs, its own
// range, the end of its text and an open edit session's end, the flag word, putting ranges in
// order and the pending length-change request; reading finishes the text once its cluster is
// in.
#pragma once

#include "components/kernel/mivo_component.h"
#include "text/engine/text_block_list.h"
#include "text/engine/text_contents.h"

#include <cstdint>

class CStyleRunsList;
class CTextBlockList;
class CTextStyles;

// The range record of the stored ranges: start and end pointer, one byte per end.
constexpr uint32_t kRecordTypeTextRange = 0x15E5140;
// The flag word of a new text.
constexpr uint32_t kNewTextFlags = 0x100001D;

class CWordContents : public CMivoComponent, public ITextContents {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new text of the owner's document, with its storage: one paragraph end, one paragraph
    // run of the sheet's default paragraph style (when the document has a sheet).
    CWordContents(const CObject* owner, int32_t index);
    // For a copy: no text store until CloneTextStoreFrom gives it one.
    CWordContents(const CObject* owner, int32_t index, bool cloning);
    CWordContents(const RItem& item, TClassInstanceSize size);
    ~CWordContents() override;

    CStr* CreateDefaultName() override { return nullptr; }
    // Reading checks the storage; once the cluster is in, the runs are validated, the blocks
    // repaired and (once per text) the words marked.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // ITextContents
    uint32_t TextFlags() const override { return textFlags; }
    void SetTextFlags(uint32_t bits, uint32_t mask) override {
        textFlags = (textFlags & ~mask) | (bits & mask);
    }
    CTextBlockList* TextBlocks() const override { return textBlocks; }
    CStyleRunsList* StyleRuns() const override { return styleRuns; }
    CTextStyles* TextStyles() const override { return textStyles; }
    int32_t EndOfTextTP() const override;
    TTextRange BodyRange() const override;
    int32_t CurrentRangeEndTP() const override;
    void OrderRange(TTextRange* range) override;
    void TextLengthChanged() override;

    // The store part of cloning the contents: copies of the source's blocks, pointers and
    // style runs (clone kind 0 or 3 of `pb`) with the source's own range, for these contents,
    // which have no store yet.
    void CloneTextStoreFrom(CWordContents* source, const TClonePB& pb);

    // An edit session restricts the text to a range until it is closed.
    void OpenEditSession(int32_t endPointer);
    void CloseEditSession();
    int32_t EditSessionEnd() const { return editSessionEnd; }
    // A request that the views hear of the next change of the text's length.
    void RequestLengthChange() { lengthChangePending = true; }
    bool LengthChangePending() const { return lengthChangePending; }
    // Served when a replacement changed the length while a request was pending.
    virtual void UpdateContainerViews();
    int32_t LengthChangesServed() const { return lengthChangesServed; }

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    void NewTextStore();

    struct TStoredRange {
        int32_t start = 0;
        int32_t end = 0;
        uint8_t startByte = 0;
        uint8_t endByte = 0;
    };

    uint32_t textFlags = kNewTextFlags;
    TStoredRange bodyRange;
    CStyleRunsList* styleRuns = nullptr; // owned
    CTextBlockList* textBlocks = nullptr; // owned
    CTextStyles* textStyles = nullptr;    // not owned
    int32_t editSessionEnd = 0;
    bool lengthChangePending = false;
    int32_t lengthChangesServed = 0;
};

// CTextReflow: the layout of a text in one container, and CFootnoteReflow, the layout of the
// footnotes of a container chain. This is the least form the text needs: a reflow's place in
// its container chain, its flags and counts, what it was asked to lay out again, and composed
// lines of one line per paragraph, which a purge may drop.
#pragma once

#include "core/kernel/object.h"
#include "text/engine/text_contents.h"

#include <cstdint>
#include <vector>

class CFootnoteReflow;

constexpr uint32_t kCTextReflowClassTag = 0x15E8842;
constexpr uint32_t kCFootnoteReflowClassTag = 0x15E9042;
// Reflow flags.
constexpr uint16_t kReflowAreaSet = 0x01;
constexpr uint16_t kReflowIsFootnotes = 0x04;
constexpr uint16_t kReflowOutOfChain = 0x08;  // hidden or taken out of its chain
constexpr uint16_t kReflowDiscarded = 0x20;
constexpr uint16_t kReflowWasReset = 0x40;
constexpr uint16_t kReflowFullReset = 0x400;
constexpr uint16_t kNewReflowFlags = 0x12;
// Dropping a reflow's lines gives back their size and this much for the line table.
constexpr int32_t kReflowLinesOverhead = 214;

// One composed line: where it starts and how many characters it holds.
struct TComposedLine {
    int32_t start = 0;
    int32_t length = 0;
    int32_t Length() const { return length; }
};

class CTextReflow : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A reflow of the text (a CObject with the text contents' face) in a container slot.
    CTextReflow(CObject* text, int32_t containerSlot, uint16_t pipeIndex);
    // Leaves the reflow thread first; the stacked reflows and the footnote reflow go with it.
    ~CTextReflow() override;

    CObject* Text() const { return text; }
    ITextContents* Contents() const;
    int32_t ContainerSlot() const { return containerSlot; }
    uint16_t PipeIndex() const { return pipeIndex; }
    uint16_t Flags() const { return flags; }
    void SetFlags(uint16_t bits, uint16_t mask) { flags = (flags & ~mask) | (bits & mask); }
    bool IsInChain() const { return !(flags & kReflowOutOfChain); }

    // The container chain: the reflow stacked below (owned) and the one above.
    CTextReflow* NextReflow() const { return next; }
    CTextReflow* PreviousReflow() const { return previous; }
    void SetNext(CTextReflow* below);
    CTextReflow* ChainHead();
    // The chain head's footnote reflow (owned).
    CFootnoteReflow* FootnoteReflow() const { return footnotes; }
    void SetFootnoteReflow(CFootnoteReflow* reflow);

    // Lays the text out again: mode 1, or no range, lays out the whole share.
    virtual void DoReflow(int32_t mode, const TTextRange* range, bool extendEnd);
    // Every reflow of the chain starts again from nothing; full also drops their lines.
    void ResetChain(bool full);
    int32_t DoReflows() const { return doReflows; }
    int32_t ChainResets() const { return chainResets; }

    // What the text asked the reflow to lay out again: the count and the last flags.
    void NoteInvalidation(uint16_t invalidationFlags);
    int32_t Invalidations() const { return invalidations; }
    uint16_t LastInvalidation() const { return lastInvalidation; }

    int32_t LineCount() const { return static_cast<int32_t>(lines.size()); }
    const TComposedLine& LineAt(int32_t index) const { return lines.at(index); }
    // Drops the composed lines; answers their size and the line table's, or 0 without lines.
    int32_t DropLines();

    // Operations in progress on the reflow and its queue entries.
    int32_t BusyCount() const { return busy; }
    void Enter() { ++busy; }
    void Leave() { if (busy > 0) --busy; }
    // Whether any reflow of the container chain is busy.
    bool ChainInUse();
    int16_t QueuedCount() const { return queued; }
    void Queued() { ++queued; }
    void Dequeued() { if (queued > 0) --queued; }

private:
    CObject* text; // not owned
    int32_t containerSlot;
    uint16_t pipeIndex;
    uint16_t flags = kNewReflowFlags;
    CTextReflow* previous = nullptr;  // not owned
    CTextReflow* next = nullptr;      // owned
    CFootnoteReflow* footnotes = nullptr; // owned
    std::vector<TComposedLine> lines;
    int32_t busy = 0;
    int16_t queued = 0;
    int32_t invalidations = 0;
    uint16_t lastInvalidation = 0;
    int32_t doReflows = 0;
    int32_t chainResets = 0;
};

class CFootnoteReflow : public CTextReflow {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CFootnoteReflow(CObject* text, int32_t containerSlot);

    // The numbers of the footnotes it lays out: the first and how many.
    int32_t FirstNumber() const { return firstNumber; }
    int32_t NumberCount() const { return numberCount; }
    void SetWindow(int32_t first, int32_t count) {
        firstNumber = first;
        numberCount = count;
    }

private:
    int32_t firstNumber = 1;
    int32_t numberCount = 0;
};

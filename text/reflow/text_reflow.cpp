#include "text/reflow/text_reflow.h"

#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"

TClass CTextReflow::sClass(kCTextReflowClassTag, kCObjectClassTag, 1, &CTextReflow::RegisterClass);
TClass CFootnoteReflow::sClass(kCFootnoteReflowClassTag, kCTextReflowClassTag, 0,
                               &CFootnoteReflow::RegisterClass);

CTextReflow::CTextReflow(CObject* owner, int32_t slot, uint16_t pipe)
    : text(owner), containerSlot(slot), pipeIndex(pipe) {}

CTextReflow::~CTextReflow() {
    ++busy;
    CReflowThread::Restart(text, this);
    if (next) next->Release();
    if (footnotes) footnotes->Release();
}

ITextContents* CTextReflow::Contents() const {
    return dynamic_cast<ITextContents*>(text);
}

void CTextReflow::SetNext(CTextReflow* below) {
    if (next == below) return;
    if (next) next->Release();
    next = below;
    if (next) next->previous = this;
}

CTextReflow* CTextReflow::ChainHead() {
    CTextReflow* head = this;
    while (head->previous)
        head = head->previous;
    return head;
}

void CTextReflow::SetFootnoteReflow(CFootnoteReflow* reflow) {
    if (footnotes == reflow) return;
    if (footnotes) footnotes->Release();
    footnotes = reflow;
}

bool CTextReflow::ChainInUse() {
    for (CTextReflow* r = ChainHead(); r; r = r->next)
        if (r->busy) return true;
    return false;
}

void CTextReflow::NoteInvalidation(uint16_t invalidationFlags) {
    ++invalidations;
    lastInvalidation = invalidationFlags;
}

void CTextReflow::DoReflow(int32_t, const TTextRange*, bool) {
    ++doReflows;
    // The least layout: one composed line per paragraph of the text.
    lines.clear();
    ITextContents* contents = Contents();
    CTextBlockList* blocks = contents ? contents->TextBlocks() : nullptr;
    if (!blocks) return;
    const int32_t length = blocks->TextLength();
    TBlockCursor cursor(blocks, 0);
    for (int32_t p = 0; p < length;) {
        const int32_t end = cursor.ParagraphEnd(p);
        const int32_t stop = end > p ? end : length;
        lines.push_back({p, stop - p});
        p = stop;
    }
}

void CTextReflow::ResetChain(bool full) {
    ++chainResets;
    for (CTextReflow* r = ChainHead(); r; r = r->next) {
        r->SetFlags(kReflowWasReset, kReflowWasReset);
        if (full) r->lines.clear();
    }
}

int32_t CTextReflow::DropLines() {
    if (lines.empty()) return 0;
    const auto size = static_cast<int32_t>(lines.size() * sizeof(TComposedLine));
    lines.clear();
    lines.shrink_to_fit();
    return size + kReflowLinesOverhead;
}

CFootnoteReflow::CFootnoteReflow(CObject* owner, int32_t slot) : CTextReflow(owner, slot, 0) {
    SetFlags(kReflowIsFootnotes, kReflowIsFootnotes);
}

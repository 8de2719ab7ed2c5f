// Feeds raw bytes to the reader of a text's reflows, as they reach it inside the text's
// cluster. The cluster first holds a template text of a few paragraphs with three chain heads:
// one laid out over a narrow area with a reflow stacked below it and a footnote reflow, one
// alone, one of the text's own window. Byte 0: bit 0x1 the bytes are high byte first; bit 0x2
// the rest replaces the cluster's bytes, else bytes 1 and 2 give an offset into them at which
// the rest is written over them. Whatever reads must fail cleanly or give reflows that lay the
// text out, answer for their lines, take a change, write and read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "text/engine/tp_list.h"
#include "graphics/shapes/shape.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/testing/styled_text_place.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void ExerciseReflow(CWordContents* text, CTextReflow* reflow) {
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t length = blocks->TextLength();
    Check(reflow->Text() == text);
    reflow->ChainOrder();
    reflow->ChainDepth();
    // The container chain ends, and each reflow below names the one above.
    std::unordered_set<const CTextReflow*> seen;
    for (CTextReflow* r = reflow; r; r = r->Next()) {
        Check(seen.insert(r).second);
        Check(!r->Next() || r->Next()->Previous() == r);
    }
    reflow->NextReflow(false);
    reflow->PreviousReflow();
    if (CFootnoteReflow* notes = reflow->FootnoteReflow()) {
        // The stored sizing state is checked: the search goes on from it within its bound.
        Check(notes->NumberCount() >= 0 && notes->FirstNumber() >= 0);
        const TRect& a = notes->Area();
        for (const Fixed v : {notes->LastGoodTop(), notes->TrialTop(), notes->Target()})
            Check(v == kSizingUnset || (v >= a.top && v <= a.bottom));
        notes->LayoutFootnotes();
        Check(notes->SizingAttempts() <= kMaxSizingAttempts);
        notes->DropUpTo(notes->FirstNumber());
    }
    reflow->ReflowAll();
    if (TReflowLines* lines = reflow->Lines()) {
        Check(lines->BoxCount() <= kMaxReflowBoxes);
        for (int32_t box = 1; box <= lines->BoxCount(); ++box)
            for (int32_t i = 1; i <= lines->LineCount(box); ++i) {
                const TComposedLine* line = lines->LineAt(LinePosition(box, i));
                if (!line) continue;
                const int32_t start = blocks->PosOfTP(line->Run(0).start);
                Check(start >= 0 && start + line->Length() <= length);
            }
        lines->Extent();
    }
    for (const int32_t tp : {reflow->FirstTP(), reflow->LastTP()})
        if (tp) Check(blocks->PosOfTP(tp) >= 0 && blocks->PosOfTP(tp) <= length);
    int32_t at = blocks->NewTPAt(length / 2, 0);
    reflow->FindLine(at, kFirstLinePosition, kModeLineAfter);
    reflow->FindLine(at, kFirstLinePosition, kModeLineBefore);
    // What the views ask of the laid-out lines.
    reflow->LineInfoAt(at);
    reflow->LineShapeAt(at, 0);
    reflow->ContentExtent(false, kFirstLinePosition);
    RShape hilite;
    reflow->HiliteRange(nullptr, 0, length, 1, 0x0004, kModeLineAfter, &hilite);
    // A caret on either side of where one line ends and the next starts.
    for (const int16_t mode : {kModeLineAfter, kModeLineBefore}) {
        RShape caret;
        reflow->HiliteRange(nullptr, length / 2, length / 2, 1, 0, mode, &caret);
    }
    TLine separator;
    reflow->SeparatorLine(&separator);
    // The text changed in the middle, as the text store tells the reflows.
    reflow->NoteTextChange(length / 2, true);
    if (CFootnoteReflow* notes = reflow->FootnoteReflow()) notes->NoteTextChange(length / 2, true);
    TTextRange range{at, at, 0};
    reflow->DoReflow(0, &range);
    blocks->DisposeTP(&at);
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
}

void Run(word_testing::TStyledTextPlace& place, const uint8_t* data, size_t size) {
    std::u16string chars;
    for (int i = 0; i < 6; ++i)
        chars += u"a line of words to break\r";
    place.Insert(0, chars);
    CWordContents* text = place.Text();
    auto* head = new CTextReflow(text, 3, 0);
    const TRect narrow(0, 0, 60 << 16, 36 << 16);
    head->SetArea(&narrow);
    text->AddReflow(head);
    auto* notes = new CFootnoteReflow(text, 3);
    head->SetFootnoteReflow(notes);
    // A sizing search left half way, as a document saved during one keeps it.
    notes->SetWindow(1, 2);
    notes->SetSizing(12 << 16, 8 << 16, 20 << 16, 36 << 16);
    head->ReflowAll();
    head->SetNext(new CTextReflow(text, 3, 0, head));
    auto* alone = new CTextReflow(text, 4, 0);
    text->AddReflow(alone);
    alone->ReflowAll();
    text->AddReflow(new CTextReflow(text, 5, kPipeOwnWindow));
    gClassList->FlattenCluster(&place.cluster);
    const RItem item = place.cluster.Item();
    place.cluster.DisposeClusterObjects();

    std::vector<uint8_t> bytes(static_cast<size_t>(item.Size()));
    if (!bytes.empty()) item.Record()->Read(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    if (data[0] & 0x2) {
        bytes.assign(data + 3, data + size);
    } else if (!bytes.empty()) {
        const size_t offset = (data[1] | data[2] << 8) % bytes.size();
        const size_t n = std::min(size - 3, bytes.size() - offset);
        std::copy(data + 3, data + 3 + n, bytes.begin() + static_cast<ptrdiff_t>(offset));
    }
    item.Record()->SetSize(0, 0);
    if (!bytes.empty()) item.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    item.Record()->SetByteOrder((data[0] & 0x1) != 0);

    auto* read = static_cast<CWordContents*>(*place.cluster);
    if (!read) return;
    for (int32_t i = 1; i <= read->ReflowCount(); ++i)
        if (CTextReflow* reflow = read->ReflowAt(i)) ExerciseReflow(read, reflow);
    // Written again and read back, the reflows are there once more.
    const int32_t count = read->ReflowCount();
    read->SetClusterDirty();
    gClassList->FlattenCluster(&place.cluster);
    place.cluster.DisposeClusterObjects();
    auto* again = static_cast<CWordContents*>(*place.cluster);
    Check(again && again->ReflowCount() == count);
    place.cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > kMaxInput) return 0;
    try {
        word_testing::TStyledTextPlace place;
        try {
            Run(place, data, size);
        } catch (CException* e) {
            e->Release();
        }
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}

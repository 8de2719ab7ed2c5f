// Feeds raw bytes to the reader of a stored text: its blocks' characters and its style runs, as
// a document's text reaches it. The container first holds a template text of two blocks with a
// paragraph run and a character run (so that its class dictionary names the classes). Byte 0:
// bit 0x1 the characters, bit 0x2 the runs are high byte first; bit 0x4 the first block's owner
// names the text (as older documents do) or, with bit 0x10 too, its run list; with bit 0x8 the
// byte behind the characters gives the length of the first block's mark words, which follow.
// Bytes 1 and 2 give the length of the first block's characters, which follow; the rest
// replaces the runs. Whatever reads must fail cleanly or give a text whose characters, marks
// and runs read, edit, copy, write and read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "word/testing/styled_text_place.h"

namespace {

void Exercise(word_testing::TStyledTextPlace& place, CWordContents* text) {
    CTextBlockList* blocks = text->TextBlocks();
    CStyleRunsList* runs = text->StyleRuns();
    const int32_t length = blocks->TextLength();
    {
        TBlockCursor cursor(blocks, 0);
        for (int32_t i = 0; i <= length; ++i)
            cursor.NextChar();
        if (cursor.ParagraphEnd(0) > length) __builtin_trap();
        char16_t buffer[64];
        cursor.Seek(length / 2);
        if (cursor.ProcessRange(buffer, 64, nullptr) > 64) __builtin_trap();
    }
    for (int32_t i = 1; i <= runs->Count(); ++i) {
        const int32_t p = runs->RunAt(i).start;
        if (blocks->PosOfTP(p) < 0 || blocks->PosOfTP(p) > length) __builtin_trap();
        TFoundRun found;
        runs->FindRun(p, &found);
        if (found.run < 1 || found.run > runs->Count()) __builtin_trap();
    }
    if (runs->Count() < 1 || !runs->IsParaRun(1)) __builtin_trap();
    for (int32_t i = 1; i <= blocks->BlockCount(); ++i) {
        CUniBlock* b = blocks->Block(i);
        if (b->BlockList() != blocks || b->Marks()->Count() != b->Length() + 1) __builtin_trap();
    }
    {
        // A copy reads the same and goes without leaving a style use behind.
        const std::u16string chars = blocks->Text();
        const int32_t uses = place.sheet->UseCountAt(place.emphasis);
        word_testing::TStyledTextCopy copy(&place, text, 0);
        if (copy.Blocks()->Text() != chars || copy.Runs()->Count() != runs->Count())
            __builtin_trap();
        gClassList->DeleteCluster(&copy.cluster);
        if (place.sheet->UseCountAt(place.emphasis) != uses) __builtin_trap();
    }
    place.Insert(length / 2, u"ab\rcd");
    place.AddRun(length / 2 + 1, place.emphasis);
    runs->ClearMerged();
    runs->MergeRuns(1, INT32_MAX);
    int32_t from = blocks->NewTPAt(1, 0);
    int32_t to = blocks->NewTPAt(length / 2 + 3, 0);
    blocks->ReplaceRange(nullptr, 0, from, to);
    blocks->DisposeTP(&from);
    blocks->DisposeTP(&to);
}

void Run(word_testing::TStyledTextPlace& place, const uint8_t* data, size_t size) {
    place.Insert(0, u"Hello world\rA second paragraph");
    place.AddRun(6, place.emphasis);
    place.Blocks()->SplitBlock(place.Blocks()->Block(1), 9);
    if (data[0] & 0x4) {
        CObject* owner = data[0] & 0x10 ? static_cast<CObject*>(place.Runs())
                                        : static_cast<CObject*>(place.Text());
        word_testing::NameBlockOwner(place.Blocks()->Block(1), owner);
    }
    gClassList->FlattenCluster(&place.cluster);
    const RItem chars = place.Blocks()->Block(1)->Characters();
    const RItem marks = place.Blocks()->Block(1)->Marks()->DataItem();
    const RItem runs = place.Runs()->DataItem();
    place.cluster.DisposeClusterObjects();

    size_t at = 3;
    const size_t charBytes = std::min<size_t>(data[1] | data[2] << 8, size - at);
    chars.Record()->SetSize(0, 0);
    if (charBytes > 0) chars.Record()->Write(0, data + at, static_cast<int32_t>(charBytes));
    chars.Record()->SetByteOrder((data[0] & 0x1) != 0);
    at += charBytes;
    if ((data[0] & 0x8) && at < size) {
        const size_t markBytes = std::min<size_t>(data[at], size - at - 1);
        marks.Record()->SetSize(0, 0);
        if (markBytes > 0) marks.Record()->Write(0, data + at + 1, static_cast<int32_t>(markBytes));
        at += 1 + markBytes;
    }
    const size_t rest = size - at;
    runs.Record()->SetSize(0, 0);
    if (rest > 0) runs.Record()->Write(0, data + at, static_cast<int32_t>(rest));
    runs.Record()->SetByteOrder((data[0] & 0x2) != 0);

    auto* read = static_cast<CWordContents*>(*place.cluster);
    if (!read) return;
    Exercise(place, read);
    read->SetClusterDirty();
    gClassList->FlattenCluster(&place.cluster);
    place.cluster.DisposeClusterObjects();
    if (!*place.cluster) __builtin_trap();
    place.cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > 3 + 2 * 4096 + 6 * 1024) return 0;
    try {
        word_testing::TStyledTextPlace place;
        try {
            Run(place, data, size);
        } catch (CException* e) {
            e->Release();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}

// Feeds raw bytes to the two readers of a stored text's own cluster: the look at its flag word
// that opening a document takes without loading the text, and the reading of the cluster. The
// container first holds a template text, so that its class dictionary names the classes. Byte
// 0: bit 0x1 the cluster is high byte first. The rest replaces the cluster from byte 8 on (its
// type, version and format stay). The flag word must be found or refused cleanly; a text read
// must hold its end mark, name only its own live reflows, take an edit and be written and read
// back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "fuzz/fuzz_kernel.h"
#include "word/testing/styled_text_place.h"
#include "word/word_module.h"

namespace {

constexpr int32_t kHeaderBytes = 8;

void Run(word_testing::TStyledTextPlace& place, const uint8_t* data, size_t size) {
    place.Insert(0, u"Hello world\rA second paragraph");
    place.AddRun(6, place.emphasis);
    gClassList->FlattenCluster(&place.cluster);
    Sorvex::IItemRecord* record = place.cluster.Item().Record();
    CDocuClassList* dict = place.container->DocuClassList();
    const bool swapped = (data[0] & 0x1) != 0;
    uint32_t flags = 0;
    StoredWordTextFlags(data + 1, static_cast<int32_t>(size - 1), swapped, dict, &flags);

    uint8_t header[kHeaderBytes] = {};
    if (record->Read(0, header, kHeaderBytes) != kHeaderBytes) return;
    place.cluster.DisposeClusterObjects();
    record->SetSize(0, 0);
    record->Write(0, header, kHeaderBytes);
    if (size > 1) record->Write(kHeaderBytes, data + 1, static_cast<int32_t>(size - 1));
    record->SetByteOrder(swapped);

    // The stored cluster may name any class: it is taken as a text only once it says it is one.
    CObject* root = *place.cluster;
    if (!root || !root->IsA(kCWordContentsClassTag)) return;
    auto* read = static_cast<CWordContents*>(root);
    // Stored reflow indexes name a reflow of the list or none, never a stale one.
    for (int32_t i = -1; i <= read->ReflowCount() + 1; ++i)
        if (CTextReflow* reflow = read->ReflowOfIndex(i))
            if (reflow->Text() != read || (reflow->Flags() & kReflowDiscarded)) __builtin_trap();
    CTextBlockList* blocks = read->TextBlocks();
    const int32_t length = blocks->TextLength();
    if (length < 0) __builtin_trap();
    const TTextRange body = read->BodyRange();
    blocks->PosOfTP(body.start);
    blocks->PosOfTP(body.end);
    TTextRange at{blocks->NewTPAt(length / 2, 0), blocks->NewTPAt(length / 2, 0), 0};
    const char16_t chars[] = u"ab\rc";
    read->ReplaceText(&at, nullptr, chars, 4, 0);
    blocks->FreeTP(at.start);
    blocks->FreeTP(at.end);
    if (blocks->TextLength() != length + 4) __builtin_trap();
    read->SetClusterDirty();
    gClassList->FlattenCluster(&place.cluster);
    place.cluster.DisposeClusterObjects();
    if (!*place.cluster) __builtin_trap();
    place.cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 4096) return 0;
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

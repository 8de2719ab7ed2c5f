// Writes a container file holding one text for the independent reader tools/cfdump and prints
// what it holds:
//     text_dump_fixture <folder>
// text.vdoc: a text of three blocks (its head the word contents). The output lines give the
// text's characters as hexadecimal UTF-16 (low byte first) and the identifiers of its blocks'
// character items in block order.
#include <cstdio>
#include <string>

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster.h"
#include "core/streams/file_stream.h"
#include "storage/item_containers/bento_container.h"
#include "text/engine/text_block_list.h"
#include "word/word_contents.h"

namespace {

constexpr uint32_t kTextClusterType = 0x77647478;

void WriteText(const std::string& folder) {
    const std::string path = folder + "/text.vdoc";
    TempRef<TStream> stream;
    stream.Attach(TFilePath(path).Create(kPermReadWriteExclusive));
    auto* container = new CBentoContainer(nullptr, "C#+D");
    container->OpenNew(stream.Get());
    {
        CObject* placeholder = nullptr;
        RClusterItem cluster(container, &placeholder, kTextClusterType, 1);
        auto* text = new CWordContents(placeholder, 0);
        cluster.SetClusterHead(text, &placeholder);
        text->Release();
        text->Initialize(nullptr, nullptr, nullptr, false, nullptr);
        CTextBlockList* blocks = text->TextBlocks();
        const std::u16string chars =
            u"A first paragraph.\rA second one, with \u00E9 and \u4E16\u754C.\rThe end.";
        int32_t at = blocks->NewTPAt(0, kTPTemporary);
        blocks->ReplaceRange(chars.data(), static_cast<int32_t>(chars.size()), at, at);
        blocks->DisposeTP(&at);
        blocks->SplitBlock(blocks->Block(1), 40);
        blocks->SplitBlock(blocks->Block(1), 19);
        container->SetRootItem(cluster.Item().Record());
        gClassList->FlattenCluster(&cluster);
        std::string hex;
        for (char16_t c : blocks->Text()) {
            char b[5];
            std::snprintf(b, sizeof b, "%02x%02x", c & 0xFF, c >> 8);
            hex += b;
        }
        std::printf("text: %s\n", hex.c_str());
        std::string ids;
        for (int32_t i = 1; i <= blocks->BlockCount(); ++i) {
            if (i > 1) ids += ',';
            ids += std::to_string(blocks->Block(i)->Characters().Record()->ItemID());
        }
        std::printf("blocks: %s\n", ids.c_str());
        container->Save();
        cluster.DisposeClusterObjects();
    }
    container->Close();
    container->Release();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: text_dump_fixture FOLDER\n");
        return 2;
    }
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    try {
        WriteText(argv[1]);
    } catch (CException* e) {
        std::fprintf(stderr, "text_dump_fixture: failed\n");
        e->Release();
        return 1;
    }
    CClassList::ShutDown();
    return 0;
}

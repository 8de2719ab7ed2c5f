// Writes document files for the independent reader tools/cfdump and prints what they hold:
//     bento_dump_fixtures <folder>
// document.vdoc (items packed by every method and plain, a use count, the root, the class
// dictionary and a thumbnail), thumbnail-unsaved.vdoc (the same before the save that writes the
// thumbnail's mark), damaged-end.vdoc (its end label wiped), and the crash files: old.vdoc,
// new.vdoc, kill-<k>.vdoc (the edit's save killed after its k-th write) and compacted.vdoc.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/docu_class_list.h"
#include "storage/tests/item_containers/bento_crash_driver.h"

namespace {

using namespace BentoCrash;

uint32_t IdOf(const RItem& item) {
    return static_cast<XBentoItemRecord*>(item.Record())->ItemID();
}

void WriteDocument(const std::string& folder) {
    const std::string path = folder + "/document.vdoc";
    const TFilePath spec(path);
    TempRef<TStream> stream;
    stream.Attach(spec.Create(kPermReadWriteExclusive));
    CBentoContainer* c = OpenOn(stream.Get(), true);
    struct Packed {
        const char* name;
        uint16_t flags;
        uint8_t method;
    };
    const Packed kinds[] = {
        {"packed6", 0, 0}, {"delta1", 0, 1}, {"delta3", 0, 2}, {"plain", kItemNoPacking, 0}};
    int seed = 0;
    for (const Packed& k : kinds) {
        RItem item(c->MakeItem(0, k.flags, nullptr));
        static_cast<XBentoItemRecord*>(item.Record())->SetPackMethod(k.method);
        PutBytes(item.Record(), Pattern(5000, seed++));
        std::printf("%s: %u\n", k.name, IdOf(item));
        if (seed == 1) c->SetRootItem(item.Record());
    }
    {
        RItem counted(c->MakeItem(0, 0, nullptr));
        PutBytes(counted.Record(), Pattern(10, 77));
        counted.Record()->ChangeUseCount(true);
        counted.Record()->ChangeUseCount(true);
        std::printf("counted: %u\n", IdOf(counted));
    }
    c->DocuClassList();
    c->Save();
    TempRef<TTempStream> jpeg;
    jpeg.Attach(new TTempStream());
    jpeg->Write(4, "\xFF\xD8\xFF\xD9");
    c->WriteThumbnail(jpeg.Get());
    stream->Flush();
    std::filesystem::copy_file(path, folder + "/thumbnail-unsaved.vdoc");
    c->Save();
    c->Close();
    c->Release();
    std::filesystem::copy_file(path, folder + "/damaged-end.vdoc");
    FILE* f = std::fopen((folder + "/damaged-end.vdoc").c_str(), "r+b");
    std::fseek(f, -24, SEEK_END);
    const char zeros[24] = {};
    std::fwrite(zeros, 1, 24, f);
    std::fclose(f);
}

// Smaller than the crash tests' documents: the reader decodes every packed byte in Python.
constexpr int kScale = 10;

void WriteCrashFiles(const std::string& folder) {
    const std::string old = folder + "/old.vdoc";
    const std::string edited = folder + "/new.vdoc";
    MakeOld(old, kScale);
    std::filesystem::copy_file(old, edited);
    const int32_t writes = SaveEdit(edited, 0, kScale);
    std::printf("writes: %d\n", writes);
    // Spread over the edit, and the last two: the start-block copy and the end label.
    std::vector<int32_t> kills;
    for (int32_t k = 1; k < writes - 1; k += std::max(1, writes / 6))
        kills.push_back(k);
    kills.push_back(writes - 1);
    kills.push_back(writes);
    for (int32_t k : kills) {
        const std::string path = folder + "/kill-" + std::to_string(k) + ".vdoc";
        std::filesystem::copy_file(old, path);
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                SaveEdit(path, k, kScale);
            } catch (CException*) {
                _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    const std::string compacted = folder + "/compacted.vdoc";
    std::filesystem::copy_file(edited, compacted);
    CBentoContainer::CompactFile(compacted, kType);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bento_dump_fixtures FOLDER\n");
        return 2;
    }
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    try {
        WriteDocument(argv[1]);
        WriteCrashFiles(argv[1]);
    } catch (CException* e) {
        std::fprintf(stderr, "bento_dump_fixtures: failed\n");
        e->Release();
        return 1;
    }
    CClassList::ShutDown();
    return 0;
}

// Importing a PNG picture of 10^2 x 10^2, 10^3 x 10^3 and 4 x 10^3 x 4 x 10^3 pixels into a
// picture of a document, linked to its file with and without a copy of the data in the
// document; beside it the peer: libpng decoding the same file. And the undo and redo of a
// container move of a picture shown in 10^2 containers, beside swapping the record in a plain
// vector.
#include "bench/bench_document.h"
#include "bench/bench_kernel.h"
#include "components/component_list/component_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_undoer.h"
#include "extensions/tests/Picture/pict_container_host.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "pictures/tests/png/png_memory_writer.h"
#include "transfer/files/file_spec.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr Fixed kPt = 0x10000;

// A reader of the file whose data need not stay in the document.
class TLinkableReader : public TTestBitmapReader {
public:
    uint16_t GetInfoFlags() override {
        return uint16_t(TTestBitmapReader::GetInfoFlags() | kPictInfoDataDroppable);
    }
};

// A PNG file of the side, written once per run.
std::string PNGFile(int side) {
    const std::string path = BenchTempPath(("import" + std::to_string(side) + ".png").c_str());
    png_memory::TPicture p;
    p.width = uint32_t(side);
    p.height = uint32_t(side);
    const std::vector<uint8_t> bytes = png_memory::Write(p);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

CPictContents* NewPicture(TBenchDocumentFile& d, RClusterItem* item) {
    CObject* placeholder = nullptr;
    *item = RClusterItem(d.container, &placeholder, kCPictContentsClassTag, 1);
    auto* picture = new CPictContents(placeholder, 0);
    item->SetClusterHead(picture, &placeholder);
    picture->Release();
    static_cast<CComponentList*>(d.document->ComponentList())->AddComponent(*item);
    return picture;
}

// range(0): the side in pixels; range(1): 1 keeps a copy of the data in the document.
void BM_ImportLinkedPNG(benchmark::State& state) {
    StartBenchKernel();
    const std::string path = PNGFile(int(state.range(0)));
    TFileSpec file;
    file.SetNativePath(path);
    TBenchDocumentFile d("import.vdoc");
    RClusterItem item;
    CPictContents* picture = NewPicture(d, &item);
    TempRef<TMessage> m(new TMessage(0x7D014, nullptr));
    TValue yes(kTypeBoolean, uintptr_t(1));
    TValue copy(kTypeBoolean, uintptr_t(state.range(1)));
    m->SetElement(kPictParamLink, &yes, true);
    m->SetElement(kPictParamKeepCopy, &copy, true);
    for (auto _ : state) {
        auto* reader = new TLinkableReader;
        reader->Initialize(nullptr, &file, nullptr, nullptr, 0, 0);
        picture->SetDataFromPictTranslatorInfo(reader, kPictImportNew, m.Get());
        reader->Release();
        // The next import is a new one: the link goes with the data.
        picture->BecomeEmpty(true);
    }
    item = RClusterItem();
    std::remove(path.c_str());
}

void BM_ImportLinkedPNGPeer(benchmark::State& state) {
    const std::string path = PNGFile(int(state.range(0)));
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, path.c_str());
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    std::remove(path.c_str());
}

#define PICT_IMPORT_SIZES                                                                          \
    Args({100, 0})                                                                                 \
        ->Args({100, 1})                                                                           \
        ->Args({1000, 0})                                                                          \
        ->Args({1000, 1})                                                                          \
        ->Args({4000, 0})                                                                          \
        ->Args({4000, 1})                                                                          \
        ->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ImportLinkedPNG)->PICT_IMPORT_SIZES;
BENCHMARK(BM_ImportLinkedPNGPeer)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

constexpr int kContainers = 100;

// One container's move undone and redone, with the picture in 10^2 containers.
void BM_UndoRedoContainerMove(benchmark::State& state) {
    StartBenchKernel();
    TBenchDocumentFile d("undo.vdoc");
    RClusterItem item;
    CPictContents* picture = NewPicture(d, &item);
    picture->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
    picture->PictInfo().contentFlags |= kPictContentSubstitute;
    std::vector<std::unique_ptr<pict_test::THostCluster>> hosts;
    for (int i = 0; i < kContainers; ++i) {
        hosts.push_back(std::make_unique<pict_test::THostCluster>(d.container));
        const int32_t index = picture->InstallInContainer(&hosts.back()->token);
        picture->SetConnected(index, false);
    }
    auto* undoer = new CPictUndoer(picture, 0x0007D30A);
    TCompletePictContainerInfo info;
    info.index = kContainers / 2;
    picture->GetContInfo(&info, true);
    undoer->AddContainerInfo(info);
    picture->SetPictDefRect(info.index, TRect(5 * kPt, 5 * kPt, 45 * kPt, 25 * kPt));
    for (auto _ : state) {
        undoer->UndoRedo();
        undoer->UndoRedo();
    }
    undoer->Release();
    hosts.clear();
    item = RClusterItem();
}

void BM_UndoRedoContainerMovePeer(benchmark::State& state) {
    std::vector<TCompletePictContainerInfo> entries(kContainers);
    TCompletePictContainerInfo saved = entries[kContainers / 2];
    saved.info.rect = TRect(5 * kPt, 5 * kPt, 45 * kPt, 25 * kPt);
    for (auto _ : state) {
        std::swap(entries[kContainers / 2], saved);
        std::swap(entries[kContainers / 2], saved);
        benchmark::DoNotOptimize(entries.data());
    }
}

BENCHMARK(BM_UndoRedoContainerMove);
BENCHMARK(BM_UndoRedoContainerMovePeer);

} // namespace

// XML property lists: reading and writing a document of about 1 MB, shaped like the window and
// palette state the program keeps (dictionaries of strings, numbers, dates and small data).
#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
#include <vector>

#include "core/services/atoms.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/ptr_stream.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/collections/xml_collection_formatter.h"
#include "core/collections/xml_collection_reader.h"

namespace {

using namespace Sorvex;

// A nominal size, not an exact one: the read benchmark accepts a document down to nine tenths of
// it, which is 943718 bytes.
constexpr size_t kTargetBytes = 1 << 20;

// Builds the tree both benchmarks work on: an array root holding 3500 dictionaries of six entries
// each. The values depend on the loop index alone, so each call gives the same content; the loop
// count is what sets the document's size, and lowering it can trip the size check in BM_ReadPlist.
TempRef<ICollectionContainer> MakeTree() {
    TempRef<ICollectionService> service(AcquireCollectionService());
    TempRef<ICollectionContainer> container(
        static_cast<ICollectionContainer*>(service->CreateContainer(IID_ICollectionContainer, 0)));
    TempRef<IMutableArray> root(static_cast<IMutableArray*>(
        container->CreateRoot(kCollectionKindArray, IID_IMutableArray)));
    TempRef<INameAtoms> names(static_cast<INameAtoms*>(AcquireProgramNameAtoms(IID_INameAtoms)));
    // The keys are made into atoms once, ahead of the loop, so that the 3500 dictionaries are
    // filled by number without repeating the name lookup.
    const uint32_t kTitle = names->Atomize("Title"), kLeft = names->Atomize("Left"),
                   kScale = names->Atomize("Scale"), kOpened = names->Atomize("Opened"),
                   kVisible = names->Atomize("Visible"), kState = names->Atomize("State");
    // The cast wraps at 256, so entry 20 holds 260 - 256 = 4. All windows store these same 48
    // bytes.
    std::vector<uint8_t> state(48);
    for (size_t i = 0; i < state.size(); ++i)
        state[i] = static_cast<uint8_t>(i * 13);
    for (int i = 0; i < 3500; ++i) {
        TempRef<IMutableDictionary> window(static_cast<IMutableDictionary*>(
            root->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary)));
        TempRef<ICollectionTextString> title(static_cast<ICollectionTextString*>(
            window->SetNew(kTitle, kCollectionKindTextString, IID_ICollectionTextString, false)));
        // The angle brackets and the ampersand have to be escaped in XML, and the accented letter
        // is two bytes in UTF-8, hence the byte count and the explicit encoding below.
        const std::string text = "Report " + std::to_string(i) + " <draft> & caf\xC3\xA9 notes";
        TempRef<CStr> s(
            CStr::Create(text.data(), static_cast<int32_t>(text.size()), kStrEncodingUTF8));
        title->SetText(s.Get());
        window->SetInteger(kLeft, i * 17, false);
        window->SetNumber(kScale, 1.25f + static_cast<float>(i), false);
        // Odd indexes give a fractional date: window 1 gets 3500003600.5, window 2 gets
        // 3500007201.
        window->SetDate(kOpened, 3.5e9 + i * 3600.5, 0.0, false);
        window->SetBoolean(kVisible, (i & 1) != 0, false);
        TempRef<ICollectionData> data(static_cast<ICollectionData*>(
            window->SetNew(kState, kCollectionKindData, IID_ICollectionData, false)));
        data->SetData(state.data(), static_cast<uint32_t>(state.size()));
    }
    return container;
}

std::string Write(ICollectionContainer* container) {
    TempRef<ICollectionFormatter> formatter(new XXMLCollectionFormatter);
    formatter->SetContainer(container);
    TempRef<TTempStream> stream(new TTempStream);
    formatter->WriteTo(stream.Get());
    std::string bytes(static_cast<size_t>(stream->EoF()), '\0');
    // The read has to start at the first byte, wherever writing left the position.
    stream->SetPos(0);
    stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

// The tree is built outside the timed loop, while the formatter and the stream are made anew in
// each pass and count towards the time.
void BM_WritePlist(benchmark::State& state) {
    auto container = MakeTree();
    size_t bytes = 0;
    for (auto _ : state) {
        TempRef<ICollectionFormatter> formatter(new XXMLCollectionFormatter);
        formatter->SetContainer(container.Get());
        TempRef<TTempStream> stream(new TTempStream);
        formatter->WriteTo(stream.Get());
        bytes = static_cast<size_t>(stream->EoF());
    }
    // The size left by the last pass stands for all of them, since the tree doesn't change between
    // passes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WritePlist)->Unit(benchmark::kMillisecond);

void BM_ReadPlist(benchmark::State& state) {
    // The temporary tree lives until the end of this statement, long enough for the raw pointer
    // passed to Write.
    const std::string document = Write(MakeTree().Get());
    for (auto _ : state) {
        TempRef<ICollectionReader> reader(new XXMLCollectionReader);
        TempRef<TPtrStream> stream(
            new TPtrStream(document.data(), static_cast<int32_t>(document.size())));
        // The reference goes out of scope within the pass, so its destructor is timed along with
        // the parsing.
        TempRef<IVLUnknown> container(reader->ReadStream(
            stream.Get(), kCollectionFormatXMLPropertyList, 0, IID_ICollectionContainer));
        benchmark::DoNotOptimize(container.Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
    state.counters["document_bytes"] = static_cast<double>(document.size());
    // Checked after the loop: a document that is too small marks the finished run as failed, so
    // its figures don't pass for those of 1 MB.
    if (document.size() < kTargetBytes * 9 / 10) state.SkipWithError("document below 1 MB");
}
BENCHMARK(BM_ReadPlist)->Unit(benchmark::kMillisecond);

} // namespace

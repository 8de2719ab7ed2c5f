// Feeds raw bytes to the XML property-list reader, as the collection service does with a
// settings file. Whatever reads must write, the written form must read again, and writing that
// must give a document of the same size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/collections/xml_collection_formatter.h"
#include "core/collections/xml_collection_reader.h"

namespace {

using namespace Sorvex;

// The container read from the bytes, or null when the reader refused them.
ICollectionContainer* ReadPlist(const void* data, size_t size) {
    TempRef<ICollectionReader> reader(new XXMLCollectionReader);
    TempRef<TPtrStream> stream(new TPtrStream(data, static_cast<int32_t>(size)));
    try {
        return static_cast<ICollectionContainer*>(reader->ReadStream(
            stream.Get(), kCollectionFormatXMLPropertyList, 0, IID_ICollectionContainer));
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

std::string WritePlist(ICollectionContainer* container) {
    TempRef<ICollectionFormatter> formatter(new XXMLCollectionFormatter);
    formatter->SetContainer(container);
    TempRef<TTempStream> stream(new TTempStream);
    formatter->WriteTo(stream.Get());
    std::string bytes(static_cast<size_t>(stream->EoF()), '\0');
    stream->SetPos(0);
    if (!bytes.empty()) stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) return 0;
    TempRef<ICollectionContainer> first(ReadPlist(data, size));
    if (!first) return 0;
    const std::string written = WritePlist(first.Get());
    TempRef<ICollectionContainer> second(ReadPlist(written.data(), written.size()));
    if (!second) __builtin_trap();
    if (WritePlist(second.Get()).size() != written.size()) __builtin_trap();
    return 0;
}

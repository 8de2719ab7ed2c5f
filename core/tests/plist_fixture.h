// Helpers of the property-list tests: containers from the collection service, the writer and
// the reader from the class factories, and streams over byte strings.
#pragma once

#include "core/services/atoms.h"
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/ptr_stream.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace PlistTesting {

using namespace Sorvex;

// The registry and the factory service are acquired anew for each call and let go on return. The
// result is a raw pointer whose reference the callers below take over in a TempRef. `iid` has to
// name the interface that the caller then casts to, because a static_cast checks nothing.
inline IVLUnknown* MakeByClass(const TGUID& classId, const TGUID& iid,
                               IVLUnknown* outer = nullptr) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    return factories->CreateInstance(classId, outer, iid);
}

inline TempRef<ICollectionContainer> NewContainer() {
    TempRef<ICollectionService> service(AcquireCollectionService());
    return TempRef<ICollectionContainer>(
        static_cast<ICollectionContainer*>(service->CreateContainer(IID_ICollectionContainer, 0)));
}

// `I` and `iid` are given separately and must agree, since the cast is unchecked. The TempRef
// takes over the reference that CreateRoot answers.
template <class I>
TempRef<I> NewRoot(ICollectionContainer* container, int32_t kind, const TGUID& iid) {
    return TempRef<I>(static_cast<I*>(container->CreateRoot(kind, iid)));
}

inline uint32_t Atom(const std::string& name) {
    TempRef<INameAtoms> names(static_cast<INameAtoms*>(AcquireProgramNameAtoms(IID_INameAtoms)));
    return names->Atomize(name);
}

// Goes the opposite way to Atom, through the same program-wide table, so both must run against the
// same registry for an atom to mean the same name.
inline std::string NameOf(uint32_t atom) {
    TempRef<INameAtoms> names(static_cast<INameAtoms*>(AcquireProgramNameAtoms(IID_INameAtoms)));
    std::string out;
    names->GetName(&out, atom);
    return out;
}

// The whole document the formatter writes for the container.
inline std::string Write(ICollectionContainer* container) {
    TempRef<ICollectionFormatter> formatter(static_cast<ICollectionFormatter*>(
        MakeByClass(CLSID_XXMLCollectionFormatter, IID_ICollectionFormatter)));
    formatter->SetContainer(container);
    TempRef<TTempStream> stream(new TTempStream);
    formatter->WriteTo(stream.Get());
    // The end of the stream is the size of the document in bytes. Writing moved the position, so
    // it goes back to 0 before the read; an empty document skips the read and gives an empty
    // string.
    const int32_t size = stream->EoF();
    std::string bytes(static_cast<size_t>(size), '\0');
    stream->SetPos(0);
    if (size) stream->Read(size, bytes.data());
    return bytes;
}

// The container read from the bytes by a new reader; failures are thrown.
inline TempRef<ICollectionContainer> Read(const std::string& bytes) {
    TempRef<ICollectionReader> reader(static_cast<ICollectionReader*>(
        MakeByClass(CLSID_XXMLCollectionReader, IID_ICollectionReader)));
    // The length is passed along with the pointer, so a zero byte inside the input does not end
    // it.
    TempRef<TPtrStream> stream(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
    return TempRef<ICollectionContainer>(static_cast<ICollectionContainer*>(reader->ReadStream(
        stream.Get(), kCollectionFormatXMLPropertyList, 0, IID_ICollectionContainer)));
}

template <class I>
TempRef<I> RootOf(ICollectionContainer* container, const TGUID& iid) {
    return TempRef<I>(static_cast<I*>(container->AcquireRoot(iid)));
}

inline CStr* NewText(const std::u16string& units) {
    // The length is counted in bytes, not in UTF-16 units: u"abc" has 3 units and is passed as 6.
    return CStr::Create(units.data(), static_cast<int32_t>(units.size() * 2), kStrEncodingUTF16);
}

} // namespace PlistTesting

// XXMLCollectionFormatter: writes the tree of a collection container to a stream as an XML
// property list (UTF-8, CR LF line ends). Made through the class-factory service under
// CLSID_XXMLCollectionFormatter; the values drive it by calling one operation each.
#pragma once

#include "core/collections/collection_interfaces.h"
#include "core/kernel/interface_impl.h"

#include <string>

namespace Sorvex {

class INameAtoms;

// The public identifier of the document type declaration.
inline constexpr char kPlistPublicId[] = "-//Vorlano//DTD PLIST 1.0//EN";
// Its system identifier: where the document type definition is published.
inline constexpr char kPlistSystemId[] = "http://www.vorlano.com/DTDs/PropertyList-1.0.dtd";

class XXMLCollectionFormatter final : public XBase<TInterfaceList<ICollectionFormatter>> {
public:
    XXMLCollectionFormatter() = default;
    ~XXMLCollectionFormatter() override;

    bool SetContainer(IVLUnknown* container) override;
    int32_t FormatKind() override;
    bool IsModified() override;
    void WriteTo(TStream* stream) override;
    void WriteObject(IVLUnknown* object) override;
    void WriteNull() override;
    void WriteBoolean(bool value) override;
    void WriteInteger(int32_t value) override;
    void WriteNumber(float value) override;
    void WriteDate(double time, double zone) override;
    void WriteName(uint32_t atom) override;
    void WriteText(const CStr* text) override;
    void WriteData(const void* bytes, uint32_t length) override;
    void BeginArray() override;
    void EndArray() override;
    void BeginDictionary() override;
    void EndDictionary() override;
    void WriteKey(uint32_t atom) override;

private:
    // Text waits in `pending` and goes to the stream in large pieces.
    void Put(const char* text);
    // After an operation: outside a whole write the text goes out at once.
    void Done();
    void Flush();
    void AppendName(uint32_t atom);
    INameAtoms* Names();

    ICollectionContainer* container = nullptr;
    TStream* stream = nullptr;
    INameAtoms* names = nullptr;
    std::string pending;
    std::string nameBuffer;
    int nesting = 0; // writes in progress (WriteTo, WriteObject)
};

} // namespace Sorvex

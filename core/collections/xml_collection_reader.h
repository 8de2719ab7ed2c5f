// XXMLCollectionReader: reads an XML property list from a stream or a file with expat and
// builds a new collection container holding its tree. Made through the class-factory service
// under CLSID_XXMLCollectionReader, one reader for each read.
#pragma once

#include "core/collections/collection_interfaces.h"
#include "core/kernel/interface_impl.h"

#include <cstddef>

namespace Sorvex {

// Limits of what one read accepts; a file beyond them is refused, not followed.
constexpr int32_t kPlistMaxNesting = 256;        // open elements at once
constexpr size_t kPlistMaxValueText = 64u << 20; // bytes of one value element's text

class XXMLCollectionReader final : public XBase<TInterfaceList<ICollectionReader>> {
public:
    XXMLCollectionReader();
    ~XXMLCollectionReader() override;

    IVLUnknown* ReadFile(TFilePath* file, int32_t format, int32_t reserved,
                         const TGUID& iid) override;
    IVLUnknown* ReadStream(TStream* stream, int32_t format, int32_t reserved,
                           const TGUID& iid) override;

    struct TState; // the parser, the element handlers and the text of the read in progress

private:
    TState* state;
};

} // namespace Sorvex

// The LZW codec as the coder of packed item data in container files, installed when the program
// loads.
#include "pictures/lzw/lzw_codec.h"
#include "storage/item_containers/bento_packing.h"

#include "core/kernel/exception.h"

#include <cstring>

namespace {

// A cursor over the coded bytes of one item; it does not own them, so they must stay valid until
// the decoder's Init returns.
struct TCodedInput {
    const uint8_t* next;
    int32_t left;
};

int FetchCoded(void* buffer, int count, void* context) {
    auto* input = static_cast<TCodedInput*>(context);
    if (count > input->left) ThrowError(static_cast<int32_t>(kLZWCorruptData));
    std::memcpy(buffer, input->next, size_t(count));
    input->next += count;
    input->left -= count;
    return count;
}

// Appends to what the vector already holds; earlier contents are not cleared.
void Collect(const char* buffer, int count, void* context) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), buffer, buffer + count);
}

class XLZWItemCoder final : public IItemDataCoder {
public:
    void Code(const uint8_t* data, int32_t length, std::vector<uint8_t>* out) override {
        TLZWCodec codec;
        codec.Init(data, length, &Collect, out);
    }
    void Decode(const uint8_t* coded, int32_t codedCount, uint8_t* out, int32_t size) override {
        TCodedInput input{coded, codedCount};
        TLZWDecoder decoder;
        decoder.Init(codedCount, &FetchCoded, &input, out, size);
        // The decoder itself refuses a result larger than the buffer, so this catches a shorter
        // one, which would leave the end of the item unwritten.
        if (decoder.Written() != size) ThrowError(static_cast<int32_t>(kLZWCorruptData));
    }
};

// Defined before the installer, since objects of one source file are initialised in order: the
// coder is constructed before its address is handed out.
XLZWItemCoder sCoder;

struct TInstaller {
    TInstaller() { SetItemDataCoder(&sCoder); }
} sInstaller;

} // namespace

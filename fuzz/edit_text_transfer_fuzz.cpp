// Feeds transfers of random sizes and encodings to the edit field's reading of transferred
// text, as a drop or a paste from another program reaches it. The first byte picks how the
// transfer answers (failing statuses, a size that is negative, too large or larger than what
// it copies), the next two the encoding word of the copied text, the next four a size offset;
// the rest is the data. Whatever is read must be a string within the field's limit; a claimed
// size larger than what is copied is read from the zeroed room the field set aside.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/transfer.h"
#include "core/strings/str.h"
#include "core/strings/str_transfer.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/views/controls/edit_text.h"

namespace {

constexpr uint16_t kEncodings[6] = {0, 0x200, 5, 0x8000, 0x100, 0x2000};

// A transfer that answers from the fuzz input, honest only about the room it is given.
class TFuzzTransfer final : public CTransfer {
public:
    TFuzzTransfer(const uint8_t* d, size_t n, uint8_t how, uint16_t encoding, int32_t offset)
        : data(d, d + n), how(how), encoding(encoding), offset(offset) {}
    int32_t Request(TXferRequest* request) override {
        const auto length = static_cast<int32_t>(data.size());
        if (request->kind == kXferSize) {
            if (how & 0x01) return static_cast<int32_t>(0x80000000u | offset);
            request->size = (how & 0x02) ? offset : length + ((how & 0x04) ? offset : 0);
            return (how & 0x08) ? 0x3C028 : 0;
        }
        if (request->kind == kXferCopy) {
            if (how & 0x10) return kStatusTypeNotOffered;
            const int32_t n = std::max(0, std::min(length, request->room));
            if (n > 0)
                std::memcpy(request->destination.Lock(), data.data(), static_cast<size_t>(n));
            request->size = (how & 0x20) ? n + offset : n;
            request->encoding = static_cast<int16_t>(encoding);
            return 0;
        }
        return kStatusTypeNotOffered;
    }

private:
    std::vector<uint8_t> data;
    uint8_t how;
    uint16_t encoding;
    int32_t offset;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 7) return 0;
    const uint8_t how = data[0];
    uint16_t encoding = static_cast<uint16_t>(data[1] | (data[2] << 8));
    if (how & 0x40) encoding = kEncodings[encoding % 6];
    int32_t offset;
    std::memcpy(&offset, data + 3, 4);
    CObject* transfer = nullptr;
    if (how & 0x80) {
        // A string transfer over text made from the data in the encoding.
        CStr* text = CStr::Create(data + 7, static_cast<int32_t>(size - 7),
                                  static_cast<int16_t>(kEncodings[encoding % 6]));
        transfer = new CStrTransfer(text);
        text->Release();
    } else {
        transfer = new TFuzzTransfer(data + 7, size - 7, how, encoding, offset);
    }
    try {
        CStr* text = AcquireTransferredText(static_cast<CTransfer*>(transfer), kKindText);
        if (!text) __builtin_trap();
        // Never more than the field takes from a transfer, whatever the transfer claims.
        if (text->ByteLength() > kEditTransferLargest) __builtin_trap();
        (void)text->ToUTF16();
        text->Release();
    } catch (CException* x) {
        x->Release();
    }
    transfer->Release();
    return 0;
}

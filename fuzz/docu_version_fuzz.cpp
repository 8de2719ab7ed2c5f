// Feeds raw bytes to the version-stamp readers as a document file reaches them: the bytes are
// opened as a container file, the product's stamp is read and checked as on opening, then
// written and read again. Whatever the stamp holds must be answered plainly or refused with the
// system's exceptions, leaking nothing.
#include <cstddef>
#include <cstdint>

#include "core/kernel/exception.h"
#include "core/streams/temp_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/docu_version.h"

namespace {

constexpr char kCode[] = "Vorlano";

void ReadStamp(CBentoContainer* c) {
    int major = 0;
    int minor = 0;
    GetDocuVersion(c, kCode, &major, &minor);
    TCodeVersion last;
    GetDocuLastCodeVersion(c, kCode, &last);
    IsDocuTouchedByCodeVersion(c, kCode, TCodeVersion{}, gAppVersion);
    try {
        CheckDocuVersionOnOpen(c, kCode);
    } catch (CException* e) {
        e->Release();
    }
}

void OpenAndStamp(const uint8_t* data, size_t size, bool writable) {
    auto* stream = new TTempStream();
    auto* c = new CBentoContainer(nullptr, "VFzz");
    try {
        stream->Write(int32_t(size), data);
        c->OpenOnStream(stream, writable, true, true);
        ReadStamp(c);
        WriteDocuVersion(c, kCode, gAppVersion, 4, 0);
        ReadStamp(c);
        c->Save();
    } catch (CException* e) {
        e->Release();
    }
    try {
        c->Close();
    } catch (CException* e) {
        e->Release();
    }
    c->Release();
    stream->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1u << 20)) return 0;
    OpenAndStamp(data, size, true);
    OpenAndStamp(data, size, false);
    return 0;
}

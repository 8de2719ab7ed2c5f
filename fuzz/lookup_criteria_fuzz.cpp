// Feeds bytes as a stored lookup-criteria resource ('Flc#'), as a module's resource file hands it
// over: the first byte chooses the byte order (odd: high byte first), the rest is the resource.
// The criteria are read into a lookup, which is then cloned whole and for another folder with
// its last criteria left out. A resource that ends early, a count beyond the data and strings of
// any length must end in the system's own answers, with only whole criteria added.
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/ptr_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "transfer/files/file_finder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    StartKernelOnce();
    CFileFinder* finder = CFileFinder::AcquireInstance();
    CFileLookupRequest* request = finder->NewRequest();
    try {
        TPtrStream stream(data + 1, static_cast<int32_t>(size - 1));
        stream.SetSex((data[0] & 1) != 0);
        const int32_t added = request->ReadCriteria(&stream);
        if (added != request->CriteriaCount()) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    const int32_t count = request->CriteriaCount();
    TClonePB whole;
    CObject* copy = request->Clone(&whole);
    if (copy && static_cast<CFileLookupRequest*>(copy)->CriteriaCount() != count) __builtin_trap();
    TFileLookupClonePB fewer;
    fewer.value1 = kLookupCloneForFolder;
    fewer.dropCriteria = static_cast<int16_t>(size % 5);
    CObject* other = request->Clone(&fewer);
    if (other && static_cast<CFileLookupRequest*>(other)->CriteriaCount() >
                     (count > fewer.dropCriteria ? count - fewer.dropCriteria : 0))
        __builtin_trap();
    if (other) other->Release();
    if (copy) copy->Release();
    request->Release();
    finder->Release();
    return 0;
}

// Feeds raw bytes to the readers of the chart module's resource tables, as the module reads each
// resource: the first byte picks the kind ('CGtd', 'CGdg', 'CGda', 'CGst', 'CGvl', 'CGGa' with its
// steps and its header name, 'CGtn') and the byte order; the rest is the resource. A record cut
// short or claiming more than it holds must throw, never read past the bytes. Gallery records
// read from the bytes one after another are then sorted as the module sorts its gallery.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "extensions/Chartwork/model/chart_tables.h"
#include "fuzz/fuzz_kernel.h"

namespace {

void ReadOne(uint8_t kind, const std::vector<uint8_t>& bytes, bool highByteFirst) {
    TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetSex(highByteFirst);
    switch (kind % 8) {
    case 0: {
        TGGraphTypeRecord record;
        ReadGraphTypeRecord(stream, &record);
        break;
    }
    case 1: {
        TGDisplayerGroup group;
        group.tag = ReadDisplayerGroupTag(stream);
        ReadDisplayerGroupRest(stream, &group);
        break;
    }
    case 2: {
        TGDisplayerRecord record;
        ReadDisplayerRecord(bytes.data(), static_cast<int32_t>(bytes.size()), &record);
        if (record.alternatives.size() * kCgDisplayerPairSize + kCgDisplayerHeadSize > bytes.size())
            __builtin_trap();
        break;
    }
    case 3: {
        TGScalingRecord record;
        ReadScalingRecord(stream, &record);
        break;
    }
    case 4: {
        TGValueListRecord record;
        ReadValueListRecord(stream, 1, &record);
        break;
    }
    case 5: {
        TGGallerySave head;
        ReadGalleryRecord(stream, &head);
        std::vector<TGGalleryStep> steps;
        ReadGallerySteps(stream, &steps);
        TPtrStream again(bytes.data(), static_cast<int32_t>(bytes.size()));
        again.SetSex(highByteFirst);
        CStr name;
        ReadGalleryHeaderName(again, &name);
        break;
    }
    case 6: {
        std::map<uint32_t, TempRef<CStr>> names;
        ReadTagNames(stream, &names);
        break;
    }
    default: {
        std::vector<TGGallerySave> gallery;
        while (stream.GetPos() + 16 <= static_cast<int32_t>(bytes.size())) {
            TGGallerySave record;
            ReadGalleryRecord(stream, &record);
            gallery.push_back(record);
        }
        std::stable_sort(gallery.begin(), gallery.end(), GalleryBefore);
        for (size_t i = 1; i < gallery.size(); ++i)
            if (GalleryBefore(gallery[i], gallery[i - 1])) __builtin_trap();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    StartKernelOnce();
    // A copy of exactly the resource's size, so that any over-read is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    try {
        ReadOne(data[0], bytes, (data[0] & 0x80) != 0);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}

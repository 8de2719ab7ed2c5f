/*
 * Parses format resources into a dictionary of tags and a parallel vector of formats. CUDict turns
 * a format tag into a 1-based index, and the format lies in the vector at that index less one, so
 * AddFormat is the place where the two are kept in step. Lookups go through FindFormat for the
 * index and then Format, ComputeParameterDataHdl or DataSize, which treat index 0 as unknown.
 */
#include "core/template_format_list.h"

#include "core/exception.h"
#include "core/resource_iterator.h"
#include "core/stream_status.h"
#include "storage/item.h"

#include <cstring>
#include <utility>

namespace {

// Reads numbers low byte first from a resource image, never past its end.
class TImageReader {
public:
    TImageReader(const uint8_t* data, int32_t size) : data(data), size(size) {}
    // Compares with the bytes left rather than adding n to the position, so a large n cannot
    // overflow the sum.
    bool Has(int32_t n) const { return n >= 0 && size - at >= n; }
    uint16_t U16() {
        Need(2);
        const uint16_t v = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        return v;
    }
    uint32_t U32() {
        // The low half is read in its own statement because the operands of | have no fixed order
        // of evaluation.
        const uint32_t low = U16();
        return low | (uint32_t{U16()} << 16);
    }

private:
    void Need(int32_t n) const {
        if (!Has(n)) ThrowError(kStatusStreamPastEnd);
    }
    const uint8_t* data;
    int32_t size;
    int32_t at = 0;
};

} // namespace

CTemplateFormatList::CTemplateFormatList() : CUDict(nullptr, 0) {
    SetKeyListType(kDictKeyTags, 0);
}

CTemplateFormatList::CTemplateFormatList(uint32_t resourceType) : CTemplateFormatList() {
    TResourceIterator resources(resourceType, false);
    AddFormats(&resources);
}

CTemplateFormatList::~CTemplateFormatList() = default;

void CTemplateFormatList::AddFormats(TResourceIterator* resources) {
    if (!resources) return;
    for (RItem resource; resources->PlusPlus(resource);) {
        THandle h;
        resource.Lock(&h, false);
        // The catch lies inside the loop so that Unlock is reached after a damaged image too.
        try {
            AddFormats(h.handle ? h.Lock() : nullptr, resource.Size());
        } catch (CException* e) {
            // A damaged resource keeps the formats before the damage; the others still count.
            e->Release();
        }
        resource.Unlock(&h, false);
    }
}

void CTemplateFormatList::AddFormats(const uint8_t* data, int32_t size) {
    if (!data || size <= 0) return;
    TImageReader in(data, size);
    // A count of 0x8000 or more turns negative and the loop does not run.
    const int16_t count = static_cast<int16_t>(in.U16());
    for (int16_t i = 0; i < count; ++i) {
        const uint32_t formatTag = in.U32();
        TTemplateFormat format;
        format.classTag = in.U32();
        const int16_t n = static_cast<int16_t>(in.U16());
        if (n < 0 || n > kMaxTemplateDescriptors) ThrowError(kStatusStreamPastEnd);
        // Checked before the memory is reserved; at most 256 * 12 = 3072 bytes are asked for, so
        // the product cannot overflow.
        if (!in.Has(n * kTemplateDescriptorSize)) ThrowError(kStatusStreamPastEnd);
        format.descriptors.reserve(static_cast<size_t>(n));
        for (int16_t d = 0; d < n; ++d) {
            TTemplateDescriptor descriptor;
            descriptor.paramTag = in.U32();
            descriptor.typeId = in.U32();
            descriptor.flags = in.U16();
            descriptor.size = static_cast<int16_t>(in.U16());
            format.descriptors.push_back(descriptor);
        }
        AddFormat(formatTag, std::move(format));
    }
}

void CTemplateFormatList::AddFormat(uint32_t formatTag, TTemplateFormat format) {
    bool added = false;
    const int32_t index = Set(formatTag, &added);
    if (index <= 0) return;
    // Set gives an index for a known tag as well, whose format is then overwritten. An index of 3
    // on an empty vector makes three slots, the first two with class tag 0 and no descriptors.
    if (static_cast<size_t>(index) > formats.size()) formats.resize(static_cast<size_t>(index));
    formats[static_cast<size_t>(index) - 1] = std::move(format);
}

int32_t CTemplateFormatList::FindFormat(uint32_t formatTag) {
    return Lookup(formatTag);
}

const TTemplateFormat* CTemplateFormatList::Format(int32_t index) const {
    if (index < 1 || static_cast<size_t>(index) > formats.size()) return nullptr;
    // The pointer holds until AddFormat makes the vector grow.
    return &formats[static_cast<size_t>(index) - 1];
}

int32_t CTemplateFormatList::ComputeParameterDataHdl(int32_t index,
                                                     const TTemplateDescriptor** first,
                                                     uint32_t* classTag) const {
    const TTemplateFormat* format = Format(index);
    if (first)
        *first = format && !format->descriptors.empty() ? format->descriptors.data() : nullptr;
    if (classTag) *classTag = format ? format->classTag : 0;
    return format ? static_cast<int32_t>(format->descriptors.size()) : 0;
}

int32_t CTemplateFormatList::DataSize(int32_t index) const {
    const TTemplateFormat* format = Format(index);
    // Sizes 2 and 4 give 6; a format without descriptors gives 0, unlike an unknown index, which
    // gives -1.
    if (!format) return -1;
    int32_t sum = 0;
    for (const TTemplateDescriptor& d : format->descriptors) {
        if (d.size <= 0) return -1;
        sum += d.size;
    }
    return sum;
}

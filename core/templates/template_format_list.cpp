/*
 * Packs each template format into one byte string, a 4-byte class tag followed by 12-byte
 * descriptors, and keeps it as the dictionary value under its format tag. Resource images and
 * descriptor arrays are both brought to this layout and meet in StoreFormat. Reading goes the
 * other way: FindFormat gives an index, ComputeParameterDataHdl a handle at the first descriptor,
 * TemplateDescriptorAt decodes one at a time, and ReleaseParameterDataHdl must end the access with
 * the same index and handle. A stored list is first read into a scratch list and checked, then
 * read again into the real one.
 */
#include "core/templates/template_format_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/streams/item_stream.h"
#include "core/resources/resource_iterator.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/var_list.h"
#include "core/kernel/storage_item.h"

#include <cstring>
#include <vector>

TClass CTemplateFormatList::sClass(kCTemplateFormatListClassTag, kCUDictClassTag, 0,
                                   &CTemplateFormatList::RegisterClass);

namespace {

// The largest format: its class tag and the most descriptors.
constexpr int32_t kLargestFormat =
    kTemplateFormatHeadSize + kMaxTemplateDescriptors * kTemplateDescriptorSize;

uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t GetU32(const uint8_t* p) {
    return uint32_t{GetU16(p)} | (uint32_t{GetU16(p + 2)} << 16);
}
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, static_cast<uint16_t>(v));
    PutU16(p + 2, static_cast<uint16_t>(v >> 16));
}

// Reads numbers low byte first from a resource image, never past its end.
class TImageReader {
public:
    TImageReader(const uint8_t* data, int32_t size) : data(data), size(size) {}
    // Comparing what is left with n, instead of at + n with size, keeps a huge n from overflowing
    // the sum; a negative n is refused because it would move the position back.
    bool Has(int32_t n) const { return n >= 0 && size - at >= n; }
    uint16_t U16() {
        Need(2);
        const uint16_t v = GetU16(data + at);
        at += 2;
        return v;
    }
    uint32_t U32() {
        Need(4);
        const uint32_t v = GetU32(data + at);
        at += 4;
        return v;
    }
    // The next n bytes, which are skipped.
    const uint8_t* Take(int32_t n) {
        Need(n);
        const uint8_t* p = data + at;
        at += n;
        return p;
    }

private:
    void Need(int32_t n) const {
        if (!Has(n)) ThrowError(kStatusStreamPastEnd);
    }
    const uint8_t* data;
    int32_t size;
    int32_t at = 0;
};

// Whether a value of that many bytes is a format: a class tag and whole descriptors.
bool IsFormatSize(int32_t size) {
    // With no descriptors 4 bytes are enough. 28 bytes hold two, as 24 is a multiple of 12; 30 are
    // refused because 26 leaves 2 over. The upper limit is 4 + 256 * 12 = 3076.
    return size >= kTemplateFormatHeadSize && size <= kLargestFormat &&
           (size - kTemplateFormatHeadSize) % kTemplateDescriptorSize == 0;
}

CObject* MakeTemplateFormatList(const RItem& item, TClassInstanceSize size) {
    return new CTemplateFormatList(item, size);
}

} // namespace

// The class registry calls this when its first registration is done.
static const bool sTemplateFormatStepInstalled =
    (gCreateTemplateFormatListResource = &CTemplateFormatList::CreateTemplateFormatListResource,
     true);

TTemplateDescriptor TemplateDescriptorAt(const THandle& first, int32_t i) {
    // The index is not checked, so it must be below the count that ComputeParameterDataHdl gave; i
    // = 2 starts 24 bytes after the first descriptor.
    const uint8_t* p = first.Lock() + i * kTemplateDescriptorSize;
    TTemplateDescriptor d;
    d.paramTag = GetU32(p);
    d.typeId = GetU32(p + 4);
    d.flags = GetU16(p + 8);
    d.size = static_cast<int16_t>(GetU16(p + 10));
    return d;
}

void CTemplateFormatList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CTemplateFormatList), &MakeTemplateFormatList);
}

CTemplateFormatList::CTemplateFormatList() : CUDict(nullptr, kTypeTemplateFormat, 0, 0) {
    SetKeyListType(kDictKeyTags, 0);
}

CTemplateFormatList::CTemplateFormatList(const RItem* stored) : CTemplateFormatList() {
    if (!stored) return;
    if (stored->IsEmpty()) ThrowError(kStatusMissing);
    TItemStream stream(stored);
    ReadContents(stream);
}

CTemplateFormatList::CTemplateFormatList(uint32_t resourceType) : CTemplateFormatList() {
    TResourceIterator resources(resourceType, false);
    AddFormats(&resources);
}

CTemplateFormatList::CTemplateFormatList(const RItem& item, TClassInstanceSize size)
    : CUDict(item, size) {}

CTemplateFormatList::CTemplateFormatList(const CObject* owner, int sizeHint)
    : CUDict(owner, sizeHint) {}

CTemplateFormatList::~CTemplateFormatList() = default;

// ---- adding formats ----

void CTemplateFormatList::AddFormats(TResourceIterator* resources) {
    if (!resources) return;
    for (RItem resource; resources->PlusPlus(resource);) {
        THandle h;
        resource.Lock(&h, false);
        try {
            AddFormats(h.handle ? h.Lock() : nullptr, resource.Size());
        } catch (CException* e) {
            // A damaged resource keeps the formats before the damage; the others still count.
            e->Release();
        }
        // Stands after the catch so that a resource whose reading threw a CException is unlocked
        // too.
        resource.Unlock(&h, false);
    }
}

void CTemplateFormatList::AddFormats(const uint8_t* data, int32_t size) {
    if (!data || size <= 0) return;
    TImageReader in(data, size);
    const int16_t count = static_cast<int16_t>(in.U16());
    std::vector<uint8_t> format;
    for (int16_t i = 0; i < count; ++i) {
        const uint32_t formatTag = in.U32();
        const uint32_t classTag = in.U32();
        const int16_t n = static_cast<int16_t>(in.U16());
        // Checked before the multiplication, which limits a record to 256 * 12 = 3072 descriptor
        // bytes and keeps a negative size away from Take and resize.
        if (n < 0 || n > kMaxTemplateDescriptors) ThrowError(kStatusStreamPastEnd);
        // The resource holds the descriptors as the list keeps them.
        const int32_t bytes = n * kTemplateDescriptorSize;
        const uint8_t* descriptors = in.Take(bytes);
        format.resize(static_cast<size_t>(kTemplateFormatHeadSize + bytes));
        PutU32(format.data(), classTag);
        if (bytes > 0) std::memcpy(format.data() + kTemplateFormatHeadSize, descriptors, bytes);
        // Entered record by record, so a throw further on leaves the earlier formats in the list.
        StoreFormat(formatTag, format);
    }
}

void CTemplateFormatList::AddFormat(uint32_t formatTag, uint32_t classTag,
                                    const TTemplateDescriptor* descriptors, int32_t count) {
    if (count < 0 || count > kMaxTemplateDescriptors || (count > 0 && !descriptors))
        ThrowError(kStatusBadParameter);
    std::vector<uint8_t> format(
        static_cast<size_t>(kTemplateFormatHeadSize + count * kTemplateDescriptorSize));
    PutU32(format.data(), classTag);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* p = format.data() + kTemplateFormatHeadSize + i * kTemplateDescriptorSize;
        PutU32(p, descriptors[i].paramTag);
        PutU32(p + 4, descriptors[i].typeId);
        PutU16(p + 8, descriptors[i].flags);
        PutU16(p + 10, static_cast<uint16_t>(descriptors[i].size));
    }
    StoreFormat(formatTag, format);
}

void CTemplateFormatList::StoreFormat(uint32_t formatTag, const std::vector<uint8_t>& format) {
    if (formatTag == 0) return; // a record of tag 0 ends a level: no format has it
    // Fetched before the key is entered: when the value list is of a wrong kind this throws and no
    // key is left without its format.
    CVarList* values = FormatValues();
    bool added = false;
    const int32_t index = Set(formatTag, &added);
    // A known tag gives the index it already has, so its old bytes are replaced, even by a format
    // of another length.
    values->ReplaceAt(index, format.data(), static_cast<uint32_t>(format.size()));
}

CVarList* CTemplateFormatList::FormatValues() {
    if (!ValueList()) SetValueList(new CVarList(this, 0, 0, 0, kTypeTemplateFormat));
    // A list from a damaged document may hold something else there.
    if (!ValueList()->IsA(kCVarListClassTag)) ThrowError(kStatusRefused);
    return static_cast<CVarList*>(ValueList());
}

// ---- reading formats ----

int32_t CTemplateFormatList::FindFormat(uint32_t formatTag) {
    return Lookup(formatTag);
}

int32_t CTemplateFormatList::ComputeParameterDataHdl(int32_t index, THandle* first,
                                                     uint32_t* classTag) {
    if (classTag) *classTag = 0;
    THandle none;
    THandle& h = first ? *first : none;
    h = THandle();
    // The index is checked against the value list as well as the keys, since an index the keys
    // accept may still lie past the last value.
    if (!ValueList() || !ElementValid(index) || index > ValueList()->Count()) return 0;
    const int32_t size = ComputeAddress(index, &h, false);
    if (!IsFormatSize(size)) {
        // Not a format (a freed slot, or damaged data): nothing to read.
        ReleaseAddress(index, &h, false);
        h = THandle();
        return 0;
    }
    // Read before the handle moves on: only at the head does it point to the class tag.
    if (classTag) *classTag = GetU32(h.Lock());
    h += kTemplateFormatHeadSize;
    const int32_t count = (size - kTemplateFormatHeadSize) / kTemplateDescriptorSize;
    if (!first) ReleaseAddress(index, &h, false);
    return count;
}

void CTemplateFormatList::ReleaseParameterDataHdl(int32_t index, THandle* first) {
    if (!first || first->IsEmpty()) return;
    *first = *first - kTemplateFormatHeadSize;
    ReleaseAddress(index, first, false);
    *first = THandle();
}

int32_t CTemplateFormatList::DataSize(int32_t index) {
    THandle first;
    const int32_t count = ComputeParameterDataHdl(index, &first, nullptr);
    // A count of 0 would not tell the two cases apart: a format without descriptors also gives 0,
    // and its sum is 0, not -1.
    if (first.IsEmpty()) return -1;
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t size = TemplateDescriptorAt(first, i).size;
        if (size <= 0) {
            // Leaves the loop rather than the method, so the handle is still released. Sizes 4, 2,
            // 4 give 10; 4, -1 gives -1.
            sum = -1;
            break;
        }
        sum += size;
    }
    ReleaseParameterDataHdl(index, &first);
    return sum;
}

// ---- stored form and copies ----

bool CTemplateFormatList::FormatsValid() {
    CList* values = ValueList();
    if (!values || !values->IsA(kCVarListClassTag) || values->DataType() != kTypeTemplateFormat)
        return false;
    // Formats are found by tag: elements without a tag key cannot be.
    if (Count() > 0 && KeyKind() != kDictKeyTags) return false;
    auto* formats = static_cast<CVarList*>(values);
    for (int32_t i = 1; i <= Count(); ++i) {
        const auto size = static_cast<int32_t>(formats->ElementSize(i));
        // An element in use must have the size of a format, while a freed one must hold no bytes,
        // so leftovers in a freed slot fail the whole list.
        if (ElementValid(i) ? !IsFormatSize(size) : size != 0) return false;
    }
    return true;
}

void CTemplateFormatList::ReadContents(TStream& stream) {
    // Read into a scratch list first, so that a form that is not a format list's leaves this
    // one as it was.
    const int32_t start = stream.GetPos();
    {
        TempRef<CTemplateFormatList> scratch(new CTemplateFormatList());
        // Names the base method explicitly: the plain call would reach this override again, which
        // makes another scratch list, without end.
        scratch->CUDict::ReadContents(stream);
        if (!scratch->FormatsValid()) ThrowError(kStatusStreamPastEnd);
    }
    // The trial read moved the stream, so the second read must go back to the same start; the
    // stream has to allow that.
    stream.SetPos(start);
    FormatValues();
    CUDict::ReadContents(stream);
}

CObject* CTemplateFormatList::Clone(TClonePB* pb) {
    // The copy is made only in phase 0 and only when result is still empty. It starts without key
    // and value lists; the base Clone carries on from there, and takes the other phases directly.
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CTemplateFormatList(pb->destination, kDictNoValueList);
    }
    return CUDict::Clone(pb);
}

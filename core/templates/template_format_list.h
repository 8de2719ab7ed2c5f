// CTemplateFormatList: the formats of template records by format tag. A format names the class
// whose object a record makes (0 for a record that makes none) and describes, one 12-byte
// descriptor each, the parameter values that follow in the record. The formats come from the
// 'CoTe' resources of the loaded modules; a later format of the same tag replaces an earlier.
//
// The list is a dictionary keyed by format tag whose values are the formats themselves: the
// 32-bit class tag followed by the descriptors, low byte first as the resources hold them, so
// that the dictionary's stored form is the same on every machine.
#pragma once

#include "core/dictionaries/dictionary.h"

#include <cstdint>
#include <vector>

class CVarList;
class TResourceIterator;
struct THandle;

constexpr uint32_t kCTemplateFormatListClassTag = 0x48840;

// Descriptor flags.
constexpr uint16_t kTmplObjectNumber = 0x0001; // number of an object built earlier in the level
constexpr uint16_t kTmplOptional = 0x0002;     // present when its bit in the presence mask is set
constexpr uint16_t kTmplResourceRef = 0x0004;  // a 16-bit resource id in the current context
constexpr uint16_t kTmplMerge = 0x0008;        // 16 bits ORed into an element already present
constexpr uint16_t kTmplLongMask = 0x0010;     // on the first descriptor: 32-bit presence mask
constexpr uint16_t kTmplScaleX = 0x0040;
constexpr uint16_t kTmplScaleY = 0x0080;
constexpr uint16_t kTmplHelpText = 0x0100; // the object's help text, not a parameter

// One parameter of a format (12 bytes, low byte first, where it is stored).
struct TTemplateDescriptor {
    uint32_t paramTag; // the element key in the construction message
    uint32_t typeId;   // a value type, or a format tag for nested records
    uint16_t flags;
    int16_t size; // bytes in the stream; negative: variable length; 0: given by the type
};

constexpr int32_t kTemplateDescriptorSize = 12;
// Bytes of a format before its descriptors: the class tag.
constexpr int32_t kTemplateFormatHeadSize = 4;
// The most descriptors a format may have: a presence mask has 32 bits, and a record's
// parameters fill one message.
constexpr int16_t kMaxTemplateDescriptors = 256;
// The value type of the dictionary's values: a format's bytes.
constexpr uint32_t kTypeTemplateFormat = kTypeByteRun;

// The descriptor `i` (from 0) of a format whose first descriptor the handle is at.
TTemplateDescriptor TemplateDescriptorAt(const THandle& first, int32_t i);

class CTemplateFormatList : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Empty.
    CTemplateFormatList();
    // A list read from the item's value, in the dictionary's own stored form; a damaged one
    // throws. Null gives the empty list.
    explicit CTemplateFormatList(const RItem* stored);
    // With every resource of that type of every loaded domain.
    explicit CTemplateFormatList(uint32_t resourceType);
    CTemplateFormatList(const RItem& item, TClassInstanceSize size);
    ~CTemplateFormatList() override;

    // Adds the formats of every resource the iterator gives; a damaged resource keeps the
    // formats before the damage and the others still count.
    void AddFormats(TResourceIterator* resources);
    // Adds the formats of one 'CoTe' resource image. A damaged resource keeps the formats
    // before the damage and throws 0x800CC038 (data end early).
    void AddFormats(const uint8_t* data, int32_t size);
    // Enters (or replaces) one format; tag 0 is no format's and is passed over.
    void AddFormat(uint32_t formatTag, uint32_t classTag, const TTemplateDescriptor* descriptors,
                   int32_t count);

    // The element of the format tag, 0 when unknown.
    int32_t FindFormat(uint32_t formatTag);
    // The number of descriptors of the format; the handle is positioned at the first one and
    // the class tag goes to *classTag. The format's bytes stay where they are until
    // ReleaseParameterDataHdl, and the list must not change meanwhile. 0 (and an empty handle,
    // class tag 0) for an index that holds no format.
    int32_t ComputeParameterDataHdl(int32_t index, THandle* first, uint32_t* classTag);
    void ReleaseParameterDataHdl(int32_t index, THandle* first);
    // The sum of the descriptor sizes; -1 when one of them is 0 or negative, or for an index
    // that holds no format.
    int32_t DataSize(int32_t index);

    // Reads the dictionary's stored form; a form that is not a format list's throws and leaves
    // the list as it was.
    void ReadContents(TStream& stream) override;
    CObject* Clone(TClonePB* pb) override;

    // Called at the end of class registration; the list is made on first use instead.
    static void CreateTemplateFormatListResource(void*) {}

private:
    // The value list, made when there is none; one of another kind throws.
    CVarList* FormatValues();
    // Enters the format's bytes (class tag, descriptors) under its tag.
    void StoreFormat(uint32_t formatTag, const std::vector<uint8_t>& format);
    // Without key and value lists, for clones.
    CTemplateFormatList(const CObject* owner, int sizeHint);
    // Whether every element holds a well-formed format.
    bool FormatsValid();
};

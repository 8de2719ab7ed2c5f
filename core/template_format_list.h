// CTemplateFormatList: the formats of template records by format tag. A format names the class
// whose object a record makes (0 for a record that makes none) and describes, one 12-byte
// descriptor each, the parameter values that follow in the record. The formats come from the
// 'CoTe' resources of the loaded modules; a later format of the same tag replaces an earlier.
#pragma once

#include "core/dictionary.h"

#include <cstdint>
#include <vector>

class TResourceIterator;

// Descriptor flags.
constexpr uint16_t kTmplObjectNumber = 0x0001; // number of an object built earlier in the level
constexpr uint16_t kTmplOptional = 0x0002;     // present when its bit in the presence mask is set
constexpr uint16_t kTmplResourceRef = 0x0004;  // a 16-bit resource id in the current context
constexpr uint16_t kTmplMerge = 0x0008;        // 16 bits ORed into an element already present
constexpr uint16_t kTmplLongMask = 0x0010;     // on the first descriptor: 32-bit presence mask
constexpr uint16_t kTmplScaleX = 0x0040;
constexpr uint16_t kTmplScaleY = 0x0080;
constexpr uint16_t kTmplHelpText = 0x0100; // the object's help text, not a parameter

// One parameter of a format, as the 'CoTe' resource stores it (12 bytes, low byte first).
struct TTemplateDescriptor {
    uint32_t paramTag; // the element key in the construction message
    uint32_t typeId;   // a value type, or a format tag for nested records
    uint16_t flags;
    int16_t size; // bytes in the stream; negative: variable length; 0: given by the type
};

constexpr int32_t kTemplateDescriptorSize = 12;
// The most descriptors a format may have: a presence mask has 32 bits, and a record's
// parameters fill one message.
constexpr int16_t kMaxTemplateDescriptors = 256;

struct TTemplateFormat {
    uint32_t classTag = 0;
    std::vector<TTemplateDescriptor> descriptors;
};

class CTemplateFormatList : public CUDict {
public:
    // Empty.
    CTemplateFormatList();
    // With every resource of that type of every loaded domain.
    explicit CTemplateFormatList(uint32_t resourceType);
    ~CTemplateFormatList() override;

    // Adds the formats of every resource the iterator gives.
    void AddFormats(TResourceIterator* resources);
    // Adds the formats of one 'CoTe' resource image. A damaged resource keeps the formats
    // before the damage and throws 0x800CC038 (data end early).
    void AddFormats(const uint8_t* data, int32_t size);
    // Enters (or replaces) one format.
    void AddFormat(uint32_t formatTag, TTemplateFormat format);

    // The element of the format tag (0 when unknown) and its format.
    int32_t FindFormat(uint32_t formatTag);
    const TTemplateFormat* Format(int32_t index) const;
    // The number of descriptors and, in *first, the first one (null when there are none);
    // the class tag in *classTag. 0 for an index out of range.
    int32_t ComputeParameterDataHdl(int32_t index, const TTemplateDescriptor** first,
                                    uint32_t* classTag) const;
    // The sum of the descriptor sizes; -1 when one of them is 0 or negative.
    int32_t DataSize(int32_t index) const;

    // Called at the end of class registration; the list is made on first use instead.
    static void CreateTemplateFormatListResource(void*) {}

private:
    std::vector<TTemplateFormat> formats; // by element index - 1
};

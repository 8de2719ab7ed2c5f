// CEncodingHandler: the model behind the encoding dialog that asks the user for the encoding of
// eight-bit text. Its panel's target is the dialog's record (the converter, the data and its
// length); the handler answers the list of converters to choose from, the chosen index and a
// preview of the data in the chosen converter, and writes the choice back into the record.
#pragma once

#include "components/commands/command_target.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>

class CStr;
class TStream;
namespace Sorvex {
class IUnicodeConversion;
}

constexpr uint32_t kCEncodingHandlerClassTag = 0xE8842;

// Constructor parameters: the panel, and a word the handler does not use.
constexpr uint32_t kParamEncodingPanel = 0x9101A;
constexpr uint32_t kParamEncodingUnused = 0x9104A;

// Properties: the converter names to choose from, the chosen index, the preview text.
constexpr uint32_t kPropEncodingConverters = 0xE881A;
constexpr uint32_t kPropEncodingChosen = 0xE882A;
constexpr uint32_t kPropEncodingPreview = 0xE883A;

class CEncodingHandler : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Without a panel the handler has no record to read: it answers as for text of no data.
    explicit CEncodingHandler(CObject* panel);
    ~CEncodingHandler() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The preview: at most this many bytes of the data, or twice as many when the first look
    // shows little more than white space.
    static constexpr int32_t kPreviewBytes = 400;
    static constexpr int32_t kPreviewLongBytes = 800;
    static constexpr int32_t kPreviewShortText = 50;

private:
    // Reads the record once, on the first property access.
    void SetUp();
    int32_t Choose(int32_t index);
    CStr* PreviewText();
    // The data's first `count` bytes (fewer when it holds fewer) in the chosen converter, as
    // UTF-16; null without data or converter.
    CStr* Decode(int32_t count);

    TTarget target;
    uint8_t setUp = 0;
    int32_t chosen = 1;
    TStream* stream = nullptr; // counted
    const uint8_t* data = nullptr;
    int32_t length = 0;
    Sorvex::IUnicodeConversion* converters = nullptr; // counted
};

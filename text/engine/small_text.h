// CSmallText: a small text of several parts, each a run list of styled text, that other
// components use for formatted (rich) values: a calculation interface's rich-text server keeps
// the texts of formula results here, one part per value. This is the least form the formula
// interpreter needs (parts made, filled, read, appended and deleted, each run keeping its
// character style); the word-processing text engine extends it with its storage, layout and
// views.
//
// A rich-text value (value type 0x14A6840) names one part of a server and owns it: disposing
// the value deletes the part and lets the server go, copying it copies the part. It never
// leaves memory: it is not flattened.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CCalculatedText;
class CTextStyles;
namespace TPX {
class IUCS2Mapper;
}
class TSimpleValue;
class TValue;

constexpr uint32_t kCSmallTextClassTag = ClassId(0x2BF2); // 0x15F9042
// The value type of a rich-text value.
constexpr uint32_t kTypeRichText = 0x14A6840;
// Element codes of parts: the kind in the high byte, the part's number below.
constexpr uint32_t kSmallTextPartKind = 4;
constexpr int kElementKindShift = 24;
constexpr uint32_t kElementIndexMask = 0x00FFFFFF;

class CSmallText : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSmallText(const CObject* owner);
    ~CSmallText() override;

    // A run of text in one character style (an index of the document's character styles; 0
    // for the default style).
    struct TRun {
        std::u16string text;
        int16_t style = 0;
        bool operator==(const TRun&) const = default;
    };

    // A new, empty part of the kind; answers its element code (0 for a kind other than parts).
    uint32_t NewPart(uint32_t kind);
    // The part's text becomes the value's (a string, else its text), in one run of the part's
    // style; false for no such part.
    bool SetDataForPart(uint32_t part, const TValue* value);
    // The part's plain text as a string value; false (out untouched) for no such part.
    bool GetDataForPart(uint32_t part, TValue* out) const;
    void DeletePart(uint32_t part);
    // The character style of the whole part (its runs become one style).
    bool SetPartStyle(uint32_t part, int16_t style);
    // Sets a character property on every run of the part: each run's style becomes the variant
    // of its own style with the property (`styles` makes the variants; equal neighbours then
    // merge). 0x3C028 when a run changed, 0 when none did or the part is missing, or the first
    // refusal of the styles (the runs before it keep their change). The old styles keep a use:
    // other holders may name them without counting.
    int32_t SetPropertyForPart(uint32_t part, uint32_t tag, const TValue* value,
                               CTextStyles* styles);
    // Whether a character of the part has a code of the platform's Roman encoding (Windows
    // Latin-1) and the symbol font's mapper maps it; false for a missing part or no mapper.
    bool IsMappingForSymbolFontNeededForPart(uint32_t part, TPX::IUCS2Mapper* mapper) const;
    // Appends the runs of `source` at the end of `target`, each keeping its style (equal
    // neighbours merge); false when either part is missing.
    bool InsertPartAfter(uint32_t target, uint32_t source);
    // A new part with the same runs; 0 for no such part.
    uint32_t ClonePart(uint32_t part);
    // A new part with the runs of a part of another rich-text server (or of this one); 0 for
    // no such part there.
    uint32_t ClonePartFrom(const CSmallText& source, uint32_t part);

    bool PartExists(uint32_t part) const;
    int32_t NumberOfChars(uint32_t part) const;
    int32_t NumberOfRuns(uint32_t part) const;
    std::vector<TRun> Runs(uint32_t part) const;
    std::u16string Text(uint32_t part) const;
    int32_t PartCount() const;

    // A new value (the caller's reference) that addresses the whole part (a negative length),
    // independent of its text; null for no such part. A character range is not addressed yet:
    // it throws as not supported.
    TValue* BuildPartCode(uint32_t part, int32_t start, int32_t length) const;
    // Token requests on a part (the request block's first field is the part code). Parts are
    // no token containers yet: every request answers not available, so that callers go on.
    int32_t HandleTokenAccessor(int32_t request, void* params, CObject* from);

    // The element list of an element code's kind: the parts' list for kind 4, else none.
    CCalculatedText* AnyTenants(uint32_t code);

    // Updates are suspended while the count is above 0.
    void SuspendUpdates() { ++suspension; }
    void ResumeUpdates() {
        if (suspension > 0) --suspension;
    }
    int32_t UpdateSuspension() const { return suspension; }

    // The text's one calculation interface, made on the first request by the maker that the
    // calculation engine's side installs (none without one), owned by the text.
    CObject* CalcInterface();
    using TCalcInterfaceMaker = CObject* (*)(CSmallText* text);
    static TCalcInterfaceMaker SetCalcInterfaceMaker(TCalcInterfaceMaker maker);

private:
    std::vector<TRun>* PartRuns(uint32_t part);
    const std::vector<TRun>* PartRuns(uint32_t part) const;
    static void Append(std::vector<TRun>* runs, const TRun& run);

    std::vector<std::optional<std::vector<TRun>>> parts; // by number, from 1 at 0
    int16_t defaultStyle = 0;
    int32_t suspension = 0;
    CObject* pieces = nullptr;        // the parts' element list, owned; made on the first request
    CObject* calcInterface = nullptr; // owned; made on the first request
};

// Makes `value` a rich-text value of the server's part: the value takes over the part and a
// reference to the server.
void SetRichTextValue(TValue* value, CSmallText* server, uint32_t part);
// The server and part of a rich-text value (no reference); false for any other value.
bool RichTextOf(const TSimpleValue* value, CSmallText** server, uint32_t* part);

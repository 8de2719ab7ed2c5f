// CPreviewCharStyle: a character style with some properties tried out, for the sample text of a
// palette or dialog. It is no entry of the sheet: it stands on one character style (its base,
// holding a use of its entry) and keeps each change as an override of its own; its resolved
// record is the base's with the overrides put in. A colour change works on a preview of the
// base's text colour, never on the document's draw style. Applied, the preview sends its
// overrides through a property command.
#pragma once

#include "core/kernel/value.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"

class CPreviewFillStyle;

constexpr uint32_t kCPreviewCharStyleClassTag = 0x17FD842;
// The value an override holds while it is not set.
constexpr Fixed kOverrideNotSet = static_cast<Fixed>(0x80000000);
constexpr int32_t kStatusNoDrawStyleEntry = static_cast<int32_t>(0x8007D028);

class CPreviewCharStyle final : public CCharStyle {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CPreviewCharStyle(const CObject* owner);
    ~CPreviewCharStyle() override;

    // Holds the sheet's style at `baseIndex` (a reference and a use of its entry); the
    // character-style part has no base of its own.
    void Initialize(CStyleList* sheet, int32_t index, uint16_t flags, int32_t nameIndex,
                    int32_t baseIndex) override;
    void Validate(uint16_t flags) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;
    CDrawStyle* AcquireDrawStyleToUse(uint32_t tag) override;
    bool SendPreviewChanges(IStyleChangeSender* command, CObject* target, TRecord* changes,
                            bool oneRecord) override;
    // A preview has no preview of its own.
    CStyle* CreateExceptionPreview() override { return nullptr; }

    CCharStyle* BaseStyle() const { return base; }
    // Whether any override is set.
    bool HasOverrides() const;

private:
    void ClearOverrides();
    void SetBase(CCharStyle* style);
    // A fixed override: the value converted and range-checked; the base's value clears it.
    int32_t SetFixedOverride(const TValue* value, uint32_t type, Fixed* field, Fixed baseValue,
                             Fixed minimum, Fixed maximum, uint16_t limits);
    int32_t SetCodeOverride(const TValue* value, uint32_t* field, uint32_t baseValue);
    int32_t SetColour(uint32_t tag, const TValue* value);
    int32_t SetLineStyle(const TValue* value);

    CCharStyle* base = nullptr;          // counted, with a use of its entry
    Fixed size = kOverrideNotSet;
    Fixed horScale = kOverrideNotSet;
    TOnOffStyleBits bits;
    uint32_t underlineCode = 0;
    uint32_t caseCode = 0;
    bool languageOverridden = false;
    uint16_t language = 0;
    CPreviewFillStyle* colour = nullptr; // counted: the edited text colour, or null
    TValue lineStyle;                    // a token of the draw-style list, or empty
};

// CSearchField: the control in which the user types a search text. Its platform implementation
// (ISearchFieldImpl) fills it with a text entry that carries the field's command, so the typed
// text reaches the command as the entry's value, and, when asked for, a clear button. The field
// answers the current text as its value, empties itself on request (performing its command with
// an empty value) and keeps its availability in step with its command.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>

class ISearchFieldImpl;
class ISorvexBasicTextAccess;

constexpr uint32_t kCSearchFieldClassTag = 0x1CF842;
// The template format: tag, frame, the command tag, then optionally the control flags (0x0800
// a clear button, 0x1000 the text sent on every change), the width in characters and the cue
// text shown while the field is empty.
constexpr uint32_t kFmtSearchField = 0x1CF840;
// Elements of the construction message: the maximum length and the width in characters that
// the implementation hands to its entry.
constexpr uint32_t kElemSearchMaxLength = 0x19401A;
constexpr uint32_t kElemSearchWidthInChars = 0xFA0CA;
constexpr int16_t kSearchFieldDefaultMaxLength = 0x7FFF;

class CSearchField : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Without the platform's search field it cannot be made (0x80041018); one without text
    // access fails with the missing-interface exception.
    CSearchField(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                 CObject* commandSource, uint32_t commandTag, CObject* target, CScript* script,
                 const CStr* title, int16_t maxLength, int16_t textStyle, int16_t widthInChars,
                 uint16_t controlFlags, uint16_t viewFlags, TMessage* message);
    ~CSearchField() override;

    ISearchFieldImpl* Impl() const { return impl; }
    // The text typed (empty without text access).
    CStr Text();
    // Empties the text and, with a command, performs it with an empty value (the clear button).
    void Clear();

    // With a command: available exactly when the command is.
    void Setup(uint16_t flags) override;
    // The value (0x7110A) is the current text.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    ISearchFieldImpl* impl = nullptr;
    ISorvexBasicTextAccess* textAccess = nullptr;
    bool textAccessCounted = true;
};

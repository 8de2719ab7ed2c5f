// The style the style palette has chosen, as a target of commands: the style-bit commands and
// the palette's property buttons read the style's properties from it and set them on it, each
// change one undo step of the document (the text in the style, and the styles based on it,
// follow). It also offers the palette's sample a preview character style of the style's
// characters, so that the sample is drawn without touching the document's sheet.
#pragma once

#include "runtime/application/actors/actor.h"

#include <cstdint>

class CStyle;
class CTextStyles;

constexpr uint32_t kCStyleEditTargetClassTag = ClassId(12349);

class CStyleEditTarget final : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CStyleEditTarget() = default;
    ~CStyleEditTarget() override;
    CStyleEditTarget(const CStyleEditTarget&) = delete;
    CStyleEditTarget& operator=(const CStyleEditTarget&) = delete;

    // Chooses the named style of the sheet (null or 0: none); observers hear of it, and of every
    // later change of the sheet's styles (an undo or a redo too).
    void Choose(CTextStyles* sheet, int32_t index);
    CTextStyles* Sheet() const { return sheet; }
    int32_t Index() const { return index; }
    // The chosen style, or null (also once it is gone from the sheet).
    CStyle* Chosen() const;
    // The chosen style's characters: a character style itself, a paragraph style's character
    // style (not counted), or null.
    class CCharStyle* Characters() const;
    // The preview of the chosen style's characters (not counted), or null.
    CStyle* Preview() const { return preview; }

    // The chosen style's properties, its characters' preview (kCharPropStyleObject) and its
    // document; refused without a chosen style.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Changes the chosen style's property as one undo step of its own (a refusal throws).
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The chosen style may have changed: the preview is made anew.
    void Refresh();
    // The sheet reported a change: observers hear of it (posted, once the change is done).
    void SheetChanged() { Changed(0, true); }

private:
    void MakePreview();
    void DropPreview();

    CTextStyles* sheet = nullptr; // counted
    int32_t index = 0;
    CStyle* preview = nullptr; // counted
};

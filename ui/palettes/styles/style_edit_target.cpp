/*
 * Presents one chosen style of a text style sheet as a target whose properties can be read and
 * set. Choose sets the sheet and the index, and each property call looks the style up again from
 * these two, so no pointer to the style itself is kept. The preview is made from the style's
 * characters, and Refresh renews it after a choice or after a write that reports a changed style.
 */
#include "ui/palettes/styles/style_edit_target.h"

#include "components/commands/prop_command.h"
#include "components/styles/style.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/lists/list.h"
#include "core/kernel/value.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "ui/palettes/formatting/style_previews.h"
#include "ui/palettes/styles/style_palette.h"

TClass CStyleEditTarget::sClass(kCStyleEditTargetClassTag, kCActorClassTag, 0,
                                &CStyleEditTarget::RegisterClass);

namespace {

uintptr_t SheetChangedMessage(CStyleEditTarget* self, TMessage*) {
    self->SheetChanged();
    return 0;
}

} // namespace

void CStyleEditTarget::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgListChange, &SheetChangedMessage);
}

CStyleEditTarget::~CStyleEditTarget() {
    DropPreview();
    if (sheet) {
        // Observing stops before the release, which may be the last one; the sheet must not go on
        // notifying an object that is being destroyed.
        sheet->RemoveObserver(this);
        sheet->Release();
    }
}

CStyle* CStyleEditTarget::Chosen() const {
    CStyle* style = sheet && index > 0 ? sheet->StyleAt(index, 0) : nullptr;
    // An unnamed style counts as not chosen, so its properties are refused on reading and writes
    // go to the base class.
    return style && style->Named() ? style : nullptr;
}

void CStyleEditTarget::DropPreview() {
    if (preview) preview->Release();
    preview = nullptr;
}

CCharStyle* CStyleEditTarget::Characters() const {
    CStyle* style = Chosen();
    if (auto* para = dynamic_cast<CParaStyle*>(style)) return para->CharStyleCache();
    return dynamic_cast<CCharStyle*>(style);
}

void CStyleEditTarget::MakePreview() {
    DropPreview();
    if (CCharStyle* chars = Characters()) preview = chars->CreateExceptionPreview();
}

void CStyleEditTarget::Choose(CTextStyles* sheet_, int32_t index_) {
    if (sheet_ != sheet) {
        // The preview was made from the old sheet's style, so it goes while that sheet is still
        // held.
        DropPreview();
        if (sheet_) {
            sheet_->AddRef();
            sheet_->AddObserver(this);
        }
        if (sheet) {
            sheet->RemoveObserver(this);
            sheet->Release();
        }
        sheet = sheet_;
    }
    index = sheet ? index_ : 0;
    Refresh();
    // Observers are told only after Refresh, so the preview they read back already belongs to the
    // new choice.
    Changed(0, true);
}

void CStyleEditTarget::Refresh() {
    MakePreview();
}

int32_t CStyleEditTarget::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    // Changes reach the style at once, not through a posted message.
    if (tag == kPropSetDirectly) return 0;
    if (parameter) return CActor::GetProperty(tag, out, parameter, flag);
    CStyle* style = Chosen();
    // Answered before the check for a style, so the document can be read while nothing is chosen.
    if (tag == kPropPreviewDocument) {
        CMivoDocument* document = sheet ? sheet->StyleDocument() : nullptr;
        if (!document) return kStatusRefused;
        if (out) out->Set(document, kCMivoDocumentClassTag);
        return 0;
    }
    if (!style) return kStatusRefused;
    if (tag == kCharPropStyleObject) {
        if (!preview) return kStatusRefused;
        if (out) out->Set(preview, kCCharStyleClassTag);
        return 0;
    }
    // A paragraph style's characters answer for it.
    if (style->IsA(kCParaStyleClassTag) && CCharStyle::IsCharProp(tag))
        if (CCharStyle* chars = Characters()) return chars->GetProperty(tag, out, nullptr, flag);
    return style->GetProperty(tag, out, nullptr, flag);
}

int32_t CStyleEditTarget::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter || !Chosen()) return CActor::SetProperty(tag, value, parameter);
    int32_t status = 0;
    {
        // The undo step covers just the change and is closed before the preview is renewed.
        TOwnUndoStep step;
        status = TStylePalette(sheet).Change(index, tag, value);
    }
    if (status == kStatusStyleChanged) Refresh();
    return status;
}

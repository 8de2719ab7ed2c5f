/*
 * Puts the fonts of character styles back, or replaces them again, when a font replacement is
 * undone or redone. RecordFontReplacement wraps a list of changes in an undoer and hands it to the
 * document's undo behavior. One method, UndoRedo, serves both directions, chosen by `inEffect`,
 * which it flips at the end. The undoer holds a counted reference to the sheet but remembers
 * styles by index, looking them up anew on each run.
 */
#include "text/styles/font_replace_undoer.h"

#include "components/styles/style.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/fonts_list.h"
#include "text/styles/text_styles.h"

TClass CFontReplaceUndoer::sClass(kCFontReplaceUndoerClassTag, kCUndoerClassTag, 0, nullptr);

namespace {

// The document's run-time-only home is preferred as owner, with the sheet as fallback; a null
// sheet gives a null owner.
const CObject* UndoerOwner(CTextStyles* sheet) {
    CMivoDocument* document = sheet ? sheet->StyleDocument() : nullptr;
    if (document && document->RuntimeOnlyHome()) return document->RuntimeOnlyHome();
    return sheet;
}

} // namespace

CFontReplaceUndoer::CFontReplaceUndoer(CTextStyles* sheet_, uint32_t kind,
                                       const std::vector<TFontReplacement>& changes)
    : CUndoer(UndoerOwner(sheet_), kind, true, nullptr, kFrameworkUndoerNumber), sheet(sheet_) {
    if (sheet) sheet->AddRef();
    for (const TFontReplacement& change : changes) {
        if (!change.style) continue;
        TEntry entry;
        // The index is kept instead of a pointer, so the entry does not depend on the style object
        // staying alive.
        entry.style = change.style->Index();
        entry.before = change.before;
        entry.after = change.after;
        entries.push_back(entry);
    }
}

CFontReplaceUndoer::~CFontReplaceUndoer() {
    if (sheet) sheet->Release();
}

void CFontReplaceUndoer::UndoRedo() {
    if (!sheet) return;
    const bool undo = inEffect;
    {
        TStyleNotificationSuspender quiet(sheet->StyleDocument());
        // Undone last to first, redone first to last.
        for (size_t n = 0; n < entries.size(); ++n) {
            // With three entries, undo visits 2, 1, 0 and redo 0, 1, 2. The order matters when a
            // style occurs twice: after A to B and B to C, undoing backwards ends at A, while
            // forwards would end at B.
            const TEntry& entry = entries[undo ? entries.size() - 1 - n : n];
            IVLUnknown* font = undo ? entry.before.Get() : entry.after.Get();
            auto* style =
                dynamic_cast<CCharStyle*>(sheet->StyleAt(entry.style, kCCharStyleClassTag));
            // An index that no longer leads to a character style, or a change without a font on
            // this side, is skipped and the rest still run.
            if (!style || !font) continue;
            const TValue value(font);
            int32_t status = 0;
            {
                TStyleOwnData own(style);
                status = style->SetStyleProp(kCharPropFont, &value, nullptr, own.Get(),
                                             kInvalMetricsDropped);
            }
            // Only a positive status counts as a change; otherwise the style is neither
            // invalidated nor marked dirty.
            if (status <= 0) continue;
            // What the style stored of the old font's metrics goes with it.
            style->MetricsChanged(kCharPropFont);
            style->Invalidate(kCharPropFont, kInvalMetricsDropped);
            style->IncDirty();
            // The texts in the style lay out and draw anew.
            style->TriggerDocuStyleChanged();
        }
        // Runs once, after every style has its final font, and still inside the suspension.
        sheet->ValidateFontUses();
    }
    inEffect = !inEffect;
    // Rebuilt after the suspension has ended, so the list shows the fonts now in use.
    if (CFontsListList* list = sheet->AcquireFontsListList()) {
        list->Rebuild();
        list->Release();
    }
}

void RecordFontReplacement(CTextStyles* sheet, uint32_t kind,
                           const std::vector<TFontReplacement>& changes) {
    CMivoDocument* document = sheet ? sheet->StyleDocument() : nullptr;
    // Without a document, any changes or an undo behavior, nothing is recorded; the styles
    // themselves are not touched here.
    if (!document || changes.empty()) return;
    CUndoBehavior* undo = document->UndoBehavior();
    if (!undo) return;
    TempRef<CFontReplaceUndoer> record(new CFontReplaceUndoer(sheet, kind, changes));
    undo->AddUndo(record.Get());
}

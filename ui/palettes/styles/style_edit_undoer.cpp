#include "ui/palettes/styles/style_edit_undoer.h"

#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/style_runs_list.h"
#include "text/styles/para_char_follow.h"
#include "text/styles/text_styles.h"

#include <utility>

TClass CStyleEditUndoer::sClass(kCStyleEditUndoerClassTag, kCUndoerClassTag, 0, nullptr);

namespace {

const CObject* UndoerOwner(CTextStyles* sheet) {
    CMivoDocument* document = sheet ? sheet->StyleDocument() : nullptr;
    if (document && document->RuntimeOnlyHome()) return document->RuntimeOnlyHome();
    return sheet;
}

void PutName(CTextStyles* sheet, CStyle* style, const std::u16string& name) {
    const int32_t index = style->Index();
    CStr current;
    const bool named = style->Named() && style->Name(&current);
    if (named && current.ToUTF16() == name) return;
    if (named) {
        sheet->RemoveName(static_cast<uint32_t>(index));
        style->SetNameIndex(0);
        sheet->SetStyleNameIndex(index, 0);
    }
    if (!name.empty()) {
        const int32_t n = sheet->AddName(CStr(name.c_str()), static_cast<uint32_t>(index));
        if (n == 0) {
            // Another style has taken the name meanwhile: this one stays unnamed.
            if (named) sheet->DeleteAt(index);
            return;
        }
        sheet->SetStyleNameIndex(index, n);
        style->SetNameIndex(n);
        if (!named) sheet->UseFreeAt(index, true); // the name's use
    } else if (named) {
        sheet->DeleteAt(index); // the name's use
    }
    sheet->NotifyStyleChanged(index, kStylePropName);
}

void PutData(CTextStyles* sheet, CStyle* style, const std::vector<uint8_t>& data) {
    const int32_t index = style->Index();
    CUseVarList* elements = sheet->Elements();
    const int32_t headerSize = sheet->HeaderSize();
    std::vector<uint8_t> bytes(elements->ElementSize(index));
    if (bytes.size() < static_cast<size_t>(headerSize)) return;
    uint32_t size = 0;
    elements->GetAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()), &size);
    bytes.resize(static_cast<size_t>(headerSize));
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The formatting that goes gives back what it refers to; the one that comes takes it.
    sheet->GiveBackOwnUses(style);
    elements->ReplaceAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()));
    TTaggedMallocAccess copy(0);
    copy.ReadData(elements, index, headerSize);
    style->UseFreeRefs(true, &copy);
    style->Invalidate(0, kInvalFromBase | 0x20);
}

} // namespace

void HoldFormattingUses(CTextStyles* sheet, int32_t index, const TStyleEditState& state, bool use) {
    CStyle* style = sheet && index > 0 ? sheet->StyleAt(index, 0) : nullptr;
    if (!style || !state.withData || state.data.empty()) return;
    TTaggedMallocAccess copy(0);
    copy.ReadBytes(state.data.data(), static_cast<int32_t>(state.data.size()));
    style->UseFreeRefs(use, &copy);
}

TStyleEditState ReadStyleEditState(CTextStyles* sheet, int32_t index, bool withData) {
    TStyleEditState state;
    CStyle* style = sheet && index > 0 ? sheet->StyleAt(index, 0) : nullptr;
    if (!style) return state;
    state.index = index;
    CStr name;
    if (style->Named() && style->Name(&name)) state.name = name.ToUTF16();
    state.base = style->BasedUpon();
    state.withData = withData;
    if (withData) state.data = sheet->OwnData(index);
    return state;
}

void PutStyleEditState(CTextStyles* sheet, const TStyleEditState& state) {
    CStyle* style = sheet && state.index > 0 ? sheet->StyleAt(state.index, 0) : nullptr;
    if (!style) return;
    {
        TStyleNotificationSuspender quiet(sheet->StyleDocument());
        PutName(sheet, style, state.name);
        if (state.withData) PutData(sheet, style, state.data);
        if (style->BasedUpon() != state.base) {
            const int32_t status = style->SetBasedUpon(state.base);
            if (status < 0) ThrowError(status);
        }
        // The texts in the style lay out and draw anew.
        style->TriggerDocuStyleChanged();
    }
    // Those who show the sheet's styles show them anew.
    sheet->NotifyStyleChanged(state.index, state.withData ? kStylePropDifference : kStylePropBase);
    sheet->DocumentDirty(true);
}

CStyleEditUndoer::CStyleEditUndoer(CTextStyles* sheet_, uint32_t kind,
                                   std::vector<TStyleEdit> edits_)
    : CUndoer(UndoerOwner(sheet_), kind, true, nullptr, kFrameworkUndoerNumber), sheet(sheet_),
      edits(std::move(edits_)) {
    sheet->AddRef();
    size_t used = 0;
    try {
        for (const TStyleEdit& edit : edits) {
            if (edit.before.index > 0) sheet->UseFreeAt(edit.before.index, true);
            ++used;
        }
        HoldReferences(true);
    } catch (...) {
        // The destructor does not run for a constructor that throws: what was taken goes back,
        // or those styles would stay in the sheet for good.
        HoldReferences(false);
        ReleaseStyleUses(used);
        sheet->Release();
        throw;
    }
}

void CStyleEditUndoer::HoldReferences(bool use) {
    const size_t limit = use ? 2 * edits.size() : heldFormattings;
    if (!use) heldFormattings = 0;
    size_t at = 0;
    for (const TStyleEdit& edit : edits) {
        for (const TStyleEditState* state : {&edit.before, &edit.after}) {
            if (at >= limit) return;
            HoldFormattingUses(sheet, edit.before.index, *state, use);
            ++at;
            if (use) heldFormattings = at;
        }
    }
}

void CStyleEditUndoer::ReleaseStyleUses(size_t count) {
    for (size_t i = 0; i < count && i < edits.size(); ++i)
        if (edits[i].before.index > 0) sheet->DeleteAt(edits[i].before.index); // the use it took
}

CStyleEditUndoer::~CStyleEditUndoer() {
    HoldReferences(false);
    ReleaseStyleUses(edits.size());
    sheet->Release();
}

void CStyleEditUndoer::UndoRedo() {
    const bool undo = inEffect;
    // Words formatted apart in the paragraphs of a paragraph style whose characters change
    // back (or again) follow them, as they followed the change.
    TParaCharFollow follow(Kind() == kStyleEditFormat ? sheet : nullptr,
                           edits.empty() ? 0 : edits.front().before.index);
    // Undone last to first, redone first to last.
    for (size_t n = 0; n < edits.size(); ++n) {
        const TStyleEdit& edit = edits[undo ? edits.size() - 1 - n : n];
        PutStyleEditState(sheet, undo ? edit.before : edit.after);
    }
    // The styles are put: the record says so before the texts follow, so that a failure there
    // leaves the next undo or redo going the right way (it follows the texts again).
    inEffect = !undo;
    FollowParagraphCharactersInTexts(sheet->StyleDocument(), follow);
}

namespace {

void AddToUndoStep(CTextStyles* sheet, CStyleEditUndoer* record) {
    CMivoDocument* document = sheet->StyleDocument();
    if (CUndoBehavior* undo = document ? document->UndoBehavior() : nullptr) undo->AddUndo(record);
}

} // namespace

void RecordStyleEdit(CTextStyles* sheet, uint32_t kind, std::vector<TStyleEdit> edits) {
    if (!sheet || edits.empty()) return;
    TempRef<CStyleEditUndoer> record(new CStyleEditUndoer(sheet, kind, std::move(edits)));
    AddToUndoStep(sheet, record.Get());
}

void MakeStyleEdit(CTextStyles* sheet, uint32_t kind, std::vector<TStyleEdit> edits) {
    if (!sheet || edits.empty()) return;
    // The record holds the styles while they change.
    TempRef<CStyleEditUndoer> record(new CStyleEditUndoer(sheet, kind, edits));
    size_t made = 0;
    try {
        for (; made < edits.size(); ++made)
            PutStyleEditState(sheet, edits[made].after);
    } catch (...) {
        // The edit that threw may have changed a part already (its name, its formatting): it
        // goes back too, then those before it, last to first.
        for (size_t i = made + 1; i-- > 0;)
            PutStyleEditState(sheet, edits[i].before);
        throw;
    }
    AddToUndoStep(sheet, record.Get());
}

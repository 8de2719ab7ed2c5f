/*
 * Remembers a text's on/off setting from before a change and gives it back to the text through
 * SetProperty, flipping the remembered value each time so that one routine serves both undo and
 * redo.
 */
#include "word/word_setting_undoer.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "word/word_contents.h"

TClass CWordSettingUndoer::sClass(kCWordSettingUndoerClassTag, kCUndoerClassTag, 0, nullptr);

namespace {

// Without a document of this class or its run-time home, the text itself stands as the owner.
const CObject* OwnerOf(CWordContents* text) {
    auto* document = dynamic_cast<CMivoDocument*>(text->Document());
    if (document && document->RuntimeOnlyHome()) return document->RuntimeOnlyHome();
    return text;
}

} // namespace

CWordSettingUndoer::CWordSettingUndoer(CWordContents* text_, uint32_t tag_, bool before)
    : CUndoer(OwnerOf(text_), tag_, true, nullptr, kFrameworkUndoerNumber), text(text_), tag(tag_),
      state(before) {
    text->AddRef();
}

CWordSettingUndoer::~CWordSettingUndoer() {
    text->Release();
}

void CWordSettingUndoer::UndoRedo() {
    const TValue value(kTypeBoolean, static_cast<uintptr_t>(state ? 1 : 0));
    text->SetProperty(tag, &value, nullptr);
    // After a change from off to on, the first call sets 0 and leaves 1 for the redo.
    state = !state;
}

void CWordSettingUndoer::Record(CWordContents* text, uint32_t tag, bool before) {
    CUndoBehavior* undo = text ? text->UndoBehavior() : nullptr;
    CUIThread* thread = CUIThread::Current();
    if (!undo || !undo->Recording() || !thread || thread->UndoGroupId() == 0) return;
    TempRef<CWordSettingUndoer> record(new CWordSettingUndoer(text, tag, before));
    undo->AddUndo(record.Get());
}

#include "text/editing/char_replace_undoer.h"

#include "core/kernel/class_list.h"
#include "storage/documents/item_document.h"
#include "text/editing/typing_text.h"
#include "text/engine/text_block_list.h"
#include "text/engine/text_contents.h"
#include "text/engine/tp_list.h"

TClass CCharReplaceUndoer::sClass(kCCharReplaceUndoerClassTag, kCUndoerClassTag, 0,
                                  &CCharReplaceUndoer::RegisterClass);

// No fields and no maker: the record is never stored.
void CCharReplaceUndoer::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCharReplaceUndoer), nullptr);
}

namespace {

const CObject* RuntimeHomeOf(CObject* text) {
    auto* document = dynamic_cast<CItemDocument*>(text ? text->Document() : nullptr);
    return document ? static_cast<const CObject*>(document->RuntimeOnlyHome()) : nullptr;
}

} // namespace

CCharReplaceUndoer::CCharReplaceUndoer(CObject* text_, uint32_t undoTag)
    : CUndoer(RuntimeHomeOf(text_), undoTag, true, nullptr, kFrameworkUndoerNumber), text(text_) {
    if (text) text->ZombieHold();
}

CCharReplaceUndoer::~CCharReplaceUndoer() {
    if (text) CObject::ZombieFree(text);
    text = nullptr;
}

CObject* CCharReplaceUndoer::LiveText() {
    if (text && !CObject::TestZombie(text)) {
        CObject::ZombieFree(text);
        text = nullptr;
    }
    return text;
}

void CCharReplaceUndoer::AddChar(int32_t position, char16_t previous) {
    chars.push_back(previous);
    if (!runs.empty() && runs.back().position + runs.back().count == position)
        ++runs.back().count;
    else
        runs.push_back(TRun{position, 1});
}

void CCharReplaceUndoer::UndoRedo() {
    CObject* head = LiveText();
    auto* contents = head ? dynamic_cast<ITextContents*>(head) : nullptr;
    CTextBlockList* blocks = contents ? contents->TextBlocks() : nullptr;
    if (!blocks) return;
    auto* typing = dynamic_cast<ITypingText*>(head);
    const int32_t length = blocks->TextLength();
    size_t slot = 0;
    for (const TRun& run : runs) {
        // A run the text no longer reaches (it became shorter since) is skipped with its
        // characters, so the slots stay in step.
        const bool inside = run.position >= 0 && run.count > 0 && run.position <= length &&
                            run.count <= length - run.position;
        if (!inside || slot + static_cast<size_t>(run.count) > chars.size()) {
            slot += static_cast<size_t>(run.count > 0 ? run.count : 0);
            continue;
        }
        {
            TBlockCursor cursor(blocks, run.position);
            for (int32_t i = 0; i < run.count; ++i, ++slot) {
                const int32_t at = run.position + i;
                cursor.Seek(at);
                const char16_t there = cursor.CurrentChar();
                cursor.PutChar(chars[slot], at);
                chars[slot] = there;
            }
        }
        // The words around the run are looked at again and its lines laid out anew.
        if (typing) {
            const int32_t start = blocks->NewTPAt(run.position, 0);
            const int32_t end = blocks->NewTPAt(run.position + run.count, 0);
            typing->CharBitsChanged(TTextRange{start, end, 0});
            blocks->FreeTP(start);
            blocks->FreeTP(end);
        }
    }
}

// The tab and indent window of a text's ruler: a double click on the ruler shows the selected
// paragraphs' indents and spacing in it, and what the user confirms reaches the paragraphs as
// one step of Edit > Undo.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str_spec.h"
#include "desktop/windows/modal_window.h"
#include "text/editing/text_sel_list.h"
#include "word/rulers/tab_indent_settings.h"
#include "word/rulers/word_ruler.h"

namespace {

// The window's texts: its title and the labels of its fields, from one string list.
constexpr int16_t kTabIndentTexts = 2010;
constexpr uint32_t kFirstLabel = 0x145D527;
constexpr uint32_t kLabelStep = 0x10;
constexpr uint32_t kLabelCount = 6;

void PutText(TRecord* record, uint32_t tag, uint32_t entry) {
    TValue text(kTypeResStringRef, (entry << 24) | static_cast<uint16_t>(kTabIndentTexts));
    record->SetElement(tag, &text, true);
}

void OpenTabIndentWindow(TMessage* message, uint32_t) {
    auto* ruler = message ? dynamic_cast<CWordRuler*>(message->Sender()) : nullptr;
    if (!ruler || !ruler->TextSelection()) return;
    TempRef<CWordRuler> held(ruler);
    ruler->AddRef();
    const TRecord shown = TabIndentRecord(ruler);
    TRecord answers = TabIndentRecord(ruler);
    PutText(&answers, kTabIndentWindow, 1);
    for (uint32_t i = 0; i < kLabelCount; ++i)
        PutText(&answers, kFirstLabel + kLabelStep * i, i + 2);
    if (AskWithWindow(kTabIndentWindow, nullptr, ruler->TextSelection(), &answers) ==
        kModalCancelAnswer)
        return;
    ApplyTabIndentRecord(ruler, shown, answers);
}

TMsgReg sTabIndentWindow(kMsgTabIndentWindow, &OpenTabIndentWindow);

} // namespace

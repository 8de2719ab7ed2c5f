#include "ui/palettes/styles/style_palette.h"

#include "components/commands/command.h"
#include "components/commands/prop_command.h"
#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/mivo_document.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_sel_properties.h"
#include "text/editing/text_selection.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/text_contents.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_char_follow.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "ui/palettes/styles/style_edit_undoer.h"

#include <algorithm>

namespace {

// What a text holds at a selection: the paragraph style in effect, the character style of the
// characters there, and whether those take their formatting from the paragraph alone.
struct TStylesInText {
    CParaStyle* para = nullptr;
    CCharStyle* chars = nullptr;
    bool paragraphCharacters = true;
};

TStylesInText StylesInText(CTextSelList* selection) {
    TStylesInText found;
    ITextContents* text = selection ? selection->Text() : nullptr;
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    CStyleRunsList* runs = text ? text->StyleRuns() : nullptr;
    if (!blocks || !runs || runs->Runs() < 1 || selection->Count() < 1) return found;
    const TTextSelection record = selection->RecordAt(1);
    if (!record.range.start) return found;
    const int32_t start = blocks->PosOfTP(record.range.start);
    const int32_t end = record.range.end ? blocks->PosOfTP(record.range.end) : start;
    const int32_t from = std::min(start, end);
    TFoundRun run;
    {
        const int32_t at = blocks->NewTPAt(from, kTPTemporary);
        runs->FindRun(at, &run);
        blocks->FreeTP(at);
    }
    found.para = run.para;
    // At a caret the characters before it are those typing continues, unless the caret starts
    // its paragraph.
    int32_t characters = from;
    if (start == end && from > 0 && run.paraRun >= 1) {
        const int32_t paragraphStart = blocks->PosOfTP(runs->RunAt(run.paraRun).start);
        if (from > paragraphStart) characters = from - 1;
    }
    TFoundRun charRun = run;
    if (characters != from) {
        const int32_t at = blocks->NewTPAt(characters, kTPTemporary);
        runs->FindRun(at, &charRun);
        blocks->FreeTP(at);
    }
    found.chars = runs->RunCharStyle(charRun.run);
    found.paragraphCharacters = runs->IsParaRun(charRun.run);
    return found;
}

} // namespace

CTextStyles* TStylePalette::SheetOf(CTextSelList* selection) {
    ITextContents* text = selection ? selection->Text() : nullptr;
    return text ? text->TextStyles() : nullptr;
}

std::vector<TStylePaletteEntry> TStylePalette::Entries() const {
    std::vector<TStylePaletteEntry> entries;
    if (!styles) return entries;
    for (const uint32_t kind : {kCParaStyleClassTag, kCCharStyleClassTag}) {
        TStyleListIterator it(styles, 0x1, kind, -1);
        for (CStyle* style = nullptr; it.PlusPlus(&style);) {
            CStr name;
            if (!style || !style->Name(&name)) continue;
            TStylePaletteEntry entry;
            entry.index = style->Index();
            entry.paragraph = kind == kCParaStyleClassTag;
            entry.name = name.ToUTF16();
            CStyle* base = NamedAncestor(style->Base());
            entry.base = base ? base->Index() : 0;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

std::u16string TStylePalette::NameOf(int32_t index) const {
    CStyle* style = styles && index > 0 ? styles->StyleAt(index, 0) : nullptr;
    CStr name;
    return style && style->Name(&name) ? name.ToUTF16() : std::u16string();
}

bool TStylePalette::IsParagraphStyle(int32_t index) const {
    return styles && index > 0 && CObject::IsA(styles->StyleAt(index, 0), kCParaStyleClassTag);
}

CStyle* TStylePalette::NamedAncestor(CStyle* style) {
    int32_t steps = style ? style->BaseWalkLimit() : 0;
    while (style && style->Index() > 0 && !style->Named() && --steps > 0)
        style = style->Base();
    return style && style->Index() > 0 && style->Named() ? style : nullptr;
}

TStylesAtSelection TStylePalette::StylesAt(CTextSelList* selection) {
    const TStylesInText in = StylesInText(selection);
    TStylesAtSelection at;
    CStyle* para = NamedAncestor(in.para);
    at.paragraph = para ? para->Index() : 0;
    if (!in.paragraphCharacters) {
        CStyle* chars = NamedAncestor(in.chars);
        // Characters whose formatting only varies the paragraph's own follow no style of theirs.
        CStyle* own = in.para ? NamedAncestor(in.para->CharStyleCache()) : nullptr;
        if (chars && chars != own) at.character = chars->Index();
    }
    return at;
}

void TStylePalette::Apply(CObject* target, int32_t index) const {
    if (!target || !styles || index <= 0 || !styles->StyleAt(index, 0))
        ThrowError(kStatusNoStyleAtIndex);
    const uint32_t tag = IsParagraphStyle(index) ? kPropApplyParaStyleTag : kPropApplyCharStyleTag;
    TempRef<CPropCommand> command(new CPropCommand(kUIKindChoice, 0, target, nullptr, tag, 0));
    const TValue reference(kTypeTextStyleRef, static_cast<uintptr_t>(index));
    // Posted from inside a user action, the change joins that action's undo step (as a style
    // defined for it does).
    TUndoGroup group;
    command->SendValue(nullptr, &reference, true, true);
}

std::u16string TStylePalette::CheckedName(const std::u16string& name, int32_t self) const {
    const size_t first = name.find_first_not_of(u" \t");
    const std::u16string clean =
        first == std::u16string::npos
            ? std::u16string()
            : name.substr(first, name.find_last_not_of(u" \t") - first + 1);
    if (clean.empty()) ThrowError(kStatusStyleNameEmpty);
    const auto taken = [&](uint32_t kind) {
        const int32_t found = styles->FindNamedStyle(CStr(clean.c_str()), kind);
        return found > 0 && found != self;
    };
    const bool inUse = clean.size() > kMaxStyleNameLength || taken(kCParaStyleClassTag) ||
                       taken(kCCharStyleClassTag);
    if (!inUse) return clean;
    auto* refusal = new CErrorException(clean.size() > kMaxStyleNameLength ? kStatusStyleNameEmpty
                                                                           : kStatusStyleNameInUse);
    refusal->SetParamText(new CStr(clean.c_str()));
    throw static_cast<CException*>(refusal);
}

int32_t TStylePalette::NewStyleLike(CStyle* model, uint32_t kind, const std::u16string& name) {
    const CStr named(name.c_str());
    if (!model || model->Named()) {
        const int32_t base = model ? model->Index() : 0;
        const int32_t index = styles->AddStyleElement(kind, base, &named, nullptr, 0);
        if (CStyle* made = styles->StyleAt(index, 0); made && model) model->BecomeBaseOf(made);
        return index;
    }
    // Formatting of its own on a named style: a copy of it, on the same base, takes the name.
    TStyleClonePB pb;
    pb.reason = kDropModeNew;
    pb.recordType = kRecordTypeStyleClone;
    pb.destination = styles;
    pb.marker = 0xFF;
    pb.baseIndex = static_cast<int16_t>(model->BasedUpon());
    const int32_t index = styles->CloneStyle(model, &pb);
    CStyle* made = index > 0 ? styles->StyleAt(index, 0) : nullptr;
    if (!made) ThrowError(kStatusNoStyleAtIndex);
    try {
        const int32_t n = styles->AddName(named, static_cast<uint32_t>(index));
        if (n == 0) ThrowError(kStatusStyleNameInUse);
        // The name holds the use the copy came with.
        styles->SetStyleNameIndex(index, n);
        made->SetNameIndex(n);
        made->SetStyleFlags(kStyleBeingCreated, true);
        if (CStyle* base = made->Base()) base->BecomeBaseOf(made);
    } catch (...) {
        styles->DeleteAt(index);
        throw;
    }
    styles->DocumentDirty(true);
    return index;
}

int32_t TStylePalette::Define(CTextSelList* selection, const std::u16string& name, bool paragraph) {
    if (!styles || SheetOf(selection) != styles) ThrowError(kStatusNoTextStyles);
    const std::u16string clean = CheckedName(name);
    const TStylesInText in = StylesInText(selection);
    const int32_t index =
        NewStyleLike(paragraph ? static_cast<CStyle*>(in.para) : in.chars,
                     paragraph ? kCParaStyleClassTag : kCCharStyleClassTag, clean);
    try {
        // Characters formatted apart from their paragraph give the new style its characters.
        if (paragraph && !in.paragraphCharacters && in.chars && in.chars->Index() > 0) {
            CStyle* made = styles->StyleAt(index, 0);
            const TValue reference(kTypeTextStyleRef, static_cast<uintptr_t>(in.chars->Index()));
            const int32_t status = made ? made->SetProperty(kParaPropCharStyle, &reference, nullptr)
                                        : kStatusNoStyleAtIndex;
            if (status < 0) ThrowError(status);
        }
        // Undone, the style loses its name (and goes when nothing else uses it); redone, it
        // has it again.
        TStyleEdit edit;
        edit.after = ReadStyleEditState(styles, index, false);
        edit.before = edit.after;
        edit.before.name.clear();
        RecordStyleEdit(styles, kStyleEditDefine, {edit});
    } catch (...) {
        // The style made goes again (with its name's use, held here until then).
        styles->UseFreeAt(index, true);
        TStyleEditState unnamed = ReadStyleEditState(styles, index, false);
        unnamed.name.clear();
        PutStyleEditState(styles, unnamed);
        styles->DeleteAt(index);
        throw;
    }
    return index;
}

CStyle* TStylePalette::NamedStyle(int32_t index) const {
    CStyle* style = styles && index > 0 ? styles->StyleAt(index, 0) : nullptr;
    if (!style || !style->Named()) ThrowError(kStatusNoStyleAtIndex);
    return style;
}

void TStylePalette::Base(int32_t index, int32_t base) {
    CStyle* style = NamedStyle(index);
    if (base != 0) {
        CStyle* onto = styles->StyleAt(base, 0);
        if (!onto) ThrowError(kStatusNoStyleAtIndex);
        if (onto->Class()->tag != style->Class()->tag) ThrowError(kStatusStyleNotHere);
    }
    if (style->BasedUpon() == base) return;
    TStyleEdit edit;
    edit.before = ReadStyleEditState(styles, index, false);
    edit.after = edit.before;
    edit.after.base = base;
    MakeStyleEdit(styles, kStyleEditBase, {edit});
}

int32_t TStylePalette::DropBase(CStyle* dragged, int32_t row, bool paragraphHeading) const {
    if (!styles || !dragged || dragged->List() != styles || !dragged->Named()) return -1;
    const bool paragraph = dragged->IsA(kCParaStyleClassTag);
    if (row == 0) return paragraphHeading == paragraph ? 0 : -1;
    CStyle* onto = styles->StyleAt(row, 0);
    if (!onto || !onto->Named() || onto->IsA(kCParaStyleClassTag) != paragraph) return -1;
    // Not on itself, nor on a style based on it: no loop of bases.
    int32_t steps = onto->BaseWalkLimit();
    for (CStyle* at = onto; at && at->Index() > 0 && steps-- > 0; at = at->Base())
        if (at == dragged) return -1;
    return row;
}

void TStylePalette::Rename(int32_t index, const std::u16string& name) {
    NamedStyle(index);
    TStyleEdit edit;
    edit.before = ReadStyleEditState(styles, index, false);
    edit.after = edit.before;
    edit.after.name = CheckedName(name, index);
    if (edit.after.name == edit.before.name) return;
    MakeStyleEdit(styles, kStyleEditRename, {edit});
}

void TStylePalette::Delete(int32_t index) {
    CStyle* style = NamedStyle(index);
    const uint32_t kind = style->Kind();
    CStyle* fallback = styles->DefaultSheet(kind);
    if (style == fallback || (style->StyleFlags() & (kStyleDefault | kStyleProtectedDefault))) {
        auto* refusal = new CErrorException(kStatusStyleIsDefault);
        refusal->SetParamText(new CStr(NameOf(index).c_str()));
        throw static_cast<CException*>(refusal);
    }
    // What was based on it is based on its base, or else on the default style of its kind.
    int32_t replacement = style->BasedUpon() > 0 ? style->BasedUpon() : 0;
    if (replacement == 0 && fallback && fallback->Index() > 0) replacement = fallback->Index();
    std::vector<TStyleEdit> edits;
    TStyleListIterator children(styles, 3, 0, static_cast<int16_t>(index));
    for (CStyle* child = nullptr; children.PlusPlus(&child);) {
        if (!child || child == style) continue;
        TStyleEdit edit;
        edit.before = ReadStyleEditState(styles, child->Index(), false);
        edit.after = edit.before;
        edit.after.base = replacement;
        edits.push_back(std::move(edit));
    }
    // The style itself keeps no name and no formatting of its own on that base.
    TStyleEdit gone;
    gone.before = ReadStyleEditState(styles, index, true);
    gone.after.index = index;
    gone.after.base = replacement;
    gone.after.withData = true;
    edits.push_back(std::move(gone));
    MakeStyleEdit(styles, kStyleEditDelete, std::move(edits));
}

int32_t TStylePalette::Change(int32_t index, uint32_t tag, const TValue* value) {
    CStyle* style = NamedStyle(index);
    // A paragraph style's characters reach the styles based on it and the words formatted
    // apart in its paragraphs, which keep their own differences.
    TParaCharFollow follow(styles, index);
    std::vector<TStyleEdit> edits;
    for (const int32_t each :
         follow.Styles().empty() ? std::vector<int32_t>{index} : follow.Styles()) {
        TStyleEdit edit;
        edit.before = ReadStyleEditState(styles, each, true);
        edits.push_back(std::move(edit));
    }
    // What the formattings before refer to stays while the change lets go of it, for the undo
    // record to take.
    struct THeld {
        CTextStyles* sheet;
        const std::vector<TStyleEdit>& edits;
        size_t count = 0;
        ~THeld() {
            for (size_t i = 0; i < count; ++i)
                HoldFormattingUses(sheet, edits[i].before.index, edits[i].before, false);
        }
    } held{styles, edits};
    for (; held.count < edits.size(); ++held.count)
        HoldFormattingUses(styles, edits[held.count].before.index, edits[held.count].before, true);
    int32_t status = 0;
    try {
        TStyleNotificationSuspender quiet(styles->StyleDocument());
        status = style->SetProperty(tag, value, nullptr);
        if (status == kStatusStyleChanged) follow.FollowInStyles();
    } catch (...) {
        // What changed before the refusal goes back, the styles based on it first.
        for (size_t i = edits.size(); i-- > 0;)
            PutStyleEditState(styles, edits[i].before);
        throw;
    }
    if (status < 0) ThrowError(status);
    if (status != kStatusStyleChanged) return status;
    // The record keeps the styles that changed. It is made before anything follows the change,
    // so that a failure further on leaves a change that undo takes back, never one without a step.
    std::vector<int32_t> notified;
    try {
        std::vector<TStyleEdit> changed;
        for (TStyleEdit& edit : edits) {
            edit.after = ReadStyleEditState(styles, edit.before.index, true);
            if (edit.before.index != index && edit.after.data == edit.before.data) continue;
            notified.push_back(edit.before.index);
            changed.push_back(edit);
        }
        RecordStyleEdit(styles, kStyleEditFormat, std::move(changed));
    } catch (...) {
        for (size_t i = edits.size(); i-- > 0;)
            PutStyleEditState(styles, edits[i].before);
        throw;
    }
    styles->DocumentDirty(true);
    for (const int32_t each : notified)
        styles->NotifyStyleChanged(each, kStylePropDifference);
    // The texts in the style (and in the styles based on it) lay out and draw anew.
    style->TriggerDocuStyleChanged();
    FollowParagraphCharactersInTexts(styles->StyleDocument(), follow);
    return status;
}

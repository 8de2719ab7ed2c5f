// Words formatted apart inside paragraphs follow later changes of their paragraph style's
// characters.
#include "text/engine/style_runs_list.h"

#include "storage/documents/mivo_document.h"
#include "text/engine/text_block_list.h"
#include "text/engine/text_contents.h"
#include "text/styles/char_style.h"
#include "text/styles/para_char_follow.h"
#include "text/styles/para_style.h"

namespace {

// The character formatting of the text changed: its lines are composed again.
constexpr uint16_t kInvalidateCharStyles = 11;

void InvalidateCharacters(ITextContents* text) {
    if (CTextBlockList* blocks = text->TextBlocks())
        blocks->InvalidateRange(nullptr, kInvalidateCharStyles);
}

struct TFollowInTexts {
    const TParaCharFollow* follow;
};

void FollowInText(CObject* component, void* data) {
    const auto* walk = static_cast<TFollowInTexts*>(data);
    auto* text = dynamic_cast<ITextContents*>(component);
    CStyleRunsList* runs = text ? text->StyleRuns() : nullptr;
    if (!runs || runs->Styles() != walk->follow->Sheet()) return;
    bool changed = false;
    try {
        changed = runs->FollowParagraphCharacters(*walk->follow);
    } catch (...) {
        // Runs may have followed before the failure: the lines are composed again all the same.
        InvalidateCharacters(text);
        throw;
    }
    if (changed) InvalidateCharacters(text);
}

} // namespace

bool CStyleRunsList::FollowParagraphCharacters(const TParaCharFollow& follow) {
    if (!styles || styles != follow.Sheet()) return false;
    // The caches let go of what they knew however the walk ends, once a run has changed.
    struct TResetWhenChanged {
        CStyleRunsList* runs;
        bool changed = false;
        ~TResetWhenChanged() {
            if (!changed) return;
            runs->ResetCaches();
            runs->ClearMerged();
        }
    } reset{this};
    bool& changed = reset.changed;
    for (int32_t i = 1; i <= Runs(); ++i) {
        TStyleRun run = RunAt(i);
        if (IsParaRun(run) || run.style <= 0) continue;
        CParaStyle* para = ParaStyleAt(i);
        if (!para) continue;
        const int32_t following = follow.FollowingCharacters(para->Index(), run.style);
        if (following == 0) continue;
        // The run's use moves to its new style; the one taken for it is the run's now.
        ReleaseStyle(run.style);
        run.style = static_cast<int16_t>(following);
        ReplaceRunAt(i, run);
        changed = true;
    }
    return changed;
}

void FollowParagraphCharactersInTexts(CMivoDocument* document, const TParaCharFollow& follow) {
    if (!document || !follow.AnyChanged()) return;
    TFollowInTexts walk{&follow};
    document->ForEachComponent(0, &FollowInText, &walk);
}

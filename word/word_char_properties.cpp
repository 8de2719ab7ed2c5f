// Character properties of ranges: a property set over a range never changes a style; each
// style run of the range takes the character style that differs from its own in that property,
// the runs split at the range's ends and equal neighbours merged. Also the reading of a
// character property over a range, the style indexes a range uses and the re-encoding of
// characters for symbol fonts.
#include "word/word_contents.h"

#include "calc/format/format_list.h"
#include "components/styles/style.h"
#include "components/styles/style_index_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_selection.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "word/text_selection_value.h"
#include "word/word_style_properties.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

bool gExactCharPropertyRange = false;
bool gSkipParagraphInvalidation = false;

namespace {

// How a change of character styles is laid out again: the end extended, the change passed on,
// the end looked up one character earlier.
constexpr uint16_t kInvalidateCharStyles = 11;
// More runs than this keep a translation of old to new styles for the change.
constexpr size_t kTranslateAboveRuns = 3;

bool IsBreakChar(char16_t c) {
    return c == 11 || c == 13 || c == kPartSeparator || c == kEndOfTextMark;
}

char16_t CharAtPos(CTextBlockList* blocks, int32_t position) {
    if (position < 0 || position >= blocks->TextLength()) return 0;
    TBlockCursor cursor(blocks, position);
    return cursor.CurrentChar();
}

// The pointers of a change, freed on every path.
struct TFreedPointers {
    CTextBlockList* blocks;
    std::vector<int32_t> pointers;
    ~TFreedPointers() {
        for (int32_t tp : pointers)
            if (tp) blocks->FreeTP(tp);
    }
    int32_t Add(int32_t tp) {
        pointers.push_back(tp);
        return tp;
    }
};

} // namespace

TSymbolFontCalls gSymbolFontCalls;

int16_t CWordContents::PlainBaseOf(int16_t index) {
    // A variant that differs from its named base in nothing is that base: the holder's use
    // moves over, so runs of the two merge again.
    auto* variant = dynamic_cast<CCharStyle*>(textStyles->TextStyleAt(index, kCCharStyleClassTag));
    if (!variant || variant->Named() || variant->BasedUpon() <= 0) return index;
    auto* base = dynamic_cast<CCharStyle*>(
        textStyles->TextStyleAt(variant->BasedUpon(), kCCharStyleClassTag));
    if (!base || !base->Named() || !(*variant->GetStyleInfo(0) == *base->GetStyleInfo(0)))
        return index;
    const auto plain = static_cast<int16_t>(base->Index());
    UseStyle(plain);
    ReleaseStyle(index);
    return plain;
}

TValue* CWordContents::StylePropertyWithDelta(int32_t index, uint32_t tag, const TValue* delta) {
    if (!textStyles || !delta) return nullptr;
    CStyle* style = textStyles->TextStyleAt(index, kCCharStyleClassTag);
    if (auto* para = dynamic_cast<CParaStyle*>(style)) style = para->CharStyleCache();
    if (!style) return nullptr;
    auto* sum = new TValue;
    try {
        if (style->GetProperty(tag, sum, nullptr, false) < 0 || sum->IsEmpty()) {
            sum->Release();
            return nullptr;
        }
        try {
            sum->ChangeBy(delta);
        } catch (CException* e) {
            // Kinds without their own addition (points, 16.16 values) add as numbers of the
            // style's kind.
            auto* error = dynamic_cast<CErrorException*>(e);
            if (!error || error->ErrorCode() != kStatusNoChangeBy) throw;
            e->Release();
            TempRef<TValue> same(delta->Convert(sum->Type(), this));
            if (!same) ThrowError(kStatusNoChangeBy);
            sum->Set(sum->Type(), static_cast<uintptr_t>(
                                      static_cast<uint32_t>(static_cast<int32_t>(sum->payload) +
                                                            static_cast<int32_t>(same->payload))));
        }
    } catch (...) {
        sum->Release();
        throw;
    }
    return sum;
}

bool CWordContents::ExtendOverParagraphEnd(int32_t from, int32_t* to) {
    CTextBlockList* blocks = textBlocks;
    const int32_t before = *to;
    // A range that ends just before a line or paragraph end takes that end with it, and one
    // that ends at the end of the body takes the end-of-text mark.
    if (*to > from && !IsBreakChar(CharAtPos(blocks, *to - 1)) &&
        IsBreakChar(CharAtPos(blocks, *to)))
        ++*to;
    if (*to == blocks->PosOfTP(BodyRange().end) && *to < blocks->TextLength()) ++*to;
    return *to != before;
}

int32_t CWordContents::ChangeCharProperty(uint32_t tag, const TValue* value, int32_t startTP,
                                          int32_t endTP) {
    return ChangeCharProperty(tag, value, false, startTP, endTP, false, 0);
}

int32_t CWordContents::ChangeCharProperty(uint32_t tag, const TValue* value, bool relative,
                                          int32_t startTP, int32_t endTP, bool noRecalc,
                                          int32_t symbolFontMode) {
    TStyleNotificationSuspender suspender(dynamic_cast<CMivoDocument*>(Document()));
    const bool exact = gExactCharPropertyRange;
    gExactCharPropertyRange = false;
    const bool skipInvalidation = gSkipParagraphInvalidation;
    gSkipParagraphInvalidation = false;
    if (!textBlocks || !styleRuns || !textStyles) return kStatusNoTextRange;
    CTextBlockList* blocks = textBlocks;
    int32_t from = blocks->PosOfTP(startTP);
    int32_t to = blocks->PosOfTP(endTP);
    if (from > to) std::swap(from, to);
    if (from == to) return kStatusNoTextRange;
    if (!exact) ExtendOverParagraphEnd(from, &to);

    // A symbol font asks the user once whether characters that need it are mapped.
    if (symbolFontMode == 2 && gSymbolFontCalls.mappingNeeded) {
        symbolFontMode = 0;
        CStr fontName;
        if (gSymbolFontCalls.mappingNeeded(this, tag, value, from, to, &fontName))
            symbolFontMode =
                gSymbolFontCalls.askUser && gSymbolFontCalls.askUser(this, fontName) ? 1 : 0;
    }

    // The pieces of the range that one run each covers, with that run's character style.
    struct TPiece {
        int32_t from, to, style;
    };
    std::vector<TPiece> pieces;
    // Looked at, not used: each piece takes its own use below.
    CStyle* standard = textStyles->DefaultSheet(kCCharStyleClassTag);
    const int32_t standardIndex = standard ? standard->Index() : 0;
    for (int32_t p = from; p < to;) {
        TFreedPointers at{blocks, {}};
        TFoundRun found;
        styleRuns->FindRun(at.Add(blocks->NewTPAt(p, 0)), &found);
        if (found.run < 1) break;
        CCharStyle* style = styleRuns->RunCharStyle(found.run);
        int32_t next = to;
        if (found.run + 1 <= styleRuns->Runs())
            next = std::min(to, blocks->PosOfTP(styleRuns->RunAt(found.run + 1).start));
        if (next <= p) break;
        // Text of a paragraph style without a character style of its own shows in the sheet's
        // default character style: the property changes that.
        pieces.push_back({p, next, style ? style->Index() : standardIndex});
        p = next;
    }

    // Old style to new style, kept for a change of many runs; each new index holds one use of
    // the translation until the end.
    std::map<int32_t, int32_t> translated;
    const bool translate = pieces.size() > kTranslateAboveRuns;
    struct TTranslationUses {
        CWordContents* text;
        std::map<int32_t, int32_t>* map;
        ~TTranslationUses() {
            for (const auto& entry : *map)
                text->ReleaseStyle(entry.second);
        }
    } uses{this, &translated};
    bool changed = false;
    bool mapped = false;
    for (const TPiece& piece : pieces) {
        if (piece.style < 1) continue;
        int32_t target = 0;
        int32_t ownUse = 0; // a use of the variant that this piece releases once applied
        const auto cached = translated.find(piece.style);
        if (cached != translated.end()) {
            target = cached->second;
        } else {
            TempRef<TValue> absolute;
            const TValue* used = value;
            if (relative) {
                absolute = TempRef<TValue>(StylePropertyWithDelta(piece.style, tag, value));
                if (!absolute) continue;
                used = absolute.Get();
            }
            // The style list moves this extra use from the run's style to the variant that
            // holds the property (or leaves it where it is when nothing differs).
            auto slot = static_cast<int16_t>(piece.style);
            UseStyle(slot);
            const int32_t status = textStyles->SetDirectProperty(&slot, tag, used, 0);
            if (status < 0) {
                ReleaseStyle(slot);
                return status;
            }
            target = PlainBaseOf(slot);
            CStyle* old = textStyles->TextStyleAt(piece.style, kCCharStyleClassTag);
            if (translate && !relative && old && old->IsA(kCCharStyleClassTag) &&
                textStyles->UseCountAt(piece.style) > 1)
                translated[piece.style] = target; // the use stays with the translation
            else
                ownUse = target;
        }
        if (target >= 1 && target != piece.style) {
            TFreedPointers ends{blocks, {}};
            const int32_t a = ends.Add(blocks->NewTPAt(piece.from, 0));
            const int32_t b = ends.Add(blocks->NewTPAt(piece.to, 0));
            ChangeCharProperty(a, b, target);
            changed = true;
            if (symbolFontMode == 1 && gSymbolFontCalls.mapCharacters)
                mapped |= gSymbolFontCalls.mapCharacters(this, piece.from, piece.to);
        }
        ReleaseStyle(ownUse);
    }
    if (mapped) {
        // The words around the re-encoded characters are looked at again.
        TFreedPointers ends{blocks, {}};
        CharBitsChanged(
            TTextRange{ends.Add(blocks->NewTPAt(from, 0)), ends.Add(blocks->NewTPAt(to, 0)), 0});
    }
    if (changed && !skipInvalidation) {
        TFreedPointers ends{blocks, {}};
        TTextRange r{ends.Add(blocks->NewTPAt(from, 0)), ends.Add(blocks->NewTPAt(to, 0)), 0};
        blocks->InvalidateRange(&r, kInvalidateCharStyles);
        BroadcastChangeNotification(r, true);
    }
    if (!noRecalc) RecalcFormulasForProperty(tag, from, to);
    // Characters that all had the property already changed nothing: no change to count.
    return changed ? kStatusStyleChanged : 0;
}

void CWordContents::RecalcFormulasForProperty(uint32_t tag, int32_t from, int32_t to) {
    CFormulas* list = Formulas(false);
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    if (!list || list->ValidCount() == 0 || !document || !textBlocks) return;
    CFormatList* formats = document->FormatList();
    if (!formats) return;
    CTextBlockList* blocks = textBlocks;
    TFreedPointers ends{blocks, {}};
    if (tag == kPropApplyParaStyle) {
        // A paragraph style reaches the formulas of its whole paragraphs.
        const TTextRange whole{
            ends.Add(blocks->NewTPAtParagraphStart(ends.Add(blocks->NewTPAt(from, 0)))),
            ends.Add(
                blocks->NewTPAtParagraphEnd(ends.Add(blocks->NewTPAt(std::max(from, to - 1), 0)))),
            0};
        list->ForceRecalc(whole);
        return;
    }
    if (!formats->PropertyInfo(tag) && tag != kPropApplyCharStyle) return;
    list->ForceRecalc(
        TTextRange{ends.Add(blocks->NewTPAt(from, 0)), ends.Add(blocks->NewTPAt(to, 0)), 0});
}

TStyleIndexList* CWordContents::StyleIndexesOfRange(const TTextRange* range, uint32_t kind,
                                                    int32_t* firstRun, int32_t* lastRun,
                                                    TStyleIndexList* list) {
    if (!range || !styleRuns || !textBlocks) return nullptr;
    TStyleIndexList* out = list ? list : new TStyleIndexList;
    try {
        TTextRange r = *range;
        OrderRange(&r);
        TFoundRun first, last;
        styleRuns->FindRun(r.start, &first);
        const bool exact = styleRuns->FindRun(r.end, &last);
        int32_t a = std::max(first.run, 1);
        int32_t b = std::max(last.run, 1);
        if (exact && b > a) --b;
        if (firstRun) *firstRun = a;
        if (lastRun) *lastRun = b;
        int32_t lastParaRun = 0;
        for (int32_t i = a; i <= b && i <= styleRuns->Runs(); ++i) {
            switch (kind) {
            case kCCharStyleClassTag:
                if (CCharStyle* style = styleRuns->RunCharStyle(i))
                    out->InsertStyleIndex(static_cast<int16_t>(style->Index()));
                break;
            case kCParaStyleClassTag:
            case kStyleIndexesParaRuns: {
                int32_t paraRun = 0;
                CParaStyle* para = styleRuns->ParaStyleAt(i, &paraRun);
                if (!para || paraRun == lastParaRun) break;
                lastParaRun = paraRun;
                out->InsertStyleIndex(
                    static_cast<int16_t>(kind == kCParaStyleClassTag ? para->Index() : paraRun));
                break;
            }
            case kStyleIndexesOwnStyles:
                out->InsertStyleIndex(styleRuns->RunAt(i).style);
                break;
            default:
                break;
            }
        }
    } catch (CException* e) {
        e->Release(); // the list so far
    }
    return out;
}

TStyleIndexList* CWordContents::StyleIndexesOfValue(const TValue* value, uint32_t kind,
                                                    int32_t* firstRun, int32_t* lastRun,
                                                    TStyleIndexList* list) {
    if (!value) return nullptr;
    TTextRangeInfo info;
    if (!ValueToTextRange(value, &info, true, true)) return nullptr;
    TFreedPointers ends{textBlocks, {info.start, info.end}};
    const TTextRange range{info.start, info.end, 0};
    return StyleIndexesOfRange(&range, kind, firstRun, lastRun, list);
}

int32_t CWordContents::GetCharProperty(uint32_t tag, TValue* out, const TValue* rangeValue,
                                       bool recordForm) {
    if (!textStyles) return 0;
    if (recordForm) {
        // An owner that is alive answers for its own range.
        if (const TTextSelectionRecord* record = TextSelectionRecord(rangeValue))
            if (CObject* owner = CObject::TestZombie(record->owner); owner && owner != this)
                return owner->GetProperty(tag, out, nullptr, true);
        return RestoreRecordOf(kPropApplyCharStyle, rangeValue, out);
    }
    TStyleIndexList indexes;
    if (!StyleIndexesOfValue(rangeValue, kCCharStyleClassTag, nullptr, nullptr, &indexes) ||
        indexes.Count() == 0)
        return 0;
    return textStyles->GetStylePropertyForList(&indexes, tag, out);
}

int32_t CWordContents::SetCharProperty(uint32_t tag, const TValue* value, bool relative,
                                       const TValue* rangeValue, int32_t symbolFontMode) {
    if (!textBlocks) return kStatusNoTextRange;
    TTextRangeInfo info;
    if (!ValueToTextRange(rangeValue, &info, true, true)) return kStatusNoTextRange;
    TFreedPointers ends{textBlocks, {info.start, info.end}};
    if (textBlocks->PosOfTP(info.start) == textBlocks->PosOfTP(info.end)) {
        // An empty selection: the typing style of its owner takes the property.
        const TTextSelectionRecord* record = TextSelectionRecord(rangeValue);
        auto* owner =
            dynamic_cast<CTextSelList*>(record ? CObject::TestZombie(record->owner) : nullptr);
        CMivoWordSelection* selection = owner ? owner->WordSelection() : nullptr;
        const int32_t typing = selection ? selection->TypingStyle() : 0;
        if (typing == 0) return kStatusNoTextRange;
        TempRef<TValue> absolute;
        if (relative) {
            absolute = TempRef<TValue>(StylePropertyWithDelta(typing, tag, value));
            if (!absolute) return kStatusNoTextRange;
            value = absolute.Get();
        }
        const int32_t status = selection->SetTypingStyleProperty(tag, value);
        return status > 0 ? kStatusStyleChanged : status;
    }
    return ChangeCharProperty(tag, value, relative, info.start, info.end, false, symbolFontMode);
}

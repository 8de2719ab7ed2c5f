// Characters of a range given a symbol font: whether any of them would be shown differently by
// the font's older character mapping, and the mapping itself, each replaced character recorded
// in the undo step so that undoing the font change puts the characters back with it.
#include "word/word_contents.h"

#include "components/styles/style.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/application/undo/undo_behavior.h"
#include "text/editing/char_replace_undoer.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/typing_settings.h"
#include "text/encodings/script_manager.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <string>

namespace {

// The most bytes one character becomes in the Roman encoding.
constexpr int32_t kMaxRomanBytes = 10;

// Only characters that have a Roman form are mapped.
bool RomanConverts(char16_t c) {
    uint8_t roman[kMaxRomanBytes];
    int32_t length = 0;
    return gScriptMngr &&
           gScriptMngr->TranslateFromOneUnicode(kEncodingWinLatin1, c, roman, &length) &&
           length > 0;
}

bool MappingNeededCall(CWordContents* text, uint32_t tag, const TValue* value, int32_t from,
                       int32_t to, CStr* fontName) {
    return text->SymbolFontMappingNeeded(tag, value, from, to, fontName);
}

bool AskUserCall(CWordContents*, const CStr& fontName) {
    return TypingAskSymbolMapping(fontName);
}

bool MapCharactersCall(CWordContents* text, int32_t from, int32_t to) {
    CStyleRunsList* runs = text->StyleRuns();
    CTextBlockList* blocks = text->TextBlocks();
    if (!runs || !blocks) return false;
    const int32_t at = blocks->NewTPAt(from, 0);
    TFoundRun found;
    runs->FindRun(at, &found);
    blocks->FreeTP(at);
    return found.run >= 1 && text->MapSymbolFontCharacters(found.run, from, to);
}

// A selection asks once whether the value gives a symbol font that maps a selected character.
bool SelectionNeedsMapping(CTextSelList* selection, uint32_t tag, const TValue* value) {
    auto* text = dynamic_cast<CWordContents*>(selection ? selection->Component() : nullptr);
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks) return false;
    for (int32_t i = 1; i <= selection->Count(); ++i) {
        const TTextSelection record = selection->RecordAt(i);
        int32_t from = blocks->PosOfTP(record.range.start);
        int32_t to = blocks->PosOfTP(record.range.end);
        if (from > to) std::swap(from, to);
        if (from < to && text->SymbolFontMappingNeeded(tag, value, from, to, nullptr)) return true;
    }
    return false;
}

} // namespace

void CWordContents::InstallSymbolFontMapping() {
    if (!gSymbolFontCalls.mappingNeeded) gSymbolFontCalls.mappingNeeded = &MappingNeededCall;
    if (!gSymbolFontCalls.askUser) gSymbolFontCalls.askUser = &AskUserCall;
    if (!gSymbolFontCalls.mapCharacters) gSymbolFontCalls.mapCharacters = &MapCharactersCall;
    CTextSelList::SetNeedsSymbolMapping(&SelectionNeedsMapping);
}

bool CWordContents::SymbolFontMappingNeeded(uint32_t tag, const TValue* value, int32_t from,
                                            int32_t to, CStr* fontName) {
    if (!textStyles || !value) return false;
    int32_t fontIndex = 0;
    TempRef<TPX::IFontAccess> font;
    font.Attach(textStyles->AcquireFontForMappingForSymbolFont(tag, value, &fontIndex));
    if (!font) return false;
    // The font's use is ours for the time of the question.
    struct TFontUse {
        CTextStyles* styles;
        int32_t index;
        ~TFontUse() {
            if (index > 0) styles->DeleteAt(index);
        }
    } use{textStyles, fontIndex};
    TempRef<TPX::IUCS2Mapper> mapper;
    mapper.Attach(static_cast<TPX::IUCS2Mapper*>(
        font->AcquireSymbolMapping(TPX::kMapperVersion5, TPX::IID_IUCS2Mapper)));
    if (!IsMappingForSymbolFontNeeded(mapper.Get(), from, to)) return false;
    if (fontName) font->GetName(fontName);
    return true;
}

bool CWordContents::IsMappingForSymbolFontNeeded(TPX::IUCS2Mapper* mapper, int32_t from,
                                                 int32_t to) {
    if (!mapper || !textBlocks) return false;
    from = std::max(from, 0);
    to = std::min(to, textBlocks->TextLength());
    if (from >= to) return false;
    for (char16_t c : TextChars(textBlocks, from, to - from)) {
        if (!RomanConverts(c)) continue;
        char16_t probe = c;
        if (mapper->MapCharacters(&probe, 1)) return true;
    }
    return false;
}

bool CWordContents::MapSymbolFontCharacters(int32_t run, int32_t from, int32_t to) {
    if (!styleRuns || !textBlocks || run < 1 || run > styleRuns->Runs()) return false;
    CCharStyle* style = styleRuns->RunCharStyle(run);
    if (!style) return false;
    TempRef<TPX::IUCS2Mapper> mapper;
    mapper.Attach(static_cast<TPX::IUCS2Mapper*>(
        style->AcquireVL5Mapping(TPX::kMapperVersion5, TPX::IID_IUCS2Mapper)));
    if (!mapper) return false;
    from = std::max(from, 0);
    to = std::min(to, textBlocks->TextLength());
    // The replacements go into the step's character record: its last undoer when it is one,
    // else a new one. An import records nothing, nor does a change outside an undo group.
    TempRef<CObject> record;
    CCharReplaceUndoer* undoer = nullptr;
    CUndoBehavior* undo = gImportInProg ? nullptr : UndoBehavior();
    const bool recording = undo && undo->IsInsideGroup();
    bool any = false;
    TBlockCursor cursor(textBlocks, from);
    for (int32_t p = from; p < to; ++p) {
        cursor.Seek(p);
        const char16_t c = cursor.CurrentChar();
        if (!RomanConverts(c)) continue;
        char16_t mapped = c;
        if (!mapper->MapCharacters(&mapped, 1) || mapped == c) continue;
        if (recording && !undoer) {
            CUndoer* recent = undo->AcquireMostRecentUndoer();
            undoer = dynamic_cast<CCharReplaceUndoer*>(recent);
            if (undoer) {
                record.Attach(undoer);
            } else {
                if (recent) recent->Release();
                // Of the kind of the property change whose step it belongs to.
                undoer = new CCharReplaceUndoer(this, kMsgSetData);
                record.Attach(undoer);
                undo->AddUndo(undoer);
            }
        }
        cursor.PutChar(mapped, p);
        if (undoer) undoer->AddChar(p, c);
        any = true;
    }
    return any;
}

void CWordContents::ConvertVersion5Mapping(int32_t kind) {
    if (!styleRuns || !textBlocks) return;
    // The characters change quietly while they are converted; the flag is put back as it was,
    // also when the conversion throws.
    struct TQuietChanges {
        uint32_t* flags;
        uint32_t was;
        ~TQuietChanges() { *flags = (*flags & ~kTextFlagMinorChanges) | was; }
    } quiet{&textFlags, textFlags & kTextFlagMinorChanges};
    textFlags |= kTextFlagMinorChanges;
    CTextBlockList* blocks = textBlocks;
    const int32_t length = blocks->TextLength();
    // The last run reaches to the end of the main text.
    const int32_t endTP = noteArea.start ? noteArea.start : bodyRange.end;
    const int32_t mainEnd = std::min(endTP ? blocks->PosOfTP(endTP) : length, length);
    const int32_t runs = styleRuns->Runs();
    for (int32_t r = 1; r <= runs; ++r) {
        CCharStyle* style = styleRuns->RunCharStyle(r);
        if (!style) continue;
        TempRef<TPX::IUCS2Mapper> mapper;
        mapper.Attach(
            static_cast<TPX::IUCS2Mapper*>(style->AcquireVL5Mapping(kind, TPX::IID_IUCS2Mapper)));
        if (!mapper) continue;
        const int32_t from = std::max(blocks->PosOfTP(styleRuns->RunAt(r).start), 0);
        int32_t to = r < runs ? blocks->PosOfTP(styleRuns->RunAt(r + 1).start) : mainEnd;
        to = std::min(to, length);
        if (to <= from) continue;
        std::u16string chars = TextChars(blocks, from, to - from);
        const std::u16string before = chars;
        if (!mapper->MapCharacters(chars.data(), static_cast<int32_t>(chars.size()))) continue;
        TBlockCursor cursor(blocks, from);
        for (size_t i = 0; i < chars.size(); ++i) {
            if (chars[i] == before[i]) continue;
            const auto p = static_cast<int32_t>(from + i);
            cursor.Seek(p);
            cursor.PutChar(chars[i], p);
        }
    }
}

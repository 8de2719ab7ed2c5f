#include "extensions/legacyio/vl3_text.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"
#include "extensions/legacyio/vl3_managers.h"
#include "extensions/legacyio/vl3_rulers.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "transfer/translators/text_import.h"
#include "word/word_contents.h"

#include <algorithm>

TClass CVL3Text::sClass(kCVL3TextClassTag, kCVL3UnitClassTag, 0, &CVL3Text::RegisterClass);

namespace {

// Slot flags that turn the frame by a quarter: the column then runs along its height.
constexpr uint32_t kVL3SlotTurned = 0x4000000;
constexpr int kVL3SlotTop = 8, kVL3SlotLeft = 12, kVL3SlotBottom = 16, kVL3SlotRight = 20;
// Object kinds that stand for something the reader does not convert yet: formulas, anchored
// objects, placeholder fields, date and time fields, page-number fields.
bool IsUnconvertedObject(int16_t kind) {
    return kind == kVL3ObjectFormula || kind == kVL3ObjectAnchored || (kind >= 50 && kind <= 54) ||
           kind == 100 || kind == 101 || (kind >= 300 && kind <= 302);
}
constexpr uint32_t kNextColumn = 0x6E787443; // 'nxtC'

} // namespace

const TVL3CharTable& VL3CharTable() {
    static const TVL3CharTable table = [] {
        TVL3CharTable t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = static_cast<char16_t>(i);
        if (gScriptMngr) {
            uint8_t high[128];
            for (int i = 0; i < 128; ++i)
                high[i] = static_cast<uint8_t>(128 + i);
            char16_t units[128];
            if (gScriptMngr->TranslateToUnicode(kEncodingMacRoman, high, units, 128) == 128)
                std::copy(units, units + 128, t.begin() + 128);
        }
        return t;
    }();
    return table;
}

CVL3Text::CVL3Text(CVL3Translator* owner, int32_t item, const TToken* documentToken,
                   int16_t fileVersion)
    : CVL3Unit(owner, item, documentToken, fileVersion) {}

CVL3Text::~CVL3Text() = default;

CWordContents* CVL3Text::Text() const {
    return contents ? dynamic_cast<CWordContents*>(contents->Object()) : nullptr;
}

void CVL3Text::MakeContents() {
    auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
    auto made = std::make_unique<RClusterItem>(
        mivo ? CreateImportComponent(mivo, kCVL3TextComponentClass, nullptr) : RClusterItem());
    auto* text = dynamic_cast<CWordContents*>(**made);
    if (!text) ThrowError(kStatusVL3NoWritePosition);
    item = std::move(made);
    SetContents(new TToken(text, nullptr));
    written = 0;
    lastChar = 0;
}

const int32_t* CVL3Text::Read(TStream* stream, int32_t length, const TVL3SlotRecord& slot,
                              int32_t slotNumber) {
    continuation = readerState != 0;
    if (continuation) {
        progressShare += length;
    } else {
        progressDone = 0;
        progressShare = length;
    }
    readerState = static_cast<int16_t>(slotNumber);
    if (!contents) MakeContents();
    const bool turned = (slot.Flags() & kVL3SlotTurned) != 0;
    columnWidth = turned ? slot.Int32At(kVL3SlotBottom) - slot.Int32At(kVL3SlotTop)
                         : slot.Int32At(kVL3SlotRight) - slot.Int32At(kVL3SlotLeft);
    std::vector<uint8_t> bytes(size_t(std::max(length, 0)));
    if (length > 0) stream->Read(length, bytes.data());
    ReadVL3TextBlock(bytes.data(), length, &block);
    emptyPiece = continuation && block.count <= 1;
    // A piece that goes on in a paragraph left open keeps that paragraph's format.
    if (continuation && !block.paragraphs.empty()) {
        TVL3ParaRun& first = block.paragraphs.front();
        if (lastChar != kVL3ParagraphEnd && first.first == 0)
            first.keep = true;
        else if (block.count > 1 && block.paragraphs.size() > 1 && block.chars.size() >= 2 &&
                 block.chars[0] == 0 && block.chars[1] == 0)
            first.keep = true;
    }
    return nullptr;
}

int32_t CVL3Text::Put(const std::u16string& chars, int32_t charStyle) {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks) ThrowError(kStatusVL3NoWritePosition);
    const int32_t at = written;
    if (chars.empty()) return at;
    CTextStyles* styles = managers ? managers->TextStyles() : nullptr;
    CStyle* style =
        styles && charStyle > 0 ? styles->TextStyleAt(charStyle, kCCharStyleClassTag) : nullptr;
    const int32_t tp = blocks->NewTPAt(at, 0);
    const TTextRange where{tp, tp, 0};
    const int32_t status =
        text->ReplaceText(&where, style, chars.data(), static_cast<int32_t>(chars.size()), 0);
    blocks->FreeTP(tp);
    if (status < 0) ThrowError(kStatusVL3NoWritePosition);
    written += static_cast<int32_t>(chars.size());
    return at;
}

void CVL3Text::WriteBlock() {
    CWordContents* text = Text();
    if (!text || !managers) ThrowError(kStatusVL3NoWritePosition);
    const std::vector<TVL3TextPiece> pieces =
        DecodeVL3Text(block, VL3CharTable(), continuation, &lastChar);
    CTextStyles* styles = managers->TextStyles();
    CTransRulerList* rulers = managers->RulerList();
    struct TParagraphSpan {
        int32_t start = -1, end = -1;
    };
    std::vector<TParagraphSpan> spans(block.paragraphs.size());
    // The character runs written, applied once the paragraphs have their styles.
    struct TCharSpan {
        int32_t start, end, style;
    };
    std::vector<TCharSpan> charRuns;
    // Offsets of the paragraphs behind a column break, with their paragraph runs.
    std::vector<std::pair<int32_t, int32_t>> columnStarts;
    for (const TVL3TextPiece& piece : pieces) {
        std::u16string chars = piece.text;
        if (piece.object >= 0) {
            // What the object stood for is not converted: a space keeps its place.
            if (IsUnconvertedObject(block.objects[size_t(piece.object)].kind)) complete = false;
            chars.assign(1, u' ');
        }
        int32_t style = 0;
        if (piece.run >= 0 && !block.runs[size_t(piece.run)].keep)
            style = managers->CharStyle(block.runs[size_t(piece.run)].style);
        const int32_t at = Put(chars, 0);
        if (style > 0) charRuns.push_back({at, written, style});
        if (piece.breakBefore) columnStarts.emplace_back(at, piece.paragraph);
        if (piece.paragraph >= 0) {
            TParagraphSpan& span = spans[size_t(piece.paragraph)];
            if (span.start < 0) span.start = at;
            span.end = written;
        }
    }
    CTextBlockList* blocks = text->TextBlocks();
    std::vector<int32_t> paraStyles(spans.size(), 0);
    for (size_t p = 0; p < spans.size() && rulers && styles; ++p) {
        if (block.paragraphs[p].keep || spans[p].start < 0) continue;
        const int32_t paraStyle =
            rulers->ParagraphStyle(block.paragraphs[p].ruler, columnWidth, 0, 0);
        paraStyles[p] = paraStyle;
        if (paraStyle <= 0) continue;
        // Every paragraph that starts inside the span, not the one behind its last end.
        const int32_t a = blocks->NewTPAt(spans[p].start, 0);
        const int32_t b = blocks->NewTPAt(std::max(spans[p].start, spans[p].end - 1), 0);
        text->ApplyParagraphStyle(a, b, paraStyle);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
    }
    for (const TCharSpan& run : charRuns) {
        if (run.end <= run.start) continue;
        const int32_t a = blocks->NewTPAt(run.start, 0);
        const int32_t b = blocks->NewTPAt(run.end, 0);
        text->ChangeCharProperty(a, b, run.style);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
    }
    // A paragraph behind a column break starts in the next container of the chain.
    for (const auto& [at, paragraph] : columnStarts) {
        if (!styles) break;
        const int32_t tp = blocks->NewTPAt(at, 0);
        int32_t index = paragraph >= 0 ? paraStyles[size_t(paragraph)] : 0;
        if (index > 0)
            styles->UseFreeAt(index, true);
        else
            index = styles->DefaultParaStyle();
        if (index > 0) {
            auto slot = static_cast<int16_t>(index);
            TValue next(kTypeEnumeration, kNextColumn);
            if (styles->SetDirectProperty(&slot, kParaPropBreakBefore, &next, 0) >= 0 && slot > 0)
                text->ApplyParagraphStyle(tp, tp, slot);
            else
                accepted = false;
            if (slot > 0) styles->DeleteAt(slot);
        }
        blocks->FreeTP(tp);
    }
}

void CVL3Text::Build(bool) {
    if (block.count <= 1 && !continuation) {
        // An empty text: the paragraph and character formats of its first runs alone.
        CWordContents* text = Text();
        if (text && managers && !block.runs.empty() && !block.runs.front().keep)
            managers->CharStyle(block.runs.front().style);
        return;
    }
    if (emptyPiece) return;
    try {
        WriteBlock();
    } catch (CException* e) {
        if (!dynamic_cast<CCancelException*>(e)) complete = false;
        throw;
    }
}

void CVL3Text::Finish() {
    CVL3Unit::Finish();
    SetContents(nullptr);
    item.reset();
    block = TVL3TextBlock();
    continuation = false;
    emptyPiece = false;
    lastChar = 0;
    written = 0;
}

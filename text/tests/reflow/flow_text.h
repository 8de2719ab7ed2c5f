// Test support for the reflows: a text heading a cluster of a memory container, with its
// characters in a block list and a pipeline of containers of its own (slot 1), each element
// with an extent and links to the next and previous element and, once made, its chain head.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "components/kernel/band_sections.h"
#include "core/persistence/cluster.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/line_drawing.h"
#include "text/reflow/reflow_thread.h"
#include "text/styles/para_style.h"
#include "text/reflow/text_reflow.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

namespace reflow_test {

constexpr uint32_t kFlowTextClusterType = 0x666C6F77;
constexpr int32_t kSlot = 1;
constexpr Fixed Pt(double points) {
    return static_cast<Fixed>(points * 65536);
}

class TFlowText : public CObject, public ITextContents, public ITextFlow {
public:
    explicit TFlowText(CObject* placeholder) : CObject(placeholder) {
        blocks = new CTextBlockList(this, false);
    }
    ~TFlowText() override {
        for (TElement& e : elements)
            if (e.reflow) e.reflow->DetachText(this);
        // A text contents names its block list in a registered field, through which the
        // cluster's pass cuts the cycle of the list and its blocks; this stand-in names it in a
        // member that the pass cannot see, and so hands the list to the pass itself.
        if (blocks) gClassList->ReleaseObjects({blocks});
    }

    // ITextContents
    uint32_t TextFlags() const override { return flags; }
    void SetTextFlags(uint32_t bits, uint32_t mask) override {
        flags = (flags & ~mask) | (bits & mask);
    }
    CTextBlockList* TextBlocks() const override { return blocks; }
    CStyleRunsList* StyleRuns() const override { return nullptr; }
    CTextStyles* TextStyles() const override { return nullptr; }
    int32_t EndOfTextTP() const override { return 0; }
    TTextRange BodyRange() const override { return {}; }
    int32_t CurrentRangeEndTP() const override { return 0; }
    void OrderRange(TTextRange*) override {}
    void TextLengthChanged() override {}

    // ITextFlow
    CTextReflow* ReflowOfElement(int32_t slot, int16_t element) override {
        return Valid(slot, element) ? elements[element - 1].reflow : nullptr;
    }
    int16_t NextPipeElement(int32_t slot, int16_t element) override {
        return Valid(slot, element) ? elements[element - 1].next : 0;
    }
    int16_t PreviousPipeElement(int32_t slot, int16_t element) override {
        return Valid(slot, element) ? elements[element - 1].prev : 0;
    }
    bool PipeElementValid(int32_t slot, int16_t element) override { return Valid(slot, element); }
    bool ContainerExtent(int32_t slot, int16_t element, TPoint* extent, bool* flag) override {
        if (!Valid(slot, element)) return false;
        *extent = elements[element - 1].extent;
        if (flag) *flag = elements[element - 1].flagged;
        return true;
    }
    int16_t ColumnRuleStyle() override { return ruleStyle; }
    int16_t FirstPipeElement(int32_t slot) override {
        return slot == kSlot && !elements.empty() ? 1 : 0;
    }
    void NoteElementReflow(int32_t slot, int16_t element, CTextReflow* reflow) override {
        if (Valid(slot, element)) elements[element - 1].noted = reflow;
    }
    void SetElementFilled(int32_t slot, int16_t element, bool filled) override {
        if (Valid(slot, element)) elements[element - 1].filled = filled;
    }
    bool ExtendPipeline(int32_t slot, int16_t element) override {
        if (!Valid(slot, element)) return false;
        extendedAfter.push_back(element);
        return true;
    }
    int16_t NextPipeIndex(int32_t slot, int16_t element, uint32_t code) override {
        // As the page layout's chains answer: the first element on a later page, of odd or
        // even number for "nxtO" and "nxtE".
        const int16_t from = ContainerUniqueId(slot, element);
        if (from == 0) return 0;
        for (int16_t at = NextPipeElement(slot, element); at > 0; at = NextPipeElement(slot, at)) {
            const int16_t page = ContainerUniqueId(slot, at);
            if (page > from && (code == kBreakNextPage || (code == kBreakNextOdd && page % 2) ||
                                (code == kBreakNextEven && page % 2 == 0)))
                return at;
        }
        return 0;
    }
    int16_t ContainerUniqueId(int32_t slot, int16_t element) override {
        return Valid(slot, element) ? elements[element - 1].page : 0;
    }
    bool FootnoteReference(int32_t position, int32_t* number, std::u16string* symbols) override {
        // The references are numbered in the order of the text.
        int32_t n = 0;
        for (int32_t at : footnoteAt) {
            ++n;
            if (at != position) continue;
            *number = n;
            *symbols = footnoteSymbols;
            return true;
        }
        return false;
    }
    bool RunLooksAt(int32_t position, TRunLooks* out) override {
        for (const auto& [from, to, looks] : runLooks)
            if (position >= from && position < to) {
                *out = looks;
                return true;
            }
        return false;
    }
    bool LinkSetting(uint32_t tag, bool* on, TDirectColor* colour) override {
        linkAsked.push_back(tag);
        if (!linkSettings) return false;
        *on = true;
        *colour = linkColour;
        return true;
    }
    Fixed HalfSeparatorWidth() override { return halfSeparator; }
    Fixed SeparatorLengthFactor() override { return separatorFactor; }
    int16_t SeparatorRuleStyle() override { return 0; }
    int32_t FootnoteCount() override { return static_cast<int32_t>(footnoteTexts.size()); }
    bool FootnoteTextRange(int32_t number, int32_t* start, int32_t* end) override {
        if (number < 1 || number > static_cast<int32_t>(footnoteTexts.size())) return false;
        *start = footnoteTexts[static_cast<size_t>(number - 1)].first;
        *end = footnoteTexts[static_cast<size_t>(number - 1)].second;
        return true;
    }
    void InvalidateReflowViews(CTextReflow*, const TRect* rect) override {
        invalidated.push_back(rect ? *rect : TRect(0, 0, -1, -1));
    }
    bool ParagraphColumns(int32_t position, int32_t* count, Fixed* gutter) override {
        // The settings of the last section that starts at or before the position.
        bool found = false;
        for (const TSection& section : sections) {
            if (section.start > position) break;
            *count = section.count;
            *gutter = section.gutter;
            found = true;
        }
        return found;
    }
    int32_t DropCapLines(int32_t position) override {
        for (const auto& [start, lines] : dropCaps)
            if (start == position) return lines;
        return 0;
    }
    int32_t DropCapCharacters(int32_t) override { return dropCapChars; }
    const TRParaProp* ParagraphPropAt(int32_t position) override {
        const TRParaProp* found = paragraph ? &*paragraph : nullptr;
        for (const auto& [start, props] : paragraphs)
            if (start <= position) found = &props;
        return found;
    }
    Fixed LineSpacing(int32_t position, Fixed lineHeight) override {
        // As a paragraph style works it out: exact spacing in points, else a fraction of the
        // line height, with the added spacing; never below 0.
        const TRParaProp* props = ParagraphPropAt(position);
        if (!props) return lineHeight;
        const int64_t spacing =
            props->lineSpacing.kind == kSpacingPoints
                ? props->lineSpacing.value
                : (static_cast<int64_t>(lineHeight) * props->lineSpacing.value + 0x8000) >> 16;
        return static_cast<Fixed>(std::clamp<int64_t>(spacing + props->addedLine, 0, INT32_MAX));
    }
    int16_t HyphenLanguage(int32_t) override { return hyphenLanguage; }
    Fixed SmallCapsScale(int32_t) override { return smallCapsScale; }
    Fixed BaselineGridInfo(CTextReflow*, Fixed baseline) override {
        if (gridStep <= 0) return 0;
        const Fixed off = baseline % gridStep;
        return off ? gridStep - off : 0;
    }
    int32_t BandSpans(CTextReflow*, TTwoSides* band, TBandSpan* out, int32_t most, bool quarterTurn,
                      bool* mayStayEmpty) override {
        ++bandsAsked;
        if (quarterTurn) ++bandsTurned;
        if (band->top < freeFrom && most > 0) {
            // An obstacle leaves only a span beside it too narrow for a character.
            out[0] = {band->left, band->left + (5 << 16)};
            *mayStayEmpty = true;
            return 1;
        }
        if (band->top < narrowUntil && most > 0) {
            // The narrow top of an outline: one span in the middle, a band that holds text.
            out[0] = narrowTop;
            *mayStayEmpty = false;
            return 1;
        }
        if (!obstacles.empty()) return ObstacleSpans(band, out, most, mayStayEmpty);
        if (shiftingSpan) {
            // A container that answers a span further left at every question.
            const Fixed left = shiftingSpan - bandsAsked * (10 << 16);
            out[0] = {left, left + (100 << 16)};
            return 1;
        }
        if (bandSpans.empty()) return -1;
        const auto n = std::min<int32_t>(static_cast<int32_t>(bandSpans.size()), most);
        for (int32_t i = 0; i < n; ++i)
            out[i] = bandSpans[static_cast<size_t>(i)];
        return n;
    }
    // The band less the obstacles that meet it; a band without a span of more than 4 points
    // moves down below the obstacles that block it, as a container does, until `floor`.
    int32_t ObstacleSpans(TTwoSides* band, TBandSpan* out, int32_t most, bool* mayStayEmpty) {
        for (int32_t rounds = 0; rounds < 100 && band->bottom <= floor; ++rounds) {
            std::vector<TBandSpan> free{{band->left, band->right}};
            Fixed lowest = band->top;
            bool met = false;
            for (const TRect& o : obstacles) {
                if (o.bottom <= band->top || o.top >= band->bottom) continue;
                met = true;
                lowest = std::max(lowest, o.bottom);
                std::vector<TBandSpan> cut;
                for (const TBandSpan& f : free) {
                    if (o.left > f.left) cut.push_back({f.left, std::min(f.right, o.left)});
                    if (o.right < f.right) cut.push_back({std::max(f.left, o.right), f.right});
                }
                free = cut;
            }
            int32_t n = 0;
            for (const TBandSpan& f : free)
                if (f.right - f.left > (4 << 16) && n < most) out[n++] = f;
            if (n > 0) {
                *mayStayEmpty = met;
                return n;
            }
            const Fixed height = band->bottom - band->top;
            band->top = lowest;
            band->bottom = lowest + height;
        }
        return 0;
    }
    CTextReflow* NewPipelineReflow(int32_t slot, int16_t element) override {
        if (!Valid(slot, element)) return nullptr;
        CTextReflow*& reflow = elements[element - 1].reflow;
        if (!reflow) reflow = new CTextReflow(this, slot, static_cast<uint16_t>(element));
        return reflow;
    }

    // A chain of `count` linked containers of the extent.
    void MakeChain(int32_t count, TPoint extent) {
        for (int32_t i = 1; i <= count; ++i)
            elements.push_back({extent, static_cast<int16_t>(i < count ? i + 1 : 0),
                                static_cast<int16_t>(i - 1), false, nullptr});
    }
    // The chain head of every element, made in order.
    void MakeReflows() {
        for (size_t i = 0; i < elements.size(); ++i)
            elements[i].reflow = new CTextReflow(this, kSlot, static_cast<uint16_t>(i + 1));
    }
    CTextReflow* Reflow(int32_t element) { return elements[element - 1].reflow; }
    void SetExtent(int32_t element, TPoint extent) { elements[element - 1].extent = extent; }
    // The page (its unique id) of each element in turn.
    void SetPages(const std::vector<int16_t>& pages) {
        for (size_t i = 0; i < pages.size() && i < elements.size(); ++i)
            elements[i].page = pages[i];
    }
    // Lets go of the reflows, the stacked ones with their heads.
    void DropReflows() {
        for (TElement& e : elements) {
            if (!e.reflow) continue;
            e.reflow->SetNext(nullptr);
            e.reflow->Release();
            e.reflow = nullptr;
        }
    }

    void Insert(int32_t position, const std::u16string& chars) {
        const int32_t at = blocks->NewTPAt(position, kTPTemporary);
        blocks->ReplaceRange(chars.data(), static_cast<int32_t>(chars.size()), at, at);
        blocks->FreeTP(at);
    }

    // What the flow was told: the elements the layout was asked to extend after, the views'
    // damage (an empty rectangle for the whole view), the paragraphs' column settings (in
    // order of their start positions).
    struct TSection {
        int32_t start = 0;
        int32_t count = 1;
        Fixed gutter = 0;
    };
    bool Filled(int32_t element) const { return elements[element - 1].filled; }
    CTextReflow* Noted(int32_t element) const { return elements[element - 1].noted; }
    int16_t ruleStyle = 0;
    Fixed halfSeparator = 0;   // half the footnote separator's width
    Fixed separatorFactor = 0; // its length as a part of the area's width
    std::vector<int16_t> extendedAfter;
    std::vector<TRect> invalidated;
    std::vector<TSection> sections;
    // The paragraphs with a drop cap: their start and the lines it spans.
    std::vector<std::pair<int32_t, int32_t>> dropCaps;
    int32_t dropCapChars = 1;
    // Every paragraph's properties (none: the plain paragraph), the hyphenation language and
    // the free spans of every band (none: the whole band).
    std::optional<TRParaProp> paragraph;
    // Paragraphs of their own properties, by their start positions in order.
    std::vector<std::pair<int32_t, TRParaProp>> paragraphs;
    int16_t hyphenLanguage = 0;
    // The small capitals of every character style (0: none).
    Fixed smallCapsScale = 0;
    std::vector<TBandSpan> bandSpans;
    // The bands asked for, and how many of them turned by a quarter.
    int32_t bandsAsked = 0;
    int32_t bandsTurned = 0;
    // Bands that begin above this have no room for text.
    Fixed freeFrom = 0;
    // Above this height the band is only `narrowTop` wide, as at the top of an oval.
    Fixed narrowUntil = 0;
    TBandSpan narrowTop;
    // Rectangles the text flows around (in the area's coordinates), and the lowest bottom a
    // band may reach while it moves down past them.
    std::vector<TRect> obstacles;
    Fixed floor = 0x7FFF0000;
    // Not 0: every band answers one span 100 points wide that starts here, 10 points further
    // left at every question, so that a line never fits the span it was composed in.
    Fixed shiftingSpan = 0;
    // The baseline grid's step (0: no grid).
    Fixed gridStep = 0;
    // Where footnote references stand, in order, and the symbol list they show.
    std::vector<int32_t> footnoteAt;
    // The looks of runs of positions [from, to); the document's link settings (all on, in the
    // link colour, when kept) and the tags asked for.
    std::vector<std::tuple<int32_t, int32_t, TRunLooks>> runLooks;
    bool linkSettings = false;
    TDirectColor linkColour{kColorRGB, 0, 0, 0xFFFF};
    std::vector<uint32_t> linkAsked;
    // The text range of each footnote's own text, by number.
    std::vector<std::pair<int32_t, int32_t>> footnoteTexts;
    std::u16string footnoteSymbols;

private:
    struct TElement {
        TPoint extent;
        int16_t next = 0;
        int16_t prev = 0;
        bool flagged = false;
        CTextReflow* reflow = nullptr;
        CTextReflow* noted = nullptr;
        bool filled = false;
        int16_t page = 0;
    };
    bool Valid(int32_t slot, int16_t element) const {
        return slot == kSlot && element >= 1 && element <= static_cast<int32_t>(elements.size());
    }

    CTextBlockList* blocks = nullptr;
    uint32_t flags = 0;
    std::vector<TElement> elements;
};

// A memory container with its document and a cluster whose head is a flow text.
struct TFlowPlace {
    CMemoryClusterStore* container = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem cluster;

    TFlowPlace() {
        container = new CMemoryClusterStore;
        document = new CMivoDocument;
        container->SetDocument(document);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kFlowTextClusterType, 1);
        auto* text = new TFlowText(placeholder);
        cluster.SetClusterHead(text, &placeholder);
        text->Release();
    }
    ~TFlowPlace() {
        Text()->DropReflows();
        cluster = RClusterItem();
        container->Release();
        document->Release();
        // No reflow thread outlives the test.
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
    }
    TFlowPlace(const TFlowPlace&) = delete;
    TFlowPlace& operator=(const TFlowPlace&) = delete;
    TFlowText* Text() { return static_cast<TFlowText*>(*cluster); }
    CTextBlockList* Blocks() { return Text()->TextBlocks(); }
};

} // namespace reflow_test

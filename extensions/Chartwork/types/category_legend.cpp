// The legend entries of a chart that shows its categories in the legend: a symbol in the
// category's colour, then the category's name, its part of the category list made for the
// moment to look as the legend shows its texts.
#include "extensions/Chartwork/types/category_legend.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "ui/views/layout/layouter.h"
#include "word/small_text.h"

#include <algorithm>

namespace {

// The gap between the symbol and the name, and the width a name may take when the layout
// leaves it none.
constexpr Fixed kLegendNameGap = 6 << 16;
// 2048 points in 16.16.
constexpr Fixed kLegendUnbounded = 0x8000000;

Fixed LineHeight(CSmallText* text, uint32_t part) {
    TSmallTextMetrics metrics;
    // Measured at the unbounded width, so that the room in the legend does not affect the line
    // height.
    text->SmallTextMetrics(part, &metrics, 0, kLegendUnbounded, false);
    return CgLegendLine(metrics);
}

// The part's character style when all its characters have the one style; 0 otherwise.
int16_t OneStyleOf(CSmallText* text, uint32_t part) {
    const std::vector<CSmallText::TRun> runs = text->Runs(part);
    // An empty part gives the same 0 as mixed styles, and Apply then leaves its style alone.
    if (runs.empty()) return 0;
    const int16_t style = runs.front().style;
    for (const CSmallText::TRun& run : runs)
        if (run.style != style) return 0;
    return style;
}

} // namespace

Fixed CgLegendLine(const TSmallTextMetrics& metrics) {
    // The average over the lines: 36 points in 3 lines give 12. A count of 0 or 1 takes the whole
    // height, which also avoids dividing by zero.
    const Fixed line = metrics.lineCount > 1 ? metrics.height / metrics.lineCount : metrics.height;
    return std::max(line, kCgLegendLeastLine);
}

Fixed CgLegendSymbolWidth(Fixed line) {
    // The product is made in 64 bits, and 0x8000 rounds it to the nearest unit before the shift
    // back to 16.16.
    return static_cast<Fixed>((static_cast<int64_t>(line) * kCgRootTwo + 0x8000) >> 16);
}

TLegendNameLook::TLegendNameLook(CSmallText* text_, uint32_t part_, std::vector<int>* log_)
    : text(text_), part(part_), log(log_) {
    // Updates stay suspended for the object's whole life, so the borrowed look and its undoing
    // both fall between this call and ResumeUpdates in the destructor.
    text->SuspendUpdates();
}

TLegendNameLook::~TLegendNameLook() {
    // Undoes the recorded steps, last first. Each has its own try, so that one failure neither
    // stops the remaining steps nor leaves the destructor, which would end the program.
    for (auto step = done.rbegin(); step != done.rend(); ++step) {
        try {
            if (*step == kLegendLookText)
                SetText(ownText);
            else if (*step == kLegendLookStyle)
                SetStyle(ownStyle);
            else
                CgSetPartAlignment(text, part, ownAlignment);
            // An undone step is logged as its negative, and only after it succeeded.
            if (log) log->push_back(-*step);
        } catch (CException* e) {
            e->Release();
        } catch (...) {
        }
    }
    text->ResumeUpdates();
}

// Each of the three steps saves the part's own value, makes the change and then calls Done, so the
// destructor undoes just the changes that were completed. A step whose value already fits is
// skipped and leaves nothing to undo.
void TLegendNameLook::Apply(CGTextValueList* list, int16_t category, CGLegendHelper* legend) {
    // A number or a time in the legend's format; a text entry is its own text in any.
    const int16_t format = legend ? legend->PicFormat() : 0;
    if (format != 0 && format != list->PicFormat() &&
        list->EntryAt(category).kind != kTextEntryText) {
        TempRef<CStr> shown;
        shown.Attach(list->GetTextAt(category, nullptr, static_cast<uint16_t>(format)));
        if (shown.Get()) {
            ownText = text->Text(part);
            SetText(shown->ToUTF16());
            Done(kLegendLookText);
        }
    }
    // Only a part in one style can have it back.
    const int16_t legendStyle = legend ? legend->TextStyle() : 0;
    // Read after the text step, so the style is judged on the characters now shown.
    const int16_t current = OneStyleOf(text, part);
    if (legendStyle > 0 && current > 0 && current != legendStyle) {
        ownStyle = current;
        SetStyle(legendStyle);
        Done(kLegendLookStyle);
    }
    const uint32_t align = CgPartAlignment(text, part);
    // An alignment of 0 is left as it is, like one that is already left.
    if (align != 0 && align != kCgAlignLeft) {
        ownAlignment = align;
        CgSetPartAlignment(text, part, kCgAlignLeft);
        Done(kLegendLookAlignment);
    }
}

void TLegendNameLook::Done(int step) {
    done.push_back(step);
    if (log) log->push_back(step);
}

void TLegendNameLook::SetText(const std::u16string& chars) {
    // The reference is held until the function returns, so the string outlives the call that takes
    // the value.
    TempRef<CStr> string(new CStr(chars.c_str()));
    TValue value;
    value.Set(string.Get(), kTypeCStr);
    text->SetDataForPart(part, kPartQuietChange, &value);
}

void TLegendNameLook::SetStyle(int16_t style) {
    TValue value;
    value.Set(kTypeTextStyleIndex, static_cast<uint16_t>(style));
    text->SetPropertyForPart(part, kPropCgPartTextStyle, kPartQuietChange, &value);
}

// The layout's desired size is both input and output: its x comes in as the width on offer, and
// the size of the whole entry goes out. Without a text part the entry is the symbol alone, at the
// least line height.
void CgLegendEntrySize(CGContents* contents, uint32_t part, TLayoutPB* layout) {
    if (!layout) return;
    CGModuleDocument* module = part > 0 && contents ? contents->ModuleDocument() : nullptr;
    CSmallText* text = module ? module->SmallText() : nullptr;
    if (!text) {
        layout->desired = TPoint(CgLegendSymbolWidth(kCgLegendLeastLine), kCgLegendLeastLine);
        return;
    }
    const Fixed s = CgLegendSymbolWidth(LineHeight(text, part));
    // The name gets what the symbol and gap leave: of 100 points with a 14-point symbol, 80. If
    // nothing is left, the name is measured unbounded rather than at a zero or negative width.
    const int64_t room = int64_t(layout->desired.x) - s - kLegendNameGap;
    TRect measured;
    module->GetSMMetrics(part, room > 0 ? static_cast<Fixed>(room) : kLegendUnbounded, &measured,
                         nullptr, nullptr);
    // Symbol and gap are added back to the measured width; the height is the text's alone.
    layout->desired =
        TPoint(measured.right - measured.left + s + kLegendNameGap, measured.bottom - measured.top);
}

void CgDrawLegendEntry(IFocus* focus, CGContents* contents, uint32_t part, int16_t colour,
                       const TRect& rect, CGSeries* series) {
    if (!contents) return;
    CGModuleDocument* module = part > 0 ? contents->ModuleDocument() : nullptr;
    CSmallText* text = module ? module->SmallText() : nullptr;
    CGLegendHelper* legend = contents->LegendHelper();
    const Fixed line = text ? LineHeight(text, part) : kCgLegendLeastLine;
    const Fixed s = CgLegendSymbolWidth(line);
    if (text) {
        // The first line is centred in the rectangle beside the symbol: 20 points high with a
        // 12-point line, it starts 4 points down. Further lines run on downwards from there.
        const TRect area(rect.left + s + kLegendNameGap,
                         rect.top + (rect.bottom - rect.top - line) / 2, rect.right, rect.bottom);
        // The part is given its new area before it is drawn in it.
        module->AreaChange(part, nullptr, &area);
        module->DrawSmallText(part, &area, nullptr, focus, nullptr);
    }
    TGSymbolPB pb(focus, contents->DrawStyles(), series, legend ? legend->SymbolSetting() : 0);
    pb.foreColour = colour;
    if (pb.kind == kCgSymbolRectangle) pb.backColour = contents->DefaultFillStyle();
    // The symbol is centred in a box of width s at the left edge, the same width that
    // CgLegendEntrySize reserved, so sizing and drawing must keep using the same line height.
    pb.position = TPoint(rect.left + s / 2, rect.top + (rect.bottom - rect.top) / 2);
    pb.legendHalfSize = TPoint(s / 2, line / 2);
    gSymbol.Draw2DLegendSymbol(&pb, (contents->DisplayFlags() & kDisplay2D) != 0);
}

void CGType::DesiredSizeForCategoryNameInLegend(int16_t category, CGTextValueList* list,
                                                TLayoutPB* layout) {
    if (!layout) return;
    CGContents* contents = Contents();
    // Without a list the index is 0, which counts as no text part in the tests that follow.
    const int32_t part = list ? list->GetSTTextIndex(category) : 0;
    CGModuleDocument* module = part > 0 && contents ? contents->ModuleDocument() : nullptr;
    CSmallText* text = module ? module->SmallText() : nullptr;
    if (!text) {
        CgLegendEntrySize(contents, 0, layout);
        return;
    }
    try {
        // The look must live until the size is taken. It ends with the try block, so the part has
        // its own text, style and alignment back before the catch runs.
        TLegendNameLook look(text, static_cast<uint32_t>(part));
        look.Apply(list, category, contents->LegendHelper());
        CgLegendEntrySize(contents, static_cast<uint32_t>(part), layout);
    } catch (CException* e) {
        // The entry keeps the size the layout held.
        e->Release();
    }
}

void CGType::DrawLegendPartForCategoryName(IFocus* focus, int16_t category, CGTextValueList* list,
                                           const TRect& rect) {
    CGContents* contents = Contents();
    if (!contents) return;
    const int32_t part = list ? list->GetSTTextIndex(category) : 0;
    CGModuleDocument* module = part > 0 ? contents->ModuleDocument() : nullptr;
    CSmallText* text = module ? module->SmallText() : nullptr;
    TGColorsAndMore colours;
    // A category without a colour of its own is drawn with colour 0.
    const int16_t colour = GetCategoryColour(category, &colours) ? colours.GetColor() : 0;
    if (!text) {
        CgDrawLegendEntry(focus, contents, 0, colour, rect);
        return;
    }
    try {
        TLegendNameLook look(text, static_cast<uint32_t>(part));
        // The same look as when the size was asked for, so that the name drawn matches the width
        // measured for it.
        look.Apply(list, category, contents->LegendHelper());
        CgDrawLegendEntry(focus, contents, static_cast<uint32_t>(part), colour, rect);
    } catch (CException* e) {
        // A failure ends here and does not reach the caller's drawing; this entry may then be
        // incomplete.
        e->Release();
    }
}

/*
 * Carries the settings of a print dialog and a page setup dialog between plain structures and the
 * properties of a print job or setup object. Each dialog has a reader that fills its structure,
 * with fallbacks for properties that cannot be read, and a matching function that writes it back.
 * The writers check the numbers first, then read the object again and set the properties whose
 * fields differ. Choices from lists travel as 1-based places, with 0 for no choice, so a place has
 * meaning only together with the list it was read with.
 */
#include "print/win/print_dialog_fields.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "print/job/print_geometry.h"
#include "print/job/print_job.h"
#include "print/loops/page_loop.h"
#include "print/win/dev_mode.h"
#include "print/win/win_print_job.h"
#include "print/win/win_printer_cache.h"

#include <algorithm>

namespace {

// The scale the page setup offers, in percent: the job's limits of 0.1 and 10.0.
constexpr int32_t kLeastScalePercent = 10;
constexpr int32_t kMostScalePercent = 1000;
// Page numbers are stored as 16-bit values (kTypeInt16), so 32767 is the highest that can be
// passed on.
constexpr int32_t kLastPossiblePage = INT16_MAX;
// What the margins leave of the paper at the least, across and down: an inch.
constexpr int32_t kLeastPrintedSide = 72 << 16;
// MarginProperty indexes this table by side number, so the entries have to stand in the order of
// the side constants.
constexpr uint32_t kMarginProperties[kMarginSides] = {kPropMarginLeft, kPropMarginTop,
                                                      kPropMarginRight, kPropMarginBottom};

// A failed read and an answer that is no string list both give an empty vector, which the callers
// take as nothing to choose from.
std::vector<std::u16string> TextsOf(CObject* source, uint32_t tag) {
    std::vector<std::u16string> texts;
    TValue answer;
    if (source->GetProperty(tag, &answer, nullptr, false) < 0) return texts;
    TempRef<CObject> object(answer.AcquireObject(kCStrListClassTag));
    if (!object) return texts;
    auto* list = static_cast<CStrList*>(object.Get());
    for (int32_t i = 1; i <= list->Count(); ++i) {
        TempRef<CStr> text(list->GetAt(i, nullptr));
        // A missing entry still takes up a place. Skipping it would shift the later texts, and
        // their places would no longer match the indices that the printer and bin properties use.
        texts.push_back(text ? text->ToUTF16() : std::u16string());
    }
    return texts;
}

std::u16string TextOf(CObject* source, uint32_t tag) {
    TValue answer;
    if (source->GetProperty(tag, &answer, nullptr, false) < 0) return {};
    TempRef<CStr> text(answer.AcquireStr());
    return text ? text->ToUTF16() : std::u16string();
}

// The 1-based place of the text among the texts (0 when it is not there).
int32_t PlaceOf(const std::vector<std::u16string>& texts, const std::u16string& text) {
    // Where the same text occurs twice, the first place wins.
    const auto at = std::find(texts.begin(), texts.end(), text);
    return at == texts.end() ? 0 : static_cast<int32_t>(at - texts.begin()) + 1;
}

// The cast relies on the class tag passed to FindLoop. The result can be null, and both callers
// test for it.
CPageLoop* PageLoopOf(CPrintJob* job) {
    return static_cast<CPageLoop*>(job->FindLoop(kCPageLoopClassTag));
}

// Guards each use of a place as an index: 0 (nothing chosen) and a place past the end are both
// refused, so place - 1 is a valid index afterwards. With an empty list no place passes.
template <typename T>
bool Chosen(const std::vector<T>& items, int32_t place) {
    return place >= 1 && place <= static_cast<int32_t>(items.size());
}

// The colour modes a printer offers: separations only where it takes PostScript, which carries
// the plates.
std::vector<uint32_t> ColourModesOf(CPrintJob* job) {
    // Colour has to stay first: it is the fallback both when the job's mode is not offered and
    // when a newly chosen printer lacks the mode. The two lists agree in places 1 and 2.
    if (job->IsPostScript()) return {kPrintColour, kPrintGrey, kPrintSeparations};
    return {kPrintColour, kPrintGrey};
}

} // namespace

void ReadPrintDialogFields(CPrintJob* job, TPrintDialogFields* fields) {
    fields->printers = TextsOf(job, kPropPrinterNames);
    fields->printer = PlaceOf(fields->printers, TextOf(job, kPropPrinterName));
    TValue copies;
    // Without a readable value the count already in the structure stays as it was.
    if (job->GetProperty(kPropCopies, &copies, nullptr, false) >= 0 && !copies.IsEmpty())
        fields->copies = copies.GetInt32();
    fields->collated = job->CollatedCopies();
    // These values stand for a job without a page loop.
    fields->allPages = true;
    fields->firstPage = 1;
    fields->lastPage = 1;
    if (CPageLoop* pages = PageLoopOf(job)) {
        // Both ends must be unset to count as all pages; a loop with just one end given is shown
        // as a range.
        fields->allPages =
            pages->FirstPage() == kPageNotGivenFirst && pages->LastPage() == kPageNotGivenLast;
        int16_t first = 1;
        int16_t last = 1;
        pages->AskRange(&first, &last);
        // The first page is raised to 1 before it serves as the lower limit of the last, so the
        // order matters. An answer of 0 to 0 becomes 1 to 1, and 5 to 3 becomes 5 to 5.
        fields->firstPage = std::max<int32_t>(first, 1);
        fields->lastPage = std::max<int32_t>(last, fields->firstPage);
    }
    fields->colourModes = ColourModesOf(job);
    const auto mode =
        std::find(fields->colourModes.begin(), fields->colourModes.end(), job->ColourMode());
    // A mode the printer does not offer, such as separations without PostScript, is shown as place
    // 1. Applying the fields unchanged then sets the job to colour.
    fields->colourMode = mode == fields->colourModes.end()
                             ? 1
                             : static_cast<int32_t>(mode - fields->colourModes.begin()) + 1;
    fields->sources = TextsOf(job, kPropUsableBins);
    fields->source = 0;
    TValue source;
    if (!fields->sources.empty() &&
        job->GetProperty(kPropCurrentBin, &source, nullptr, false) >= 0 && !source.IsEmpty())
        fields->source = source.GetIndex();
    TValue toFile;
    const int32_t status = job->GetProperty(kPropPrintToFile, &toFile, nullptr, false);
    // Only a status of exactly 0 makes the choice available. A positive status still delivers a
    // value to show, but ApplyPrintDialogFields will not change it.
    fields->canChooseFile = status == 0;
    fields->toFile = status >= 0 && !toFile.IsEmpty() && toFile.GetBoolean();
}

// The printer is set before the colour mode and the source, because both of those are compared
// with what the job offers once the printer has changed.
void ApplyPrintDialogFields(CPrintJob* job, const TPrintDialogFields& fields) {
    // Every value is checked before the first one is set.
    IntRangeCheck(1, fields.copies, kMostCopies, 0, kTypeInt32, job);
    if (!fields.allPages) {
        IntRangeCheck(1, fields.firstPage, kLastPossiblePage, 0, kTypeInt16, job);
        // The first page is the lower limit here: for 5 to 3, the 3 is tested against 5 to 32767.
        IntRangeCheck(fields.firstPage, fields.lastPage, kLastPossiblePage, 0, kTypeInt16, job);
    }
    TPrintDialogFields now;
    ReadPrintDialogFields(job, &now);
    if (!fields.colourModes.empty())
        IntRangeCheck(1, fields.colourMode, static_cast<int32_t>(fields.colourModes.size()), 0,
                      kTypeInt32, job);
    // The place names the same printer only while the job still lists the same printers in the
    // same order; if the list has changed since the dialog was filled, the choice is dropped.
    if (Chosen(fields.printers, fields.printer) && fields.printer != now.printer &&
        fields.printers == now.printers) {
        CStr* name =
            CStr::Create(CStr(fields.printers[static_cast<size_t>(fields.printer - 1)].c_str()));
        TValue value(name, kCStrClassTag);
        name->Release();
        job->SetProperty(kPropChoosePrinter, &value, nullptr);
    }
    if (fields.copies != now.copies) {
        const TValue value(kTypeInt32, static_cast<uint32_t>(fields.copies));
        job->SetProperty(kPropCopies, &value, nullptr);
    }
    if (fields.collated != job->CollatedCopies()) {
        const TValue value(kTypeBoolean, fields.collated ? 1u : 0u);
        job->SetProperty(kPropCollatedCopies, &value, nullptr);
    }
    if (Chosen(fields.colourModes, fields.colourMode)) {
        uint32_t chosen = fields.colourModes[static_cast<size_t>(fields.colourMode - 1)];
        // The modes were those of the printer shown when the dialog opened: where another one
        // was chosen above and does not offer the mode (separations without PostScript), the
        // job prints in colour.
        const std::vector<uint32_t> offered = ColourModesOf(job);
        if (std::find(offered.begin(), offered.end(), chosen) == offered.end())
            chosen = offered.front();
        if (chosen != job->ColourMode()) {
            const TValue mode(kTypeEnumeration, chosen);
            job->SetProperty(kPropColourMode, &mode, nullptr);
        }
    }
    // The source among those shown, unless another printer chosen above offers others.
    if (Chosen(fields.sources, fields.source)) {
        // A second read, because the new printer may have brought its own sources and its own
        // current one. The snapshot taken before the changes would compare with the old printer's.
        TPrintDialogFields chosen;
        ReadPrintDialogFields(job, &chosen);
        if (chosen.sources == fields.sources && chosen.source != fields.source) {
            const TValue index(kTypeIndex, static_cast<uint32_t>(fields.source));
            job->SetProperty(kPropCurrentBin, &index, nullptr);
        }
    }
    if (now.canChooseFile && fields.toFile != now.toFile) {
        const TValue toFile(kTypeBoolean, fields.toFile ? 1u : 0u);
        job->SetProperty(kPropPrintToFile, &toFile, nullptr);
    }
    CPageLoop* pages = PageLoopOf(job);
    // Without a page loop there is nowhere to keep a range, so the page fields are dropped.
    if (!pages) return;
    if (fields.allPages) {
        if (now.allPages) return;
        // An empty value at both ends takes the range away.
        const TValue none;
        job->SetProperty(kElemFirstPage, &none, nullptr);
        job->SetProperty(kElemLastPage, &none, nullptr);
        return;
    }
    // Compared with the loop's own ends, since those in the snapshot have been adjusted for
    // display. A job that printed all pages goes on to set the range even if the numbers match the
    // ones shown.
    if (!now.allPages && fields.firstPage == pages->FirstPage() &&
        fields.lastPage == pages->LastPage())
        return;
    // The last page first, so that the loop never holds a range that ends before it begins.
    const TValue last(kTypeInt16, static_cast<uint16_t>(fields.lastPage));
    job->SetProperty(kElemLastPage, &last, nullptr);
    const TValue first(kTypeInt16, static_cast<uint16_t>(fields.firstPage));
    job->SetProperty(kElemFirstPage, &first, nullptr);
}

// The side is not checked: it must be from 0 to kMarginSides - 1.
uint32_t MarginProperty(int32_t side) {
    return kMarginProperties[side];
}

// Decides both which paper dimension limits a margin and which length type it is stored with.
bool MarginAcross(int32_t side) {
    return side == kMarginLeft || side == kMarginRight;
}

void ReadPageSetupFields(CObject* setup, TPageSetupFields* fields) {
    fields->papers = TextsOf(setup, kPropUsablePapers);
    fields->paper = 0;
    TValue paper;
    if (!fields->papers.empty() &&
        setup->GetProperty(kPropCurrentPaper, &paper, nullptr, false) >= 0 && !paper.IsEmpty())
        fields->paper = paper.GetIndex();
    TValue direction;
    // Turning is ruled out only by a direction that can be read and is 0; a missing or empty one
    // leaves it possible.
    fields->canTurn =
        !(setup->GetProperty(kPropLandscapeDirection, &direction, nullptr, false) >= 0 &&
          !direction.IsEmpty() && direction.GetInt16() == 0);
    TValue landscape;
    fields->landscape = setup->GetProperty(kPropLandscape, &landscape, nullptr, false) >= 0 &&
                        !landscape.IsEmpty() && landscape.GetBoolean();
    TValue scale;
    fields->scalePercent = 100;
    if (setup->GetProperty(kPropScale, &scale, nullptr, false) >= 0 && !scale.IsEmpty())
        fields->scalePercent = PercentOfScale(scale.GetFixed());
    for (int32_t side = 0; side < kMarginSides; ++side) {
        TValue margin;
        fields->margins[side] =
            setup->GetProperty(MarginProperty(side), &margin, nullptr, false) >= 0 &&
                    !margin.IsEmpty()
                ? ReadLengthValue(&margin)
                : 0;
    }
    TValue width, height;
    // An unknown dimension is 0, which ApplyPageSetupFields takes as no upper limit for the
    // margins.
    fields->paperWidth =
        setup->GetProperty(kPropPaperWidth, &width, nullptr, false) >= 0 && !width.IsEmpty()
            ? ReadLengthValue(&width)
            : 0;
    fields->paperHeight =
        setup->GetProperty(kPropPaperHeight, &height, nullptr, false) >= 0 && !height.IsEmpty()
            ? ReadLengthValue(&height)
            : 0;
}

// As with the print dialog, all range checks come before the first property is set.
void ApplyPageSetupFields(CObject* setup, const TPageSetupFields& fields) {
    IntRangeCheck(kLeastScalePercent, fields.scalePercent, kMostScalePercent, 0, kTypeInt32, setup);
    TPageSetupFields now;
    ReadPageSetupFields(setup, &now);
    // The margins are checked against the paper shown, turned as the orientation chosen turns
    // it.
    const bool turning = now.canTurn && fields.landscape != now.landscape;
    // Paper of 612 by 792 points that is being turned is checked as 792 wide and 612 high.
    const int32_t width = turning ? now.paperHeight : now.paperWidth;
    const int32_t height = turning ? now.paperWidth : now.paperHeight;
    for (int32_t side = 0; side < kMarginSides; ++side) {
        const bool across = MarginAcross(side);
        const int32_t paper = across ? width : height;
        const int32_t other =
            fields.margins[across ? (side == kMarginLeft ? kMarginRight : kMarginLeft)
                                  : (side == kMarginTop ? kMarginBottom : kMarginTop)];
        // The opposite margin and one inch are taken off the paper. With 612 points across and a
        // right margin of 36, the left may be at most 612 - 36 - 72 = 504. If the opposite margin
        // leaves no room, the limit is 0 instead of a negative number.
        const int32_t most = paper > 0 ? std::max(0, paper - other - kLeastPrintedSide) : INT32_MAX;
        IntRangeCheck(0, fields.margins[side], most, 0,
                      across ? kTypeHorizontalLength : kTypeVerticalLength, setup);
    }
    if (Chosen(fields.papers, fields.paper) && fields.paper != now.paper &&
        fields.papers == now.papers) {
        const TValue index(kTypeIndex, static_cast<uint32_t>(fields.paper));
        setup->SetProperty(kPropCurrentPaper, &index, nullptr);
    }
    if (now.canTurn && fields.landscape != now.landscape) {
        const TValue turned(kTypeBoolean, fields.landscape ? 1u : 0u);
        setup->SetProperty(kPropLandscape, &turned, nullptr);
    }
    // Compared in whole percent, so a stored scale that lies between two percentages is not
    // rounded when the user leaves the field alone.
    if (fields.scalePercent != now.scalePercent) {
        const TValue scale(kTypePrintScale,
                           static_cast<uint32_t>(ScaleOfPercent(fields.scalePercent)));
        setup->SetProperty(kPropScale, &scale, nullptr);
    }
    // The margins as the paper shows them now (the orientation above may have turned it).
    for (int32_t side = 0; side < kMarginSides; ++side) {
        if (fields.margins[side] == now.margins[side]) continue;
        const TValue margin(MarginAcross(side) ? kTypeHorizontalLength : kTypeVerticalLength,
                            static_cast<uint32_t>(fields.margins[side]));
        setup->SetProperty(MarginProperty(side), &margin, nullptr);
    }
}

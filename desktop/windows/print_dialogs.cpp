#include "desktop/windows/print_dialogs.h"

#include "components/commands/print_props_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/kernel/resource_spec.h"
#include "core/resources/resource_dict.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "components/styles/field_lengths.h"
#include "desktop/windows/dialog_texts.h"
#include "desktop/windows/modal_window.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"
#include "print/loops/spot_sep_loop.h"
#include "print/win/print_dialog_fields.h"
#include "print/win/win_page_setup_handler.h"
#include "print/win/win_print_job.h"
#include "storage/documents/document.h"
#include "storage/documents/measure_kind_units.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The print dialog's template (its key is the job's class) and the places of its parts: the
// printer's pop-up, the copies, whether they are collated, which pages (radio buttons) and the
// range's first and last page.
constexpr uint32_t kPrintDialog = kCWinPrintJobClassTag;
constexpr uint32_t kViewPrinter = kPropChoosePrinter;
constexpr uint32_t kViewCopies = kPropCopies;
constexpr uint32_t kViewCollated = kPropCollatedCopies;
constexpr uint32_t kViewWhichPages = 0x323057;
constexpr uint32_t kViewFirstPage = 0x868AA;
constexpr uint32_t kViewLastPage = 0x868BA;
// How colour prints (a pop-up menu in the place of its static text) and whether to a file.
constexpr uint32_t kViewColourMode = 0x323157;
constexpr uint32_t kViewToFile = kPropPrintToFile;
// The print dialog's button that shows the separations, and its answer.
constexpr uint32_t kViewSeparations = 0x323167;
constexpr int32_t kAnswerSeparations = 3;
constexpr int32_t kTextSeparationsButton = 13;
// The page setup's parts: the paper's pop-up, the orientation (radio buttons), the scale.
constexpr uint32_t kViewPaper = kPropCurrentPaper;
constexpr uint32_t kViewOrientation = kPropLandscape;
constexpr uint32_t kViewScale = kPropScale;
// The page setup's button that shows the printer's own settings, and its answer.
constexpr uint32_t kViewPrinterSettings = 0x332147;
constexpr int32_t kAnswerPrinterSettings = 3;
constexpr uint32_t kViewScreenSettings = 0x332157;
constexpr int32_t kAnswerScreenSettings = 4;

// The dialogs' texts: the print dialog's labels with the choices of its pages, the page setup's
// title and labels with its orientations.
constexpr int16_t kPrintDialogTexts = 785;
constexpr int16_t kPageSetupTexts = 786;
constexpr TDialogText kPrintLabels[] = {{0x323107, 1}, {0x323117, 2}, {0x323127, 3},
                                        {0x323137, 4}, {0x323147, 8}, {0x323177, 14}};
// The paper source's pop-up menu and its label.
constexpr uint32_t kViewSource = kPropCurrentBin;
constexpr uint32_t kViewSourceLabel = 0x323177;
constexpr int32_t kTextCollate = 5;
constexpr int32_t kTextAllPages = 6;
constexpr int32_t kTextPagesFrom = 7;
constexpr int32_t kTextToFile = 9;
// The names of the colour modes, in the order of the modes' own names.
struct TColourModeText {
    uint32_t mode;
    int32_t text;
};
constexpr TColourModeText kColourModeTexts[] = {
    {kPrintColour, 10}, {kPrintGrey, 11}, {kPrintSeparations, 12}};
constexpr TDialogText kPageSetupLabels[] = {{0x332107, 2},  {0x332117, 3},  {0x332127, 4},
                                            {0x332137, 5},  {0x332167, 9},  {0x332177, 10},
                                            {0x332187, 11}, {0x332197, 12}, {0x3321A7, 13}};
constexpr int32_t kTextPageSetupTitle = 1;
constexpr int32_t kTextPortrait = 6;
constexpr int32_t kTextLandscape = 7;
constexpr int32_t kTextPrinterSettings = 8;
// The choices of the radio buttons, from 1.
constexpr int32_t kChoiceAllPages = 1;
constexpr int32_t kChoiceRange = 2;
constexpr int32_t kChoicePortrait = 1;
constexpr int32_t kChoiceLandscape = 2;
// The screen settings' texts: the title, the labels and units, the kinds, the page setup's
// button.
constexpr int16_t kScreenTexts = 917;
constexpr TDialogText kScreenLabels[] = {{0x14B0107, 2}, {0x14B0117, 3}, {0x14B0127, 4},
                                         {0x14B0137, 5}, {0x14B0147, 6}, {0x14B0157, 7},
                                         {0x14B0167, 8}, {0x14B0177, 9}, {0x14B0187, 9}};
constexpr int32_t kTextScreenTitle = 1;
constexpr int32_t kTextFirstKind = 10;
constexpr int32_t kTextScreenButton = 13;
// The screen kinds in the order of the pop-up menu: the printer's own, round dots, lines.
constexpr uint32_t kScreenKinds[] = {0x43507373, 0x43506474, 0x43506C6E};
// Larger margins than this (points) are no margins of any paper.
constexpr double kMostMarginPoints = 30000;
// How often a dialog whose values the job refuses is asked again before the refusal stands.
constexpr int32_t kMostAsks = 8;
// The separations window: its texts ('Str#' 2150), the screen set's pop-up and its label, the
// columns' headings, the rows (whether the plate prints, its angle and frequency) and the two
// choices of plates.
constexpr uint32_t kSeparationsWindow = 0x23D8F7;
constexpr int16_t kSeparationTexts = 2150;
constexpr int32_t kTextSeparationsTitle = 1;
constexpr int32_t kTextPrinterScreens = 3;
constexpr uint32_t kViewScreenSet = 0x23D82A;
constexpr TDialogText kSeparationLabels[] = {
    {0x23D8E7, 2}, {0x23D9F7, 4}, {0x23DA07, 5}, {0x23DA17, 6}};
struct TPlateRow {
    uint32_t printed, angle, frequency;
};
constexpr TPlateRow kPlateRows[] = {{0x23D907, 0x23D917, 0x23D927}, {0x23D937, 0x23D947, 0x23D957},
                                    {0x23D967, 0x23D977, 0x23D987}, {0x23D997, 0x23D9A7, 0x23D9B7},
                                    {0x23D9C7, 0x23D9D7, 0x23D9E7}, {0x23DA27, 0x23DA37, 0x23DA47},
                                    {0x23DA57, 0x23DA67, 0x23DA77}, {0x23DA87, 0x23DA97, 0x23DAA7}};
constexpr uint32_t kViewProcessOnly = 0x23E007;
constexpr uint32_t kViewBlackAndSpots = 0x23E017;
constexpr int32_t kTextProcessOnly = 7;
constexpr int32_t kTextBlackAndSpots = 8;
// The buttons that page through plates past a page of rows, and their answers.
constexpr uint32_t kViewEarlierPlates = 0x23E027;
constexpr uint32_t kViewMorePlates = 0x23E037;
constexpr int32_t kAnswerEarlierPlates = 5;
constexpr int32_t kAnswerMorePlates = 6;
constexpr int32_t kTextEarlierPlates = 9;
constexpr int32_t kTextMorePlates = 10;
// The finest and the coarsest screen a plate may ask for, in lines per inch.
constexpr double kLeastScreenFrequency = 1;
constexpr double kMostScreenFrequency = 1000;

std::u16string Text(int16_t list, int32_t entry) {
    CStr text;
    ResGetString(entry, list, nullptr, &text);
    return text.ToUTF16();
}

std::u16string NumberText(int32_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// The 16.16 fixed of a field holding a number in the dialog's unit: `perUnit` fixed units make
// one. Text that is no number is refused.
int32_t FixedOfField(TRecord* record, uint32_t tag, double perUnit) {
    double n = 0;
    if (!TypedDecimal(RecordField(record, tag), &n)) ThrowError(kStatusBadParameter);
    return static_cast<int32_t>(std::lround(n * perUnit));
}

void SetCommandNumber(CPrintPropsCommand* command, uint32_t tag, int32_t number) {
    const TValue value(kTypeUInt32, static_cast<uint32_t>(number));
    const int32_t status = command->SetProperty(tag, &value, nullptr);
    if (status < 0) ThrowError(status);
}

// A refusal of the values asked is told to the user; a cancellation passes on.
void TellRefusal(CException* refusal) {
    if (refusal->IsA(kCCancelExceptionClassTag)) throw refusal;
    refusal->ErrorAlert(nullptr, 0);
    refusal->Release();
}

} // namespace

bool AskPrintDialog(uint32_t question, CObject* asker) {
    if (question != kPrintDialog || !CObject::IsA(asker, kCPrintJobClassTag)) return false;
    auto* job = static_cast<CPrintJob*>(asker);
    TPrintDialogFields fields;
    ReadPrintDialogFields(job, &fields);
    std::vector<std::u16string> colourModeNames;
    for (const uint32_t mode : fields.colourModes)
        for (const TColourModeText& name : kColourModeTexts)
            if (name.mode == mode) colourModeNames.push_back(Text(kPrintDialogTexts, name.text));
    const std::function<void(CWindow*)> prepare = [&fields](CWindow* window) {
        SetDialogTexts(window, kPrintDialogTexts, nullptr, kPrintLabels, std::size(kPrintLabels));
        const auto titled = [window](uint32_t tag, int32_t text) {
            CView* box = window->FindSubViewWithTag(tag, nullptr, 0);
            if (!box || !box->IsA(kCControlClassTag)) return static_cast<CControl*>(nullptr);
            auto* control = static_cast<CControl*>(box);
            control->SetTitle(CStr(Text(kPrintDialogTexts, text).c_str()));
            return control;
        };
        titled(kViewCollated, kTextCollate);
        // Separations are offered only where the printer can print them.
        if (CControl* separations = titled(kViewSeparations, kTextSeparationsButton);
            separations && std::find(fields.colourModes.begin(), fields.colourModes.end(),
                                     kPrintSeparations) == fields.colourModes.end())
            if (CView* above = separations->SuperView())
                above->RemoveSubView(separations, kRemoveForDisposal);
        // A printer that names no paper sources offers no choice of one.
        if (fields.sources.empty())
            for (const uint32_t tag : {kViewSource, kViewSourceLabel})
                if (CView* view = window->FindSubViewWithTag(tag, nullptr, 0))
                    if (CView* above = view->SuperView())
                        above->RemoveSubView(view, kRemoveForDisposal);
        // A printer that prints only to a file shows the box ticked and unavailable.
        if (CControl* toFile = titled(kViewToFile, kTextToFile); toFile && !fields.canChooseFile)
            toFile->SetControlFlags(toFile->ControlFlags() | kControlUnavailable);
    };
    // The separations' choices confirmed on the way are kept with the document when it prints.
    bool separationsChosen = false;
    // Trips to the separations and back are no refusals: only refusals count.
    for (int32_t refusals = 0;;) {
        TRecord answers;
        PutRecordField(&answers, kViewCopies, NumberText(fields.copies));
        PutRecordField(&answers, kViewFirstPage, NumberText(fields.firstPage));
        PutRecordField(&answers, kViewLastPage, NumberText(fields.lastPage));
        const TValue collated(kTypeBoolean, fields.collated ? 1u : 0u);
        answers.SetElement(kViewCollated, const_cast<TValue*>(&collated), true);
        const TValue toFile(kTypeBoolean, fields.toFile ? 1u : 0u);
        answers.SetElement(kViewToFile, const_cast<TValue*>(&toFile), true);
        std::vector<TModalChoice> choices(4);
        choices[0].tag = kViewPrinter;
        choices[0].choices = fields.printers;
        choices[0].chosen = fields.printer;
        choices[1].tag = kViewWhichPages;
        choices[1].choices = {Text(kPrintDialogTexts, kTextAllPages),
                              Text(kPrintDialogTexts, kTextPagesFrom)};
        choices[1].chosen = fields.allPages ? kChoiceAllPages : kChoiceRange;
        choices[1].radio = true;
        choices[2].tag = kViewColourMode;
        choices[2].choices = colourModeNames;
        choices[2].chosen = fields.colourMode;
        choices[3].tag = kViewSource;
        choices[3].choices = fields.sources;
        choices[3].chosen = fields.source;
        const int32_t answer =
            AskWithWindow(kPrintDialog, nullptr, job, &answers, &choices, &prepare);
        if (answer == kModalCancelAnswer) Cancel();
        fields.printer = choices[0].chosen;
        fields.allPages = choices[1].chosen != kChoiceRange;
        fields.copies = TypedNumber(RecordField(&answers, kViewCopies), INT32_MAX);
        fields.collated = RecordBoolean(&answers, kViewCollated);
        fields.colourMode = choices[2].chosen;
        fields.source = choices[3].chosen;
        if (fields.canChooseFile) fields.toFile = RecordBoolean(&answers, kViewToFile);
        fields.firstPage = TypedNumber(RecordField(&answers, kViewFirstPage), INT32_MAX);
        fields.lastPage = TypedNumber(RecordField(&answers, kViewLastPage), INT32_MAX);
        const int32_t modeShown = fields.colourMode;
        if (answer == kAnswerSeparations) {
            // The separations are those of the job's separation loop: the colour prints so.
            const auto mode =
                std::find(fields.colourModes.begin(), fields.colourModes.end(), kPrintSeparations);
            if (mode != fields.colourModes.end())
                fields.colourMode = static_cast<int32_t>(mode - fields.colourModes.begin()) + 1;
        }
        bool separationsCancelled = false;
        try {
            ApplyPrintDialogFields(job, fields);
            CPrintLoop* loop = job->FindLoop(kCSpotSepLoopClassTag);
            if (answer != kAnswerSeparations) {
                if (separationsChosen && loop) static_cast<CSpotSepLoop*>(loop)->StoreChoices();
                return true;
            }
            if (loop) {
                RunSeparations(static_cast<CSpotSepLoop*>(loop));
                separationsChosen = true;
            }
        } catch (CException* refusal) {
            if (!refusal->IsA(kCCancelExceptionClassTag)) {
                if (++refusals >= kMostAsks) throw;
                TellRefusal(refusal);
                continue;
            }
            refusal->Release(); // the separations' Cancel: back to the print dialog
            separationsCancelled = true;
        }
        // The separations' Cancel changes nothing: the job prints in the colour mode the
        // dialog showed.
        if (separationsCancelled && fields.colourMode != modeShown) {
            fields.colourMode = modeShown;
            ApplyPrintDialogFields(job, fields);
        }
    }
}

void RunSeparations(CSpotSepLoop* loop) {
    if (!loop) return;
    TempRef<CSpotSepLoop> held(loop);
    loop->AddRef();
    const std::vector<CSpotSepLoop::TPlate> plates = loop->Candidates();
    const size_t rowsShown = std::size(kPlateRows);
    // The choices of every plate as the window has them so far (its pages of rows change them),
    // and the screen texts each row showed, which tell a screen the user typed.
    std::vector<TPlateSetting> settings(plates.size());
    std::vector<std::u16string> angles(plates.size()), frequencies(plates.size());
    for (size_t p = 0; p < plates.size(); ++p) {
        settings[p].name = plates[p].name;
        for (const TPlateSetting& before : loop->PlateSettings())
            if (before.name == plates[p].name) {
                settings[p].printed = before.printed;
                settings[p].angle = before.angle;
                settings[p].frequency = before.frequency;
            }
        TPlateScreen screen;
        const bool has = loop->ScreenOf(plates[p], &screen);
        angles[p] = has ? DecimalFieldText(screen.angle) : std::u16string();
        frequencies[p] = has ? DecimalFieldText(screen.frequency) : std::u16string();
    }
    TRecord answers;
    std::vector<TModalChoice> choices(1);
    choices[0].tag = kViewScreenSet;
    choices[0].choices.push_back(Text(kSeparationTexts, kTextPrinterScreens));
    for (const TScreenSet& set : loop->ScreenSets())
        choices[0].choices.push_back(std::u16string(set.name.begin(), set.name.end()));
    choices[0].chosen = loop->ChosenScreenSet() + 1;
    const TValue processOnly(kTypeBoolean, loop->ProcessOnly() ? 1u : 0u);
    answers.SetElement(kViewProcessOnly, const_cast<TValue*>(&processOnly), true);
    const TValue blackAndSpots(kTypeBoolean, loop->BlackAndSpotsOnly() ? 1u : 0u);
    answers.SetElement(kViewBlackAndSpots, const_cast<TValue*>(&blackAndSpots), true);
    // The window shows the plates a page of rows at a time, from `first` on.
    size_t first = 0;
    const auto shownHere = [&]() { return std::min(rowsShown, plates.size() - first); };
    const auto fill = [&]() {
        for (size_t i = 0; i < shownHere(); ++i) {
            const size_t p = first + i;
            const TValue on(kTypeBoolean, settings[p].printed ? 1u : 0u);
            answers.SetElement(kPlateRows[i].printed, const_cast<TValue*>(&on), true);
            PutRecordField(&answers, kPlateRows[i].angle, angles[p]);
            PutRecordField(&answers, kPlateRows[i].frequency, frequencies[p]);
        }
    };
    const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
        window->SetTitle(CStr(Text(kSeparationTexts, kTextSeparationsTitle).c_str()));
        SetDialogTexts(window, kSeparationTexts, nullptr, kSeparationLabels,
                       std::size(kSeparationLabels));
        const size_t shown = shownHere();
        for (size_t i = 0; i < rowsShown; ++i) {
            for (const uint32_t tag :
                 {kPlateRows[i].printed, kPlateRows[i].angle, kPlateRows[i].frequency}) {
                CView* view = window->FindSubViewWithTag(tag, nullptr, 0);
                if (!view) continue;
                if (i >= shown) {
                    if (CView* above = view->SuperView())
                        above->RemoveSubView(view, kRemoveForDisposal);
                } else if (tag == kPlateRows[i].printed && view->IsA(kCControlClassTag)) {
                    static_cast<CControl*>(view)->SetTitle(CStr(plates[first + i].name.c_str()));
                }
            }
        }
        for (const auto& [tag, text] : {std::pair{kViewProcessOnly, kTextProcessOnly},
                                        std::pair{kViewBlackAndSpots, kTextBlackAndSpots},
                                        std::pair{kViewEarlierPlates, kTextEarlierPlates},
                                        std::pair{kViewMorePlates, kTextMorePlates}}) {
            CView* box = window->FindSubViewWithTag(tag, nullptr, 0);
            if (box && box->IsA(kCControlClassTag))
                static_cast<CControl*>(box)->SetTitle(CStr(Text(kSeparationTexts, text).c_str()));
        }
        // The buttons that page through the plates where there are more than a page holds.
        const bool earlier = first > 0;
        const bool more = first + rowsShown < plates.size();
        for (const auto& [tag, offered] :
             {std::pair{kViewEarlierPlates, earlier}, std::pair{kViewMorePlates, more}})
            if (!offered)
                if (CView* button = window->FindSubViewWithTag(tag, nullptr, 0))
                    if (CView* above = button->SuperView())
                        above->RemoveSubView(button, kRemoveForDisposal);
    };
    fill();
    for (int32_t refusals = 0;;) {
        const int32_t answer =
            AskWithWindow(kSeparationsWindow, nullptr, loop, &answers, &choices, &prepare);
        if (answer == kModalCancelAnswer) Cancel();
        try {
            // A screen is the user's own where its fields were changed; both must then be
            // numbers, the frequency a sensible one. The page's rows are read before another
            // page shows.
            std::vector<TPlateSetting> page;
            for (size_t i = 0; i < shownHere(); ++i) {
                const size_t p = first + i;
                TPlateSetting setting = settings[p];
                setting.printed = RecordBoolean(&answers, kPlateRows[i].printed);
                const std::u16string angle = RecordField(&answers, kPlateRows[i].angle);
                const std::u16string frequency = RecordField(&answers, kPlateRows[i].frequency);
                if (angle != angles[p] || frequency != frequencies[p]) {
                    if (!TypedDecimal(angle, &setting.angle) ||
                        !TypedDecimal(frequency, &setting.frequency) ||
                        setting.frequency < kLeastScreenFrequency ||
                        setting.frequency > kMostScreenFrequency || setting.angle < -360 ||
                        setting.angle > 360)
                        ThrowError(kStatusBadParameter);
                }
                page.push_back(setting);
            }
            for (size_t i = 0; i < page.size(); ++i) {
                settings[first + i] = page[i];
                angles[first + i] = RecordField(&answers, kPlateRows[i].angle);
                frequencies[first + i] = RecordField(&answers, kPlateRows[i].frequency);
            }
        } catch (CException* refusal) {
            if (++refusals >= kMostAsks) throw;
            TellRefusal(refusal);
            continue; // the same page again
        }
        if (answer == kAnswerEarlierPlates || answer == kAnswerMorePlates) {
            if (answer == kAnswerMorePlates && first + rowsShown < plates.size())
                first += rowsShown;
            else if (answer == kAnswerEarlierPlates)
                first = first >= rowsShown ? first - rowsShown : 0;
            fill();
            continue;
        }
        const bool processOnlyChosen = RecordBoolean(&answers, kViewProcessOnly);
        const bool blackAndSpotsChosen =
            !processOnlyChosen && RecordBoolean(&answers, kViewBlackAndSpots);
        loop->ChooseScreenSet(choices[0].chosen - 1);
        const TValue processValue(kTypeBoolean, processOnlyChosen ? 1u : 0u);
        loop->SetProperty(kPropSepProcessOnly, &processValue, nullptr);
        const TValue blackValue(kTypeBoolean, blackAndSpotsChosen ? 1u : 0u);
        loop->SetProperty(kPropSepBlackAndSpotsOnly, &blackValue, nullptr);
        // The choices of plates the window does not show (left out by the two boxes) stay as
        // they were.
        loop->UpdatePlateSettings(plates, settings);
        return;
    }
}

void RunPageSetup(CPrintHandler* printHandler, CObject* screenTarget) {
    if (!printHandler) return;
    TempRef<CPrintHandler> heldHandler(printHandler);
    printHandler->AddRef();
    TempRef<CWindow> held; // the first window, whose aggregate holds the page-setup handler
    CWinPageSetupHandler* setup = nullptr;
    TPageSetupFields fields;
    TRecord answers;
    std::vector<TModalChoice> choices(2);
    // The margins show in the document's units; what the user left as shown stays as it was.
    CObject* unitContext = printHandler->PrintedDocument();
    if (!unitContext) unitContext = printHandler;
    const auto marginKind = [](int32_t side) {
        return MarginAcross(side) ? kMeasureHorizontalSize : kMeasureVerticalSize;
    };
    std::u16string marginTexts[kMarginSides];
    // The margins the user has typed into (the others stay as the page setup turns them).
    bool marginTyped[kMarginSides] = {};
    // The fields of the page setup with what the window shows: its choices, its scale and the
    // margins typed. A margin that is no length is refused when `strict`, else left as it is.
    const auto shownFields = [&](const std::function<int32_t(uint32_t)>& choiceShown,
                                 const std::function<std::u16string(uint32_t)>& textShown,
                                 bool strict, TPageSetupFields* out) {
        ReadPageSetupFields(setup, out);
        if (const int32_t paper = choiceShown(kViewPaper)) out->paper = paper;
        if (const int32_t turn = choiceShown(kViewOrientation); turn && out->canTurn)
            out->landscape = turn == kChoiceLandscape;
        out->scalePercent = TypedNumber(textShown(kViewScale), INT32_MAX);
        for (int32_t side = 0; side < kMarginSides; ++side) {
            const std::u16string typed = textShown(MarginProperty(side));
            if (typed != marginTexts[side]) marginTyped[side] = true;
            if (!marginTyped[side]) continue;
            double points = 0;
            if (ParseDocumentLength(unitContext, marginKind(side), typed, &points) &&
                std::fabs(points) < kMostMarginPoints)
                out->margins[side] = static_cast<int32_t>(std::lround(points * 65536.0));
            else if (strict)
                ThrowError(kStatusBadParameter);
        }
    };
    const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
        const CStr title(Text(kPageSetupTexts, kTextPageSetupTitle).c_str());
        window->SetTitle(title);
        SetDialogTexts(window, kPageSetupTexts, nullptr, kPageSetupLabels,
                       std::size(kPageSetupLabels));
        CView* settings = window->FindSubViewWithTag(kViewPrinterSettings, nullptr, 0);
        if (settings && settings->IsA(kCControlClassTag))
            static_cast<CControl*>(settings)->SetTitle(
                CStr(Text(kPageSetupTexts, kTextPrinterSettings).c_str()));
        CView* screen = window->FindSubViewWithTag(kViewScreenSettings, nullptr, 0);
        if (screen && screen->IsA(kCControlClassTag))
            static_cast<CControl*>(screen)->SetTitle(
                CStr(Text(kScreenTexts, kTextScreenButton).c_str()));
        if (!setup) {
            window->AddRef();
            held.Attach(window);
            // The page-setup handler finds the print handler as the window's target (the
            // record the fields edit is no target of theirs).
            window->SetTargetAndMessage(printHandler, 0, 0);
            setup = new CWinPageSetupHandler(nullptr, window);
            setup->Release(); // the creation reference counts on the window's aggregate
            setup->ViewShown(true);
            // The window's OK would confirm the page setup before the answers reach it: the
            // answers are set first, and the page setup then confirmed, once the window ended.
            window->RemoveDelayedCommand(setup);
        }
        ReadPageSetupFields(setup, &fields);
        PutRecordField(&answers, kViewScale, NumberText(fields.scalePercent));
        for (int32_t side = 0; side < kMarginSides; ++side) {
            marginTexts[side] =
                DocumentLengthText(unitContext, marginKind(side), fields.margins[side] / 65536.0);
            marginTyped[side] = false;
            PutRecordField(&answers, MarginProperty(side), marginTexts[side]);
        }
        // Each choice the user makes goes to the page setup at once, so that the preview of a
        // layout's page follows it; what the page setup refuses is told at OK.
        SetModalChangeAction(window, [&](CWindow* shown) {
            if (!setup || !setup->PrintHandler()) return;
            TPageSetupFields now;
            shownFields([shown](uint32_t tag) { return ModalChoiceShown(shown, tag); },
                        [shown](uint32_t tag) { return ModalFieldText(shown, tag); }, false, &now);
            if (now.scalePercent < 0) return; // a scale still being typed
            ApplyPageSetupFields(setup, now);
        });
        choices[0].tag = kViewPaper;
        choices[0].choices = fields.papers;
        choices[0].chosen = fields.paper;
        choices[1].tag = kViewOrientation;
        // A printer that prints no turned pages offers no choice.
        choices[1].choices.clear();
        if (fields.canTurn)
            choices[1].choices = {Text(kPageSetupTexts, kTextPortrait),
                                  Text(kPageSetupTexts, kTextLandscape)};
        choices[1].chosen = fields.landscape ? kChoiceLandscape : kChoicePortrait;
        choices[1].radio = true;
    };
    // However the window ends, a page setup not confirmed ends its use of the print handler
    // with nothing saved.
    struct TEndUnconfirmed {
        CWinPageSetupHandler*& setup;
        ~TEndUnconfirmed() {
            if (!setup || !setup->PrintHandler()) return;
            try {
                setup->ViewShown(false);
            } catch (CException* e) {
                e->Release();
            }
        }
    } unconfirmed{setup};
    // A print handler may name a page setup window of its own (a layout's shows how its pages
    // lie on the sheets); the resource dictionary must hold it.
    uint32_t window = kPageSetupWindow;
    TResSpec found;
    if (TValue own;
        printHandler->GetProperty(kPropSetupDialogTemplate, &own, nullptr, false) >= 0 &&
        own.typeId == kTypeTag && own.payload &&
        TResourceDict::Get(static_cast<uint32_t>(own.payload), &found) != 0)
        window = static_cast<uint32_t>(own.payload);
    for (int32_t asked = 1;; ++asked) {
        const int32_t answer =
            AskWithWindow(window, nullptr, printHandler, &answers, &choices, &prepare);
        if (!setup || !setup->PrintHandler() || answer == kModalCancelAnswer) return;
        try {
            // What the window ended with, over the page setup as the choices made on the way
            // left it.
            shownFields(
                [&choices](uint32_t tag) {
                    for (const TModalChoice& choice : choices)
                        if (choice.tag == tag) return choice.chosen;
                    return 0;
                },
                [&answers](uint32_t tag) { return RecordField(&answers, tag); }, true, &fields);
            ApplyPageSetupFields(setup, fields);
        } catch (CException* refusal) {
            if (asked >= kMostAsks) throw;
            TellRefusal(refusal);
            continue; // asked again with what the job holds
        }
        if (answer == kAnswerScreenSettings) {
            // The screen settings, then the page setup again.
            try {
                RunScreenSettings(screenTarget);
            } catch (CException* e) {
                if (e->IsA(kCCancelExceptionClassTag))
                    e->Release();
                else
                    TellRefusal(e);
            }
            continue;
        }
        if (answer != kAnswerPrinterSettings) break;
        // The printer's own settings, then the page setup again as they left it.
        try {
            setup->DoAdvancedProps(nullptr);
        } catch (CException* e) {
            if (e->IsA(kCCancelExceptionClassTag))
                e->Release();
            else
                TellRefusal(e);
        }
    }
    setup->ApplyPageSetup(nullptr);
}

// Angles show in degrees (the value is a fraction of a turn), frequencies in lines per inch (the
// value counts lines per centimetre), limits in percent.
void RunScreenSettings(CObject* target) {
    if (!target) return;
    constexpr double kFixedOne = 65536.0;
    constexpr double kPerDegree = kFixedOne / 360.0;
    constexpr double kPerLinePerInch = kFixedOne / 2.54;
    constexpr double kPerPercent = kFixedOne / 100.0;
    TempRef<CPrintPropsCommand> command(new CPrintPropsCommand(target, 0, nullptr, 0));
    command->SetTarget(target, nullptr, 0);
    command->Setup(nullptr, 0);
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        window->SetTitle(CStr(Text(kScreenTexts, kTextScreenTitle).c_str()));
        SetDialogTexts(window, kScreenTexts, nullptr, kScreenLabels, std::size(kScreenLabels));
    };
    std::vector<TModalChoice> choices(1);
    choices[0].tag = kPropPrintScreenKind;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kScreenKinds)); ++i)
        choices[0].choices.push_back(Text(kScreenTexts, kTextFirstKind + i));
    for (int32_t asked = 1;; ++asked) {
        const CPrintPropsCommand::TSettings& shown = command->Shown();
        choices[0].chosen = 1;
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(kScreenKinds)); ++i)
            if (kScreenKinds[i] == shown.kind) choices[0].chosen = i + 1;
        TRecord answers;
        PutRecordField(&answers, kPropPrintScreenAngle, DecimalFieldText(shown.angle / kPerDegree));
        PutRecordField(&answers, kPropPrintScreenFrequency,
                       DecimalFieldText(shown.frequency / kPerLinePerInch));
        PutRecordField(&answers, kPropPrintLowerLimit, DecimalFieldText(shown.lower / kPerPercent));
        PutRecordField(&answers, kPropPrintUpperLimit, DecimalFieldText(shown.upper / kPerPercent));
        if (AskWithWindow(kScreenSettingsWindow, nullptr, target, &answers, &choices, &prepare) ==
            kModalCancelAnswer)
            return;
        try {
            const int32_t chosen = choices[0].chosen;
            const uint32_t kind =
                chosen >= 1 && chosen <= 3 ? kScreenKinds[chosen - 1] : kScreenKinds[0];
            const int32_t angle = FixedOfField(&answers, kPropPrintScreenAngle, kPerDegree);
            const int32_t frequency =
                FixedOfField(&answers, kPropPrintScreenFrequency, kPerLinePerInch);
            const int32_t lower = FixedOfField(&answers, kPropPrintLowerLimit, kPerPercent);
            const int32_t upper = FixedOfField(&answers, kPropPrintUpperLimit, kPerPercent);
            if (!command->TakeOver()) {
                if (shown.hasScreen) {
                    // The angle and the frequency apply to a screen of the program's own.
                    if (kind != kScreenKinds[0]) {
                        SetCommandNumber(command.Get(), kPropPrintScreenKind,
                                         static_cast<int32_t>(kind));
                        SetCommandNumber(command.Get(), kPropPrintScreenAngle, angle);
                        SetCommandNumber(command.Get(), kPropPrintScreenFrequency, frequency);
                    } else {
                        SetCommandNumber(command.Get(), kPropPrintScreenKind,
                                         static_cast<int32_t>(kind));
                    }
                }
                if (shown.hasLimits) {
                    // Set in the order that keeps the limits in order on the way.
                    if (lower > shown.upper) {
                        SetCommandNumber(command.Get(), kPropPrintUpperLimit, upper);
                        SetCommandNumber(command.Get(), kPropPrintLowerLimit, lower);
                    } else {
                        SetCommandNumber(command.Get(), kPropPrintLowerLimit, lower);
                        SetCommandNumber(command.Get(), kPropPrintUpperLimit, upper);
                    }
                }
            }
            command->Perform(nullptr, nullptr, 0, kPerformPrintProps);
            return;
        } catch (CException* refusal) {
            if (asked >= kMostAsks) throw;
            TellRefusal(refusal);
        }
    }
}

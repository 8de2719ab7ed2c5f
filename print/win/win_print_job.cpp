/*
 * Keeps a print job and the device mode of its Windows printer in step. The mode passes through
 * three stages: recordDevMode comes from the document, jobDevMode is what the dialogs change and
 * printDevMode is what the output uses; DevMode picks the latest valid one. Changes to paper,
 * source or orientation are written into the mode, and UpdateFromDevMode reads them back into the
 * job with the printer's margins. Paper and source lists are read once and must be dropped with
 * ForgetLists when the printer or its settings change. Initialize has to run before Setup, which
 * copies each stage to the next.
 */
#include "print/win/win_print_job.h"

#include "host/printing/file_printer.h"
#include "host/printing/print_document.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/os_error.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "host/printing/printer.h"
#include "print/driver/print_driver.h"
#include "print/handlers/mivo_print_handler.h"
#include "print/handlers/print_handler.h"
#include "print/loops/copy_loop.h"
#include "print/loops/spot_sep_loop.h"
#include "print/win/win_print_driver.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "core/strings/str_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

TClass CWinPrintJob::sClass(kCWinPrintJobClassTag, kCPrintJobClassTag, 0,
                            &CWinPrintJob::RegisterClass);

namespace {

namespace HP = HostPrinting;

// Paper names hold at most 64 characters, paper source names 24.
constexpr size_t kPaperNameChars = 64;
constexpr size_t kBinNameChars = 24;
constexpr int32_t kTenthsPerInch = 254;
constexpr int32_t kPointsPerInch = 72;

// Rounds to the nearest whole number, halves away from zero, for a positive d. Integer division
// cuts towards zero, so negative values need their own branch: 7/2 gives (7+1)/2 = 4 and -7/2
// gives (-7-1)/2 = -4, where adding 1 would give -3.
int64_t RoundedQuotient(int64_t n, int64_t d) {
    return n >= 0 ? (n + d / 2) / d : (n - d / 2) / d;
}

void PutString(TValue* out, const CStr& text) {
    // An empty text leaves the value as it came, so the caller sees an empty value and not an
    // empty string.
    if (!out || text.IsEmpty()) return;
    CStr* made = CStr::Create(text);
    out->AddToList(made, kCStrClassTag, true);
    made->Release();
}

// A list of texts as a list object the dialogs show.
void PutTexts(TValue* out, const std::vector<std::u16string>& texts,
              const std::vector<int32_t>* positions) {
    if (!out) return;
    auto* list = new CStrList;
    // An empty text still becomes an item. Leaving it out would shift the numbers of the later
    // items, which the dialogs send back as indexes.
    auto put = [&](const std::u16string& text) {
        CStr item;
        if (!text.empty())
            item.Set(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16);
        list->InsertBefore(list->Count() + 1, item);
    };
    if (positions) {
        for (int32_t at : *positions)
            put(texts[static_cast<size_t>(at)]);
    } else {
        for (const std::u16string& text : texts)
            put(text);
    }
    out->AddToList(list, kCStrListClassTag, true);
    list->Release();
}

// The 1-based place of an id among the usable entries (1 when not found).
int32_t PlaceAmong(const std::vector<int16_t>& ids, const std::vector<int32_t>& usable,
                   int16_t id) {
    // Works in two steps, from the id to its position in the full list and from there to its place
    // among the usable ones. With ids {9, 1, 5} and usable {2, 0}, id 9 is at position 0, which is
    // the second usable entry, so the answer is 2.
    const auto at = std::find(ids.begin(), ids.end(), id);
    const int32_t position = at == ids.end() ? 0 : static_cast<int32_t>(at - ids.begin());
    const auto place = std::find(usable.begin(), usable.end(), position);
    return place == usable.end() ? 1 : static_cast<int32_t>(place - usable.begin()) + 1;
}

CStr TextOf(const std::u16string& text) {
    CStr out;
    if (!text.empty())
        out.Set(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16);
    return out;
}

int32_t FixedPoints(double pixels, int32_t dpi) {
    // Gives 16.16 points: 150 pixels at 600 dpi are 150 * 72 / 600 = 18 points, stored as 1179648.
    // Adding 0.5 rounds correctly only for values of 0 or more, so callers that want a negative
    // margin negate the result and not the argument.
    return static_cast<int32_t>(pixels * kPointsPerInch / dpi * 65536.0 + 0.5);
}

} // namespace

// Tenths of a millimetre to 16.16 points; 254 tenths are an inch, or 72 points. The 2100 of an A4
// width become 39011981. The product before the division is 9909043200, too large for 32 bits,
// hence the 64-bit arithmetic.
int32_t TenthMM2Fx(int16_t tenths) {
    return static_cast<int32_t>(
        RoundedQuotient(static_cast<int64_t>(tenths) * 65536 * kPointsPerInch, kTenthsPerInch));
}

// The way back from TenthMM2Fx. The quotient is still a 16.16 number, and adding 0x8000 before the
// shift rounds it to whole tenths: 39011981 gives 137625600, which is exactly 2100 * 65536, so
// 2100 comes out again.
int16_t Fx2TenthMM(int32_t fixed) {
    const int64_t v = RoundedQuotient(static_cast<int64_t>(fixed) * kTenthsPerInch, kPointsPerInch);
    return static_cast<int16_t>((v + 0x8000) >> 16);
}

// Reduces the printer's landscape angle to a direction: 90 gives 1, 270 gives -1 and 0 gives 0.
// UpdateFromDevMode also passes 0 when the printer's capabilities cannot be read.
int32_t LandscapeDirectionOf(int32_t angle) {
    return angle < 1 ? 0 : angle <= 180 ? 1 : -1;
}

int32_t JobScaleOfDriverScale(int32_t percent) {
    constexpr int32_t kLeastPercent = 10;
    constexpr int32_t kMostPercent = 1000;
    // Percentages beyond the limits are moved to them and not refused: 5 counts as 10 and 2000 as
    // 1000.
    return ScaleOfPercent(std::clamp(percent, kLeastPercent, kMostPercent));
}

namespace {

TAdvancedPropsDialog& AdvancedPropsDialog() {
    // A local static is set up on first use, so the dialog can be replaced at any point of the
    // program's start. Null means the printer's own settings dialog.
    static TAdvancedPropsDialog dialog = nullptr;
    return dialog;
}

uintptr_t AdvancedPropsHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CWinPrintJob*>(self)->HandleAdvancedPropsMsg(message));
}

uintptr_t PrepareForSeparationHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CWinPrintJob*>(self)->PrepareForSeparation(message));
}

} // namespace

TAdvancedPropsDialog SetAdvancedPropsDialog(TAdvancedPropsDialog dialog) {
    // The previous dialog is returned so that the caller can put it back.
    const TAdvancedPropsDialog before = AdvancedPropsDialog();
    AdvancedPropsDialog() = dialog;
    return before;
}

void CWinPrintJob::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgAdvancedProps, &AdvancedPropsHandler);
    RegisterMessageMethod(&sClass, kMsgPrepareForSeparation, &PrepareForSeparationHandler);
}

CWinPrintJob::CWinPrintJob(CWinPrintDriver* driver, CPrintHandler* handler, TMessage* message)
    : CPrintJob(driver, handler, message) {}

// The order matters: an open page is ended before its document is aborted, and both need the
// device context, which goes last.
CWinPrintJob::~CWinPrintJob() {
    if (deviceContext) {
        if (pageState != 0) HostPrinting::EndPage(*deviceContext);
        if (gCurrentWinPrintJob == this) gCurrentWinPrintJob = nullptr;
        if (documentNumber > 0) HostPrinting::AbortDocument(*deviceContext);
        deviceContext.reset();
    }
    // Repeated for a job that never had a device context and so skipped the block above.
    if (gCurrentWinPrintJob == this) gCurrentWinPrintJob = nullptr;
    if (pendingError) pendingError->Release();
    if (fontManager) fontManager->Release();
}

// The later stage wins, so after Setup has filled printDevMode, changes made through this
// reference go there and no longer into jobDevMode. When no stage is valid the record comes back
// all the same, so callers have to test Valid or the pointer they get from it.
TDevMode& CWinPrintJob::DevMode() {
    if (printDevMode.Valid()) return printDevMode;
    if (jobDevMode.Valid()) return jobDevMode;
    return recordDevMode;
}

void CWinPrintJob::Initialize(uint16_t flags) {
    CPrintJob::Initialize(flags);
    SetupStandardPrintRecord(Handler());
    // Without a usable printer SetupStandardPrintRecord leaves the name empty, and the port,
    // status and description texts stay empty too.
    if (!printer.PrinterName().IsEmpty())
        printer.GetPrinterInfo(nullptr, &port, &status, &driverText, &location, &comment);
}

void CWinPrintJob::SetupStandardPrintRecord(CObject* source) {
    // The source of the PPD's the document keeps is the one chosen until the user chooses
    // another; a printer without a source of that name prints from its default.
    if (source) {
        const TValue key(kTypeTag, kParamStoredSettings);
        TValue kept;
        if (source->GetProperty(kPropPPDPaperSource, &kept, &key, false) >= 0 && !kept.IsEmpty())
            if (TempRef<CStr> name(kept.AcquireStr()); name) chosenInputSlot = name->ToUTF8();
    }
    try {
        docuPrinter = printer.SetupFromDocument(source, static_cast<CWinPrintDriver*>(Driver()),
                                                &recordDevMode);
    } catch (CException* e) {
        // Without a usable printer the job still answers the page setup from the program's
        // default paper, so that documents can be made and laid out; printing itself fails.
        if (!e->IsA(kCErrorExceptionClassTag) ||
            static_cast<CErrorException*>(e)->ErrorCode() != kStatusNoUsablePrinter)
            throw;
        e->Release();
        // The emptied state is what later code tests: Setup skips an invalid recordDevMode,
        // Initialize asks nothing of a printer without a name, and GetPageInfo falls back on the
        // base class.
        docuPrinter = false;
        recordDevMode.Dispose();
        printer.SetNames(nullptr, nullptr);
    }
}

// The work is done in pass 0 only. The phase before the dialog prepares jobDevMode, the phase
// after it settles the copies and fills printDevMode, and a setup in neither phase does both
// halves in one go.
bool CWinPrintJob::Setup(uint16_t flags, TRecord* settings, int32_t pass) {
    const bool more = CPrintJob::Setup(flags, settings, pass);
    if (pass != 0) return more;
    const uint16_t phase = flags & kPrintPhaseMask;
    if (phase != kPrintPhaseAfterDialog) {
        if (settings) {
            if (TempRef<TValue> v(settings->LookupElement(kPropCopies)); v) {
                const int32_t n = v->GetInt32();
                // The check throws before copies is set, so a count out of range leaves the old
                // one.
                IntRangeCheck(1, n, kMostCopies, 0, kTypeInt32, this);
                copies = n;
            }
            if (TempRef<TValue> v(settings->LookupElement(kPropPrintToFile)); v)
                printToFile = v->GetBoolean();
        }
        if (recordDevMode.Valid()) {
            // Both calls work on what DevMode returns, which is the record as long as the later
            // stages are not valid. The copy into jobDevMode follows them, so that it starts with
            // the adjusted paper and scale.
            AdjustDevMode(Handler());
            UpdateFromDevMode();
        }
        jobDevMode = recordDevMode;
    }
    if (phase == kPrintPhaseBeforeDialog) return more;
    // A setup made only for information needs no copy loop, and printDevMode keeps what it held.
    if (!(flags & kPrintInfoOnly)) {
        const TDevMode::TWide* w = jobDevMode.Wide();
        const uint32_t fields = w ? w->dmFields : 0;
        // Take 3 collated copies on a printer whose mode has a copies field but no collate field:
        // the job loops 3 times and the mode is set to 1 copy. If the mode kept its 3, each pass
        // would print 3 copies, 9 in all.
        if (copies > 1 &&
            (!(fields & HP::kDmCopies) || (CollatedCopies() && !(fields & HP::kDmCollate)))) {
            // The printer cannot make these copies: the job prints each one itself.
            if (!CopyLoop()) {
                TSafeObjPtr loop(new CCopyLoop(this, copies, CollatedCopies()));
                AddLoop(static_cast<CPrintLoop*>(loop.Get()));
                SetCopyLoop(static_cast<CPrintLoop*>(loop.Get()));
            }
            if (TDevMode::TWide* change = jobDevMode.ChangeW()) {
                change->dmCopies = 1;
                change->dmCollate = HP::kCollateFalse;
            }
            // EndChange closes what ChangeW began, and its argument is true when nothing was
            // changed.
            jobDevMode.EndChange(false);
        } else if (TDevMode::TWide* change = jobDevMode.ChangeW()) {
            // The printer makes the copies: it must be told how many, and whether collated.
            bool changed = false;
            // Only fields marked in dmFields are written, since an unmarked one holds nothing the
            // driver goes by.
            if ((change->dmFields & HP::kDmCopies) && change->dmCopies != copies) {
                change->dmCopies = static_cast<int16_t>(copies);
                changed = true;
            }
            const int16_t collate = CollatedCopies() ? HP::kCollateTrue : HP::kCollateFalse;
            // Collation is written only for more than one copy, because a single copy comes out
            // the same either way.
            if ((change->dmFields & HP::kDmCollate) && copies > 1 && change->dmCollate != collate) {
                change->dmCollate = collate;
                changed = true;
            }
            jobDevMode.EndChange(!changed);
        } else {
            jobDevMode.EndChange(true);
        }
        // From here on DevMode returns printDevMode, so later paper or orientation changes act on
        // the running output.
        printDevMode = jobDevMode;
    }
    return more;
}

// Null when the printer cannot be opened. The result belongs to the open printer, so it should be
// asked for anew and not kept across a change of printer.
const HostPrinting::TPrinterCapabilities* CWinPrintJob::Capabilities() {
    HostPrinting::TPrinter* open = printer.OpenPrinter();
    return open ? &open->Capabilities() : nullptr;
}

// Puts every list back to unread, so that the next accessor reads it from the present printer. A
// maxWidth of 0 is the unread mark for the paper extents. chosenInputSlot is left alone, which
// lets a source of the same name be found again on the next printer.
void CWinPrintJob::ForgetLists() {
    listsRead = false;
    paperIds.clear();
    paperNames.clear();
    paperSizes.clear();
    usablePapers.clear();
    binIds.clear();
    binNames.clear();
    usableBins.clear();
    minWidth = minHeight = maxWidth = maxHeight = 0;
    inputSlotsRead = false;
    inputSlots.clear();
    defaultInputSlot.clear();
}

const std::vector<TPPDInputSlot>& CWinPrintJob::InputSlots() {
    if (!inputSlotsRead) {
        // Marked before the attempt, so that a PPD file that fails is not read again at each call.
        inputSlotsRead = true;
        // A PPD file that cannot be read offers no sources; the printer's trays stay.
        try {
            std::unique_ptr<TPPDParser> parser(AcquirePPDParser());
            if (parser) inputSlots = ReadPPDInputSlots(parser.get(), &defaultInputSlot);
        } catch (CException* e) {
            e->Release();
            inputSlots.clear();
        }
    }
    return inputSlots;
}

// The place of the paper source in force, from 1. The user's choice is looked for first, then the
// PPD's default, and otherwise the first source serves. With sources A, B and C, a choice of C
// gives 3; no choice and a default of B gives 2. Only a printer without PPD sources gives 0, which
// tells callers to use the trays of the device mode.
int32_t CWinPrintJob::InputSlot() {
    const std::vector<TPPDInputSlot>& slots = InputSlots();
    if (slots.empty()) return 0;
    for (const std::string& wanted : {chosenInputSlot, defaultInputSlot})
        for (size_t i = 0; i < slots.size(); ++i)
            if (!wanted.empty() && slots[i].option == wanted) return static_cast<int32_t>(i) + 1;
    return 1;
}

// Writes the source back to the document's print handler, by one of two ways: the name of a PPD
// source, or the tray number inside a device mode. Both first compare with what is already kept,
// so an unchanged choice writes nothing.
void CWinPrintJob::KeepPaperSource() {
    auto* handler = dynamic_cast<CMivoPrHdl*>(Handler());
    if (!handler) return;
    const TValue key(kTypeTag, kParamStoredSettings);
    if (const int32_t slot = InputSlot()) {
        // Only a source the user chose: the PPD's default needs no keeping.
        if (chosenInputSlot.empty()) return;
        // A slot that is not 0 lies between 1 and the number of sources, so the index is in range.
        const std::string& option = InputSlots()[static_cast<size_t>(slot - 1)].option;
        TValue kept;
        if (handler->GetProperty(kPropPPDPaperSource, &kept, &key, false) >= 0 && !kept.IsEmpty())
            if (TempRef<CStr> name(kept.AcquireStr()); name && name->ToUTF8() == option) return;
        CStr* name = CStr::Create(CStr(option.c_str()));
        const TValue value(name, kCStrClassTag);
        // The value keeps the string for the call below; this gives back the reference Create
        // returned.
        name->Release();
        handler->KeepPrintChoice(kPropPPDPaperSource, &value);
        return;
    }
    // A binId below 1 means that the device mode names no tray worth keeping.
    if (binId < 1 || UsableBins().empty()) return;
    // The tray goes into the device mode the document keeps, or, where it keeps none, into a
    // copy of the one its print started from.
    TDevMode stored;
    stored.GetDevMode(handler);
    if (!stored.Valid()) {
        // The document keeps no mode of its own. If the print already started with this tray there
        // is nothing to record, and the document is not given a mode for no reason.
        const TDevMode::TWide* started = recordDevMode.Wide();
        if (!started ||
            ((started->dmFields & HP::kDmDefaultSource) && started->dmDefaultSource == binId))
            return;
        stored = recordDevMode;
    }
    const TDevMode::TWide* now = stored.Wide();
    if (!now || ((now->dmFields & HP::kDmDefaultSource) && now->dmDefaultSource == binId)) return;
    if (TDevMode::TWide* w = stored.ChangeW()) {
        // The bit has to be set along with the value, since a driver reads dmDefaultSource only
        // when dmFields marks it.
        w->dmFields |= HP::kDmDefaultSource;
        w->dmDefaultSource = binId;
    }
    stored.EndChange(false);
    TValue mode;
    mode.AddToList(kTypeDevModeBlock, stored.WideBytes(), static_cast<int16_t>(stored.SizeW()),
                   false, true);
    handler->KeepPrintChoice(kPropDevMode, &mode);
}

// Reads papers and trays together on the first call; the other list accessors call it for that
// effect alone. ids, names and sizes run in parallel, one entry for each paper, so they must grow
// and be cleared together.
const std::vector<int16_t>& CWinPrintJob::PaperIds() {
    if (!listsRead) {
        listsRead = true;
        if (const HostPrinting::TPrinterCapabilities* caps = Capabilities()) {
            for (const HP::TPaper& paper : caps->papers) {
                paperIds.push_back(paper.code);
                std::u16string name = paper.name;
                // A name that fills all its characters has no closing zero, so it is cut at the
                // limit first and then at the first zero, if there is one.
                if (name.size() > kPaperNameChars) name.resize(kPaperNameChars);
                if (const size_t zero = name.find(u'\0'); zero != std::u16string::npos)
                    name.resize(zero);
                paperNames.push_back(std::move(name));
                paperSizes.push_back(TPoint(TenthMM2Fx(static_cast<int16_t>(paper.width)),
                                            TenthMM2Fx(static_cast<int16_t>(paper.length))));
            }
            for (const HP::TBin& bin : caps->bins) {
                binIds.push_back(bin.code);
                std::u16string name = bin.name;
                if (name.size() > kBinNameChars) name.resize(kBinNameChars);
                binNames.push_back(std::move(name));
            }
        }
        auto usable = [](const std::vector<int16_t>& ids, const std::vector<std::u16string>& names,
                         std::vector<int32_t>* out) {
            // Collects positions and not ids, which lets the parallel lists keep the printer's
            // order while the user sees names in order. Ids 1, 9 and 5 named Letter, A4 and Legal
            // give {1, 2, 0}. An entry without a name or with an id of 0 or less is not offered.
            for (size_t i = 0; i < ids.size() && i < names.size(); ++i)
                if (ids[i] > 0 && !names[i].empty()) out->push_back(static_cast<int32_t>(i));
            // The order is by UTF-16 code units, and papers of equal name stay in the printer's
            // order.
            std::stable_sort(out->begin(), out->end(),
                             [&](int32_t a, int32_t b) { return names[a] < names[b]; });
        };
        usable(paperIds, paperNames, &usablePapers);
        usable(binIds, binNames, &usableBins);
    }
    return paperIds;
}

const std::vector<std::u16string>& CWinPrintJob::PaperNames() {
    PaperIds();
    return paperNames;
}

const std::vector<TPoint>& CWinPrintJob::PaperSizes() {
    PaperIds();
    return paperSizes;
}

const std::vector<int16_t>& CWinPrintJob::BinIds() {
    PaperIds();
    static const std::vector<int16_t> kNone;
    // A negative binId means the device mode has no source field, so no tray can be set even if
    // the printer lists some. The empty list is static because a reference to it is returned.
    return binId < 0 ? kNone : binIds;
}

const std::vector<std::u16string>& CWinPrintJob::BinNames() {
    PaperIds();
    static const std::vector<std::u16string> kNone;
    return binId < 0 ? kNone : binNames;
}

const std::vector<int32_t>& CWinPrintJob::UsablePapers() {
    PaperIds();
    return usablePapers;
}

const std::vector<int32_t>& CWinPrintJob::UsableBins() {
    PaperIds();
    static const std::vector<int32_t> kNone;
    return binId < 0 ? kNone : usableBins;
}

void CWinPrintJob::LoadPaperExtents() {
    // The extents are read once and kept until ForgetLists sets maxWidth back to 0.
    if (maxWidth != 0) return;
    const HostPrinting::TPrinterCapabilities* caps = Capabilities();
    if (!caps) return;
    minWidth = TenthMM2Fx(static_cast<int16_t>(caps->minWidth));
    minHeight = TenthMM2Fx(static_cast<int16_t>(caps->minLength));
    // A printer that gives no height limit gets the width's, as otherwise SetUserSize would check
    // heights against 0.
    if (minHeight <= 0) minHeight = minWidth;
    maxWidth = TenthMM2Fx(static_cast<int16_t>(caps->maxWidth));
    maxHeight = TenthMM2Fx(static_cast<int16_t>(caps->maxLength));
    if (maxHeight <= 0) maxHeight = maxWidth;
}

const std::vector<std::u16string>& CWinPrintJob::PrinterNames() {
    if (!namesRead) {
        namesRead = true;
        int32_t at = -1;
        if (HostPrinting::ListPrinters(&printerNames, &at) != 0) printerNames.clear();
        // The system counts from 0 with -1 for none, the job from 1 with 0 for none: a default at
        // 2 becomes 3. A list without a marked default takes its first printer.
        defaultPrinterIndex = at >= 0 ? at + 1 : 0;
        if (!printerNames.empty() && defaultPrinterIndex == 0) defaultPrinterIndex = 1;
    }
    return printerNames;
}

// Writes the page setup into the current device mode and then corrects a paper or tray this
// printer lacks. With a source, orientation and scale are the ones it has stored; with null they
// are the job's own, as ChoosePrinter needs when the setup moves to another printer. Paper format
// and size are the job's in both cases.
void CWinPrintJob::AdjustDevMode(CObject* source) {
    CPrintDriver* table = CPrintDriver::Installed();
    if (!table) table = Driver();
    if (!table) ThrowError(kStatusMissing);
    int16_t paperNumber = 0;
    TPoint size;
    const uint32_t id = PaperFormat();
    if (id != 0) PaperSize(&size);
    TPaperFormat format;
    // A format without a Windows code leaves paperNumber at 0, which put skips, so only the width
    // and length then describe the paper.
    if (id != 0 && table->GetPaperFormat(id, &format) && format.winCodes[0] > 0)
        paperNumber = format.winCodes[0];
    const int16_t width = Fx2TenthMM(size.x);
    const int16_t height = Fx2TenthMM(size.y);
    int16_t orientation = 0;
    int32_t scaleValue = 0;
    if (source) {
        const TValue key(kTypeTag, kParamStoredSettings);
        TValue v;
        if (source->GetProperty(kPropLandscape, &v, &key, false) >= 0 && !v.IsEmpty())
            orientation = v.GetBoolean() ? HP::kOrientLandscape : HP::kOrientPortrait;
        v.Dispose();
        if (source->GetProperty(kPropScale, &v, &key, false) >= 0 && !v.IsEmpty())
            scaleValue = v.GetFixed();
    } else {
        orientation = Landscape() ? HP::kOrientLandscape : HP::kOrientPortrait;
        scaleValue = Scale();
    }
    TDevMode& mode = DevMode();
    if (TDevMode::TWide* w = mode.ChangeW()) {
        auto put = [&](uint32_t bit, int16_t TDevMode::TWide::*field, int32_t value) {
            // A value of 0 means not known and leaves the printer's setting. A field the mode does
            // not mark is left alone as well.
            if (value > 0 && (w->dmFields & bit)) w->*field = static_cast<int16_t>(value);
        };
        put(HP::kDmPaperSize, &TDevMode::TWide::dmPaperSize, paperNumber);
        put(HP::kDmPaperWidth, &TDevMode::TWide::dmPaperWidth, width);
        put(HP::kDmPaperLength, &TDevMode::TWide::dmPaperLength, height);
        put(HP::kDmOrientation, &TDevMode::TWide::dmOrientation, orientation);
        put(HP::kDmScale, &TDevMode::TWide::dmScale, PercentOfScale(scaleValue));
    }
    mode.EndChange(false);
    const TDevMode::TWide* checked = mode.GetW(&printer);
    if (!checked) return;
    // A paper or source the printer does not list becomes the first it lists.
    auto firstPositive = [](const std::vector<int16_t>& ids) -> int16_t {
        // Ids of 0 or less cannot be chosen; when there are no others the result is 0 and the mode
        // stays as it is.
        for (int16_t id : ids)
            if (id > 0) return id;
        return 0;
    };
    // This call also fills binIds, which the check of the source further down reads directly.
    const std::vector<int16_t>& papers = PaperIds();
    if ((checked->dmFields & HP::kDmPaperSize) && checked->dmPaperSize > 0 && !papers.empty() &&
        std::find(papers.begin(), papers.end(), checked->dmPaperSize) == papers.end()) {
        if (const int16_t first = firstPositive(papers)) {
            mode.ChangeW()->dmPaperSize = first;
            mode.EndChange(false);
        }
    }
    // Fetched again, because the correction above may have changed the mode since the pointer was
    // taken.
    checked = mode.Wide();
    if ((checked->dmFields & HP::kDmDefaultSource) && checked->dmDefaultSource > 0 &&
        !binIds.empty() &&
        std::find(binIds.begin(), binIds.end(), checked->dmDefaultSource) == binIds.end()) {
        if (const int16_t first = firstPositive(binIds)) {
            mode.ChangeW()->dmDefaultSource = first;
            mode.EndChange(false);
        }
    }
}

void CWinPrintJob::GetPrinterMargins(TRect* margins) {
    *margins = TRect();
    // The margins are measured on a copy set to portrait and 100 percent, so they describe the
    // upright, unscaled sheet and the job's own mode is not touched.
    TDevMode copy(DevMode());
    TDevMode::TWide* w = copy.ChangeW();
    bool changed = false;
    if (w && (w->dmFields & HP::kDmScale) && w->dmScale != 100) w->dmScale = 100, changed = true;
    if (w && (w->dmFields & HP::kDmOrientation) && w->dmOrientation != HP::kOrientPortrait)
        w->dmOrientation = HP::kOrientPortrait, changed = true;
    copy.EndChange(!changed);
    TPrinterDC context = printer.CreateDCA(copy);
    // Without a context, or with a resolution of 0, the margins stay zero.
    if (!context) return;
    const int32_t dpiX = HostGraphics::DeviceCaps(*context, HostGraphics::kCapsLogPixelsX);
    const int32_t dpiY = HostGraphics::DeviceCaps(*context, HostGraphics::kCapsLogPixelsY);
    if (dpiX <= 0 || dpiY <= 0) return;
    const int32_t ox = HostGraphics::DeviceCaps(*context, HostGraphics::kCapsPhysicalOffsetX);
    const int32_t oy = HostGraphics::DeviceCaps(*context, HostGraphics::kCapsPhysicalOffsetY);
    margins->left = FixedPoints(ox, dpiX);
    margins->top = FixedPoints(oy, dpiY);
    // Right and bottom are negative, measured inwards from the far edges. At 600 dpi a sheet 5100
    // pixels wide with 4800 printable and an offset of 150 leaves 5100 - 4800 - 150 = 150 pixels,
    // so the right margin is -18 points.
    margins->right =
        -FixedPoints(HostGraphics::DeviceCaps(*context, HostGraphics::kCapsPhysicalWidth) -
                         HostGraphics::DeviceCaps(*context, HostGraphics::kCapsHorzRes) - ox,
                     dpiX);
    margins->bottom =
        -FixedPoints(HostGraphics::DeviceCaps(*context, HostGraphics::kCapsPhysicalHeight) -
                         HostGraphics::DeviceCaps(*context, HostGraphics::kCapsVertRes) - oy,
                     dpiY);
}

// Brings the job's paper, source, orientation and margins in line with the device mode, and so has
// to follow each change made to the mode. The scale is only noted in driverScale; passing it on to
// the job is left to ApplyAdvancedProps.
void CWinPrintJob::UpdateFromDevMode() {
    TDevMode& mode = DevMode();
    const TDevMode::TWide* w = mode.GetW(&printer);
    if (!w) ThrowError(kStatusPaperSizeUnknown);
    // An unmarked paper or source becomes -1, which the property methods read as not available. An
    // unmarked scale counts as 100 percent.
    paperId = (w->dmFields & HP::kDmPaperSize) ? w->dmPaperSize : -1;
    binId = (w->dmFields & HP::kDmDefaultSource) ? w->dmDefaultSource : -1;
    driverScale = (w->dmFields & HP::kDmScale) ? w->dmScale : 100;
    const int16_t width = (w->dmFields & HP::kDmPaperWidth) ? w->dmPaperWidth : 0;
    const int16_t height = (w->dmFields & HP::kDmPaperLength) ? w->dmPaperLength : 0;
    const bool turned =
        (w->dmFields & HP::kDmOrientation) && w->dmOrientation == HP::kOrientLandscape;
    const HostPrinting::TPrinterCapabilities* caps = Capabilities();
    const int32_t angle = caps ? caps->orientationAngle : 0;
    SetOrientation(turned);
    SetLandscapeDirection(LandscapeDirectionOf(angle));
    TRect margins;
    GetPrinterMargins(&margins);
    CPrintDriver* table = CPrintDriver::Installed();
    if (!table) table = Driver();
    if (!table) ThrowError(kStatusMissing);
    TPaperFormat format;
    // A paper code the driver's table knows is set by its format. Other papers become a custom
    // format, sized from the mode if it gives both sides and otherwise from the printer's list. If
    // neither has a size the call throws.
    if (paperId > 0 && table->LookupWinPaperFormat(paperId, &format, nullptr) && format.id != 0) {
        SetPaperFormat(format.id, nullptr, &margins);
        return;
    }
    TPoint size;
    if (width > 0 && height > 0) {
        size = TPoint(TenthMM2Fx(width), TenthMM2Fx(height));
    } else {
        const std::vector<int16_t>& ids = PaperIds();
        const auto at = std::find(ids.begin(), ids.end(), paperId);
        if (paperId <= 0 || at == ids.end() || paperSizes.empty())
            ThrowError(kStatusPaperSizeUnknown);
        size = paperSizes[static_cast<size_t>(at - ids.begin())];
    }
    SetPaperFormat(kPaperCustom, &size, &margins);
}

// Returns false when the paper is already the current one, so that the caller reports no change.
// The size comes from the present paper for the user-defined code, from the driver's table for
// other positive codes and from the printer's list for the rest.
bool CWinPrintJob::SetPaperFormatId(int16_t id) {
    if (id == paperId) return false;
    TPoint size;
    if (id == HP::kPaperUser) {
        PaperSize(&size);
    } else if (id > 0) {
        CPrintDriver* table = CPrintDriver::Installed();
        if (!table) table = Driver();
        if (!table) ThrowError(kStatusMissing);
        TPaperFormat format;
        if (table->LookupWinPaperFormat(id, &format, nullptr))
            size = TPoint(format.width, format.height);
    } else {
        const std::vector<int16_t>& ids = PaperIds();
        const auto at = std::find(ids.begin(), ids.end(), id);
        if (at != ids.end() && !paperSizes.empty())
            size = paperSizes[static_cast<size_t>(at - ids.begin())];
    }
    TDevMode& mode = DevMode();
    if (TDevMode::TWide* w = mode.ChangeW()) {
        // Code, width and length are written together, since UpdateFromDevMode falls back on the
        // two sides when it does not know the code. Sides of 0 send it on to the printer's list.
        w->dmPaperSize = id;
        w->dmPaperWidth = Fx2TenthMM(size.x);
        w->dmPaperLength = Fx2TenthMM(size.y);
    }
    mode.EndChange(false);
    UpdateFromDevMode();
    Changed(0, false);
    return true;
}

void CWinPrintJob::SetCustomPageFormat(uint16_t flags, bool custom) {
    CPrintJob::SetCustomPageFormat(flags, custom);
    // The next page starts a new document with the new device mode.
    ClosePlfmPrintJob(flags);
    // Starting again from jobDevMode keeps the custom settings of an earlier page from carrying
    // over to the next.
    printDevMode = jobDevMode;
    if (custom) printDevMode.ThreeWayMerge(recordDevMode, Handler());
}

void CWinPrintJob::RunJobDialog(uint16_t flags, uint32_t dialog) {
    constexpr uint32_t kElemJobDriver = 0x8601A;
    // The extra dialogs of both phases run whether or not the main one can be shown. The main one
    // needs a print message, a valid job mode and an application.
    RunExtraJobDialogs(flags | kPrintPhaseBeforeDialog, true);
    if (PrintMessage() && jobDevMode.Valid() && gApplication) {
        TValue self(Driver(), kCPrintDriverClassTag);
        PrintMessage()->SetElement(kElemJobDriver, &self, true);
        if (CPrintHandler* handler = Handler()) {
            TPageRangeInfo range;
            range.kind = 1;
            handler->GetPageRangeInfo(&range);
        }
        // A dialog of 0 stands for the job's usual print dialog, found under its class tag.
        gApplication->AskUser(dialog ? dialog : kCWinPrintJobClassTag, this, nullptr);
        RunExtraJobDialogs(flags | kPrintPhaseAfterDialog, true);
        // The print goes ahead with the paper source chosen.
        KeepPaperSource();
        return;
    }
    RunExtraJobDialogs(flags | kPrintPhaseAfterDialog, true);
}

void CWinPrintJob::GetPageInfo(uint16_t flags, TPaperInfo* info) {
    // This is the state after no usable printer was found: the base class then describes the
    // paper.
    if (!DevMode().Valid()) {
        CPrintJob::GetPageInfo(flags, info);
        return;
    }
    printer.GetPageInfo(DevMode(), info);
}

// Writes printer, device mode and the page-settings choice to the print handler, after the base
// class has saved its part. The key marks all of them as page setup.
void CWinPrintJob::SavePageSetup() {
    CPrintJob::SavePageSetup();
    CPrintHandler* handler = Handler();
    if (!handler) return;
    const TValue key(kTypeTag, kParamPageSetup);
    auto putString = [&](uint32_t tag, const CStr& text) {
        TValue value;
        // When the document has no printer of its own the property is still set, to an empty
        // value, so that the handler hears of that too.
        if (docuPrinter) PutString(&value, text);
        handler->SetProperty(tag, &value, &key);
    };
    putString(kPropDriverName, printer.DriverName());
    putString(kPropPrinterName, printer.PrinterName());
    TValue mode;
    if (jobDevMode.Valid())
        mode.AddToList(kTypeDevModeBlock, jobDevMode.WideBytes(),
                       static_cast<int16_t>(jobDevMode.SizeW()), false, true);
    handler->SetProperty(kPropDevMode, &mode, &key);
    TValue only(kTypeBoolean, pageSettingsOnly ? 1u : 0u);
    handler->SetProperty(kPropPageSettingsOnly, &only, &key);
}

// Takes over a device mode edited by the user. The comparison has to come before jobDevMode is
// replaced, since it needs the old mode as its starting point.
void CWinPrintJob::ApplyAdvancedProps(const TDevMode& changed, bool fromPageSetup) {
    const int16_t scaleBefore = driverScale;
    bool pageOnlyChange = false;
    if (fromPageSetup) {
        TDevMode pageCopy(jobDevMode);
        // Merges only the page settings of the edited mode into the old one. If the result equals
        // the edited mode byte for byte, nothing but page settings was changed; a different size
        // already means that more was.
        pageCopy.MergeDevModes(changed, false, true);
        pageCopy.GetW(&printer);
        pageOnlyChange = pageCopy.SizeW() == changed.SizeW() &&
                         std::memcmp(pageCopy.WideBytes(), changed.WideBytes(),
                                     static_cast<size_t>(changed.SizeW())) == 0;
    }
    jobDevMode = changed;
    // The lists go before the update, which may look up the paper's size in them.
    ForgetLists();
    UpdateFromDevMode();
    // An unchanged driver scale leaves the job's own scale as it is.
    if (driverScale != scaleBefore) {
        CPrintJob::SetScale(JobScaleOfDriverScale(driverScale));
    }
    // Outside the page setup pageOnlyChange stays false, so any edit there clears the flag.
    if (!pageOnlyChange) pageSettingsOnly = false;
}

void CWinPrintJob::HandleAdvancedProps(uintptr_t window, bool fromPageSetup) {
    HostPrinting::TPrinter* open = printer.OpenPrinter();
    if (!open) return;
    if (!jobDevMode.GetW(&printer)) return;
    // The dialog works on a copy, so an error or a cancelled dialog throws with jobDevMode
    // unchanged.
    TDevMode edited(jobDevMode);
    if (AdvancedPropsDialog()) {
        if (!AdvancedPropsDialog()(open, window, &edited)) ThrowOSErr(HostError::kCancelled);
    } else {
        // The printer's settings dialog answers into a zeroed block of the driver's size.
        const int32_t size = std::max(open->DeviceModeSize(), jobDevMode.SizeW());
        std::vector<uint8_t> block(static_cast<size_t>(size), 0);
        // The dialog is a window of the desktop: it runs on the main thread, also when a user
        // thread (the one that prints, or asks for the page setup) wants it.
        uint32_t error = 0;
        // The lambda uses locals by reference and error is read right after, so the dialog has to
        // be finished when this call returns.
        RunOnMainThread([&] {
            error = open->PromptDeviceMode(
                window, jobDevMode.Wide(), jobDevMode.SizeW(),
                reinterpret_cast<HostPrinting::TDeviceMode*>(block.data()), size);
        });
        if (error != 0) ThrowOSErr(error);
        if (!edited.AssignWideBytes(block.data(), block.size())) ThrowOSErr(HostError::kCancelled);
    }
    edited.GetW(&printer);
    // A dialog confirmed without changes ends here, before the lists are dropped or
    // pageSettingsOnly is cleared.
    if (edited.SizeW() == jobDevMode.SizeW() &&
        std::memcmp(edited.WideBytes(), jobDevMode.WideBytes(),
                    static_cast<size_t>(edited.SizeW())) == 0)
        return;
    // Taken before the call, which may clear the flag; the caution is meant only for the moment it
    // goes from set to cleared.
    const bool keptPageOnly = pageSettingsOnly;
    ApplyAdvancedProps(edited, fromPageSetup);
    // The document keeps only page settings, but the printer's dialog changed more.
    constexpr int16_t kListCautions = 700;
    constexpr int32_t kCautionMoreThanPage = 19;
    if (fromPageSetup && keptPageOnly && !pageSettingsOnly && gApplication)
        gApplication->CautionUser(kListCautions, kCautionMoreThanPage, nullptr, nullptr, this,
                                  nullptr);
}

int32_t CWinPrintJob::HandleAdvancedPropsMsg(TMessage* message) {
    // Tested before the query, so that a job without a printer reports the command as not
    // available.
    if (printer.PrinterName().IsEmpty()) return kStatusNotAvailable;
    if (message && message->IsQuery()) return 0;
    HandleAdvancedProps(0, false);
    Changed(0, false);
    return 0;
}

// Moves the job to another printer while carrying over as much of its settings as fits. Choosing
// none gives up the document's own printer and uses the system's default; choosing a name makes
// that the document's printer. SetProperty has already ruled out a null value.
int32_t CWinPrintJob::ChoosePrinter(uint32_t tag, const TValue* value) {
    const CStr before = printer.DriverName();
    if (tag == kPropChoosePrinter && value->Type() == 0x8D000 &&
        static_cast<uint32_t>(value->GetEnumeration()) == kPrinterNone) {
        if (!docuPrinter) return 0;
        docuPrinter = false;
        const std::vector<std::u16string>& names = PrinterNames();
        if (defaultPrinterIndex > 0) {
            const CStr name = TextOf(names[static_cast<size_t>(defaultPrinterIndex - 1)]);
            printer.SetNames(nullptr, &name);
        }
    } else {
        CStr* text = value->AcquireStr();
        if (!text) return kStatusBadParameter;
        const CStr name = *text;
        text->Release();
        // The same name counts as no change only if it is already the document's own. Naming the
        // default printer while docuPrinter is false still goes through, since it binds the
        // document to it.
        if (name.ToUTF16() == printer.PrinterName().ToUTF16() && docuPrinter) return 0;
        docuPrinter = true;
        printer.SetNames(nullptr, &name);
    }
    postScriptState = 0;
    // Kept because GetPrinterInfo fills jobDevMode with the new printer's settings; the old ones
    // are merged back into them afterwards.
    TDevMode kept(jobDevMode);
    if (!printer.GetPrinterInfo(&jobDevMode, &port, &status, &driverText, &location, &comment))
        ThrowError(kStatusNoUsablePrinter);
    // Whether the driver stayed the same is passed to the merge. An empty name before counts as
    // another driver.
    const bool sameDriver = !before.IsEmpty() && before.ToUTF16() == printer.DriverName().ToUTF16();
    jobDevMode.MergeDevModes(kept, sameDriver, pageSettingsOnly);
    // The old printer's lists have to go first, since AdjustDevMode checks paper and tray against
    // them and the update may take a size from them.
    ForgetLists();
    AdjustDevMode(nullptr);
    UpdateFromDevMode();
    // Separations print with the halftone screens of the printer chosen now.
    if (CPrintLoop* separations = FindLoop(kCSpotSepLoopClassTag))
        static_cast<CSpotSepLoop*>(separations)->LoadScreenSets();
    Changed(0x86809, false);
    Changed(0, false);
    return kStatusFlagChanged;
}

// Sets one side of a user-defined paper; other papers have fixed sizes and are refused.
int32_t CWinPrintJob::SetUserSize(uint32_t tag, const TValue* value) {
    if (paperId != HP::kPaperUser) return kStatusNotUserPaper;
    Fixed length = value->GetFixed();
    // Finds which side of the upright sheet is meant. In portrait the width is the sheet's width,
    // and in landscape it is the sheet's height.
    bool heightSide = (tag == kPropPaperWidth) == Landscape();
    TPoint size;
    PaperSize(&size);
    bool switched = false;
    if (LandscapeDirection() != 0) {
        // The paper stays upright: a width beyond the height becomes the height.
        if (!heightSide && length > size.y)
            heightSide = switched = true;
        else if (heightSide && length < size.x)
            heightSide = false, switched = true;
    }
    LoadPaperExtents();
    // The check follows the swap, so the length is held against the limits of the side it will be
    // written to, and it throws before the device mode changes.
    if (heightSide)
        IntRangeCheck(minHeight, length, maxHeight, 0, kTypeVerticalLength, this);
    else
        IntRangeCheck(minWidth, length, maxWidth, 0, kTypeHorizontalLength, this);
    TDevMode& mode = DevMode();
    if (TDevMode::TWide* w = mode.ChangeW()) {
        if (heightSide) {
            if (switched) w->dmPaperWidth = Fx2TenthMM(size.y);
            w->dmPaperLength = Fx2TenthMM(length);
        } else {
            if (switched) w->dmPaperLength = Fx2TenthMM(size.x);
            w->dmPaperWidth = Fx2TenthMM(length);
        }
        if (switched)
            w->dmOrientation = w->dmOrientation == HP::kOrientLandscape ? HP::kOrientPortrait
                                                                        : HP::kOrientLandscape;
    }
    mode.EndChange(false);
    UpdateFromDevMode();
    Changed(tag, false);
    return kStatusFlagChanged;
}

// A null out asks only for the status. kStatusCannotChangeNow comes with a value and means it can
// be shown but not set, while kStatusNotAvailable means there is none. Questions with a parameter
// go to the base class.
int32_t CWinPrintJob::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter) {
        switch (tag) {
        case kPropCopies:
            if (out) out->AddToList(kTypeInt32, static_cast<uint32_t>(copies), true);
            return 0;
        case kPropPrintToFile:
            // The file printer prints nowhere else.
            if (HostPrinting::IsFilePrinterPort(port.ToUTF8())) {
                if (out) out->AddToList(kTypeBoolean, 1u, true);
                return kStatusCannotChangeNow;
            }
            if (out) out->AddToList(kTypeBoolean, printToFile ? 1u : 0u, true);
            return 0;
        case kPropCollatedCopies:
            // A single copy cannot be collated; for more copies the base class answers.
            if (copies <= 1) return kStatusNotAvailable;
            break;
        case kPropCopiesSupported:
            if (out) out->AddToList(kTypeBoolean, 1u, true);
            return kStatusCannotChangeNow;
        case kPropUsablePapers:
            // The call also reads the lists, so paperNames and usablePapers are filled when the
            // next line uses them directly.
            if (UsablePapers().empty()) return kStatusNotAvailable;
            PutTexts(out, paperNames, &usablePapers);
            return 0;
        case kPropUsableBins:
            // PPD sources come before the printer's trays. The current source and the setter
            // follow the same order, because an index means something only within the list that
            // was shown.
            if (!InputSlots().empty()) {
                std::vector<std::u16string> names;
                for (const TPPDInputSlot& slot : InputSlots())
                    names.push_back(slot.name);
                PutTexts(out, names, nullptr);
                return 0;
            }
            if (UsableBins().empty()) return kStatusNotAvailable;
            PutTexts(out, binNames, &usableBins);
            return 0;
        case kPropCurrentPaper:
            if (paperId < 1 || UsablePapers().empty()) return kStatusNotAvailable;
            if (out)
                out->AddToList(kTypeIndex,
                               static_cast<uint32_t>(PlaceAmong(paperIds, usablePapers, paperId)),
                               true);
            return 0;
        case kPropCurrentBin:
            if (const int32_t slot = InputSlot()) {
                if (out) out->AddToList(kTypeIndex, static_cast<uint32_t>(slot), true);
                return 0;
            }
            if (binId < 1 || UsableBins().empty()) return kStatusNotAvailable;
            if (out)
                out->AddToList(kTypeIndex,
                               static_cast<uint32_t>(PlaceAmong(binIds, usableBins, binId)), true);
            return 0;
        case kPropPrinterNames:
            PutTexts(out, PrinterNames(), nullptr);
            return 0;
        case kPropDevMode:
            // An invalid mode leaves the value empty and is still answered with 0.
            if (out && jobDevMode.Valid())
                out->AddToList(kTypeDevModeBlock, jobDevMode.WideBytes(),
                               static_cast<int16_t>(jobDevMode.SizeW()), false, true);
            return 0;
        case kPropNoDocuPrinter:
            if (out) out->AddToList(kTypeBoolean, docuPrinter ? 0u : 1u, true);
            return kStatusCannotChangeNow;
        case kPropDriverName:
            PutString(out, printer.DriverName());
            return 0;
        case kPropChoosePrinter:
            if (!docuPrinter) {
                if (out) out->AddToList(0x8D000, kPrinterNone, true);
                return 0;
            }
            [[fallthrough]];
        case kPropPrinterName:
            PutString(out, printer.PrinterName());
            return 0;
        case kPropPageSettingsOnly:
            if (out) out->AddToList(kTypeBoolean, pageSettingsOnly ? 1u : 0u, true);
            return 0;
        case kPropPrinterStatus:
            PutString(out, status);
            return kStatusCannotChangeNow;
        case kPropPrinterDriver:
            PutString(out, driverText);
            return kStatusCannotChangeNow;
        case kPropPrinterLocation:
            PutString(out, location);
            return kStatusCannotChangeNow;
        case kPropPrinterComment:
            PutString(out, comment);
            return kStatusCannotChangeNow;
        default:
            break;
        }
    }
    return CPrintJob::GetProperty(tag, out, parameter, flag);
}

// The print handler hears of each value first, and a failure other than kStatusRefused stops the
// change. A null value goes to the base class, so the cases below can use value freely.
int32_t CWinPrintJob::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (CPrintHandler* handler = Handler()) {
        const int32_t status = handler->SetProperty(tag, value, parameter);
        if (status < 0 && status != kStatusRefused) return status;
    }
    if (parameter || !value) return CPrintJob::SetProperty(tag, value, parameter);
    namespace HP = HostPrinting;
    switch (tag) {
    case kPropCopies: {
        const int32_t n = value->GetInt32();
        IntRangeCheck(1, n, kMostCopies, 0, kTypeInt32, this);
        if (n == copies) return 0;
        copies = n;
        TDevMode::TWide* w = jobDevMode.ChangeW();
        // The count is kept in copies in any case and reaches the device mode only if that has a
        // copies field; Setup arranges a copy loop when it has none.
        const bool has = w && (w->dmFields & HP::kDmCopies);
        if (has) w->dmCopies = static_cast<int16_t>(n);
        jobDevMode.EndChange(!has);
        Changed(tag, false);
        return kStatusFlagChanged;
    }
    case kPropCollatedCopies: {
        // The base class keeps the collated state, and the mode is brought in line only when that
        // really changed.
        const int32_t status = CPrintJob::SetProperty(tag, value, parameter);
        if (status == kStatusFlagChanged) {
            TDevMode::TWide* w = jobDevMode.ChangeW();
            const bool has = w && (w->dmFields & HP::kDmCollate);
            if (has) w->dmCollate = CollatedCopies() ? HP::kCollateTrue : HP::kCollateFalse;
            jobDevMode.EndChange(!has);
        }
        return status;
    }
    case kPropPrintToFile: {
        const bool on = value->GetBoolean();
        if (on == printToFile) return 0;
        printToFile = on;
        Changed(tag, false);
        return kStatusFlagChanged;
    }
    case kPropLandscape:
    case kPropScale: {
        // The base class stores the value first, because Landscape and Scale are read back from it
        // for the device mode. The update that follows derives orientation and margins from the
        // mode again.
        const int32_t status = CPrintJob::SetProperty(tag, value, parameter);
        if (status == kStatusFlagChanged) {
            TDevMode& mode = DevMode();
            TDevMode::TWide* w = mode.ChangeW();
            if (w && tag == kPropLandscape && (w->dmFields & HP::kDmOrientation))
                w->dmOrientation = Landscape() ? HP::kOrientLandscape : HP::kOrientPortrait;
            if (w && tag == kPropScale && (w->dmFields & HP::kDmScale))
                w->dmScale = PercentOfScale(Scale());
            mode.EndChange(false);
            UpdateFromDevMode();
        }
        return status;
    }
    case kPropPrinterName:
    case kPropChoosePrinter:
        return ChoosePrinter(tag, value);
    case kPropPaperWidth:
    case kPropPaperHeight:
        return SetUserSize(tag, value);
    case kPropCurrentPaper: {
        const std::vector<int32_t>& usable = UsablePapers();
        if (paperId < 0 || usable.empty()) return kStatusNotAvailable;
        const int32_t index = value->GetIndex();
        if (index < 1 || index > static_cast<int32_t>(usable.size()))
            ThrowError(kStatusBadParameter);
        // The index counts from 1 in the sorted list and leads through usable to the printer's own
        // order: with usable {1, 2, 0}, index 1 means paperIds[1].
        return SetPaperFormatId(paperIds[static_cast<size_t>(usable[index - 1])])
                   ? kStatusFlagChanged
                   : 0;
    }
    case kPropCurrentBin: {
        if (const int32_t slots = static_cast<int32_t>(InputSlots().size())) {
            const int32_t index = value->GetIndex();
            if (index < 1 || index > slots) ThrowError(kStatusBadParameter);
            // Picking the source already in force changes nothing, so a PPD default confirmed as
            // it stands does not become a choice to be kept in the document.
            if (index == InputSlot()) return 0;
            chosenInputSlot = InputSlots()[static_cast<size_t>(index - 1)].option;
            Changed(tag, false);
            return kStatusFlagChanged;
        }
        const std::vector<int32_t>& usable = UsableBins();
        if (binId < 0 || usable.empty()) return kStatusNotAvailable;
        const int32_t index = value->GetIndex();
        if (index < 1 || index > static_cast<int32_t>(usable.size()))
            ThrowError(kStatusBadParameter);
        const int16_t bin = binIds[static_cast<size_t>(usable[index - 1])];
        if (bin == binId) return 0;
        TDevMode& mode = DevMode();
        // The field can be written without testing its bit, because binId is negative when the
        // mode last read had no source field.
        if (TDevMode::TWide* w = mode.ChangeW()) w->dmDefaultSource = bin;
        mode.EndChange(false);
        UpdateFromDevMode();
        Changed(tag, false);
        return kStatusFlagChanged;
    }
    case kPropPageSettingsOnly: {
        const bool on = value->GetBoolean();
        if (on == pageSettingsOnly) return 0;
        pageSettingsOnly = on;
        // Turning the flag on takes the job's device mode from the printer anew, which drops
        // settings beyond the page's that were made in the job.
        if (on) printer.GetPrinterInfo(&jobDevMode, nullptr, nullptr, nullptr, nullptr, nullptr);
        Changed(0, false);
        return kStatusFlagChanged;
    }
    default:
        return CPrintJob::SetProperty(tag, value, parameter);
    }
}

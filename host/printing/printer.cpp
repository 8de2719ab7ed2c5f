/*
 * Presents a printer of the back end to programs that think in device modes: numbered papers,
 * numbered bins, and sizes in tenths of a millimetre. Open asks the back end for a description and
 * MakeCapabilities numbers its papers and sources; later calls look those numbers up.
 * DefaultDeviceMode fills a record from them, and MergeDeviceMode lays a program's record over
 * that default, keeping the values the printer can serve. PromptDeviceMode and CreateContext both
 * go through that merge, and CreateContext then turns the checked record into page pixels and job
 * options for a TPrinterOutput.
 */
#include "host/printing/printer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/printing/paper_table.h"
#include "host/printing/print_document.h"
#include "host/text/utf_text.h"

namespace HostPrinting {

namespace {

constexpr uint16_t kDriverVersion = 0x0100;
// The fields our driver takes. It leaves the scale to the program: the printing system has no
// scaling for PostScript passed through.
constexpr uint32_t kDriverFields = kDmOrientation | kDmPaperSize | kDmPaperLength | kDmPaperWidth |
                                   kDmCopies | kDmDefaultSource | kDmPrintQuality | kDmColor |
                                   kDmDuplex | kDmYResolution | kDmTTOption | kDmCollate |
                                   kDmFormName;
// Papers whose sizes differ by no more than this (tenths of a millimetre) are the same paper.
constexpr int32_t kSizeTolerance = 1;
// The resolution when the printer names none.
constexpr int32_t kFallbackResolution = 300;
// The smallest public part read from a device mode: through dmCollate.
constexpr int32_t kSmallestPublicPart = offsetof(TDeviceMode, dmFormName);
constexpr int32_t kHundredthsPerInch = 2540;
constexpr int32_t kLargestPaperSide = INT16_MAX; // tenths of a millimetre

struct TSourceRow {
    const char* source;
    int16_t code;
    const char16_t* name;
};

// "main" and "top" share kBinUpper, "alternate" and "bottom" share kBinLower. A printer that has
// both of a pair keeps the shared number for the one it lists first; see MakeCapabilities.
constexpr TSourceRow kSources[] = {
    {"auto", kBinAuto, u"Automatically Select"},
    {"main", kBinUpper, u"Main Tray"},
    {"top", kBinUpper, u"Upper Tray"},
    {"alternate", kBinLower, u"Alternate Tray"},
    {"bottom", kBinLower, u"Lower Tray"},
    {"middle", kBinMiddle, u"Middle Tray"},
    {"manual", kBinManual, u"Manual Feed"},
    {"envelope", kBinEnvelope, u"Envelope Feeder"},
    {"large-capacity", kBinLargeCapacity, u"Large Capacity Tray"},
};

// Rounds to the nearest tenth with halves away from zero: 12345 gives 1235 and -12345 gives -1235.
// Plain division would cut toward zero.
int32_t TenthsFromHundredths(int32_t hundredths) {
    return (hundredths + (hundredths >= 0 ? 5 : -5)) / 10;
}

int32_t Pixels(int32_t hundredths, int32_t dpi) {
    return static_cast<int32_t>(
        std::llround(static_cast<double>(hundredths) * dpi / kHundredthsPerInch));
}

// A keyword as a display name: "by-pass-tray" gives "By pass tray".
std::u16string DisplayName(const std::string& keyword) {
    std::u16string name = HostText::Utf8ToUtf16(keyword);
    for (char16_t& c : name) {
        if (c == u'-' || c == u'_') c = u' ';
    }
    if (!name.empty() && name[0] >= u'a' && name[0] <= u'z') name[0] -= u'a' - u'A';
    return name;
}

// The printers of the back end in use, in UTF-8.
uint32_t SystemPrinters(std::vector<std::string>* names, std::string* defaultName) {
    return CurrentPrinterBackEnd()->ListPrinters(names, defaultName);
}

} // namespace

uint32_t ListPrinters(std::vector<std::u16string>* names, int32_t* defaultIndex) {
    names->clear();
    *defaultIndex = -1;
    std::vector<std::string> found;
    std::string defaultName;
    if (const uint32_t error = SystemPrinters(&found, &defaultName); error != 0) return error;
    for (const std::string& name : found) {
        // The index is the place the name is about to take: a default listed third gives 2. It
        // stays -1 when the default is not among the printers.
        if (name == defaultName && *defaultIndex < 0)
            *defaultIndex = static_cast<int32_t>(names->size());
        names->push_back(HostText::Utf8ToUtf16(name));
    }
    return 0;
}

uint32_t DefaultPrinterName(std::u16string* name) {
    name->clear();
    std::vector<std::string> found;
    std::string defaultName;
    if (const uint32_t error = SystemPrinters(&found, &defaultName); error != 0) return error;
    if (defaultName.empty()) return HostError::kFileNotFound;
    *name = HostText::Utf8ToUtf16(defaultName);
    return 0;
}

// The form is printer, driver, port. The three calls run in this order because each needs the
// result of the one before. If one fails, the fields are all empty but the commas stay, so a
// program that splits the string still finds three parts.
std::u16string DefaultPrinterProfileString() {
    std::u16string name;
    std::unique_ptr<TPrinter> printer;
    TPrinterInfo info;
    if (DefaultPrinterName(&name) != 0 || TPrinter::Open(name, &printer) != 0 ||
        printer->Info(&info) != 0) {
        return u",,";
    }
    return name + u"," + kDriverProfileName + u"," + info.portName;
}

// The caller's pointer is emptied first and filled last, so a failed call leaves it null.
// MakeCapabilities has to wait for the description, which it reads.
uint32_t TPrinter::Open(std::u16string_view name, std::unique_ptr<TPrinter>* printer) {
    printer->reset();
    if (name.empty()) return HostError::kInvalidPrinterName;
    std::unique_ptr<TPrinter> made(new TPrinter);
    made->backEnd = CurrentPrinterBackEnd();
    made->name = std::u16string(name);
    made->systemName = HostText::Utf16ToUtf8(name);
    if (const uint32_t error = made->backEnd->DescribePrinter(made->systemName, &made->description);
        error != 0) {
        return error;
    }
    made->MakeCapabilities();
    *printer = std::move(made);
    return 0;
}

TPrinter::~TPrinter() {
    if (driverFileTemporary && !driverFile.empty()) unlink(driverFile.c_str());
}

void TPrinter::MakeCapabilities() {
    TPrinterCapabilities& caps = capabilities;
    int16_t otherPaper = kFirstOtherPaper;
    for (const TMediaDescription& media : description.media) {
        // A device mode holds sizes up to 3.2767 m; larger media cannot be asked for.
        if (TenthsFromHundredths(media.width) > kLargestPaperSide ||
            TenthsFromHundredths(media.length) > kLargestPaperSide) {
            continue;
        }
        TPaper paper;
        const TPaperName known = PaperForMedia(media.name);
        // A known name takes its table row: iso_a4_210x297mm gives 9 and "A4". The first unknown
        // one gets kFirstOtherPaper, the next one more, each with a name made from its keyword.
        paper.code = known.code != 0 ? known.code : otherPaper++;
        paper.name = known.code != 0 ? HostText::Utf8ToUtf16(known.name) : DisplayName(media.name);
        // Sizes go to tenths, as device modes hold them, while the margins below stay in
        // hundredths, as CreateContext reads them. The media name is kept because the job option
        // and the exact size are found by it.
        paper.width = TenthsFromHundredths(media.width);
        paper.length = TenthsFromHundredths(media.length);
        paper.media = media.name;
        paper.left = media.left;
        paper.top = media.top;
        paper.right = media.right;
        paper.bottom = media.bottom;
        caps.papers.push_back(std::move(paper));
    }
    int16_t otherBin = kBinUser;
    for (const std::string& source : description.sources) {
        TBin bin;
        bin.source = source;
        for (const TSourceRow& row : kSources) {
            if (source == row.source) {
                bin.code = row.code;
                bin.name = row.name;
            }
        }
        // Bin numbers must be unique, or JobSettings would name two trays for one number. With
        // "main" and "top" listed in that order, "main" gets kBinUpper; "top" gets the next number
        // counted from kBinUser but keeps the name Upper Tray.
        const bool taken = std::any_of(caps.bins.begin(), caps.bins.end(),
                                       [&](const TBin& b) { return b.code == bin.code; });
        if (bin.code == 0 || taken) bin.code = otherBin++;
        if (bin.name.empty()) bin.name = DisplayName(source);
        caps.bins.push_back(std::move(bin));
    }
    caps.minWidth = TenthsFromHundredths(description.customMinWidth);
    caps.minLength = TenthsFromHundredths(description.customMinLength);
    // Cut to what the 16-bit fields of a device mode can hold. A maximum width of 0 means that the
    // printer takes no custom sizes; see ChoosePaper.
    caps.maxWidth = std::min(TenthsFromHundredths(description.customMaxWidth), kLargestPaperSide);
    caps.maxLength = std::min(TenthsFromHundredths(description.customMaxLength), kLargestPaperSide);
    caps.resolutions = description.resolutions;
    caps.colour = description.colour;
    caps.duplex = description.duplex;
    caps.copies = description.copies;
}

// Asks the back end again, since the status can change while a printer is open. Of the new
// description, status and accepting are stored; taking over new media as well would put it out of
// step with the codes already given out. On an error *info is untouched.
uint32_t TPrinter::Info(TPrinterInfo* info) {
    TPrinterDescription fresh;
    if (const uint32_t error = backEnd->DescribePrinter(systemName, &fresh); error != 0)
        return error;
    description.status = fresh.status;
    description.accepting = fresh.accepting;
    info->printerName = name;
    info->driverName = HostText::Utf8ToUtf16(fresh.driver);
    info->portName = HostText::Utf8ToUtf16(fresh.port);
    info->location = HostText::Utf8ToUtf16(fresh.location);
    info->comment = HostText::Utf8ToUtf16(fresh.comment);
    info->status = fresh.status;
    return 0;
}

const TPaper* TPrinter::FindPaper(int16_t code) const {
    for (const TPaper& paper : capabilities.papers) {
        if (paper.code == code) return &paper;
    }
    return nullptr;
}

// The default media can be absent from the papers, for instance because MakeCapabilities left it
// out as too large; then the first paper serves. Null means that the printer has no papers.
const TPaper* TPrinter::DefaultPaper() const {
    for (const TPaper& paper : capabilities.papers) {
        if (paper.media == description.defaultMedia) return &paper;
    }
    return capabilities.papers.empty() ? nullptr : &capabilities.papers.front();
}

uint32_t TPrinter::DefaultDeviceMode(TDeviceMode* out, int32_t outSize) const {
    if (!out) return HostError::kInvalidParameter;
    if (outSize < kDeviceModeSize) return HostError::kInsufficientBuffer;
    TDeviceMode mode{};
    SetDeviceModeName(mode.dmDeviceName, name);
    mode.dmSpecVersion = kDeviceModeSpecVersion;
    mode.dmDriverVersion = kDriverVersion;
    mode.dmSize = kDeviceModeSize;
    mode.dmDriverExtra = 0;
    // These flags are also the list of what MergeDeviceMode accepts, so clearing one below makes
    // the printer ignore that field in a program's record.
    mode.dmFields = kDriverFields;
    if (!capabilities.colour) mode.dmFields &= ~kDmColor;
    if (!capabilities.duplex) mode.dmFields &= ~kDmDuplex;
    // A printer that makes no copies of its own is given none to make.
    if (!capabilities.copies) mode.dmFields &= ~(kDmCopies | kDmCollate);
    mode.dmOrientation = kOrientPortrait;
    const TPaper* paper = DefaultPaper();
    if (paper) {
        mode.dmPaperSize = paper->code;
        mode.dmPaperWidth = static_cast<int16_t>(paper->width);
        mode.dmPaperLength = static_cast<int16_t>(paper->length);
        SetDeviceModeName(mode.dmFormName, paper->name);
    } else {
        mode.dmFields &= ~(kDmPaperSize | kDmPaperWidth | kDmPaperLength | kDmFormName);
    }
    mode.dmScale = 100;
    mode.dmCopies = 1;
    const TBin* bin = nullptr;
    for (const TBin& b : capabilities.bins) {
        // The first bin is taken for the time being and replaced when the default source turns up:
        // with bins A, B, C and default C the choice goes from A to C. If the default is not
        // found, the first stays.
        if (b.source == description.defaultSource || !bin) bin = &b;
        if (b.source == description.defaultSource) break;
    }
    if (bin) {
        mode.dmDefaultSource = bin->code;
    } else {
        mode.dmFields &= ~kDmDefaultSource;
    }
    // A description may name any resolution; a device mode holds only those the layer serves.
    const int32_t dpi = std::clamp(description.defaultResolution > 0 ? description.defaultResolution
                                                                     : kFallbackResolution,
                                   kLowestResolution, kHighestResolution);
    mode.dmPrintQuality = mode.dmYResolution = static_cast<int16_t>(dpi);
    mode.dmColor = capabilities.colour ? kColorColor : kColorMonochrome;
    mode.dmDuplex = kDuplexSimplex;
    mode.dmTTOption = kTTOptionDownload;
    mode.dmCollate = kCollateFalse;
    std::memcpy(out, &mode, sizeof mode);
    return 0;
}

// There are three answers. A pointer is a listed paper; null with *code set to kPaperUser is a
// custom size the printer allows; null with *code left alone means that nothing fits, so the
// caller must set *code beforehand.
const TPaper* TPrinter::ChoosePaper(const TDeviceMode& in, int16_t* code, int32_t* width,
                                    int32_t* length) const {
    // A size given in the fields overrides the size of the paper number.
    int32_t w = 0;
    int32_t l = 0;
    // Width and length count only together; one without the other is ignored.
    const bool sized = (in.dmFields & kDmPaperWidth) && (in.dmFields & kDmPaperLength) &&
                       in.dmPaperWidth > 0 && in.dmPaperLength > 0;
    const TPaper* byCode = nullptr;
    if (in.dmFields & kDmPaperSize) {
        for (const TPaper& p : capabilities.papers) {
            if (p.code == in.dmPaperSize && in.dmPaperSize != kPaperUser) byCode = &p;
        }
    }
    if (sized) {
        w = in.dmPaperWidth;
        l = in.dmPaperLength;
    } else if (byCode) {
        return byCode;
    } else {
        return nullptr;
    }
    auto fits = [&](const TPaper& p) {
        return std::abs(p.width - w) <= kSizeTolerance && std::abs(p.length - l) <= kSizeTolerance;
    };
    // The numbered paper is tried first, so that of two papers of one size the program gets the
    // one it named. If number and size disagree, the size wins: number 9 (A4) with 2159 by 2794
    // gives Letter where the printer has it.
    if (byCode && fits(*byCode)) return byCode;
    for (const TPaper& p : capabilities.papers) {
        if (fits(p)) return &p;
    }
    if (capabilities.maxWidth > 0 && w >= capabilities.minWidth && w <= capabilities.maxWidth &&
        l >= capabilities.minLength && l <= capabilities.maxLength) {
        *code = kPaperUser;
        *width = w;
        *length = l;
    }
    return nullptr;
}

// Begins with the printer's default and takes over the fields that the program has set, the
// printer knows and the checks below accept; the others keep the default without an error. The
// result has the public size kDeviceModeSize, whatever size was given.
uint32_t TPrinter::MergeDeviceMode(const TDeviceMode* in, int32_t inSize, TDeviceMode* out,
                                   int32_t outSize) const {
    if (!in || !out || inSize < kSmallestPublicPart) return HostError::kInvalidParameter;
    // The public part as far as the record has it; fields it lacks read as absent.
    uint16_t publicBytes = 0;
    uint16_t extra = 0;
    std::memcpy(&publicBytes, reinterpret_cast<const uint8_t*>(in) + offsetof(TDeviceMode, dmSize),
                sizeof publicBytes);
    std::memcpy(&extra, reinterpret_cast<const uint8_t*>(in) + offsetof(TDeviceMode, dmDriverExtra),
                sizeof extra);
    // The sum is made in int, so two 16-bit sizes cannot wrap. From here on the public and private
    // parts are known to lie within inSize.
    if (publicBytes < kSmallestPublicPart || publicBytes + extra > inSize)
        return HostError::kInvalidParameter;
    if (outSize < kDeviceModeSize + extra) return HostError::kInsufficientBuffer;
    TDeviceMode given{};
    // A longer public part is cut to the fields known here, and a shorter one leaves the rest
    // zero. The private bytes begin after the public size the record gives, not after
    // kDeviceModeSize.
    std::memcpy(&given, in, std::min<size_t>(publicBytes, sizeof given));
    if (publicBytes <= offsetof(TDeviceMode, dmFormName)) given.dmFields &= ~kDmFormName;
    // Copied before anything is written, so in and out may be the same buffer.
    std::vector<uint8_t> privateBytes(reinterpret_cast<const uint8_t*>(in) + publicBytes,
                                      reinterpret_cast<const uint8_t*>(in) + publicBytes + extra);

    TDeviceMode mode{};
    DefaultDeviceMode(&mode, sizeof mode);
    const uint32_t fields = given.dmFields & mode.dmFields;
    if ((fields & kDmOrientation) &&
        (given.dmOrientation == kOrientPortrait || given.dmOrientation == kOrientLandscape)) {
        mode.dmOrientation = given.dmOrientation;
    }
    if (fields & (kDmPaperSize | kDmPaperWidth | kDmPaperLength)) {
        // ChoosePaper reads dmFields, so it must see the masked flags and not the program's own.
        // If it finds neither a paper nor a custom size, the default paper stays.
        given.dmFields = fields;
        int16_t code = 0;
        int32_t width = 0;
        int32_t length = 0;
        if (const TPaper* paper = ChoosePaper(given, &code, &width, &length)) {
            mode.dmPaperSize = paper->code;
            mode.dmPaperWidth = static_cast<int16_t>(paper->width);
            mode.dmPaperLength = static_cast<int16_t>(paper->length);
            SetDeviceModeName(mode.dmFormName, paper->name);
        } else if (code == kPaperUser) {
            mode.dmPaperSize = kPaperUser;
            mode.dmPaperWidth = static_cast<int16_t>(width);
            mode.dmPaperLength = static_cast<int16_t>(length);
            SetDeviceModeName(mode.dmFormName, u"Custom");
        }
    }
    if ((fields & kDmCopies) && given.dmCopies > 0)
        mode.dmCopies = std::min(given.dmCopies, kMostCopies);
    if (fields & kDmDefaultSource) {
        for (const TBin& bin : capabilities.bins) {
            if (bin.code == given.dmDefaultSource) mode.dmDefaultSource = bin.code;
        }
    }
    // The quality sets both axes and dmYResolution then overrides the vertical one, so the order
    // of these two steps matters: 600 and 300, both within the range, give 600 across and 300
    // down. A value outside the range changes nothing.
    if ((fields & kDmPrintQuality) && given.dmPrintQuality >= kLowestResolution &&
        given.dmPrintQuality <= kHighestResolution) {
        mode.dmPrintQuality = mode.dmYResolution = given.dmPrintQuality;
    }
    if ((fields & kDmYResolution) && given.dmYResolution >= kLowestResolution &&
        given.dmYResolution <= kHighestResolution) {
        mode.dmYResolution = given.dmYResolution;
    }
    if ((fields & kDmColor) &&
        (given.dmColor == kColorMonochrome || given.dmColor == kColorColor)) {
        mode.dmColor = given.dmColor;
    }
    if ((fields & kDmDuplex) && given.dmDuplex >= kDuplexSimplex &&
        given.dmDuplex <= kDuplexHorizontal) {
        mode.dmDuplex = given.dmDuplex;
    }
    if ((fields & kDmTTOption) && given.dmTTOption >= 1 && given.dmTTOption <= 4)
        mode.dmTTOption = given.dmTTOption;
    if ((fields & kDmCollate) &&
        (given.dmCollate == kCollateFalse || given.dmCollate == kCollateTrue)) {
        mode.dmCollate = given.dmCollate;
    }
    // The private bytes are put right behind a public part of kDeviceModeSize, so their offset can
    // differ from the one they had in the input. They are passed on without being interpreted.
    mode.dmDriverExtra = extra;
    auto* target = reinterpret_cast<uint8_t*>(out);
    std::memcpy(target, &mode, sizeof mode);
    if (extra > 0) std::memcpy(target + kDeviceModeSize, privateBytes.data(), extra);
    return 0;
}

namespace {
// Not owned: whoever sets it must keep it alive until it is replaced. While it is null,
// PromptDeviceMode answers kCancelled for a valid record.
IPrinterSettingsDialog* sSettingsDialog = nullptr;
} // namespace

IPrinterSettingsDialog* SetPrinterSettingsDialog(IPrinterSettingsDialog* dialog) {
    IPrinterSettingsDialog* before = sSettingsDialog;
    sSettingsDialog = dialog;
    return before;
}

uint32_t TPrinter::PromptDeviceMode(uintptr_t owner, const TDeviceMode* in, int32_t inSize,
                                    TDeviceMode* out, int32_t outSize) const {
    if (!in || !out || inSize < kSmallestPublicPart) return HostError::kInvalidParameter;
    uint16_t extra = 0;
    std::memcpy(&extra, reinterpret_cast<const uint8_t*>(in) + offsetof(TDeviceMode, dmDriverExtra),
                sizeof extra);
    const int32_t whole = kDeviceModeSize + extra;
    if (outSize < whole) return HostError::kInsufficientBuffer;
    // The dialog edits a record of the printer's own, never the caller's bytes as they came.
    std::vector<uint8_t> edited(static_cast<size_t>(whole));
    auto* mode = reinterpret_cast<TDeviceMode*>(edited.data());
    if (const uint32_t error = MergeDeviceMode(in, inSize, mode, whole); error != 0) return error;
    // The dialog gets a copy of the public part alone, so the private bytes are out of its reach.
    TDeviceMode shown = *mode;
    if (!sSettingsDialog || !sSettingsDialog->Run(owner, *this, &shown))
        return HostError::kCancelled;
    // What the dialog wrote is checked like any other record; the private bytes stay the
    // caller's.
    shown.dmSize = kDeviceModeSize;
    // The record checked next is a TDeviceMode with nothing after it; an announced private part
    // would make the merge fail its size check.
    shown.dmDriverExtra = 0;
    TDeviceMode checked{};
    if (const uint32_t error = MergeDeviceMode(&shown, sizeof shown, &checked, sizeof checked);
        error != 0)
        return error;
    // The private bytes from the first merge still stand in edited behind the public part, so it
    // is enough to put their length back. The caller's out is written last and stays as it was if
    // the user cancels or a check fails.
    checked.dmDriverExtra = extra;
    std::memcpy(edited.data(), &checked, sizeof checked);
    std::memcpy(out, edited.data(), edited.size());
    return 0;
}

uint32_t TPrinter::DriverDataFile(std::u16string* path) {
    path->clear();
    // Fetched at the first call and kept, so later calls give the same path; a temporary file is
    // deleted with the printer, and the path must not be used after that.
    if (driverFile.empty()) {
        if (const uint32_t error =
                backEnd->DriverDataFile(systemName, &driverFile, &driverFileTemporary);
            error != 0) {
            return error;
        }
    }
    *path = HostText::Utf8ToUtf16(driverFile);
    return 0;
}

namespace {

// The printing system's options for a checked device mode.
TJobRequest JobSettings(const TDeviceMode& mode, const TPrinterCapabilities& caps) {
    TJobRequest request;
    auto add = [&](const char* option, std::string value) {
        request.options.emplace_back(option, std::move(value));
    };
    // A single copy sends neither option, as there is nothing to collate. dmCopies is above 1 only
    // where the printer takes copies, since the merge ignores the field otherwise.
    if (mode.dmCopies > 1) {
        add("copies", std::to_string(mode.dmCopies));
        add("multiple-document-handling", mode.dmCollate == kCollateTrue
                                              ? "separate-documents-collated-copies"
                                              : "separate-documents-uncollated-copies");
    }
    // The program draws a landscape page in landscape coordinates; the printing system turns it.
    add("orientation-requested", mode.dmOrientation == kOrientLandscape ? "4" : "3");
    if (mode.dmPaperSize == kPaperUser) {
        add("media", CustomMediaName(mode.dmPaperWidth * 10, mode.dmPaperLength * 10));
    } else {
        for (const TPaper& paper : caps.papers) {
            if (paper.code == mode.dmPaperSize) add("media", paper.media);
        }
    }
    // The flags here come from the default record and tell what the printer can do, not what the
    // program set. The automatic source sends no option and leaves the choice to the printing
    // system.
    if (mode.dmFields & kDmDefaultSource) {
        for (const TBin& bin : caps.bins) {
            if (bin.code == mode.dmDefaultSource && bin.source != "auto")
                add("media-source", bin.source);
        }
    }
    if (mode.dmFields & kDmDuplex) {
        // The edge depends on the orientation: kDuplexVertical gives the long edge for portrait
        // and the short edge for landscape, kDuplexHorizontal the other way round.
        const bool landscape = mode.dmOrientation == kOrientLandscape;
        if (mode.dmDuplex == kDuplexVertical) {
            add("sides", landscape ? "two-sided-short-edge" : "two-sided-long-edge");
        } else if (mode.dmDuplex == kDuplexHorizontal) {
            add("sides", landscape ? "two-sided-long-edge" : "two-sided-short-edge");
        } else {
            add("sides", "one-sided");
        }
    }
    if (mode.dmFields & kDmColor)
        add("print-color-mode", mode.dmColor == kColorColor ? "color" : "monochrome");
    return request;
}

} // namespace

uint32_t TPrinter::CreateContext(const TDeviceMode* given,
                                 HostGraphics::TDeviceContext* context) const {
    *context = HostGraphics::TDeviceContext();
    TDeviceMode mode{};
    uint32_t error = 0;
    if (given) {
        // Only the public part matters here; private bytes are not copied.
        TDeviceMode publicPart{};
        // The caller's record has to be readable for as many bytes as its dmSize says. A size too
        // small for the public part is left for the merge to refuse.
        std::memcpy(&publicPart, given, std::min<size_t>(given->dmSize, sizeof publicPart));
        publicPart.dmSize = std::min<uint16_t>(given->dmSize, kDeviceModeSize);
        publicPart.dmDriverExtra = 0;
        error = MergeDeviceMode(&publicPart, sizeof publicPart, &mode, sizeof mode);
    } else {
        error = DefaultDeviceMode(&mode, sizeof mode);
    }
    if (error != 0) return error;

    // The paper in portrait, hundredths of a millimetre, with its margins: a paper of the
    // user's own size takes the margins of the default paper.
    const TPaper* paper = FindPaper(mode.dmPaperSize);
    const TPaper* marginSource = paper ? paper : DefaultPaper();
    int32_t width = mode.dmPaperWidth * 10;
    int32_t length = mode.dmPaperLength * 10;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (paper) {
        // Tenths are too coarse here, so a listed paper takes its exact size from the description:
        // a length of 27508 is 2751 in the mode and would come back as 27510.
        for (const TMediaDescription& media : description.media) {
            if (media.name == paper->media) width = media.width, length = media.length;
        }
    }
    if (marginSource) {
        // A margin is never outside the paper: the printable area stays within the page.
        left = std::max(0, marginSource->left), top = std::max(0, marginSource->top);
        right = std::max(0, marginSource->right), bottom = std::max(0, marginSource->bottom);
    }
    if (mode.dmOrientation == kOrientLandscape) {
        // Turned a quarter counter-clockwise: the portrait bottom edge becomes the left one.
        std::swap(width, length);
        // Held in locals so that no margin is overwritten before it is read: left 1, top 2, right
        // 3, bottom 4 become left 4, top 1, right 2, bottom 3.
        const int32_t l = bottom, t = left, r = top, b = right;
        left = l, top = t, right = r, bottom = b;
    }
    HostGraphics::TDeviceCaps& caps = context->caps;
    caps.logPixelsX = mode.dmPrintQuality;
    caps.logPixelsY = mode.dmYResolution;
    // Letter at 300 dpi is 2550 by 3300 pixels; side margins of 635 are 75 pixels each, which
    // leaves a horzRes of 2400. Subtracting the rounded pixels makes offset, printable width and
    // right margin add up to the physical width.
    caps.physicalWidth = Pixels(width, caps.logPixelsX);
    caps.physicalHeight = Pixels(length, caps.logPixelsY);
    caps.physicalOffsetX = Pixels(left, caps.logPixelsX);
    caps.physicalOffsetY = Pixels(top, caps.logPixelsY);
    caps.horzRes = caps.physicalWidth - caps.physicalOffsetX - Pixels(right, caps.logPixelsX);
    caps.vertRes = caps.physicalHeight - caps.physicalOffsetY - Pixels(bottom, caps.logPixelsY);
    // A paper that leaves no printable pixel inside its margins (a size of the user's own
    // smaller than the default paper's margins, a printer without papers) cannot be printed on.
    if (caps.horzRes < 1 || caps.vertRes < 1) {
        *context = HostGraphics::TDeviceContext();
        return HostError::kInvalidParameter;
    }
    // The output keeps its own name and settings and shares the back end, so the context can
    // outlive this printer.
    context->printer = std::make_shared<TPrinterOutput>(
        backEnd, systemName, JobSettings(mode, capabilities), description.passThrough);
    context->printer->SetPageGeometry(caps);
    return 0;
}

uint32_t TPrinter::JobState(int32_t job, TJobState* state) const {
    *state = TJobState::kUnknown;
    // The job is the number StartDocument gave for a queued document; print to file has a count of
    // its own, whose numbers mean nothing here.
    return backEnd->JobState(systemName, job, state);
}

} // namespace HostPrinting

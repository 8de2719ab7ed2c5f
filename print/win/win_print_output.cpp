// The printer-side job's documents and pages: the printer's context, the document (one job of
// the printing system, or a file), each page with the focus it is drawn through, and the abort
// check through which the spooler lets the user cancel.
#include "print/win/win_print_job.h"
#include "transfer/dialogs/mivo_file_dialog.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/kernel/os_error.h"
#include "core/kernel/value_list.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/integer_helpers.h"
#include "core/services/service_registry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "host/printing/file_printer.h"
#include "host/printing/print_document.h"
#include "host/printing/printer.h"
#include "host/printing/printer_status.h"
#include "print/driver/print_driver.h"
#include "print/handlers/mivo_print_handler.h"
#include "print/handlers/print_handler.h"
#include "print/info/print_notifiers.h"
#include "print/loops/print_loop.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_font_manager.h"
#include "print/ppd/ppd_parser.h"
#include "print/win/win_ps_stream.h"
#include "runtime/application/threads/loom.h"
#include "storage/documents/document.h"
#include "runtime/application/threads/thread.h"
#include "ui/progress/progress.h"

#include <algorithm>
#include <string>

// Takes a print run from the printer's context through the document and its pages to the end.
// OpenPage creates the context and opens the document when a page first needs them, then builds
// the page's focus; ClosePage finishes that focus before it ends the page, and EndPrint ends or
// aborts the document. pageState links the three: 0 no page, 1 page started, 2 drawing state
// saved. An error met inside the abort check waits in pendingError until CheckAbort raises it. The
// pointer below lets the abort callback, a plain function, find its job.
CWinPrintJob* gCurrentWinPrintJob = nullptr;

namespace {

namespace HP = HostPrinting;
namespace HG = HostGraphics;

constexpr int32_t kPointsPerInch = 72;
constexpr int32_t kPercent = 100;
// The printing system's source that leaves the tray to the printer.
constexpr char kAutomaticSource[] = "auto";
// The font manager's class, made by the typography extension.
constexpr TGUID kPSFontManagerClassId = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
constexpr char16_t kPPDExtension[] = u"ppd";

// The question of the file an export writes, and its elements: the dialog's title and button,
// the file's extension and the name proposed; the answer, the file chosen.
constexpr uint32_t kQuestionPrintFile = 0x9F237;
constexpr uint32_t kElemDialogTitle = 0x1BD02A;
constexpr uint32_t kElemDialogOkText = 0x1BD00A;
constexpr uint32_t kElemChosenFile = 0x7D137;
constexpr char kPrintWord[] = "Print";
constexpr char kPostScriptExtension[] = "ps";

void PutText(TRecord* record, uint32_t key, const CStr& text) {
    CStr* s = CStr::Create(text);
    TValue value(s, kCStrClassTag);
    s->Release();
    record->SetElement(key, &value, true);
}

// The user names the file in the program's save dialog; a name without extension gets ".ps".
bool AskPrintFile(const CStr* proposal, CStr* path) {
    // False means cancelled, which OpenPlfmPrintJob turns into the cancel error. A missing
    // application, a refused question, and an answer that gives no path all end that way.
    if (!gApplication) return false;
    TRecord question(0);
    const CStr word(kPrintWord);
    PutText(&question, kElemDialogTitle, word);
    PutText(&question, kElemDialogOkText, word);
    PutText(&question, kPropHandlerDefaultExtension, CStr(kPostScriptExtension));
    // The proposal is often the document's file name: proposed as it is, accepting it would
    // write PostScript over the document. The proposal takes the PostScript extension instead.
    if (proposal && !proposal->IsEmpty()) {
        std::u16string name = proposal->ToUTF16();
        const size_t dot = name.rfind(u'.');
        // Only a dot inside the last path part counts, and not one in first place: "Plan.v2"
        // becomes "Plan.ps", "a.b/plan" becomes "a.b/plan.ps" and ".plan" becomes ".plan.ps".
        if (dot != std::u16string::npos && dot > 0 && name.find(u'/', dot) == std::u16string::npos)
            name.resize(dot);
        name += u".ps";
        PutText(&question, kPropHandlerFileName, CStr(name.c_str()));
    }
    try {
        gApplication->AskUser(kQuestionPrintFile, nullptr, &question);
    } catch (CException* e) {
        e->Release(); // cancelled, or nobody to ask
        return false;
    }
    TempRef<TValue> chosen(question.LookupElement(kElemChosenFile));
    std::string file;
    if (!chosen || !PathOfValue(*chosen.Get(), &file) || file.empty()) return false;
    // The search for a dot starts after the last slash, so a dotted folder does not pass for an
    // extension: "/out.d/plan" becomes "/out.d/plan.ps", while "/out.d/plan.txt" stays as the user
    // typed it.
    const size_t slash = file.rfind('/');
    if (file.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        file += std::string(".") + kPostScriptExtension;
    *path = CStr(file.c_str());
    return true;
}

// Returns a reference to the one static chooser, so SetPrintFileChooser can replace it. The static
// is set on first use, which makes it valid however early a caller installs its own.
TPrintFileChooser& FileChooser() {
    static TPrintFileChooser chooser = &AskPrintFile;
    return chooser;
}

// A blocking printing call gives the run permission away for its duration, so that the
// program's other threads can run; the thread is named in the job's slot meanwhile.
class TSpoolSection {
public:
    explicit TSpoolSection(CThread** slot) : slot(slot) {
        // Without a loom, on the main thread, or when the thread does not hold the permission, the
        // slot is left alone and the destructor has nothing to give back.
        if (!gLoom) return;
        CThread* running = gLoom->ThisThread();
        if (running && running != gLoom->MainThread() && gLoom->HoldsRunPermission())
            *slot = gLoom->SuspendRunPermission();
    }
    ~TSpoolSection() {
        // The slot is read again here, not a copy from the constructor, because AbortCheck may
        // have resumed the thread and suspended it anew during the call. The slot is emptied
        // before the permission is taken back.
        CThread* thread = *slot;
        *slot = nullptr;
        if (thread) gLoom->ResumeRunPermission(thread);
    }
    TSpoolSection(const TSpoolSection&) = delete;
    TSpoolSection& operator=(const TSpoolSection&) = delete;

private:
    CThread** slot;
};

int32_t Caps(const HG::TDeviceContext& context, int32_t index) {
    return HG::DeviceCaps(context, index);
}

// A device measure as the signed 16-bit number the page geometry takes.
int32_t Short(int32_t value) {
    return static_cast<int16_t>(value);
}

// With no current job the answer is to go on. ClosePlfmPrintJob and EndPrint clear the pointer
// before they end or abort the document, so a question asked during those calls can no longer stop
// it.
bool AbortProc(int32_t code) {
    return !gCurrentWinPrintJob || gCurrentWinPrintJob->AbortCheck(code);
}

} // namespace

TPrintFileChooser SetPrintFileChooser(TPrintFileChooser chooser) {
    const TPrintFileChooser before = FileChooser();
    FileChooser() = chooser;
    return before;
}

void CWinPrintJob::SetupDeviceContext() {
    // An existing context is kept, so OpenPage can call this for every page. The tray is changed
    // before CreateDCA because the context is made from that device mode.
    if (deviceContext) return;
    // A source of the PPD's feeds the paper from the printed file's setup: the printing system
    // chooses no tray of its own beside it.
    const HP::TPrinterCapabilities* caps = InputSlot() ? Capabilities() : nullptr;
    TDevMode& mode = DevMode();
    const TDevMode::TWide* now = mode.Wide();
    // The tray is touched only when a PPD source is chosen, the device mode carries a tray field,
    // and the printer lists an automatic source with another code. Otherwise the mode goes to the
    // printer as it stands.
    if (caps && now && (now->dmFields & HP::kDmDefaultSource)) {
        const auto automatic =
            std::find_if(caps->bins.begin(), caps->bins.end(),
                         [](const HP::TBin& b) { return b.source == kAutomaticSource; });
        if (automatic != caps->bins.end() && automatic->code != now->dmDefaultSource) {
            if (TDevMode::TWide* w = mode.ChangeW()) w->dmDefaultSource = automatic->code;
            mode.EndChange(false);
        }
    }
    deviceContext = printer.CreateDCA(DevMode());
}

bool CWinPrintJob::IsPostScript() {
    if (postScriptState == 0) {
        // The negative answer is stored before the test, so a printer whose context cannot be
        // created counts as not PostScript and is not asked again.
        postScriptState = -1;
        TPrinterDC temporary;
        // Before the first page there is no job context, so a temporary one serves for the
        // question. It is not kept in deviceContext: SetupDeviceContext would then return early
        // and skip its tray change.
        const HG::TDeviceContext* context = deviceContext.get();
        if (!context) {
            temporary = printer.CreateDCA(DevMode());
            context = temporary.get();
        }
        if (context && HP::PassThroughSupported(*context)) postScriptState = 1;
    }
    return postScriptState > 0;
}

// The caller owns the parser returned. Null stands for every failure: no printer, no driver data
// file, a file that is not a PPD, or an error while reading it; BeginPrint passes such a null on
// as the printer's fonts.
TPPDParser* CWinPrintJob::AcquirePPDParser() {
    HP::TPrinter* open = printer.OpenPrinter();
    if (!open) return nullptr;
    std::u16string path;
    if (open->DriverDataFile(&path) != 0 || path.empty()) return nullptr;
    try {
        TFileSpec file;
        if (file.Set(path.c_str()) < 0) return nullptr;
        CStr extension;
        file.FileExtension(&extension);
        std::u16string text = extension.ToUTF16();
        // Only ASCII capitals are folded, enough for "PPD" or "Ppd" to match the lower-case
        // constant.
        for (char16_t& c : text)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (text != kPPDExtension) return nullptr;
        return new TPPDParser(file);
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

void CWinPrintJob::OpenPlfmPrintJob(uint16_t) {
    // OpenPage calls this for each page; once a document has its number, further calls do nothing.
    // The busy test stands outside the try block, so a refused job does not clear the pointer of
    // the job that is printing.
    if (documentNumber > 0) return;
    if (gCurrentWinPrintJob && gCurrentWinPrintJob != this) ThrowError(kStatusPrintJobBusy);
    // Set before the abort check is installed and the document starts, since AbortProc reaches the
    // job only through this pointer. The catch block clears it again; if it stayed set after a
    // failure, every other job would be refused as busy.
    gCurrentWinPrintJob = this;
    try {
        if (!deviceContext || HP::SetAbortCheck(*deviceContext, &AbortProc) != 0)
            ThrowError(kStatusPrintJobBusy);
        // The printer's driver frames the pages the focus passes through, its setup feeding
        // the paper from the source chosen among those of the printer's PPD file.
        HP::SetPageFrame(*deviceContext, true);
        // Slots count from 1 and the list from 0, so slot 3 reads entry 2. Slot 0 means no PPD
        // source and hands over an empty setup. All of this comes before StartDocument, as the
        // setup belongs to the document's beginning.
        const int32_t slot = InputSlot();
        HP::SetDocumentSetup(*deviceContext,
                             slot ? InputSlotSetup(InputSlots()[static_cast<size_t>(slot - 1)])
                                  : std::string());
        std::u16string title;
        if (Title()) title = Title()->ToUTF16();
        // Print to file: the desktop names the file, as a printer port "FILE:" asks for one.
        std::u16string file;
        const bool toFile = printToFile || HP::IsFilePrinterPort(port.ToUTF8());
        if (toFile) {
            CStr chosen;
            const CStr proposal = ProposedFileName();
            if (!FileChooser() || !FileChooser()(&proposal, &chosen) || chosen.IsEmpty())
                ThrowOSErr(kOSErrorCancelled);
            outputFile = chosen;
            file = chosen.ToUTF16();
        }
        int32_t number = 0;
        uint32_t error;
        {
            TSpoolSection section(&suspendedThread);
            error = HP::StartDocument(*deviceContext, title, toFile ? &file : nullptr, &number);
        }
        // Success is judged by the number, which must be positive. A start that gives neither a
        // number nor an error code is reported as an invalid parameter, so the failure still
        // raises something.
        if (number <= 0) ThrowOSErr(error != 0 ? error : HostError::kInvalidParameter);
        documentNumber = number;
    } catch (...) {
        gCurrentWinPrintJob = nullptr;
        throw;
    }
}

CStr CWinPrintJob::ProposedFileName() const {
    // The printed document's name, as an export proposes it: the job's title may name a part
    // of the document beside it ("Untitled 3: Layout 1").
    const std::u16string shown = ProposedDocumentFileName(Handler() ? Handler()->Actor() : nullptr);
    if (!shown.empty()) return CStr(shown.c_str());
    return Title() ? CStr(*Title()) : CStr();
}

void CWinPrintJob::ClosePlfmPrintJob(uint16_t) {
    if (documentNumber < 1) return;
    if (gCurrentWinPrintJob == this) gCurrentWinPrintJob = nullptr;
    // The document counts as closed before the blocking call, and the context is released before
    // the error is raised. A failing EndDocument therefore leaves no open state behind that a
    // second call would try to end again.
    documentNumber = 0;
    uint32_t error;
    {
        TSpoolSection section(&suspendedThread);
        error = HP::EndDocument(*deviceContext);
    }
    deviceContext.reset();
    if (error != 0) ThrowOSErr(error);
}

void CWinPrintJob::CheckAbort() {
    if (!pendingError) return;
    CException* error = pendingError;
    // Cleared before the throw, so the error is raised once and its ownership passes to whoever
    // catches it.
    pendingError = nullptr;
    throw error;
}

bool CWinPrintJob::AbortCheck(int32_t code) {
    // Once an error is held, every later question is answered with a stop and without another
    // Pause, which could raise a second error over the first.
    if (pendingError) return false;
    CThread* resumed = suspendedThread;
    if (resumed) {
        // Pause may run the program's own code, so the thread must hold the run permission again
        // first. It is given away once more at the end, because the blocking call continues and
        // its TSpoolSection expects to find the thread in the slot.
        gLoom->ResumeRunPermission(resumed);
        suspendedThread = nullptr;
    }
    bool goOn = true;
    if (code == kAbortCodeSpooling || code == kAbortCodeOutOfDisk) {
        try {
            Pause();
        } catch (CException* e) {
            // The exception must not pass through the printing system's call, which is asking the
            // question. It is held here, and CheckAbort raises it once that call has returned.
            pendingError = e;
            goOn = false;
        }
    }
    if (resumed) suspendedThread = gLoom->SuspendRunPermission();
    return goOn;
}

int32_t CWinPrintJob::PrepareForSeparation(TMessage* message) {
    TValue self(Driver(), kCPrintDriverClassTag);
    message->SetElement(kElemPrintDriver, &self, true);
    CPrintHandler* handler = Handler();
    return handler ? handler->Message(message) : 0;
}

void CWinPrintJob::BeginPrint(uint16_t flags) {
    CPrintJob::BeginPrint(flags);
    // The font manager is made once per job and only for PostScript. Failing to create it stops
    // the print, whereas an error while it learns the printer's fonts is dropped below.
    if (!IsPostScript() || fontManager) return;
    TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
    IVLUnknown* made =
        factories ? factories->CreateInstance(kPSFontManagerClassId, nullptr, IID_IVLUnknown)
                  : nullptr;
    if (!made) ThrowError(kStatusMissing);
    if (fontManager) fontManager->Release();
    fontManager = made;
    // The manager learns the printer's fonts; a printer without a PPD file prints all the same.
    try {
        TempRef<TPX::IPSFontManager> manager;
        manager.Attach(
            static_cast<TPX::IPSFontManager*>(made->AcquireInterface(TPX::IID_IPSFontManager)));
        std::unique_ptr<TPPDParser> parser(AcquirePPDParser());
        if (manager) manager->TakePrinterFonts(parser.get());
    } catch (CException* e) {
        e->Release();
    }
}

Fixed CWinPrintJob::PageFactor() const {
    // What the driver scales itself is divided out, so it is not applied twice: a job at 50
    // percent (0x8000) with a driver scale of 50 gives 0x10000, no scaling left for the page. A
    // driver scale of zero or less counts as 100 and keeps the divisor positive.
    const int32_t applied = driverScale > 0 ? driverScale : kPercent;
    return RoundedQuotient(static_cast<int64_t>(Scale()) * kPercent, applied);
}

IFocus* CWinPrintJob::OpenPage(uint16_t flags) {
    Pause();
    SetupDeviceContext();
    if (!deviceContext) ThrowError(kStatusNoUsablePrinter);
    OpenPlfmPrintJob(flags);
    const HG::TDeviceContext& context = *deviceContext;
    if (pageState == 0) {
        uint32_t error;
        {
            TSpoolSection section(&suspendedThread);
            error = HP::StartPage(context);
        }
        if (error != 0) {
            // A cancellation caught by the abort check can be what made StartPage fail, so it is
            // raised in preference to the system's error code.
            CheckAbort();
            ThrowOSErr(error);
        }
        pageState = 1;
    }
    // Device pixels per point at the page's own scale, and the printable area's offset.
    const Fixed factor = PageFactor();
    // At 600 dots per inch and factor 1.0 this gives 546133, about 8.33 pixels per point in 16.16.
    // The zero test below protects the divisions in the points helper.
    const Fixed resX = RoundedQuotient(
        static_cast<int64_t>(Caps(context, HG::kCapsLogPixelsX)) * factor, kPointsPerInch);
    const Fixed resY = RoundedQuotient(
        static_cast<int64_t>(Caps(context, HG::kCapsLogPixelsY)) * factor, kPointsPerInch);
    if (resX <= 0 || resY <= 0) ThrowError(kStatusNoUsablePrinter);
    const auto points = [](int32_t pixels, Fixed resolution) {
        // Multiplying twice by 0x10000 cancels the fraction bits of the resolution and leaves a
        // 16.16 result; 100 pixels at 8.33 per point give 786432, which is 12 points. The 64-bit
        // product is needed, as 32 bits would overflow.
        return RoundedQuotient(static_cast<int64_t>(pixels) * 0x10000 * 0x10000, resolution);
    };
    const Fixed offX = points(Caps(context, HG::kCapsPhysicalOffsetX), resX);
    const Fixed offY = points(Caps(context, HG::kCapsPhysicalOffsetY), resY);
    TRect client;
    CalcClientArea(&client);
    // The context's origin is the corner of the printable area, not of the sheet, so the
    // unprintable offset is taken off: a client area starting at 72 points with an offset of 12 is
    // drawn from 60.
    const TPoint origin(client.left - offX, client.top - offY);
    const int32_t physicalWidth = Short(Caps(context, HG::kCapsPhysicalWidth));
    const int32_t physicalHeight = Short(Caps(context, HG::kCapsPhysicalHeight));
    clientPageSize = TPoint(client.right - client.left, client.bottom - client.top);
    // The sheet as seen from the client area's corner: with a left margin of 72 points and a
    // 5100-pixel sheet at 600 dots per inch (612 points), it runs from -72 to 540.
    clientPaperRect = TRect(-client.left, -client.top, points(physicalWidth, resX) - client.left,
                            points(physicalHeight, resY) - client.top);

    TempRef<Sorvex::IPSFocusControl> control;
    if (IsPostScript()) {
        // A mark the printer sees before any PostScript of the page.
        HP::DrawRectangle(context, 100, 100, 102, 102, HP::kPenNull, HP::kWhiteBrush);
        TempRef<CWinPSStream> stream;
        stream.Attach(new CWinPSStream(&context, this));
        TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
        if (factories)
            control.Attach(static_cast<Sorvex::IPSFocusControl*>(factories->CreateInstance(
                Sorvex::kPSFocusClassId, nullptr, Sorvex::IID_IPSFocusControl)));
        if (!control) ThrowError(kStatusMissing);
        // The bounds are whole device pixels in 16.16. Short keeps both measures within 16 bits,
        // so the shift stays inside a 32-bit number.
        const TRect bounds(0, 0, physicalWidth << 16, physicalHeight << 16);
        control->Open(&bounds, this, fontManager, stream.Get(),
                      Handler() ? Handler()->PrintedDocument() : nullptr);
        TempRef<Sorvex::IPSFocus> writer(control.Get(), Sorvex::IID_IPSFocus);
        TempRef<IFocus> focus(control.Get(), kIID_IFocus);
        writer->WriteText("\n");
        control->BeginDeferredOutput();
        if (ColourMode() == kPrintSeparations) focus->SetFlags(kFocusOptionsSeparations, true);
        control->BeginEmbeddedPage(resX, resY, 0, 0, true);
        focus->Setup();
        TempRef<Sorvex::IFocusColorManagement> colour;
        colour.Attach(static_cast<Sorvex::IFocusColorManagement*>(
            focus->AcquireInterface(Sorvex::kIID_IFocusColorManagement)));
        if (colour) colour->SetProfile(OutputProfile());
        if (pageFocus) pageFocus->Release();
        // Forget hands the reference over to pageFocus, which ClosePage or EndPrint releases. A
        // focus left from before is released first.
        pageFocus = focus.Forget();
    } else {
        auto* made = new Sorvex::Win::XGDIPlusFocus(
            deviceContext.get(), Handler() ? Handler()->PrintedDocument() : nullptr);
        IFocus* focus = made;
        if (pageFocus) pageFocus->Release();
        pageFocus = focus;
        // Maps 72 points to 100 units of the focus: factor 1.0 gives 91022, about 1.389 in 16.16.
        const Fixed s = RoundedQuotient(static_cast<int64_t>(factor) * kPercent, kPointsPerInch);
        TSMatrix scaling;
        scaling.a = s;
        scaling.d = s;
        scaling.UpdateComplexity(); // else the focus takes it for the identity
        focus->ConcatMatrix(scaling);
        focus->Setup();
        TempRef<Sorvex::IFocusColorManagement> colour;
        colour.Attach(static_cast<Sorvex::IFocusColorManagement*>(
            focus->AcquireInterface(Sorvex::kIID_IFocusColorManagement)));
        if (colour) colour->SetProfile(OutputProfile());
    }
    pageFocus->Translate(origin.x, origin.y);
    pageFocus->SetFlags(static_cast<uint32_t>(PrintFlags()) | kFocusOptionPrinting, true);
    // Each loop gets the address of pageFocus and so can put another focus in its place. The lines
    // after this read the member again and do not rely on a pointer taken earlier.
    for (CPrintLoop* loop : Loops())
        loop->CheckFocus(flags, &pageFocus);
    Pause();
    AdornPage(flags | 1);
    Pause();
    // The adornments above are drawn before the state is saved and clipped. ClosePage restores
    // that state before its own AdornPage call, so neither call is cut off at the client area.
    // Value 2 tells ClosePage and EndPrint that there is a state to restore.
    ++pageState;
    pageFocus->SaveState();
    // For a client area of 468 by 648 points the clip runs from -8, -8 to 476, 656.
    TRect clip(-(kPageClipOutset << 16), -(kPageClipOutset << 16),
               clientPageSize.x + (kPageClipOutset << 16),
               clientPageSize.y + (kPageClipOutset << 16));
    pageFocus->ClipShape(0, RShape(kShapeRect, &clip, 0), 0);
    CheckAbort();
    if (control) control->TakeTransparencyTarget();
    return pageFocus;
}

void CWinPrintJob::ClosePage(uint16_t flags, IFocus* focus) {
    // Raised before anything is closed; the page and focus then stay open for EndPrint's error
    // branch to clear.
    CheckAbort();
    TempRef<Sorvex::IPSFocusControl> control;
    if (focus)
        control.Attach(static_cast<Sorvex::IPSFocusControl*>(
            focus->AcquireInterface(Sorvex::IID_IPSFocusControl)));
    TProgress* shown = Progress() && Progress()->Started() ? Progress() : nullptr;
    if (control) {
        if (shown) {
            XPrintAlphaBitmapNotifier notifier(shown);
            control->FlushTransparency(&notifier);
            shown->SetTask(nullptr, 2);
        } else {
            control->FlushTransparency(nullptr);
        }
    }
    if (focus) {
        // Going from 2 to 1 restores the saved state and leaves the page itself to be ended below.
        // Transparency was flushed before this, while the page's clip still applied.
        const int8_t before = pageState--;
        if (before >= 2) focus->RestoreState();
    }
    AdornPage(flags | 2);
    if (control) {
        if (shown) {
            XPrintInsertionNotifier notifier(shown);
            control->Close(&notifier);
            shown->SetTask(nullptr, 2);
        } else {
            control->Close(nullptr);
        }
    }
    if (pageFocus) {
        pageFocus->Release();
        pageFocus = nullptr;
    }
    if (pageState != 0) {
        // Reset before EndPage, so if that call fails EndPrint does not end the same page a second
        // time. A held cancellation suppresses the error code here and is raised by the CheckAbort
        // that follows.
        pageState = 0;
        uint32_t error;
        {
            TSpoolSection section(&suspendedThread);
            error = deviceContext ? HP::EndPage(*deviceContext) : 0;
        }
        if (error != 0 && !pendingError) ThrowOSErr(error);
    }
    CheckAbort();
    Pause();
}

void CWinPrintJob::EndPrint(uint16_t flags, CException* error) {
    // An error from Pause is held so that the document and context are still cleaned up. If the
    // cleanup raises one too, the later error replaces the held one, which is released.
    CException* held = nullptr;
    try {
        Pause();
    } catch (CException* e) {
        held = e;
    }
    try {
        if (error) {
            if (pageFocus) {
                // An aborted run unwinds in the order of a normal one: saved state, focus, page,
                // document, context. The results of EndPage and AbortDocument are ignored, since
                // the run has already failed.
                const int8_t before = pageState--;
                if (before >= 2) pageFocus->RestoreState();
                pageFocus->Release();
                pageFocus = nullptr;
            }
            if (pageState != 0 && deviceContext) {
                TSpoolSection section(&suspendedThread);
                HP::EndPage(*deviceContext);
            }
            pageState = 0;
            if (documentNumber > 0) {
                if (gCurrentWinPrintJob == this) gCurrentWinPrintJob = nullptr;
                documentNumber = 0;
                TSpoolSection section(&suspendedThread);
                HP::AbortDocument(*deviceContext);
            }
            deviceContext.reset();
        } else {
            ClosePlfmPrintJob(flags);
        }
    } catch (CException* e) {
        if (held) held->Release();
        held = e;
    }
    // The progress display ends first; an error of ending the document is raised after it.
    CPrintJob::EndPrint(flags, error ? error : held);
    // Thrown only after the base class has finished its own ending. Ownership passes to the
    // catcher.
    if (held) throw held;
    Pause();
}

void CWinPrintJob::DoPrint(uint16_t flags) {
    try {
        CPrintJob::DoPrint(flags);
    } catch (CException* e) {
        // A stopped spooler makes the printing calls fail with errors of their own. The held
        // error, the cause, replaces such a follow-up error, which is released.
        if (pendingError) {
            e->Release();
            CheckAbort();
        }
        throw;
    }
    // A run can return normally although the abort check has caught an error, so it is checked
    // once more here.
    CheckAbort();
}

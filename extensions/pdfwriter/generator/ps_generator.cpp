#include "extensions/pdfwriter/generator/ps_generator.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/number_text/date_time.h"
#include "storage/documents/document.h"
#include "core/numeric/platform_wrappers.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "print/handlers/print_handler.h"
#include "print/info/print_notifiers.h"
#include "print/job/print_job.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_font_manager.h"
#include "runtime/application/application.h"

#include <utility>

namespace Pdfwriter {

namespace {

constexpr uint8_t kLanguageLevel = 2;
constexpr double kSecondsPerDay = 86400.0;
// The focus options of CMYK output in separations.
constexpr uint32_t kFocusOptionsCMYK = 0x6000;

} // namespace

XPSGenerator::~XPSGenerator() {
    ReleaseFocuses();
}

void XPSGenerator::ReleaseFocuses() {
    if (focus) focus->Release();
    focus = nullptr;
    if (writer) writer->Release();
    writer = nullptr;
    if (control) control->Release();
    control = nullptr;
}

void XPSGenerator::BeginDocument(CObject* job, TStream* stream) {
    if (!CObject::IsA(job, kCPrintJobClassTag) || !stream) ThrowError(kStatusMissing);
    auto* printJob = static_cast<CPrintJob*>(job);
    const uint32_t colourMode = printJob->ColourMode();
    TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
    if (!factories) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> fonts;
    fonts.Attach(factories->CreateInstance(CLSID_PSFontManager, nullptr, IID_IVLUnknown));
    if (!fonts) ThrowError(kStatusMissing);
    // A PDF carries every font it shows.
    TempRef<TPX::IPSFontManager> manager;
    manager.Attach(
        static_cast<TPX::IPSFontManager*>(fonts->AcquireInterface(TPX::IID_IPSFontManager)));
    if (manager) manager->SetDownloadMode(TPX::kPSDownloadAll);

    // The paper, turned in landscape, with the page adornment unless pages print as they are.
    TPoint paper;
    printJob->PaperSize(&paper);
    if (printJob->Landscape()) std::swap(paper.x, paper.y);
    TRect adorn;
    printJob->AdornSize(0, &adorn);
    paper.x += adorn.right - adorn.left;
    paper.y += adorn.bottom - adorn.top;
    const TRect bounds(0, 0, paper.x, paper.y);

    TempRef<Sorvex::IPSFocusControl> made;
    made.Attach(static_cast<Sorvex::IPSFocusControl*>(
        factories->CreateInstance(Sorvex::kPSFocusClassId, nullptr, Sorvex::IID_IPSFocusControl)));
    if (!made) ThrowError(kStatusMissing);
    CPrintHandler* handler = printJob->Handler();
    made->Open(&bounds, printJob, fonts.Get(), stream,
               handler ? handler->PrintedDocument() : nullptr);
    TempRef<IFocus> drawing(made.Get(), kIID_IFocus);
    drawing->Setup();
    ReleaseFocuses();
    focus = drawing.Forget();

    // The header, then the document's body in the focus's own buffer so that what the pages
    // need (fonts, pictures) can be put in front of it at the end.
    writer = static_cast<Sorvex::IPSFocus*>(focus->AcquireInterface(Sorvex::IID_IPSFocus));
    control =
        static_cast<Sorvex::IPSFocusControl*>(focus->AcquireInterface(Sorvex::IID_IPSFocusControl));
    if (!writer || !control) {
        ReleaseFocuses();
        ThrowError(kStatusMissing);
    }
    if (colourMode == kPrintSeparations) focus->SetFlags(kFocusOptionsCMYK, true);
    CStr creator;
    if (gApplication) gApplication->GetStdName(kStdNameMainWindow, creator);
    // The user the document is made for (its author): the system's name of the user, which
    // the environment of a program started from a desktop may not carry.
    const std::string user = VHGetSystemUserName();
    CStr forUser(user.c_str());
    const double days = static_cast<double>(VHDateTime()) / kSecondsPerDay;
    control->BeginDeferredOutput();
    control->WriteHeader(false, kLanguageLevel, days, nullptr, &creator,
                         user.empty() ? nullptr : &forUser);
    control->WriteSetup(true);
    // The document-information mark: the author (when known) and the creator as the focus's
    // PostScript strings.
    const auto writeString = [this](const std::string& text) {
        writer->WriteString(reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<int32_t>(text.size()), 0);
    };
    writer->WriteText("[");
    if (!user.empty()) {
        writer->WriteText("/Author");
        writeString(user);
    }
    writer->WriteText("\n/Creator");
    writeString(creator.ToUTF8());
    writer->WriteText("\n/DOCINFO pdfmark\n");
}

IVLUnknown* XPSGenerator::BeginPage(CObject*, uint32_t, const TPoint& pageSize) {
    if (!focus) ThrowError(kStatusMissing);
    const TRect page(0, 0, pageSize.x, pageSize.y);
    control->BeginPage(&page, nullptr);
    // Drawing with transparency is collected for the page and rendered at its end.
    control->TakeTransparencyTarget();
    focus->AddRef();
    return focus;
}

int32_t XPSGenerator::EndPage(CObject*, uint32_t) {
    if (!control) return 0;
    control->FlushTransparency(nullptr);
    control->EndPage();
    return 0;
}

bool XPSGenerator::EndDocument(CObject*, uint32_t, CException* error) {
    bool finished = false;
    try {
        if (!error && control) {
            control->Close(nullptr);
            finished = true;
        }
    } catch (...) {
        ReleaseFocuses();
        throw;
    }
    ReleaseFocuses();
    return finished;
}

} // namespace Pdfwriter

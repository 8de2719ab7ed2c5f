#include "extensions/Chartwork/views/paste_command.h"

#include "components/cell_data/cell_data_interface.h"
#include "components/kernel/mivo_sel.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_selection.h"
#include "extensions/Chartwork/model/cell_data_paste.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/views/gallery_command.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/hooks/scrap_service.h"
#include "text/text_access/text_access.h"
#include "storage/documents/docu_scrap.h"
#include "storage/documents/mivo_scrap_document.h"
#include "ui/views/windows/window.h"

namespace {

// The clipboard's one piece of the program's own copy, as a token; false when it holds other
// data or several pieces.
bool ClipboardPieceToken(TToken* out) {
    if (!gApplication) return false;
    TempRef<IScrapService> service(
        static_cast<IScrapService*>(gApplication->AcquireScrapService(IID_IScrapService)));
    if (!service) return false;
    TempRef<CObject> scrap;
    scrap.Attach(service->AcquireScrap());
    auto* holder = dynamic_cast<CDocuScrap*>(scrap.Get());
    auto* document = holder ? dynamic_cast<CMivoScrapDocu*>(holder->RealScrap()) : nullptr;
    if (!document || document->ScrapPiece().size() != 1) return false;
    const TToken& piece = document->ScrapPiece().front();
    if (!piece.Object()) return false;
    *out = piece;
    return true;
}

// Whether the piece answers the property with an object of the class (asking may make one,
// which is let go at once).
bool PieceOffers(const TToken& piece, uint32_t tag, uint32_t classTag) {
    TValue answer;
    if (piece.Object()->HandleGetProp(tag, &answer, piece.PartCode(), false) < 0) return false;
    if (classTag == 0) return !answer.IsEmpty();
    return CObject::IsA(answer.ObjectPayload(), classTag);
}

} // namespace

bool ClipboardCellsToken(TToken* out) {
    TToken piece;
    if (!ClipboardPieceToken(&piece) ||
        !PieceOffers(piece, kCCellDataInterfaceClassTag, kCCellDataInterfaceClassTag))
        return false;
    if (out) *out = piece;
    return true;
}

bool ClipboardTextToken(TToken* out) {
    TToken piece;
    if (!ClipboardPieceToken(&piece) || !PieceOffers(piece, kPropTextAccess, 0)) return false;
    if (out) *out = piece;
    return true;
}

bool ClipboardPlainText(std::u16string* out) {
    if (!gApplication) return false;
    TempRef<IScrapService> service(
        static_cast<IScrapService*>(gApplication->AcquireScrapService(IID_IScrapService)));
    if (!service) return false;
    TempRef<CObject> scrap;
    scrap.Attach(service->AcquireScrap());
    // Only another program's data: the program's own copies are pieces of documents.
    if (!scrap || !scrap->IsA(kCTransferClassTag) || dynamic_cast<CDocuScrap*>(scrap.Get()))
        return false;
    auto* channel = static_cast<CTransfer*>(scrap.Get());
    int32_t size = 0;
    try {
        size = channel->DataSize(kTypeUnicodeText);
        if (size < static_cast<int32_t>(sizeof(char16_t))) return false;
        // Asked only whether there is a text: its size tells, without reading it.
        if (!out) return true;
        std::u16string text(static_cast<size_t>(size) / sizeof(char16_t), u'\0');
        size = channel->GetData(kTypeUnicodeText, THandle(text.data()),
                                static_cast<int32_t>(text.size() * sizeof(char16_t)));
        if (size < 0) return false;
        text.resize(static_cast<size_t>(size) / sizeof(char16_t));
        // The text ends at a terminating zero, when it has one.
        if (const size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
        if (text.empty()) return false;
        if (out) *out = std::move(text);
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

CGContents* ChartOfActiveWindow(CGModuleDocument* module) {
    CDocument* document = module ? module->Document() : nullptr;
    TempRef<CWindow> active;
    active.Attach(ActiveDocumentWindow());
    return ChartShownInWindow(dynamic_cast<CMivoDocument*>(document), active.Get());
}

namespace {

// The chart's selection, made when it has none yet.
CGSelection* SelectionOfChart(CGContents* chart) {
    return chart ? chart->GetSelection(1, nullptr) : nullptr;
}

// The chart's own window before its selection took the window's commands: the chart's
// selection pastes and copies.
uintptr_t ModulePasteHandler(CObject* self, TMessage* message) {
    CGSelection* selection =
        SelectionOfChart(ChartOfActiveWindow(static_cast<CGModuleDocument*>(self)));
    return StatusAnswer(selection ? selection->Paste(message) : kStatusPassToBase);
}

uintptr_t ModuleCopyHandler(CObject* self, TMessage* message) {
    CGSelection* selection =
        SelectionOfChart(ChartOfActiveWindow(static_cast<CGModuleDocument*>(self)));
    return StatusAnswer(selection ? selection->CopyToClipboard(message, 0) : kStatusPassToBase);
}

// A page's paste: the chart selected on it takes the clipboard's cells.
int32_t PasteIntoSelectedChart(CDrawSelection* selection, TMessage* message) {
    CGSelection* parts = SelectionOfChart(GalleryChartOf(selection));
    return parts ? parts->Paste(message) : kStatusPassToBase;
}

// The page's paste command asks the chart module while the module is loaded.
struct TChartPasteInstaller {
    TChartPasteInstaller() { previous = CDrawSelection::SetPasteIntoHook(&PasteIntoSelectedChart); }
    ~TChartPasteInstaller() { CDrawSelection::SetPasteIntoHook(previous); }
    CDrawSelection::TPasteIntoHook previous = nullptr;
} sChartPasteInstaller;

} // namespace

void RegisterChartPasteMessages() {
    for (uint32_t tag : {kMsgSelPaste, kMsgSelPaste | kMsgQueryBit})
        CObject::RegisterMessageMethod(&CGModuleDocument::sClass, tag, &ModulePasteHandler);
    for (uint32_t tag : {kMsgSelCopy, kMsgSelCopy | kMsgQueryBit})
        CObject::RegisterMessageMethod(&CGModuleDocument::sClass, tag, &ModuleCopyHandler);
}

#include "extensions/rtfio/rtf_translator.h"

#include "components/component_list/component_list.h"
#include "components/styles/style.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/strings/system_encodings.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "extensions/rtfio/module_entry.h"
#include "extensions/rtfio/rtf_control_words.h"
#include "extensions/rtfio/rtf_import_access.h"
#include "extensions/rtfio/rtf_properties.h"
#include "extensions/rtfio/rtf_text_access.h"
#include "layout/chains/master_pipe.h"
#include "layout/pages/import_pages.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "print/driver/print_driver.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "text/text_access/text_access.h"
#include "transfer/files/file_spec.h"
#include "transfer/tokens/token_data.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "ui/progress/progress.h"

#include <cstdlib>
#include <cstring>

TClass CRTF::sClass(kCRTFClassTag, kCTranslatorClassTag, 0, &CRTF::RegisterClass);

namespace {

constexpr uint16_t kRtfActionMask = 0x0FC0;
constexpr uint16_t kRtfActionNewDocument = 0x0200;
constexpr uint16_t kRtfFromFile = 0x4000;
constexpr int16_t kRtfOpenPermission = 0x21;
// The import kind when the request names none.
constexpr int16_t kKindDefault = 10;
constexpr uint32_t kFlavorRtfData = 0x00053800;
constexpr uint32_t kElemImportKind = 0x0007D1D7;
constexpr uint32_t kElemNewDocumentFlag = 0x0007D1C7;
constexpr uint32_t kPropDocumentNewFlag = 0x0006783A;
constexpr uint32_t kPropComponentPlaced = 0x0145483A;
constexpr uint32_t kPropDeliveredKinds = 0x0007D14A;
constexpr int32_t kStatusRtfNoTextAccess = static_cast<int32_t>(0x8003B028);
// The module's progress texts.
constexpr int16_t kRtfProgressList = 20651;
constexpr int32_t kRtfProgressImport = 3;
constexpr int32_t kRtfProgressSteps = 100;
// The first page's copy of a master frame, asked of the page's drawing.
constexpr uint32_t kMsgFindFirstPageFrame = 0x014518F4;
constexpr uint32_t kElemMasterFrame = 0x01451957;
constexpr uint32_t kElemFirstPageFrame = 0x01451967;
constexpr uint32_t kTypeFoundTokenOut = 0x00064050;

uintptr_t RtfTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CRTF*>(self)->HandleTranslate(message));
}

CObject* MakeRtfTranslator(uintptr_t registry) {
    return new CRTF(reinterpret_cast<CBaseTranslators*>(registry));
}

struct TElementHold {
    TValue* value;
    ~TElementHold() {
        if (value) value->Release();
    }
};

void ReplyWith(TMessage* message, TToken* token) {
    TElementHold reply{message->LookupElement(kElemTranslateResult)};
    if (reply.value && token) message->SetElement(kElemTranslateResult, token, true);
}

} // namespace

int32_t RtfTwipsToFixedPoints(int32_t twips) {
    const int64_t product = int64_t(twips) * 65536;
    return static_cast<int32_t>((product + (product < 0 ? -10 : 10)) / 20);
}

TRTFPageSetup TRTFPageSetup::FromFormat(const TRTFDocumentFormat& f) {
    TRTFPageSetup s;
    s.width = RtfTwipsToFixedPoints(f.paperWidth);
    s.height = RtfTwipsToFixedPoints(f.paperHeight);
    s.left = RtfTwipsToFixedPoints(f.leftMargin);
    s.right = RtfTwipsToFixedPoints(f.rightMargin);
    s.top = RtfTwipsToFixedPoints(f.topMargin);
    s.bottom = RtfTwipsToFixedPoints(f.bottomMargin);
    s.gutter = RtfTwipsToFixedPoints(f.gutter);
    s.facing = (f.flags1 & TRTFDocumentFormat::kFacingPages) != 0;
    s.mirror = (f.flags1 & TRTFDocumentFormat::kMirrorMargins) != 0;
    return s;
}

TRTFFrame RtfTextFrame(const TRTFPageSetup& s, int32_t width, int32_t height,
                       const TRTFFrame& printable, bool mirrored) {
    TRTFFrame f;
    const int64_t w = width, h = height;
    int64_t left = mirrored ? s.right : int64_t(s.left) + s.gutter;
    int64_t right = mirrored ? w - s.left - s.gutter : w - s.right;
    int64_t top = s.top, bottom = h - s.bottom;
    if (right <= left) {
        left = printable.left;
        right = printable.right;
    }
    if (bottom <= top) {
        top = printable.top;
        bottom = printable.bottom;
    }
    f.left = static_cast<int32_t>(left);
    f.right = static_cast<int32_t>(right);
    f.top = static_cast<int32_t>(top);
    f.bottom = static_cast<int32_t>(bottom);
    return f;
}

void CRTF::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeRtfTranslator, &RtfTranslateHandler);
}

CRTF::CRTF(CBaseTranslators* owner) : CTranslator(owner) {
    if (gApplication) application = TToken(gApplication, nullptr);
}

CRTF::~CRTF() {
    ReleaseAll();
}

void CRTF::ReleaseAll() {
    if (input) input->Release();
    input = nullptr;
    if (oldAccess) oldAccess->Release();
    oldAccess = nullptr;
    delete pagesToken;
    pagesToken = nullptr;
    delete textToken;
    textToken = nullptr;
    delete documentToken;
    documentToken = nullptr;
}

int32_t CRTF::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropTextAccess) {
        if (!out) return 0;
        auto* document =
            dynamic_cast<CMivoDocument*>(documentToken ? documentToken->Object() : nullptr);
        // Data that does not begin as RTF is refused before anything is read.
        char lead[5] = {};
        if (input) {
            input->SetPos(0);
            const int32_t n = input->ReadMax(int32_t(sizeof lead), lead);
            input->SetPos(0);
            if (n != int32_t(sizeof lead) || std::memcmp(lead, "{\\rtf", sizeof lead) != 0)
                ThrowError(kRtfStatusNotRtf);
        }
        auto* access = new XRTFTextAccessInterface(input, document, optionBits, fromFile);
        access->SetPictureFolder(folder);
        TempRef<IVLUnknown> face(access->AcquireInterface(IID_ISorvexTextAccess));
        const TRTFPageSetup read = TRTFPageSetup::FromFormat(access->DocumentFormat());
        access->Release();
        if (!face) return kStatusRtfNoTextAccess;
        out->AddToList(face.Get(), false);
        setup = read;
        return 0;
    }
    if (tag == kCTextAccessClassTag) {
        if (!out) return 0;
        if (!oldAccess) {
            auto* document =
                dynamic_cast<CMivoDocument*>(documentToken ? documentToken->Object() : nullptr);
            oldAccess = new CRTFImportAccess(input, document, optionBits);
        }
        setup.gutter = 0;
        return 0;
    }
    if (tag == kPropDeliveredKinds) {
        if (out) out->AddToList(kTypeTag, kCTextAccessClassTag, false);
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

void CRTF::NewDocument(TMessage* message) {
    TFileSpec none;
    TElementHold file{message->LookupElement(kElemTranslateFile)};
    const TFileSpec* spec =
        file.value && file.value->Type() == kFileSpecValueType && file.value->payload
            ? reinterpret_cast<TFileSpec*>(file.value->payload)
            : &none;
    documentToken = new TToken(CreateImportDocument(this, *spec, kStatusRtfNoInput));
}

namespace {

constexpr uint32_t kElemFrameClass = 0x0007D047;
constexpr uint32_t kElemFrameBounds = 0x0007D017;
constexpr uint32_t kTypeFrameRect = 0x00074840;
// The kind of the first master page of an import.
constexpr uint32_t kPropMasterPageKind = 0x014B882A;
constexpr uint32_t kMasterPageKindImport = 0x4D504765; // 'MPGe'
// What makes a layout wait until its master-page updater is done.
constexpr uint32_t kMsgSynchronizeWithMasterPages = 0x014519E4;

// A rectangle container in the drawing of a master-page part; its token.
TToken MakeFrame(CPage* part, const TRTFFrame& f) {
    CMivoComponent* drawing = part ? part->Contents() : nullptr;
    if (!drawing) ThrowError(kStatusRtfNoInput);
    const TRect bounds(f.left, f.top, f.right, f.bottom);
    TValue frameClass(kTypeTag, kFrameClassTag);
    TValue value(kTypeFrameRect, &bounds, static_cast<int16_t>(sizeof bounds), false);
    TValue empty;
    TMessage create(kMsgCreateElement, nullptr, 0, 0);
    create.AddElement(kElemFrameClass, &frameClass, true);
    create.AddElement(kElemFrameBounds, &value, true);
    create.AddElement(kElemResult, &empty, true);
    const int32_t status = drawing->Message(&create);
    if (status < 0) ThrowError(status);
    TempRef<TValue> made(create.LookupElement(kElemResult));
    if (!made || !TToken::IsToken(made.Get())) ThrowError(kStatusRtfNoInput);
    return *static_cast<TToken*>(made.Get());
}

} // namespace

void CRTF::BuildLayout() {
    // Master pages of the RTF's page size.
    TempRef<TToken> madeMasters(CTCreateElementF(documentToken, kCMasterPagesClassTag));
    auto* masters =
        dynamic_cast<CMasterPages*>(madeMasters.Get() ? madeMasters->Object() : nullptr);
    if (!masters) ThrowError(kStatusRtfNoInput);
    TPoint size = masters->DefaultPageSize();
    // Master pages that do not answer their size have the document's default page: the
    // paper of the print driver.
    TValue width, height;
    if (masters->GetProperty(kPropPageWidth, &width, nullptr, false) == 0 &&
        masters->GetProperty(kPropPageHeight, &height, nullptr, false) == 0 &&
        width.GetFixed() > 0 && height.GetFixed() > 0)
        size = TPoint(width.GetFixed(), height.GetFixed());
    TRTFFrame printable{0, 0, size.x, size.y};
    if (CPrintDriver* driver = CPrintDriver::Installed()) {
        TPaperInfo paper;
        driver->GetPageInfo(&paper);
        if (size.x <= 0 || size.y <= 0) size = paper.paperSize;
        if (paper.printable.right > paper.printable.left &&
            paper.printable.bottom > paper.printable.top)
            printable = TRTFFrame{paper.printable.left, paper.printable.top, paper.printable.right,
                                  paper.printable.bottom};
    }
    const bool unanswered = size.x <= 0 || size.y <= 0;
    if (unanswered || ImportPageSizeDiffers(size.x, size.y, setup.width, setup.height))
        size = TPoint(setup.width, setup.height);
    if (size != masters->DefaultPageSize()) {
        TValue value(kTypePoint, &size, static_cast<int16_t>(sizeof size), false);
        const int32_t status = masters->SetProperty(kPropPageSize, &value, nullptr);
        if (status < 0) ThrowError(status);
    }
    if (printable.right <= printable.left || printable.bottom <= printable.top)
        printable = TRTFFrame{0, 0, size.x, size.y};
    const TRTFFrame frame = RtfTextFrame(setup, size.x, size.y, printable, false);
    CMasterPage* master = masters->MasterPageAt(1);
    if (!master || !master->Right()) ThrowError(kStatusRtfNoInput);
    // A list made without a size of its own made its first master page without one too.
    if (master->Right()->PageSize() != size) master->Right()->SetPageSize(size);
    TValue kind(kTypeTag, kMasterPageKindImport);
    master->SetProperty(kPropMasterPageKind, &kind, nullptr);
    // The body frame of the right (or only) part; with facing pages the left part's first in
    // the chain, mirrored when the margins are.
    TValueList frames(false);
    const TToken right = MakeFrame(master->Right(), frame);
    if (setup.facing) {
        CMPagePart* left = master->AddPart(kPartAtBeginning);
        TToken leftFrame =
            MakeFrame(left, RtfTextFrame(setup, size.x, size.y, printable, setup.mirror));
        frames.AddElement(&leftFrame, true);
    }
    TToken first = right;
    frames.AddElement(&first, true);
    TempRef<TToken> chain(CTCreateElementF(documentToken, kCMasterPipeClassTag, true, &frames));
    auto* masterChain = dynamic_cast<CMasterPipe*>(chain.Get() ? chain->Object() : nullptr);
    if (!masterChain) ThrowError(kStatusRtfNoInput);
    // The layout follows the master pages; its first page shows the body frame's copy.
    TRecord record(kTypeRecord);
    TValue no(kTypeBoolean, uintptr_t(0));
    record.SetElement(kElemAutomaticFrame, &no, true);
    record.SetElement(kPropMasterPages, madeMasters.Get(), true);
    TempRef<TToken> made(
        CTCreateElementF(documentToken, kCPagesClassTag, false, nullptr, true, &record));
    auto* pages = dynamic_cast<CPages*>(made.Get() ? made->Object() : nullptr);
    if (!pages) ThrowError(kStatusRtfNoInput);
    pagesToken = new TToken(pages, nullptr);
    TValue facing(kTypeBoolean, uintptr_t(setup.facing ? 1 : 0));
    pages->SetProperty(kPropFacingPages, &facing, nullptr);
    TMessage synchronize(kMsgSynchronizeWithMasterPages, nullptr, 0, 0);
    pages->Message(&synchronize);
    CPage* page = pages->PageCount() >= 1 ? pages->PageAt(1) : nullptr;
    CMivoComponent* drawing = page ? page->Contents() : nullptr;
    if (!drawing) ThrowError(kStatusRtfNoInput);
    TToken pageFrame;
    TValue out(kTypeFoundTokenOut, reinterpret_cast<uintptr_t>(&pageFrame));
    out.flags |= kValueDataNotOwned;
    TMessage find(kMsgFindFirstPageFrame, nullptr, 0, 0);
    find.AddElement(kElemMasterFrame, const_cast<TToken*>(&right), true);
    find.AddElement(kElemFirstPageFrame, &out, true);
    const int32_t status = drawing->Message(&find);
    if (status < 0) ThrowError(status);
    // The text flows from the first page's frame through the layout's chain.
    CFixedItemList* subs = pages->SubChains();
    for (int32_t i = 1; !pageFrame.IsEmpty() && subs && i <= subs->Count(); ++i) {
        auto* slave = dynamic_cast<CPipeline*>(TAddress(subs->At(i), 0).Object());
        if (!slave || TAddress(slave->MasterRef().Record(), 0).Object() != masterChain) continue;
        slave->InstallContents(*textToken);
        return;
    }
    // Without the chain the first page gets a frame of its own that holds the text.
    TRecord own(kTypeRecord);
    own.SetElement(kPropContents, textToken, true);
    TToken noElement;
    page->CreateAutomaticFrame(&noElement, &own);
}

int32_t CRTF::HandleTranslate(TMessage* message) {
    if (!message) ThrowError(kStatusRtfNoInput);
    ReleaseAll();
    setup = TRTFPageSetup();
    const uint16_t flags = static_cast<uint16_t>(RequestInteger(message, kElemTranslateFlags, 0));
    const uint16_t action = flags & kRtfActionMask;
    const bool readFile = (flags & kRtfFromFile) != 0;
    optionBits = ReadTextImportOptions(message, this, readFile);
    gImportInProg = true;
    newDocument = false;

    const uint32_t targetClass = RequestWord(message, kElemTranslateTargetType, 0);
    TElementHold target{message->LookupElement(kElemTranslateTargetToken)};
    TToken* targetToken = target.value && TToken::IsToken(target.value)
                              ? static_cast<TToken*>(target.value)
                              : nullptr;
    TElementHold file{message->LookupElement(kElemTranslateFile)};
    TFileSpec* spec = file.value && file.value->Type() == kFileSpecValueType
                          ? reinterpret_cast<TFileSpec*>(file.value->payload)
                          : nullptr;
    TElementHold transfer{message->LookupElement(kElemTranslateTransfer)};
    CObject* transferObject = transfer.value ? transfer.value->ObjectPayload() : nullptr;
    auto* channel = CObject::IsA(transferObject, CTransfer::sClass.tag)
                        ? static_cast<CTransfer*>(transferObject)
                        : nullptr;

    CException* failure = nullptr;
    CActor* undoActor = nullptr;
    RClusterItem heldItem; // the new text stays held while it is filled
    try {
        // The input.
        if (readFile) {
            // A file that cannot be opened is no stream.
            if (spec) try {
                    input = spec->Open(kRtfOpenPermission);
                } catch (CException* e) {
                    if (dynamic_cast<CCancelException*>(e)) throw;
                    e->Release();
                }
            if (input) input->MarkText(static_cast<uint16_t>(gDefaultEncoding));
            fromFile = true;
            const std::string path = spec ? spec->NativePath() : std::string();
            const size_t slash = path.find_last_of('/');
            folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        } else {
            if (channel) {
                CObject* stream = channel->GetStream(kFlavorRtfData, 0);
                input = dynamic_cast<TStream*>(stream);
                if (!input && stream) stream->Release();
            }
            fromFile = false;
        }
        if (!input) ThrowError(kStatusRtfNoInput);
        // The target.
        const bool intoComponent = targetClass == kImportTargetTakesComponent;
        if (action == kRtfActionNewDocument) {
            newDocument = true;
            NewDocument(message);
            const int8_t flag = RequestBoolean(message, kElemNewDocumentFlag);
            if (flag >= 0 && documentToken->Object()) {
                TValue v(kTypeBoolean, uintptr_t(flag));
                documentToken->Object()->SetProperty(kPropDocumentNewFlag, &v, nullptr);
            }
        } else {
            if (!targetToken || !targetToken->Object()) ThrowError(kStatusRtfNoInput);
            if (!intoComponent) textToken = new TToken(*targetToken);
            documentToken = new TToken(ImportTargetDocument(*targetToken));
        }
        if (!documentToken || !documentToken->Object()) ThrowError(kStatusRtfNoInput);
        undoActor = dynamic_cast<CActor*>(documentToken->Object());
        if (undoActor) undoActor->SuspendUndo(true);
        // The kind handed on.
        const int16_t requested = static_cast<int16_t>(RequestInteger(message, kElemImportKind, 0));
        int16_t kind = requested ? requested : kKindDefault;
        if (!textToken) {
            // A new text component of the document, named after the file.
            auto* document = dynamic_cast<CMivoDocument*>(documentToken->Object());
            CStr name;
            if (fromFile && spec) GetDocName(spec, &name);
            RClusterItem made = CreateImportComponent(document, kCWordContentsTag, &name);
            CObject* text = *made;
            if (!text) ThrowError(kStatusRtfNoInput);
            textToken = new TToken(text, nullptr);
            heldItem = made;
            kind = NewSheetPlacement(requested);
        }
        // The progress.
        TempRef<CStr> title(ImportProgressTitle(spec, channel, nullptr));
        TempRef<CStr> text(
            ResGetString(kRtfProgressList, kRtfProgressImport, nullptr, RtfModuleDomain()));
        TProgress progress(title.Get(), text.Get(), kRtfProgressSteps);
        if (action != kRtfActionNewDocument) progress.CancelToStop();
        progress.PushProgress(kRtfProgressSteps);
        // The set-data message to the text.
        auto* document = dynamic_cast<CMivoDocument*>(documentToken->Object());
        {
            TToken self(this, nullptr);
            if (!textToken->Object()) ThrowError(kStatusRtfNoInput);
            const int32_t status = SendImportSetData(message, textToken, &self, kind, document);
            if (status < 0) ThrowError(status);
        }
        if (intoComponent && action != kRtfActionNewDocument) {
            TValue on(kTypeBoolean, uintptr_t(1));
            textToken->SetProperty(kPropComponentPlaced, &on, 0);
            const int32_t status =
                SendImportSetData(message, targetToken, textToken, kind, nullptr);
            if (status < 0) ThrowError(status);
        }
        if (action == kRtfActionNewDocument) {
            if (newDocument) BuildLayout();
            OpenImportPages(pagesToken, nullptr);
        }
        progress.Progress(kRtfProgressSteps);
    } catch (CException* e) {
        failure = e;
    }
    heldItem = RClusterItem();
    if (undoActor && documentToken && documentToken->Object()) undoActor->SuspendUndo(false);
    ReplyWith(message, action == kRtfActionNewDocument ? documentToken : textToken);
    gImportInProg = false;
    if (newDocument && documentToken)
        if (auto* document = dynamic_cast<CMivoDocument*>(documentToken->Object()))
            document->EndInitializing();
    ReleaseAll();
    if (failure) throw failure;
    return 0;
}

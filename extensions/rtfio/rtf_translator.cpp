/*
 * Imports RTF from a file or a transfer into a text, a new text component or a whole new document.
 * The translate handler opens the input, settles the document and text, and sends the text a
 * set-data message carrying this translator. During that message the property handler answers the
 * request for a text access, and it leaves the access and the page setup in fields. Only after the
 * body is in can a new document get its layout, because master pages, headers and footers are
 * built from those fields. Each header or footer is then filled through the same message and
 * property path.
 */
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
#include "core/numeric/twips.h"
#include "extensions/rtfio/module_entry.h"
#include "extensions/rtfio/rtf_control_words.h"
#include "extensions/rtfio/rtf_import_access.h"
#include "extensions/rtfio/rtf_properties.h"
#include "extensions/rtfio/rtf_text_access.h"
#include "draw/drawings/master_text_copies.h"
#include "layout/import/import_pages.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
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

// The action is a bit field inside the flag word, and the from-file bit lies outside this mask and
// is tested by itself. Flags of 0x4200 give action 0x0200, a new document, with the file bit set.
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
// Returned as a status, not thrown, when an access was made but yields no text-access interface.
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
// The header and footer distances of a section that gives none (twips).
constexpr int32_t kRtfDefaultHeaderDistance = 720;

// The cast through uint32_t keeps a negative status from being sign-extended where uintptr_t is 64
// bits wide. Failures leave HandleTranslate as exceptions, so the status that arrives here is 0.
uintptr_t RtfTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CRTF*>(self)->HandleTranslate(message));
}

CObject* MakeRtfTranslator(uintptr_t registry) {
    return new CRTF(reinterpret_cast<CBaseTranslators*>(registry));
}

// Releases a value looked up in a message at the end of the scope; a null value is allowed. It has
// no copy handling, so a copy would release the same reference twice: keep it as a local.
struct TElementHold {
    TValue* value;
    ~TElementHold() {
        if (value) value->Release();
    }
};

// Answers only when the message already has a result element and there is a token to give. The
// lookup serves purely as that test.
void ReplyWith(TMessage* message, TToken* token) {
    TElementHold reply{message->LookupElement(kElemTranslateResult)};
    if (reply.value && token) message->SetElement(kElemTranslateResult, token, true);
}

} // namespace

// One point is 20 twips and the result is 16.16 fixed point, rounded half away from zero. 720
// twips give 47185920 / 20 = 2359296, which is 36 points; 1 twip gives 3277 and -1 gives -3277.
// The product is 64-bit because 32768 twips would already overflow 32 bits. The result fits for
// magnitudes below 655360 twips.
int32_t TwipsToFixedPoints(int32_t twips) {
    const int64_t product = int64_t(twips) * 65536;
    return static_cast<int32_t>((product + (product < 0 ? -10 : 10)) / 20);
}

TRTFPageSetup TRTFPageSetup::FromFormat(const TRTFDocumentFormat& f) {
    TRTFPageSetup s;
    s.width = TwipsToFixedPoints(f.paperWidth);
    s.height = TwipsToFixedPoints(f.paperHeight);
    s.left = TwipsToFixedPoints(f.leftMargin);
    s.right = TwipsToFixedPoints(f.rightMargin);
    s.top = TwipsToFixedPoints(f.topMargin);
    s.bottom = TwipsToFixedPoints(f.bottomMargin);
    s.gutter = TwipsToFixedPoints(f.gutter);
    s.facing = (f.flags1 & TRTFDocumentFormat::kFacingPages) != 0;
    s.mirror = (f.flags1 & TRTFDocumentFormat::kMirrorMargins) != 0;
    return s;
}

void CRTF::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeRtfTranslator, &RtfTranslateHandler);
}

// Without an application object the token stays empty.
CRTF::CRTF(CBaseTranslators* owner) : CTranslator(owner) {
    if (gApplication) application = TToken(gApplication, nullptr);
}

CRTF::~CRTF() {
    ReleaseAll();
}

// Runs at both ends of HandleTranslate and in the destructor. Each pointer is nulled after its
// release, so a repeated call finds nothing to do, and later code can take null to mean not made
// yet.
void CRTF::ReleaseAll() {
    if (input) input->Release();
    input = nullptr;
    if (oldAccess) oldAccess->Release();
    oldAccess = nullptr;
    if (storyAccess) storyAccess->Release();
    storyAccess = nullptr;
    if (bodyAccess) bodyAccess->Release();
    bodyAccess = nullptr;
    for (TToken** slot : {storyTexts, storyContainers})
        for (int n = 0; n < kImportPageStories; ++n) {
            delete slot[n];
            slot[n] = nullptr;
        }
    delete pagesToken;
    pagesToken = nullptr;
    delete textToken;
    textToken = nullptr;
    delete documentToken;
    documentToken = nullptr;
}

// The text being filled calls back here while SendImportSetData runs. Which access it gets depends
// on the translator's state: storyAccess is set only during ImportStory, and otherwise the body is
// meant.
int32_t CRTF::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // This test must come before the body's branch. Falling through would build a second body
    // access and release the one whose page stories BuildLayout is still reading.
    if (tag == kPropTextAccess && storyAccess) {
        // A header or footer being filled reads its own group.
        if (!out) return 0;
        TempRef<IVLUnknown> face(storyAccess->AcquireInterface(IID_ISorvexTextAccess));
        if (!face) return kStatusRtfNoTextAccess;
        out->AddToList(face.Get(), false);
        return 0;
    }
    if (tag == kPropTextAccess) {
        if (!out) return 0;
        auto* document =
            dynamic_cast<CMivoDocument*>(documentToken ? documentToken->Object() : nullptr);
        // Data that does not begin as RTF is refused before anything is read.
        char lead[5] = {};
        if (input) {
            // Rewound before the check and again after it, since the access prescans from the
            // current position. Input shorter than five bytes is refused as well.
            input->SetPos(0);
            const int32_t n = input->ReadMax(int32_t(sizeof lead), lead);
            input->SetPos(0);
            if (n != int32_t(sizeof lead) || std::memcmp(lead, "{\\rtf", sizeof lead) != 0)
                ThrowError(kRtfStatusNotRtf);
        }
        // The new access starts with one reference, which bodyAccess takes over below. With no
        // input the check above is skipped and this constructor throws.
        auto* access = new XRTFTextAccessInterface(input, document, optionBits, fromFile);
        access->SetPictureFolder(folder);
        TempRef<IVLUnknown> face(access->AcquireInterface(IID_ISorvexTextAccess));
        const TRTFPageSetup read = TRTFPageSetup::FromFormat(access->DocumentFormat());
        // A repeated request replaces the earlier access. The new one is stored before the
        // interface is tested, so it has an owner even when the request fails.
        if (bodyAccess) bodyAccess->Release();
        bodyAccess = access;
        if (!face) return kStatusRtfNoTextAccess;
        out->AddToList(face.Get(), false);
        // Set only once the request has succeeded; BuildLayout takes its page size, margins and
        // facing flags from here.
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
    // Adds the text-access class to the list and then passes the same list on to the base class.
    if (tag == kPropDeliveredKinds) {
        if (out) out->AddToList(kTypeTag, kCTextAccessClassTag, false);
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

// Expects documentToken to be null, which ReleaseAll at the start of the request ensures. The
// empty spec is declared first because the pointer may refer to it until the document is made.
void CRTF::NewDocument(TMessage* message) {
    TFileSpec none;
    TElementHold file{message->LookupElement(kElemTranslateFile)};
    const TFileSpec* spec =
        file.value && file.value->Type() == kFileSpecValueType && file.value->payload
            ? reinterpret_cast<TFileSpec*>(file.value->payload)
            : &none;
    documentToken = new TToken(CreateImportDocument(this, *spec, kStatusRtfNoInput));
}

// Needs the body text to be imported already: the header and footer groups and the title-page flag
// are known only as far as the body read has passed. The order is masters, body frames, strips,
// chain, pages, body text and last the header and footer texts.
void CRTF::BuildLayout(TMessage* message, int16_t kind) {
    auto story = [&](int n) { return bodyAccess ? bodyAccess->PageStory(n) : nullptr; };
    const TRTFStoryWindow* any = nullptr;
    for (int n = 0; n < kImportPageStories && !any; ++n)
        any = story(n);
    // With headers or footers, the first section's own page and margins hold: a writer gives
    // there the body's room beside them.
    if (any) {
        // Whichever group is found first stands for the section, since its snapshot carries the
        // section's properties. Gutter, facing and mirror are not replaced and keep the
        // document-wide values. The pointer belongs to bodyAccess, which must stay alive
        // meanwhile.
        const TRTFSectionProperties& section = any->snapshot.section;
        setup.width = TwipsToFixedPoints(section.pageWidth);
        setup.height = TwipsToFixedPoints(section.pageHeight);
        setup.left = TwipsToFixedPoints(section.leftMargin);
        setup.right = TwipsToFixedPoints(section.rightMargin);
        setup.top = TwipsToFixedPoints(section.topMargin);
        setup.bottom = TwipsToFixedPoints(section.bottomMargin);
    }
    // Master pages of the RTF's page size.
    TImportLayout layout(documentToken, kStatusRtfNoInput);
    CMasterPages* masters = layout.MakeMasters(setup.width, setup.height);
    // The size is asked back from the layout, and the frames below are placed by it and not by
    // setup.
    const TPoint size = layout.PageSize();
    CMasterPage* general = masters->MasterPageAt(1);
    TValueList frames(false);
    const TRect rightBody = ImportBodyFrame(setup, size, layout.Printable(), false);
    // A title page: the first master page is page 1's own, its body first in the chain; the
    // general master is a new one after it.
    CMasterPage* first = nullptr;
    // Stays empty without a title page; the text then starts in the right frame.
    TToken firstBody;
    if (bodyAccess && bodyAccess->FirstSectionTitlePage()) {
        // The existing master must be saved as the first page's before general is pointed at the
        // new one. Everything below that uses general then applies to the pages after the title
        // page.
        first = general;
        general = layout.MakeFirstPageMaster();
        firstBody = layout.MakeFrame(first->Right(), rightBody);
        TToken listed = firstBody;
        frames.AddElement(&listed, true);
    }
    TValue rule(kTypeEnumeration, kEnumRuleGeneral);
    general->SetProperty(kPropRuleKind, &rule, nullptr);
    // The body frame of the right (or only) part; with facing pages the left part's comes
    // first in the chain, mirrored when the margins are.
    const TToken right = layout.MakeFrame(general->Right(), rightBody);
    CMPagePart* left = setup.facing ? general->AddPart(kPartAtBeginning) : nullptr;
    // Worked out even without a left part, because the left strips below are derived from it; they
    // are used only when the part exists.
    const TRect leftBody = ImportBodyFrame(setup, size, layout.Printable(), setup.mirror);
    if (left) {
        if (left->PageSize() != size) left->SetPageSize(size);
        TToken leftFrame = layout.MakeFrame(left, leftBody);
        frames.AddElement(&leftFrame, true);
    }
    // The right frame goes in last, so the chain order is title page, left, right. With a title
    // page and facing pages the list holds three frames, with neither just this one.
    TToken last = right;
    frames.AddElement(&last, true);
    // The headers and footers, each where the RTF has a group for it, at the section's header
    // and footer distances; a title page's own only with a title page.
    const int32_t headerDistance =
        TwipsToFixedPoints(any ? any->snapshot.section.valueG : kRtfDefaultHeaderDistance);
    // When no group exists both distances fall back to 720 twips, 36 points. The strips then go
    // unused, as every call of place returns early.
    const int32_t footerDistance =
        TwipsToFixedPoints(any ? any->snapshot.section.valueH : kRtfDefaultHeaderDistance);
    const TImportStrips rightStrips =
        ImportHeaderFooterFrames(rightBody, size, headerDistance, footerDistance);
    const TImportStrips leftStrips =
        ImportHeaderFooterFrames(leftBody, size, headerDistance, footerDistance);
    // A story without a group leaves both slots null, and the loops below rely on that. The
    // container token is created first because its pointer is handed to MakeStoryText.
    auto place = [&](int n, CPage* part, const TRect& bounds) {
        if (!story(n)) return;
        storyContainers[n] = new TToken;
        storyTexts[n] =
            layout.MakeStoryText(part, bounds, ImportPageStoryName(n), storyContainers[n]);
    };
    if (first) {
        place(kImportFirstHeader, first->Right(), rightStrips.header);
        place(kImportFirstFooter, first->Right(), rightStrips.footer);
    }
    place(kImportRightHeader, general->Right(), rightStrips.header);
    place(kImportRightFooter, general->Right(), rightStrips.footer);
    // A left group that was read is dropped when pages do not face, just as a first-page group is
    // without a title page. One group for both sides answers for left and right alike, so it can
    // be placed twice.
    if (left) {
        place(kImportLeftHeader, left, leftStrips.header);
        place(kImportLeftFooter, left, leftStrips.footer);
    }
    layout.MakeChain(&frames);
    // The layout follows the master pages; its first page shows the body frame's copy, where
    // the text flows from.
    pagesToken = layout.MakePages(setup.facing, nullptr);
    // With facing pages the text still starts in the right part's copy, although the left frame
    // comes earlier in the chain.
    layout.InstallText(*textToken, layout.FirstPageContainer(first ? firstBody : right, nullptr));
    for (int n = 0; n < kImportPageStories; ++n)
        if (storyTexts[n]) ImportStory(message, kind, n);
    // Absent stories stay in the array as pairs of null pointers, so an index means the same story
    // throughout. This comes after the fill loop, when the texts have their content.
    TMasterTextStory copies[kImportPageStories];
    for (int n = 0; n < kImportPageStories; ++n)
        copies[n] = {storyContainers[n], storyTexts[n]};
    GiveFormulaTextsPageCopies(copies, kImportPageStories,
                               dynamic_cast<CPages*>(pagesToken->Object()));
}

// Sets storyAccess for the length of one set-data message, so that the text's request in
// GetProperty is answered with this group. A story without a text or a group is skipped silently.
void CRTF::ImportStory(TMessage* message, int16_t kind, int story) {
    TToken* text = storyTexts[story];
    if (!text || !text->Object() || !bodyAccess) return;
    if (storyAccess) storyAccess->Release();
    storyAccess = bodyAccess->AcquireStoryText(story);
    if (!storyAccess) return;
    // Holds a reference to the field itself, so leaving the function by return or exception both
    // releases the access and clears the field. Were it left set, the next request for the body
    // would get this group.
    struct TStoryEnd {
        ISorvexTextAccess*& access;
        ~TStoryEnd() {
            if (access) access->Release();
            access = nullptr;
        }
    } end{storyAccess};
    TToken self(this, nullptr);
    auto* document = dynamic_cast<CMivoDocument*>(documentToken->Object());
    const int32_t status = SendImportSetData(message, text, &self, kind, document, true);
    if (status < 0) ThrowError(status);
    TValue on(kTypeBoolean, uintptr_t(1));
    text->SetProperty(kPropComponentPlaced, &on, 0);
}

// Everything from opening the input to building pages runs inside one try block. A failure is
// kept, the common cleanup runs, and the exception is then thrown on to the caller, so a normal
// return means success.
int32_t CRTF::HandleTranslate(TMessage* message) {
    if (!message) ThrowError(kStatusRtfNoInput);
    ReleaseAll();
    // Values of an earlier request must not reach this one's layout.
    setup = TRTFPageSetup();
    const uint16_t flags = static_cast<uint16_t>(RequestInteger(message, kElemTranslateFlags, 0));
    const uint16_t action = flags & kRtfActionMask;
    const bool readFile = (flags & kRtfFromFile) != 0;
    optionBits = ReadTextImportOptions(message, this, readFile);
    gImportInProg = true;
    newDocument = false;

    const uint32_t targetClass = RequestWord(message, kElemTranslateTargetType, 0);
    TElementHold target{message->LookupElement(kElemTranslateTargetToken)};
    // This pointer and the ones below borrow from the held message values, so the holds have to
    // last as long as the function uses them.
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
    RClusterItem heldItem;     // the new text stays held while it is filled
    bool newComponent = false; // the text was made here for the file
    try {
        // The input.
        if (readFile) {
            // A file that cannot be opened is no stream.
            if (spec) try {
                    input = spec->Open(kRtfOpenPermission);
                } catch (CException* e) {
                    // A cancel goes on to the outer handler. Other failures to open are swallowed
                    // here and leave input null, which the check after both branches turns into
                    // the missing-input status.
                    if (dynamic_cast<CCancelException*>(e)) throw;
                    e->Release();
                }
            if (input) input->MarkText(static_cast<uint16_t>(gDefaultEncoding));
            fromFile = true;
            const std::string path = spec ? spec->NativePath() : std::string();
            // The folder is where linked pictures are looked for: "/a/b.rtf" gives "/a", while
            // "b.rtf" and "/b.rtf" both give an empty folder.
            const size_t slash = path.find_last_of('/');
            folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        } else {
            if (channel) {
                CObject* stream = channel->GetStream(kFlavorRtfData, 0);
                input = dynamic_cast<TStream*>(stream);
                // A stream of another type cannot become the input, so its reference is given back
                // at once.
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
            // A negative answer leaves the document's property untouched.
            if (flag >= 0 && documentToken->Object()) {
                TValue v(kTypeBoolean, uintptr_t(flag));
                documentToken->Object()->SetProperty(kPropDocumentNewFlag, &v, nullptr);
            }
        } else {
            if (!targetToken || !targetToken->Object()) ThrowError(kStatusRtfNoInput);
            // For a target that takes a component textToken is left null on purpose: that is what
            // makes the block below create a text, which is placed into the target afterwards.
            if (!intoComponent) textToken = new TToken(*targetToken);
            documentToken = new TToken(ImportTargetDocument(*targetToken));
        }
        if (!documentToken || !documentToken->Object()) ThrowError(kStatusRtfNoInput);
        undoActor = dynamic_cast<CActor*>(documentToken->Object());
        // Stays suspended until after the catch, where it is resumed under the same pointer test,
        // whether the import succeeded or failed.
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
            newComponent = true;
            // Works from the number requested, not from the default of 10 filled in above, so a
            // request of 0 reaches it as 0.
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
            // The message carries this translator as its source, which is how the text comes to
            // ask GetProperty for the access.
            TToken self(this, nullptr);
            if (!textToken->Object()) ThrowError(kStatusRtfNoInput);
            // A text made here takes the file as it is; a paste goes into a text of its own.
            const int32_t status =
                SendImportSetData(message, textToken, &self, kind, document, newComponent);
            if (status < 0) ThrowError(status);
        }
        // The second message has the filled text as its source and the original target as its
        // receiver. It must follow the first, or an empty text would be placed.
        if (intoComponent && action != kRtfActionNewDocument) {
            TValue on(kTypeBoolean, uintptr_t(1));
            textToken->SetProperty(kPropComponentPlaced, &on, 0);
            const int32_t status =
                SendImportSetData(message, targetToken, textToken, kind, nullptr);
            if (status < 0) ThrowError(status);
        }
        if (action == kRtfActionNewDocument) {
            // Has to follow the set-data message, during which bodyAccess and setup receive their
            // values.
            if (newDocument) BuildLayout(message, kind);
            OpenImportPages(pagesToken, nullptr);
        }
        progress.Progress(kRtfProgressSteps);
    } catch (CException* e) {
        failure = e;
    }
    // The new text is let go only now, after success or failure, so it was held through the whole
    // filling.
    heldItem = RClusterItem();
    if (undoActor && documentToken && documentToken->Object()) undoActor->SuspendUndo(false);
    // Sent after a failure too, with whichever token was made by then; a null token sends nothing.
    ReplyWith(message, action == kRtfActionNewDocument ? documentToken : textToken);
    gImportInProg = false;
    // A new document leaves its initializing state even when the import failed, provided it was
    // created.
    if (newDocument && documentToken)
        if (auto* document = dynamic_cast<CMivoDocument*>(documentToken->Object()))
            document->EndInitializing();
    // Must come after the reply and EndInitializing, since both use tokens that are deleted here.
    ReleaseAll();
    if (failure) throw failure;
    return 0;
}

// A page's drawing and the drawing of the master-page part it follows: the page copies of the
// master's objects made and kept up to date, and the questions a master chain's updater asks
// about which object of the page stands for an object of the master.
#include "components/kernel/tenants.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_contents_master.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"
#include "layout/pages/layout_function_group.h"
#include "layout/pages/page.h"
#include "storage/documents/mivo_document.h"
#include "word/small_text.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kElemNewMaster = 0x014518E7;
constexpr uint32_t kElemOldMaster = 0x014518F7;
constexpr uint32_t kElemMasterPiece = 0x01451957;
constexpr uint32_t kElemPieceMatch = 0x01451967;
constexpr uint32_t kElemSlavePiece = 0x01451977;
constexpr uint32_t kElemMatches = 0x01451987;
constexpr uint32_t kTypeTokenOut = 0x00064050;
constexpr uint32_t kTypeBooleanOut = 0x000360D0;
// A part code that holds an address part of the drawing.
constexpr uint32_t kTypeAddressData = 0x0147B000;

TDrawObjHeader Header(CDrawContents* contents, int32_t index) {
    TDrawObjHeader h{};
    contents->GetObjectData(index, &h, sizeof h, nullptr);
    return h;
}

// The drawing a token names, or null for a token of anything else.
CDrawContents* DrawingOf(const TValue* value) {
    if (!TToken::IsToken(value)) return nullptr;
    CObject* object = **static_cast<const TToken*>(value);
    return CObject::IsA(object, kCDrawContentsClassTag) ? static_cast<CDrawContents*>(object)
                                                        : nullptr;
}

// The object a token of the drawing names, 0 when it names none.
int32_t ObjectOf(CDrawContents* drawing, const TValue* value) {
    if (!drawing || !TToken::IsToken(value)) return 0;
    const TValue* code = static_cast<const TToken*>(value)->PartCode();
    int32_t index = 0;
    int16_t part = 0;
    uint16_t sub = 0;
    if (code && code->typeId == kTypeAddressData) {
        // The address of a container as its tenant knows it: the object the entry names.
        const int32_t t =
            CTenants::ResolveAddrData(drawing->Tenants(), static_cast<uint32_t>(code->payload));
        int32_t reference = 0;
        if (t > 0) drawing->Tenants()->GetAt(t, &reference);
        return reference ? drawing->GetRefObject(reference) : 0;
    }
    if (!code || !drawing->ResolvePartCode(code, &index, &part, &sub)) return 0;
    return index > 0 && index <= drawing->Count() ? index : 0;
}

// The page's entry for the master object's reference: 0 when it has none.
int32_t MapEntry(CDrawContents* page, int32_t reference) {
    CList32* map = MasterLinkList(page, false);
    if (!map || reference < 1 || reference > map->Count()) return 0;
    return map->At(reference);
}

// The words of the master's text objects reach the pages as they are typed: the master's drawing
// hears of its small text's changes, also within an edit session, and of its texts'.
void HearMasterTexts(CDrawContents* master) {
    if (CSmallText* words = master->GetSmallText(false)) words->AddObserver(master);
    FollowMasterTexts(master);
}

uintptr_t MasterUpdateHandler(CObject* self, TMessage* message) {
    TempRef<TValue> now(message->LookupElement(kElemNewMaster));
    TempRef<TValue> before(message->LookupElement(kElemOldMaster));
    MasterUpdate(static_cast<CDrawContents*>(self), DrawingOf(now.Get()), DrawingOf(before.Get()),
                 message);
    return 0;
}

uintptr_t FindMatchHandler(CObject* self, TMessage* message) {
    TempRef<TValue> piece(message->LookupElement(kElemMasterPiece));
    TToken found;
    if (FindMatchForMasterPiece(static_cast<CDrawContents*>(self), piece.Get(), &found)) {
        TempRef<TValue> out(message->LookupElement(kElemPieceMatch));
        if (out && out->typeId == kTypeTokenOut && out->payload)
            *reinterpret_cast<TToken*>(out->payload) = found;
        else
            message->SetElement(kElemPieceMatch, &found, true);
    }
    return 0;
}

uintptr_t TestMatchHandler(CObject* self, TMessage* message) {
    TempRef<TValue> piece(message->LookupElement(kElemMasterPiece));
    TempRef<TValue> candidate(message->LookupElement(kElemSlavePiece));
    const bool match =
        TestMasterPieceMatch(static_cast<CDrawContents*>(self), piece.Get(), candidate.Get());
    TempRef<TValue> out(message->LookupElement(kElemMatches));
    if (out && out->typeId == kTypeBooleanOut && out->payload)
        *reinterpret_cast<bool*>(out->payload) = match;
    return 0;
}

// Whether the page's drawing holds only what its master gives: every object is a copy of a
// master object (none at all counts too). A page like that can go when the text it showed
// leaves it; an object of the page's own keeps it.
uintptr_t CheckMasterHandler(CObject* self, TMessage* message) {
    auto* page = static_cast<CDrawContents*>(self);
    bool only = true;
    for (int32_t i = 1; i <= page->Count() && only; ++i)
        only = Header(page, i).masterLink != 0;
    TempRef<TValue> out(message->LookupElement(kElemMasterContentsOk));
    if (out && out->typeId == kTypeBooleanOut && out->payload)
        *reinterpret_cast<bool*>(out->payload) = only;
    return 0;
}

// A field in the words of a drawing's text objects numbers the page whose drawing it is.
bool HoldsSmallText(CObject* contents, const CObject* text) {
    auto* drawing = CObject::IsA(contents, kCDrawContentsClassTag)
                        ? static_cast<CDrawContents*>(contents)
                        : nullptr;
    return drawing && text && drawing->GetSmallText(false) == text;
}

struct TSmallTextHolderInstaller {
    TSmallTextHolderInstaller() { SetSmallTextHolderCall(&HoldsSmallText); }
} sSmallTextHolderInstaller;

// What a page's drawing still owes its master's when the layout is saved.
std::vector<uint32_t> DrawingCopiesBehind(CObject* pageContents, CObject* masterContents) {
    auto* page = dynamic_cast<CDrawContents*>(pageContents);
    auto* master = dynamic_cast<CDrawContents*>(masterContents);
    if (!page || !master) return {};
    return MasterCopiesBehind(master, page);
}

struct TMasterCopiesBehindInstaller {
    TMasterCopiesBehindInstaller() { SetMasterCopiesBehindCall(&DrawingCopiesBehind); }
} sMasterCopiesBehindInstaller;

} // namespace

void MasterUpdate(CDrawContents* page, CDrawContents* master, CDrawContents* previous,
                  TMessage* message) {
    if (!page) return;
    if (master == page) {
        // A master part's drawing, told of itself once it is read: the pages hear of its texts'
        // changes from then on, before any page has been brought up to date from it.
        HearMasterTexts(master);
        return;
    }
    if (previous && previous != master) {
        // Another master: its copies go; a copy that shows a component stays as an ordinary
        // object.
        for (int32_t i = page->Count(); i >= 1; --i) {
            const TDrawObjHeader h = Header(page, i);
            if (h.masterLink == 0) continue;
            THandle handle;
            page->GetObjectData(i, &handle, nullptr, true);
            drawrec::PutFieldAt<uint32_t>(&handle, offsetof(TDrawObjHeader, masterLink), 0);
            drawrec::PutFlags(&handle, drawrec::Flags(&handle) & ~kDrawObjMasterCopy);
            page->ReleaseObjectData(i, &handle, true);
            if (h.tenant == 0)
                if (CDrawTool* tool = page->GetPrimitiveToolClass(i)) tool->Delete(page, i, 0);
        }
        if (CList* map = MasterLinkList(page, false)) {
            page->RemovePropertyList(map);
        }
    }
    if (!master) return;
    HearMasterTexts(master);
    CMivoDocument* document = page->MivoDocument();
    // Copies of texts are clone operations of their own: made once this one has closed.
    TOwnTextCopies ownTexts;
    const bool bracket = document && document->CloneControl(0, kCloneSinglePieceReason, message);
    try {
        int32_t end = 0;
        for (int32_t m = 1; m <= master->Count(); ++m) {
            const TDrawObjHeader h = Header(master, m);
            CDrawTool* tool = master->GetPrimitiveToolClass(m);
            if (!tool || h.masterLink != 0) continue;
            int32_t entry = MapEntry(page, static_cast<int32_t>(h.ownReference));
            if (entry == kMasterLinkDeleted) continue;
            // A copy of the master's text that shows it as it was gets the text as it is.
            if (entry != 0) RenewTextFrameCopy(master, m, page);
            if (entry != 0) {
                if (const int32_t at = page->GetRefObject(std::abs(entry))) end = at;
                continue;
            }
            // No copy yet: one is made behind the last copy placed.
            TDrawCloneBlock block;
            block.purpose = kClonePurposeMaster;
            block.destination = page;
            end = tool->DoClone(master, m, &block, end + 1);
        }
        UpdateMasterCopies(master, page);
        TransferMarkedObjects(page, document, 0);
    } catch (...) {
        if (bracket) document->CloneControl(2, kCloneSinglePieceReason, message);
        throw;
    }
    if (bracket) document->CloneControl(1, kCloneSinglePieceReason, message);
    ownTexts.Make();
}

bool FindMatchForMasterPiece(CDrawContents* page, const TValue* piece, TToken* result) {
    CDrawContents* master = DrawingOf(piece);
    if (!page || !master || master == page) return false;
    const int32_t m = ObjectOf(master, piece);
    if (m == 0) return false;
    const auto reference = static_cast<int32_t>(Header(master, m).ownReference);
    if (reference == 0) return false;
    const int32_t entry = MapEntry(page, reference);
    if (entry == kMasterLinkDeleted) return false;
    if (entry != 0) {
        TempRef<TValue> code(page->MakePartCode(std::abs(entry), true));
        result->SetToken(kTypeToken, page, code.Get());
        return true;
    }
    for (int32_t i = 1; i <= page->Count(); ++i) {
        if (Header(page, i).masterLink != static_cast<uint32_t>(reference)) continue;
        TempRef<TValue> code(page->MakePartCode(i, false));
        result->SetToken(kTypeToken, page, code.Get());
        return true;
    }
    return false;
}

bool TestMasterPieceMatch(CDrawContents* page, const TValue* piece, const TValue* candidate) {
    CDrawContents* master = DrawingOf(piece);
    if (!page || !master || master == page || DrawingOf(candidate) != page) return false;
    const int32_t m = ObjectOf(master, piece);
    const int32_t c = ObjectOf(page, candidate);
    if (m == 0 || c == 0) return false;
    const auto reference = static_cast<int32_t>(Header(master, m).ownReference);
    if (reference == 0) return false;
    if (Header(page, c).masterLink == static_cast<uint32_t>(reference)) return true;
    const int32_t entry = MapEntry(page, reference);
    return entry != 0 && entry != kMasterLinkDeleted && page->GetRefObject(std::abs(entry)) == c;
}

void RegisterDrawContentsMasterMessages(TClass* cls) {
    for (const auto& [tag, handler] :
         {std::pair{kMsgMasterContentsUpdate, &MasterUpdateHandler},
          std::pair{kMsgFindMatchForMasterPiece, &FindMatchHandler},
          std::pair{kMsgTestMasterPieceMatch, &TestMatchHandler},
          std::pair{kMsgCheckMasterContents | kMsgQueryBit, &CheckMasterHandler}}) {
        const int32_t at = CObject::RegisterMethod(cls, tag, THandlerCall::Of(handler));
        CObject::AddParameter(cls, at, kParamMessage, 0, 0, static_cast<int16_t>(sizeof(void*)), 0);
    }
}

#include "storage/documents/mivo_scrap_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/application.h"
#include "runtime/hooks/scrap_service.h"
#include "storage/documents/docu_scrap.h"

TClass CMivoScrapDocu::sClass(kCMivoScrapDocuClassTag, kCMivoDocumentClassTag, 0,
                              &CMivoScrapDocu::RegisterClass);

namespace {

// The message that tells a piece it left the clipboard, and its element naming the piece.
constexpr uint32_t kMsgClearScrapPiece = 0x146A814;
// The flavours the clipboard document offers: not its own to answer.
constexpr uint32_t kPropScrapFlavours = 0x8D84A;
constexpr uint32_t kElemScrapPiece = 0x3B017;
// The clipboard document's container and the type of its root cluster.
constexpr char kScrapContainerCreator[] = "C#+D";
constexpr uint32_t kScrapClusterType = 0x6D042;

CObject* MakeMivoScrapDocu(const RItem& item, TClassInstanceSize size) {
    return new CMivoScrapDocu(item, size);
}

CMivoDocument* NewScrapDocu(CObject* placeholder) {
    return new CMivoScrapDocu(placeholder);
}

// The clipboard document the scrap wraps, or null.
CMivoScrapDocu* ScrapDocuOf(CObject* scrap) {
    if (!CObject::IsA(scrap, kCDocuScrapClassTag)) return nullptr;
    CDocument* real = static_cast<CDocuScrap*>(scrap)->RealScrap();
    return CObject::IsA(real, kCMivoScrapDocuClassTag) ? static_cast<CMivoScrapDocu*>(real)
                                                       : nullptr;
}

} // namespace

void CMivoScrapDocu::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CMivoScrapDocu), &MakeMivoScrapDocu);
}

bool CMivoDocument::IsScrap() const {
    return IsA(kCMivoScrapDocuClassTag);
}

void CMivoScrapDocu::SetScrapPiece(const std::vector<TToken>& tokens) {
    scrapPiece = tokens;
    DocuIncDirty();
    if (!scrapPiece.empty() && gApplication) gApplication->UpdateClipboard();
}

void CMivoScrapDocu::ClearScrapPiece() {
    std::vector<TToken> old;
    old.swap(scrapPiece);
    for (TToken& piece : old) {
        if (!piece.Object()) continue;
        TMessage left(kMsgClearScrapPiece, nullptr);
        left.SetElement(kElemScrapPiece, &piece, true);
        piece.Message(&left, kMsgClearScrapPiece);
    }
    DocuIncDirty();
}

bool CMivoScrapDocu::HoldsPiece(const std::vector<const TToken*>& tokens) const {
    if (scrapPiece.empty() || tokens.size() != scrapPiece.size()) return false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TToken& held = scrapPiece[i];
        if (!tokens[i] || held.Object() != tokens[i]->Object()) return false;
        TValue* a = held.PartCode();
        TValue* b = tokens[i]->PartCode();
        if ((a == nullptr) != (b == nullptr)) return false;
        if (a && !a->Equal(*b)) return false;
    }
    return true;
}

CDocuScrap* CMivoScrapDocu::PrepareScrap(CDocument* source) {
    TempRef<IScrapService> service(
        static_cast<IScrapService*>(FindScrapService(IID_IScrapService)));
    if (!service) ThrowError(kStatusServiceMissing);
    auto* from = CObject::IsA(source, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(source)
                                                              : nullptr;
    // The scrap of the last copy is taken before the clipboard is emptied.
    TempRef<CObject> kept(service->AcquireScrap());
    service->SetScrap(nullptr);
    CMivoScrapDocu* document = ScrapDocuOf(kept.Get());
    if (document) {
        document->SetInheritDocu(from);
        document->ClearScrapPiece();
        if (from && from->CurrentDocuFormat() != document->CurrentDocuFormat())
            document->ConvertDocumentFormat(from->CurrentDocuFormat());
        document->DocuIncDirty();
        return static_cast<CDocuScrap*>(kept.Forget());
    }
    TempRef<CMivoDocument> made(
        NewDocumentInContainer(nullptr, kScrapContainerCreator, kScrapClusterType, &NewScrapDocu));
    document = static_cast<CMivoScrapDocu*>(made.Get());
    document->SetInheritDocu(from);
    // Both of its formats become the source's (the saved one follows the current one).
    if (from) document->SetCurrentDocuFormat(from->CurrentDocuFormat());
    try {
        document->StdInit(false, false);
    } catch (...) {
        document->CloseDocument();
        throw;
    }
    document->DocuIncDirty();
    // The wrapper closes the document when it goes.
    return new CDocuScrap(document);
}

int32_t CMivoScrapDocu::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (askingPiece) return kStatusRefused;
    if (!parameter) {
        if (tag == kPropScrapValue) {
            if (scrapPiece.size() != 1) return kStatusRefused;
            if (out) *out = scrapPiece.front();
            return 0;
        }
        if (tag == kPropScrapFlavours) return kStatusRefused;
        if (scrapPiece.size() == 1) {
            if (CObject* piece = *scrapPiece.front(); piece && piece != this) {
                askingPiece = true;
                int32_t answer = kStatusRefused;
                try {
                    answer = scrapPiece.front().GetProperty(tag, out, 0, flag);
                } catch (...) {
                    askingPiece = false;
                    throw;
                }
                askingPiece = false;
                if (answer != kStatusRefused && answer != kStatusTokenObjectGone) return answer;
            }
        }
    }
    return CMivoDocument::GetProperty(tag, out, parameter, flag);
}

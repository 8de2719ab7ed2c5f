#include "storage/documents/mivo_scrap_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/temp_stream.h"
#include "runtime/application/application.h"
#include "runtime/hooks/scrap_service.h"
#include "storage/documents/docu_scrap.h"
#include "storage/item_containers/bento_container.h"

TClass CMivoScrapDocu::sClass(kCMivoScrapDocuClassTag, kCMivoDocumentClassTag, 0,
                              &CMivoScrapDocu::RegisterClass);

namespace {

CObject* MakeMivoScrapDocu(const RItem& item, TClassInstanceSize size) {
    return new CMivoScrapDocu(item, size);
}

// The container file type and the root cluster's type of a product document.
constexpr char kScrapFileType[] = "C#+D";
constexpr uint32_t kScrapClusterType = 0x6D042;
constexpr int32_t kStatusNoScrapPiece = static_cast<int32_t>(0x8003C038);

} // namespace

CDocuScrap* CMivoScrapDocu::PrepareScrap(CDocument* source) {
    if (!gApplication) ThrowError(kStatusMissing);
    TempRef<IScrapService> clipboard(
        static_cast<IScrapService*>(gApplication->AcquireScrapService(IID_IScrapService)));
    clipboard->SetScrap(nullptr);
    auto* container = new CBentoContainer(nullptr, kScrapFileType);
    CMivoScrapDocu* document = nullptr;
    try {
        TempRef<TStream> memory;
        memory.Attach(new TTempStream);
        container->OpenNew(memory.Get());
        CObject* placeholder = nullptr;
        RClusterItem root(container, &placeholder, kScrapClusterType, 1);
        document = new CMivoScrapDocu(placeholder);
        // The cluster holds the document; the creation reference is given to the stand-in.
        root.SetClusterHead(document, &placeholder);
        container->SetRootItem(root.Item().Record());
        if (CObject::IsA(source, kCMivoDocumentClassTag))
            document->SetInheritDocu(static_cast<CMivoDocument*>(source));
        document->StdInit(true, false);
        document->DocuIncDirty();
    } catch (...) {
        if (document) {
            try {
                document->CloseDocument();
            } catch (CException* e) {
                e->Release();
            }
            document->Release();
        }
        try {
            container->Close(true);
        } catch (CException* e) {
            e->Release();
        }
        container->Release();
        throw;
    }
    container->Release(); // the document's cluster keeps it
    auto* scrap = new CDocuScrap(document);
    document->Release();
    return scrap;
}

int32_t CMivoScrapDocu::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                    bool flag) {
    if (tag != kPropScrapTransfer || parameter) return CMivoDocument::GetProperty(tag, out, parameter, flag);
    if (scrapPiece.empty()) return kStatusNoScrapPiece;
    if (out) {
        TToken copy = scrapPiece.front();
        out->Set(&copy, true);
    }
    return 0;
}

void CMivoScrapDocu::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CMivoScrapDocu), &MakeMivoScrapDocu);
}

bool CMivoDocument::IsScrap() const {
    return IsA(kCMivoScrapDocuClassTag);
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

#include "storage/documents/mivo_scrap_document.h"

#include "core/kernel/class_list.h"

TClass CMivoScrapDocu::sClass(kCMivoScrapDocuClassTag, kCMivoDocumentClassTag, 0,
                              &CMivoScrapDocu::RegisterClass);

namespace {

CObject* MakeMivoScrapDocu(const RItem& item, TClassInstanceSize size) {
    return new CMivoScrapDocu(item, size);
}

} // namespace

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

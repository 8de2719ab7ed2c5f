// CMivoScrapDocu: the clipboard document, a product document in a container of its own into
// which what the user copies is cloned. Formulas in it are kept but never calculated: its
// formula lists register no dependencies.
#pragma once

#include "core/kernel/token.h"
#include "storage/documents/mivo_document.h"

#include <vector>

constexpr uint32_t kCMivoScrapDocuClassTag = ClassId(0x28D5); // 0x146A842

class CMivoScrapDocu : public CMivoDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CMivoScrapDocu(CObject* owner = nullptr) : CMivoDocument(owner) {}
    // A clipboard document read from its cluster.
    CMivoScrapDocu(const RItem& item, TClassInstanceSize size) : CMivoDocument(item, size) {}

    // The pieces the clipboard document holds for the clipboard: tokens naming them in this
    // document (kept while it lives, not stored). Empty until the pieces were written into it.
    void SetScrapPiece(const std::vector<TToken>& tokens) { scrapPiece = tokens; }
    const std::vector<TToken>& ScrapPiece() const { return scrapPiece; }
    // Whether the tokens name exactly the scrap piece: the same objects and parts, in order.
    bool HoldsPiece(const std::vector<const TToken*>& tokens) const;

private:
    std::vector<TToken> scrapPiece;
};

// CMivoScrapDocu: the clipboard document, a product document in a container of its own into
// which what the user copies is cloned. Formulas in it are kept but never calculated: its
// formula lists register no dependencies.
#pragma once

#include "core/kernel/token.h"
#include "storage/documents/mivo_document.h"

#include <vector>

class CDocuScrap;

constexpr uint32_t kCMivoScrapDocuClassTag = ClassId(0x28D5); // 0x146A842
// What a clipboard document gives for pasting: the token of its piece.
constexpr uint32_t kPropScrapTransfer = 0x8D81A;

class CMivoScrapDocu : public CMivoDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CMivoScrapDocu(CObject* owner = nullptr) : CMivoDocument(owner) {}
    // A clipboard document read from its cluster.
    CMivoScrapDocu(const RItem& item, TClassInstanceSize size) : CMivoDocument(item, size) {}

    // A new clipboard document for a copy from `source` (a product document; may be null), in
    // a container of its own in memory, wrapped in its stand-in (answered with a reference).
    // The clipboard is emptied first; without a clipboard service 0x80041018 is thrown.
    static CDocuScrap* PrepareScrap(CDocument* source);
    // The token of the first piece under kPropScrapTransfer; the rest as a product document.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // The pieces the clipboard document holds for the clipboard: tokens naming them in this
    // document (kept while it lives, not stored). Empty until the pieces were written into it.
    void SetScrapPiece(const std::vector<TToken>& tokens) { scrapPiece = tokens; }
    const std::vector<TToken>& ScrapPiece() const { return scrapPiece; }
    // Whether the tokens name exactly the scrap piece: the same objects and parts, in order.
    bool HoldsPiece(const std::vector<const TToken*>& tokens) const;

private:
    std::vector<TToken> scrapPiece;
};

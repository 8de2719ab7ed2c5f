// CMivoScrapDocu: the clipboard document, a product document in a container of its own into
// which what the user copies is cloned. Formulas in it are kept but never calculated: its
// formula lists register no dependencies.
#pragma once

#include "core/kernel/token.h"
#include "storage/documents/mivo_document.h"

#include <vector>

class CDocuScrap;

constexpr uint32_t kCMivoScrapDocuClassTag = ClassId(0x28D5); // 0x146A842

class CMivoScrapDocu : public CMivoDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CMivoScrapDocu(CObject* owner = nullptr) : CMivoDocument(owner) {}
    // A clipboard document read from its cluster.
    CMivoScrapDocu(const RItem& item, TClassInstanceSize size) : CMivoDocument(item, size) {}

    // The clipboard document for a copy from `source`, wrapped for the clipboard service, with
    // one reference for the caller: the one the service keeps from the last copy, its piece
    // cleared, or a new one in a temporary container. The clipboard is emptied first. Throws
    // kStatusServiceMissing without a clipboard service.
    static CDocuScrap* PrepareScrap(CDocument* source);

    // The pieces the clipboard document holds for the clipboard: tokens naming them in this
    // document (kept while it lives, not stored). Empty until the pieces were written into it.
    // The document counts a change, and new pieces tell the application that the clipboard
    // changed. The pieces held before are not told: a copy empties the piece first.
    void SetScrapPiece(const std::vector<TToken>& tokens);
    // Empties the piece for the next copy: each piece held is told that it left the clipboard
    // (a component lets its cluster go), and the document counts a change.
    void ClearScrapPiece();
    const std::vector<TToken>& ScrapPiece() const { return scrapPiece; }
    // Whether the tokens name exactly the scrap piece: the same objects and parts, in order.
    bool HoldsPiece(const std::vector<const TToken*>& tokens) const;
    // kPropScrapValue answers the token of the one piece held (kStatusRefused for none or for
    // several); kPropScrapFlavours is refused. Any other property without a parameter is first
    // asked of the piece held, so that the clipboard describes what it holds; what the piece
    // does not answer, and every property with a parameter, goes to the document. A question
    // the piece asks back while it answers is refused.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

private:
    std::vector<TToken> scrapPiece;
    bool askingPiece = false; // not stored
};

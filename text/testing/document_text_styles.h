// A test document's own text style sheet: an empty sheet that the document uses while its holder
// lives, with named styles added by name. Tests that need real documents with text styles (a
// copy between two documents, a style looked up through its document) share it.
#pragma once

#include "components/styles/style.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <string>

namespace text_testing {

class TDocumentTextStyles {
public:
    // The document must outlive the holder.
    explicit TDocumentTextStyles(CMivoDocument* of)
        : document(of), sheet(new CTextStyles(nullptr, nullptr, 0, 0)) {
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        sheet->SetStyleDocument(document);
        document->SetTextStyles(sheet);
    }
    ~TDocumentTextStyles() {
        if (document->TextStyles() == sheet) document->SetTextStyles(nullptr);
        sheet->Release();
    }
    TDocumentTextStyles(const TDocumentTextStyles&) = delete;
    TDocumentTextStyles& operator=(const TDocumentTextStyles&) = delete;

    CTextStyles* Sheet() const { return sheet; }

    // A named style of the kind (its name holds its one use); answers its index.
    int32_t AddNamed(uint32_t kind, const char16_t* name, int32_t basedUpon = 0) {
        const CStr n(name);
        return sheet->AddStyleElement(kind, basedUpon, &n, nullptr, 0);
    }
    // The name of the style at the index; empty when it is unnamed or there is none.
    std::string NameAt(int32_t index, uint32_t kind) {
        CStyle* style = index > 0 ? sheet->StyleAt(index, kind) : nullptr;
        if (!style || style->Index() != index) return std::string();
        CStr* name = style->Name(nullptr);
        if (!name) return std::string();
        std::string text = name->ToUTF8();
        name->Release();
        return text;
    }

private:
    CMivoDocument* document;
    CTextStyles* sheet;
};

} // namespace text_testing

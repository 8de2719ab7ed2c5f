// A word contents heading a cluster of a memory container, in a document whose text style sheet
// holds a paragraph style ("Body", with its character style "Body Text") and a character style
// ("Emphasis"), the paragraph style being the sheet's default. Tests and fuzz targets share it.
#pragma once

#include "core/dictionaries/tagged_access.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "word/word_contents.h"

#include <string>

namespace word_testing {

constexpr uint32_t kStyledTextClusterType = 0x77647478;

struct TStyledTextPlace {
    CMemoryClusterStore* container = nullptr;
    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
    RClusterItem cluster;
    int32_t bodyText = 0; // character style of the paragraph style
    int32_t body = 0;     // paragraph style
    int32_t emphasis = 0; // character style

    TStyledTextPlace() {
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        container = new CMemoryClusterStore;
        document = new CMivoDocument;
        container->SetDocument(document);
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
        document->SetTextStyles(sheet);
        bodyText = AddStyle(kCCharStyleClassTag, u"Body Text", 0);
        body = AddStyle(kCParaStyleClassTag, u"Body", bodyText);
        emphasis = AddStyle(kCCharStyleClassTag, u"Emphasis", 0);
        sheet->SetDefaultParaStyle(body);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kStyledTextClusterType, 1);
        auto* text = new CWordContents(placeholder, 0);
        cluster.SetClusterHead(text, &placeholder);
        text->Release();
        text->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    }
    ~TStyledTextPlace() {
        cluster = RClusterItem();
        document->SetTextStyles(nullptr);
        sheet->Release();
        container->Release();
        document->Release();
    }
    TStyledTextPlace(const TStyledTextPlace&) = delete;
    TStyledTextPlace& operator=(const TStyledTextPlace&) = delete;

    CWordContents* Text() { return static_cast<CWordContents*>(*cluster); }
    CTextBlockList* Blocks() { return Text()->TextBlocks(); }
    CStyleRunsList* Runs() { return Text()->StyleRuns(); }

    // A named style; a paragraph style names its character style (which holds a use for it).
    int32_t AddStyle(uint32_t kind, const char16_t* name, int32_t charStyle) {
        TTaggedMallocAccess access(0);
        if (charStyle > 0) {
            access.SetTypedData(kParaPropCharStyle, kTypeTextStyleRef, &charStyle,
                                sizeof charStyle);
            sheet->UseFreeAt(charStyle, true);
        }
        CStr n(name);
        return sheet->AddStyleElement(kind, 0, &n, access.Buffer(),
                                      static_cast<uint32_t>(access.BufferSize()));
    }
    void Insert(int32_t position, const std::u16string& chars) {
        CTextBlockList* blocks = Blocks();
        int32_t at = blocks->NewTPAt(position, kTPTemporary);
        blocks->ReplaceRange(chars.data(), static_cast<int32_t>(chars.size()), at, at);
        blocks->DisposeTP(&at);
    }
    // A run of the style from the position on.
    int32_t AddRun(int32_t position, int32_t style) {
        sheet->UseFreeAt(style, true);
        TStyleRun run;
        run.start = Blocks()->NewTPAt(position, 0);
        run.style = static_cast<int16_t>(style);
        return Runs()->InsertRun(run);
    }
};

} // namespace word_testing

// A word contents heading a cluster of a memory container, in a document whose text style sheet
// holds a paragraph style ("Body", with its character style "Body Text") and a character style
// ("Emphasis"), the paragraph style being the sheet's default. Tests and fuzz targets share it.
#pragma once

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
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
        // Work queued for the text and never run goes with it: the document and the style
        // sheet it would lay the text out with go now.
        // A text not in memory (disposed, or refused when read) has no work queued: the cluster
        // is not read again for it.
        if (CReflowThread* thread = CReflowThread::Get(false))
            if (CObject* text = cluster.ClusterHead()) thread->RemoveEntries(text, nullptr);
        // The document closes before its container, as the program closes one: what it holds
        // of the text (the names of its markers, say) goes while the text's cluster is there
        // to let go of the text's cycles with it.
        document->CloseDocumentSelf();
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
    // A paragraph style of `columns` columns `gap` apart, based on "Body" with its character
    // style.
    int32_t AddColumnsStyle(const char16_t* name, uint8_t columns, Fixed gap) {
        TTaggedMallocAccess access(0);
        access.SetTypedData(kParaPropLinked, kTypeStyleRef, &body, sizeof body);
        sheet->UseFreeAt(bodyText, true);
        access.SetTypedData(kParaPropCharStyle, kTypeTextStyleRef, &bodyText, sizeof bodyText);
        access.SetTypedData(kParaPropColumns, kTypeInt8, &columns, sizeof columns);
        access.SetTypedData(kParaPropColumnGap, kTypeParaPoints, &gap, sizeof gap);
        CStr n(name);
        return sheet->AddStyleElement(kCParaStyleClassTag, 0, &n, access.Buffer(),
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

// Sets a block's owner field to another object, as older documents name the text there (and
// damaged ones anything): written so, the block reads back with that owner.
inline bool NameBlockOwner(CUniBlock* block, CObject* owner) {
    const TClassRecord* r = gClassList->Record(CUniBlock::sClass.classIndex);
    if (!r || !owner) return false;
    for (const TFieldRecord& f : r->fields)
        if (f.fieldTag == 0x15E4015) {
            auto** slot = reinterpret_cast<CObject**>(reinterpret_cast<uint8_t*>(block) + f.offset);
            owner->AddRef();
            CObject* old = *slot;
            *slot = owner;
            if (old) old->Release();
            return true;
        }
    return false;
}

// A text heading a further cluster of a place's container, holding a copy of another text's
// store (clone kind 0, or kCloneKindBetweenDocuments into another document).
struct TStyledTextCopy {
    RClusterItem cluster;

    TStyledTextCopy(TStyledTextPlace* into, CWordContents* source, int16_t kind) {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(into->container, &placeholder, kStyledTextClusterType, 1);
        auto* text = new CWordContents(placeholder, 0);
        cluster.SetClusterHead(text, &placeholder);
        text->Release();
        TClonePB pb;
        pb.kind = kind;
        pb.flags = kStyleCloneByName;
        Text()->CloneTextStoreFrom(source, pb);
    }
    CWordContents* Text() { return static_cast<CWordContents*>(*cluster); }
    CTextBlockList* Blocks() { return Text()->TextBlocks(); }
    CStyleRunsList* Runs() { return Text()->StyleRuns(); }
};

} // namespace word_testing

// Loads a button as a document's stored button reaches it: its cluster. The input:
//   byte 0: bit 0 the cluster is stored high byte first; bit 1 the rest overwrites the stored
//           form of a filled button (at the offset of bytes 1-2, modulo its length) instead of
//           being the whole cluster value;
//   bytes 1-2: the offset; the rest is the cluster bytes.
// Whatever loads must hold sound values: a kind of 1-5, a look of 1-3, a value within its
// titles, at least one title, a known layouter and alignment, a command name of fewer than 128
// bytes; its properties answer, its title text parses back to the same titles, a copy within
// the document is made, and written again and read back its stored fields are the same.
#include "components/kernel/clone_kinds.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "extensions/Button/contents/button_contents.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What a button stores, compared after a rewrite.
struct TStoredFields {
    explicit TStoredFields(const CButtonContents* b)
        : flags(b->Flags()), value(b->Value()), kind(b->Kind()), style(b->Style()),
          dependency(b->DependencyIndex()), commandTag(b->CommandTag()), textStyle(b->TextStyle()),
          layouter(b->LayouterId()), title(b->TitleFormula()), enabled(b->EnabledFormula()),
          action(b->ActionFormula()), alignment(b->Alignment()) {
        if (b->CommandName()) commandName = b->CommandName()->ToUTF8();
        for (int32_t i = 1; i <= b->TitleCount(); ++i) {
            CStr t;
            b->Title(i, &t);
            titles.push_back(t.ToUTF8());
        }
    }
    bool operator==(const TStoredFields&) const = default;
    uint32_t flags;
    int32_t value;
    int16_t kind;
    int16_t style;
    uint32_t dependency;
    uint32_t commandTag;
    int16_t textStyle;
    int16_t layouter;
    uint32_t title;
    uint32_t enabled;
    uint32_t action;
    uint32_t alignment;
    std::string commandName;
    std::vector<std::string> titles;
};

class TButtonDocument : public TFuzzContainerDocument {
public:
    ~TButtonDocument() {
        button.DisposeClusterObjects();
        button = RClusterItem();
    }

    // A radio group of three titles with formulas and a command name, written: its bytes.
    Bytes FilledButton() {
        CObject* placeholder = nullptr;
        button = RClusterItem(container, &placeholder, kCButtonContentsClassTag, 1);
        auto* b = new CButtonContents(placeholder, 0);
        button.SetClusterHead(b, &placeholder);
        b->Release();
        b->SetKind(kBtKindRadio);
        b->ParseTitle(CStr("One\rTwo\rThree"));
        b->SetStoredValue(2);
        b->SetFormulaNumbers(1, 2, 3);
        const CStr name("Next page");
        b->SetCommandName(&name);
        b->SetAlignment(kBtAlignLeft);
        return Written(b);
    }
    Bytes Written(CObject* head) {
        head->SetClusterDirty();
        button.Item().Record()->SetByteOrder(false);
        gClassList->FlattenCluster(&button);
        return StoredClusterBytes(button);
    }
    CButtonContents* Read(const Bytes& stored, bool highFirst) {
        CObject* head = ReadClusterHead(button, stored, highFirst);
        return CObject::IsA(head, kCButtonContentsClassTag) ? static_cast<CButtonContents*>(head)
                                                            : nullptr;
    }

    RClusterItem button;
};

void CheckSound(const CButtonContents* b) {
    if (b->Kind() < kBtKindPush || b->Kind() > kBtKindInvisible) __builtin_trap();
    if (b->Style() < kBtStyleMac || b->Style() > kBtStylePlatform) __builtin_trap();
    if (b->TitleCount() < 1) __builtin_trap();
    if (b->Value() < 0 || b->Value() > b->TitleCount()) __builtin_trap();
    if (b->LayouterId() < kBtLayouterAuto || b->LayouterId() > kBtLayouterLast) __builtin_trap();
    if (b->Alignment() != kBtAlignLeft && b->Alignment() != kBtAlignCentre &&
        b->Alignment() != kBtAlignRight)
        __builtin_trap();
    if (b->CommandName() && b->CommandName()->ByteLength() >= kBtCommandNameLimit) __builtin_trap();
}

void Exercise(TButtonDocument& d, CButtonContents* b) {
    const uint32_t tags[] = {kPropBtValue,       kPropBtPopupValue,   kPropBtKind,
                             kPropBtStyle,       kPropBtValueType,    kPropBtTitleText,
                             kPropBtCommandName, kPropBtActionKind,   kPropBtLayouter,
                             kPropBtAlignment,   kPropBtComponentFlag};
    for (uint32_t tag : tags) {
        TValue out;
        try {
            b->GetProperty(tag, &out, nullptr, false);
        } catch (CException* e) {
            e->Release();
        }
    }
    // The titles as text parse back to the same titles (a title holding a line break aside).
    CStr text;
    b->UnParseTitle(&text);
    const TStoredFields before(b);
    bool plain = true;
    for (const std::string& t : before.titles)
        plain = plain && t.find_first_of("\r\n") == std::string::npos && !t.empty();
    b->ParseTitle(text);
    if (plain && TStoredFields(b).titles != before.titles) __builtin_trap();
    CheckSound(b);
    // A press of whatever kind answers.
    try {
        b->Execute();
    } catch (CException* e) {
        e->Release();
    }
    try {
        TClonePB make;
        make.destination = d.document;
        CObject* made = b->Clone(&make);
        if (CObject::IsA(made, kCButtonContentsClassTag)) {
            auto* copy = static_cast<CButtonContents*>(made);
            CheckSound(copy);
            RClusterItem cluster{RItem(copy->ClusterItem())};
            copy->ClusterItem()->AddRef();
            copy->Release();
            cluster.DeleteCluster();
        } else if (made) {
            made->Release();
        }
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const size_t offset = size_t(data[1] | data[2] << 8);
    std::span<const uint8_t> rest(data + 3, size - 3);

    TButtonDocument d;
    try {
        Bytes stored = d.FilledButton();
        if (choice & 0x2) {
            LayOver(&stored, offset, rest);
        } else {
            stored.assign(rest.begin(), rest.end());
        }
        CButtonContents* b = d.Read(stored, (choice & 0x1) != 0);
        if (b) {
            CheckSound(b);
            Exercise(d, b);
            const TStoredFields before(b);
            const Bytes again = d.Written(b);
            CButtonContents* back = d.Read(again, false);
            if (!back || !(TStoredFields(back) == before)) __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}

// Loads the chart module's part of a document as a saved chart document holds it: the document's
// cluster with its module documents, among them the chart module document's fields (the classic
// colours and the patterns embedded, the small text's item, the current colours an object of the
// cluster), and the elements of its colour and pattern lists, each in a data item of its own. The
// input:
//   byte 0: bit 0 the cluster is stored high byte first; bits 1-7, modulo 5, what the rest
//           overwrites, at the offset of bytes 1-2 (modulo its length): 0 nothing (the rest is
//           the whole cluster value), 1 the stored form of a filled document's cluster, 2 the
//           classic colours' element item, 3 the patterns', 4 the current colours' (each of the
//           filled document, written low byte first, its item in that byte order);
//   bytes 1-2: the offset; the rest is the bytes.
// Whatever loads must answer within its bytes: its colour lists hold colours and its pattern list
// patterns (an element of another width is none of ours), a list read empty or damaged takes the
// module's own, every position gives a colour and a pattern or none; the small text answers its
// parts; a copy into another document copies each list element for element; written again and
// read back, the lists are the same.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "extensions/Chartwork/model/module_document.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "word/small_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kColourWidth = 10;
constexpr int32_t kPatternWidth = 8;
// Positions are tried up to this far beyond a list, parts up to this many.
constexpr int32_t kBeyond = 2;
constexpr int32_t kMostParts = 16;
constexpr int32_t kMostElements = 256;

enum TOverwrite : uint8_t { kWhole, kCluster, kClassicItem, kPatternItem, kCurrentItem };

// The document heading its own cluster in a memory store, with the chart module's part.
class TModuleStore : public TClusterHeadStore {
public:
    TModuleStore() : TClusterHeadStore(kCItemDocumentClassTag) {}
    ~TModuleStore() { cluster.DisposeClusterObjects(); }
    TModuleStore(const TModuleStore&) = delete;
    TModuleStore& operator=(const TModuleStore&) = delete;

    // A document whose module document holds three classic colours, two current ones, two
    // patterns and a small text of two parts, written.
    Bytes Filled() {
        CObject* placeholder = nullptr;
        NewCluster(&placeholder);
        auto* d = new CMivoDocument(placeholder, false);
        cluster.SetClusterHead(d, &placeholder);
        d->Release();
        TempRef<CGModuleDocument> module(new CGModuleDocument(d, kCgModuleDocumentNoResources));
        d->AddModuleDocument(module.Get());
        const std::vector<TDirectColor> classic{TDirectColor(1, 0xFFFF, 0, 0, 0),
                                                TDirectColor(1, 0, 0xC000, 0, 0),
                                                TDirectColor(1, 0, 0, 0xFFFF, 0)};
        const std::vector<TDirectColor> current{TDirectColor(1, 0x1F1F, 0x7777, 0xB4B4, 0),
                                                TDirectColor(1, 0xFFFF, 0x7F7F, 0x0E0E, 0)};
        TG8Pattern grey, diagonal;
        grey.rows = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
        diagonal.rows = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
        const std::vector<TG8Pattern> rows{grey, diagonal};
        module->SetAutoLook(&classic, &current, &rows);
        for (const char16_t* title : {u"North", u"Süd"}) {
            const uint32_t part = module->NewSTPart(nullptr, 0, nullptr, nullptr, 0, kCgAlignLeft);
            if (part)
                if (CSmallText* text = module->SmallText())
                    text->Concat(part, title, int32_t(std::char_traits<char16_t>::length(title)),
                                 0);
        }
        return Written(d);
    }

    // The module document of the document read from the bytes; null when there is none.
    // The document read is `read`.
    CGModuleDocument* Read(const Bytes& stored, bool highFirst) {
        read = dynamic_cast<CMivoDocument*>(TClusterHeadStore::Read(stored, highFirst));
        return read ? dynamic_cast<CGModuleDocument*>(read->LookupModuleDocument(kCgModuleKind))
                    : nullptr;
    }
    CMivoDocument* read = nullptr;

    // Lays the bytes over the element item of a list of the module document, in that byte
    // order; false when the list has no item.
    static bool LayOverItem(CFixedList* list, std::span<const uint8_t> rest, size_t offset,
                            bool highFirst) {
        if (!list || list->DataItem().IsEmpty()) return false;
        const RItem item = list->DataItem();
        Bytes b(static_cast<size_t>(item.Size()));
        if (!b.empty()) item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        LayOver(&b, offset, rest);
        item.Record()->SetSize(0, 0);
        item.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
        item.Record()->SetByteOrder(highFirst);
        return true;
    }
};

// A list's elements, byte for byte.
std::vector<Bytes> ElementsOf(CFixedList* list) {
    std::vector<Bytes> elements;
    if (!list) return elements;
    const int32_t width = list->ElementSize();
    if (width < 1 || width > 64) return elements;
    for (int32_t i = 1; i <= list->Count() && i <= kMostElements; ++i) {
        Bytes e(static_cast<size_t>(width));
        list->GetAt(i, e.data());
        elements.push_back(e);
    }
    return elements;
}

// What the module document keeps of its look, compared after a copy and a rewrite.
struct TLook {
    explicit TLook(CGModuleDocument* m)
        : classic(ElementsOf(&m->ClassicColours())), patterns(ElementsOf(&m->Patterns())),
          current(ElementsOf(m->CurrentColours())), hasCurrent(m->CurrentColours() != nullptr) {}
    bool operator==(const TLook&) const = default;
    std::vector<Bytes> classic, patterns, current;
    bool hasCurrent;
};

void Exercise(CGModuleDocument* m) {
    // The embedded lists are of their own widths, whatever the file said.
    if (m->ClassicColours().ElementSize() != kColourWidth) __builtin_trap();
    if (m->Patterns().ElementSize() != kPatternWidth) __builtin_trap();
    const int32_t colours = std::max(m->ClassicColours().Count(),
                                     m->CurrentColours() ? m->CurrentColours()->Count() : 0);
    for (int32_t p = -1; p <= std::min(colours, kMostElements) + kBeyond; ++p)
        (void)m->AutoColour(p);
    const int32_t patterns = m->Patterns().Count();
    for (int32_t p = -1; p <= std::min(patterns, kMostElements) + kBeyond; ++p)
        if (m->AutoPattern(p).has_value() != (patterns > 0)) __builtin_trap();
    (void)m->UsesClassicColours();
    if (CSmallText* text = m->SmallText()) {
        const int32_t parts = text->PartCount();
        for (uint32_t part = 0; part <= uint32_t(std::min(parts, kMostParts)) + 1; ++part) {
            if (!text->PartExists(part)) continue;
            (void)text->Text(part);
            (void)text->NumberOfChars(part);
        }
    }
}

// A copy into a new document of another store copies each list of its width as it is.
void CopyInto(CGModuleDocument* m) {
    auto* store = new CMemoryClusterStore;
    CObject* placeholder = nullptr;
    RClusterItem root(store, &placeholder, kCItemDocumentClassTag, 1);
    auto* target = new CMivoDocument(placeholder, false);
    root.SetClusterHead(target, &placeholder);
    target->Release(); // the cluster holds it
    try {
        TClonePB pb;
        pb.value1 = kClonePurposePiece;
        pb.destination = target;
        auto* copy = dynamic_cast<CGModuleDocument*>(m->Clone(&pb));
        if (copy) {
            const TLook from(m), made(copy);
            if (made.classic != from.classic || made.patterns != from.patterns) __builtin_trap();
            // The current colours, an object of their own, are copied only at their width.
            const bool ownWidth =
                m->CurrentColours() && m->CurrentColours()->ElementSize() == kColourWidth;
            if (ownWidth && made.current != from.current) __builtin_trap();
            if (from.hasCurrent && !made.current.empty() && !ownWidth) __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    target->AddRef();
    try {
        target->CloseDocument();
    } catch (CException* e) {
        e->Release();
    }
    target->Release();
    root = RClusterItem();
    store->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    const bool highFirst = (choice & 0x1) != 0;
    const auto overwrite = static_cast<uint8_t>((choice >> 1) % (kCurrentItem + 1));
    const size_t offset = size_t(data[1] | data[2] << 8);
    const std::span<const uint8_t> rest(data + 3, size - 3);
    try {
        TModuleStore store;
        Bytes stored;
        CGModuleDocument* m = nullptr;
        if (overwrite >= kClassicItem) {
            // A list's elements damaged: the cluster as written, the element item not.
            stored = store.Filled();
            m = store.Read(stored, false);
            if (!m) __builtin_trap();
            CFixedList* list = overwrite == kClassicItem   ? &m->ClassicColours()
                               : overwrite == kPatternItem ? &m->Patterns()
                                                           : m->CurrentColours();
            if (!TModuleStore::LayOverItem(list, rest, offset, highFirst)) return 0;
            m = store.Read(stored, false);
        } else {
            stored = StoredOrLaidOver(
                overwrite == kCluster, [&] { return store.Filled(); }, offset, rest);
            m = store.Read(stored, highFirst);
        }
        if (!m) return 0;
        Exercise(m);
        CopyInto(m);
        const TLook before(m);
        const Bytes again = store.Written(store.read);
        CGModuleDocument* back = store.Read(again, false);
        if (!back || !(TLook(back) == before)) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}

// A document saved by a process that may die at any write: the old document, the edit that a
// child process saves (killed after its k-th write when asked), and the document as the program
// reads it back. Shared by the crash tests and the dump fixtures.
#pragma once

#include <csignal>
#include <cstring>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "storage/item_containers/bento_container.h"
#include "storage/item_containers/bento_item_record.h"

namespace BentoCrash {

constexpr char kType[] = "VDoc";

// A stored reference: the identifier's 4 bytes high byte first, as they lie in memory.
inline uint32_t StoredRef(uint32_t id) {
    const uint8_t bytes[4] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
    uint32_t stored;
    std::memcpy(&stored, bytes, 4);
    return stored;
}

// What a reader sees: every item's data by identifier, the root and the thumbnail.
struct TDocument {
    std::map<uint32_t, std::vector<uint8_t>> items;
    uint32_t root = 0;
    std::vector<uint8_t> thumbnail;
    bool operator==(const TDocument&) const = default;
};

// Dies after its k-th write to the file once armed (k of 0: never).
class TKillingStream final : public TFileStream {
public:
    TKillingStream(const TFilePath& spec, int32_t killAfter)
        : TFileStream(
              HostFile::Open(spec.PathString(), HostFile::TAccess::kReadWrite, false, nullptr),
              &spec, kPermReadWriteExclusive, 0),
          killAfter(killAfter) {}
    void BSWrite(int32_t count, int32_t position, const void* source) override {
        TFileStream::BSWrite(count, position, source);
        if (!armed) return;
        ++writes;
        if (killAfter > 0 && writes == killAfter) raise(SIGKILL);
    }
    bool armed = false;
    int32_t writes = 0;

private:
    int32_t killAfter;
};

inline std::vector<uint8_t> Pattern(size_t size, int seed) {
    std::vector<uint8_t> out(size);
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Half noise: the packed data stay large enough to take many writes.
        out[i] = uint8_t(i % 2 ? state >> 16 : i / 16);
    }
    return out;
}

inline void PutBytes(Sorvex::IItemRecord* record, const std::vector<uint8_t>& bytes) {
    record->SetSize(0, 0);
    if (!bytes.empty()) record->Write(0, bytes.data(), int32_t(bytes.size()));
}

inline CBentoContainer* OpenOn(TStream* stream, bool fresh) {
    auto* c = new CBentoContainer(nullptr, kType);
    try {
        if (fresh)
            c->OpenNew(stream);
        else
            c->OpenOnStream(stream, true, false, false);
    } catch (...) {
        c->Release();
        throw;
    }
    return c;
}

// The old document: 40 items of 100 bytes to 60 KB (divided by `scale`), the first of them the
// root.
inline void MakeOld(const std::string& path, int scale = 1) {
    const TFilePath spec(path);
    TempRef<TStream> stream;
    stream.Attach(spec.Create(kPermReadWriteExclusive));
    stream->SetEoF(0);
    CBentoContainer* c = OpenOn(stream.Get(), true);
    for (int i = 0; i < 40; ++i) {
        RItem item(c->MakeItem(0, 0, nullptr));
        PutBytes(item.Record(), Pattern(size_t(100 + i * 1500 / scale), i));
        if (i == 0) c->SetRootItem(item.Record());
    }
    c->Save();
    c->Close();
    c->Release();
}

// The identifiers of the objects of the container that hold item data, in the file's order.
inline std::vector<uint32_t> ItemIdsOf(CBentoContainer* c) {
    CMContainer bento = c->BentoContainer();
    std::vector<uint32_t> ids;
    for (CMObject o = CMNextObjectHaving(bento, nullptr, c->ItemDataProperty()); o;) {
        ids.push_back(CMObjectID(o));
        CMObject next = CMNextObjectHaving(bento, o, c->ItemDataProperty());
        CMDropObject(o);
        o = next;
    }
    return ids;
}

// The edit: ten items changed, five grown, three emptied, five new ones (the first of them the
// new root) and a thumbnail, then a save. Answers the writes from the open to the end of the save.
inline int32_t SaveEdit(const std::string& path, int32_t killAfter, int scale = 1) {
    TempRef<TKillingStream> stream;
    stream.Attach(new TKillingStream(TFilePath(path), killAfter));
    CBentoContainer* c = OpenOn(stream.Get(), false);
    stream->armed = true; // items written back on release reach the file before the save
    const std::vector<uint32_t> ids = ItemIdsOf(c);
    for (size_t i = 0; i < ids.size() && i < 18; ++i) {
        RItem item(c->ItemForReference(StoredRef(ids[i])));
        if (i < 10) {
            item.Record()->Write(0, "edited", 6);
        } else if (i < 15) {
            const std::vector<uint8_t> more = Pattern(size_t(30000 / scale), int(i) + 100);
            item.Record()->Write(item.Record()->Size(), more.data(), int32_t(more.size()));
        } else {
            item.Record()->SetSize(0, 0);
        }
    }
    for (int i = 0; i < 5; ++i) {
        RItem item(c->MakeItem(0, 0, nullptr));
        PutBytes(item.Record(), Pattern(size_t(40000 / scale), 200 + i));
        if (i == 0) c->SetRootItem(item.Record());
    }
    TempRef<TTempStream> jpeg;
    jpeg.Attach(new TTempStream());
    const std::vector<uint8_t> picture = Pattern(3000, 999);
    jpeg->Write(int32_t(picture.size()), picture.data());
    c->WriteThumbnail(jpeg.Get());
    c->Save();
    const int32_t writes = stream->writes;
    c->Close();
    c->Release();
    return writes;
}

// The document as the program reads it; throws when it cannot be read.
inline TDocument Read(const std::string& path) {
    const TFilePath spec(path);
    TempRef<TStream> stream;
    // Closing without a save cuts the file back to what its last commit names.
    stream.Attach(spec.Open(kPermReadWriteExclusive));
    TDocument d;
    auto* c = new CBentoContainer(nullptr, kType);
    try {
        c->OpenOnStream(stream.Get(), true, false, false);
        for (const uint32_t id : ItemIdsOf(c)) {
            RItem item(c->ItemForReference(StoredRef(id)));
            std::vector<uint8_t> bytes(size_t(item.Record()->Size()));
            if (!bytes.empty()) item.Record()->Read(0, bytes.data(), int32_t(bytes.size()));
            d.items[id] = bytes;
        }
        RItem root;
        c->RootItem(&root);
        if (!root.IsEmpty()) d.root = static_cast<XBentoItemRecord*>(root.Record())->ItemID();
        TempRef<TStream> thumbnail;
        thumbnail.Attach(c->ReadThumbnail());
        if (thumbnail.Get()) {
            d.thumbnail.resize(size_t(thumbnail->EoF()));
            thumbnail->Read(int32_t(d.thumbnail.size()), d.thumbnail.data());
        }
        c->Close();
    } catch (...) {
        c->Release();
        throw;
    }
    c->Release();
    return d;
}

} // namespace BentoCrash

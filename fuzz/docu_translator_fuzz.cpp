// Opens raw bytes as a product document file through the document translator, with the open
// options the first byte picks (the rest is the file), and as transfer data; every component of
// the document opened is read (placeholders of missing kinds describe themselves, folders sort
// and follow their members), and the document is closed again. Whatever the file holds must open or be refused with the system's
// exceptions, leaking nothing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "components/component_list/component_list.h"
#include "components/component_list/dummy_comp.h"
#include "components/component_list/folder_comp.h"
#include "core/kernel/exception.h"
#include "core/kernel/iterator.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/ind_list.h"
#include "core/strings/str.h"
#include "core/kernel/transfer.h"
#include "core/streams/temp_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

namespace {

// The file every run writes, private to the process.
const std::string& FuzzFilePath() {
    static const std::string path = [] {
        std::random_device random;
        return (std::filesystem::temp_directory_path() /
                ("vorlano-docu-fuzz-" + std::to_string(random()) + ".vld"))
            .string();
    }();
    return path;
}

void CloseDocument(CMivoDocument* document) {
    if (!document) return;
    try {
        document->CloseDocument();
    } catch (CException* e) {
        e->Release();
    }
    document->Release();
}

// Reads every component of the document; what a damaged one throws is the system's.
void ReadComponents(CMivoDocument* document) {
    CObject* object = document->ComponentList();
    if (!CObject::IsA(object, kCComponentListClassTag)) return;
    auto* list = static_cast<CComponentList*>(object);
    for (int32_t i = 1; i <= list->Count(); ++i) {
        try {
            CObject* component = list->ComponentObjectAt(i);
            if (CObject::IsA(component, kCDummyCompClassTag)) {
                auto* placeholder = static_cast<CDummyComp*>(component);
                TempRef<CStr> text;
                text.Attach(placeholder->DescriptionText());
                std::unique_ptr<TIterator> views(
                    placeholder->GetViewsIterator(nullptr, kViewKindOwnWindow));
            } else if (CObject::IsA(component, kCFolderCompClassTag)) {
                auto* folder = static_cast<CFolderComp*>(component);
                folder->SortedMembers();
                TempRef<CIndList> members(folder->MemberView());
                for (const int32_t member : folder->Members())
                    if (CObject* m = list->ComponentObjectAt(member);
                        CObject::IsA(m, kCMivoComponentClassTag))
                        folder->Contains(static_cast<CMivoComponent*>(m));
            }
            if (CObject::IsA(component, kCMivoComponentClassTag))
                static_cast<CMivoComponent*>(component)->GetFolderComponentIndex();
        } catch (CException* e) {
            e->Release();
        }
    }
}

void OpenFile(uint16_t options, const uint8_t* data, size_t size) {
    {
        std::ofstream out(FuzzFilePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TFileSpec spec;
    spec.Set(FuzzFilePath().c_str());
    try {
        CMivoDocument* document = CMivoDocuTranslator::OpenFile(spec, options, nullptr);
        if (document) {
            try {
                ReadComponents(document);
            } catch (...) {
                CloseDocument(document);
                throw;
            }
        }
        CloseDocument(document);
    } catch (CException* e) {
        e->Release();
    }
}

// A channel that offers the bytes as a document stream.
class CFuzzDocumentChannel : public CTransfer {
public:
    CFuzzDocumentChannel(const uint8_t* data, size_t size) : data(data), size(size) {}
    CObject* GetStream(uint32_t, uint16_t) override {
        auto* stream = new TTempStream();
        stream->Write(static_cast<int32_t>(size), data);
        stream->SetPos(0);
        return stream;
    }

private:
    const uint8_t* data;
    size_t size;
};

// Read as transfer data: a clipboard document in its stand-in, which closes it as it goes.
void OpenTransfer(const uint8_t* data, size_t size) {
    auto* channel = new CFuzzDocumentChannel(data, size);
    try {
        if (CObject* scrap = CMivoDocuTranslator::ReadTransfer(channel)) scrap->Release();
    } catch (CException* e) {
        e->Release();
    }
    channel->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > (1u << 20)) return 0;
    // Options: read only, silent, templates as themselves, busy files refused, thumbnail.
    const uint16_t options = static_cast<uint16_t>(data[0] & (kOpenReadOnly | kOpenSilently |
                                                              kOpenTemplateAsItself |
                                                              kOpenRefuseBusy | kOpenForThumbnail));
    OpenFile(options, data + 1, size - 1);
    OpenTransfer(data + 1, size - 1);
    std::error_code ignored;
    std::filesystem::remove(FuzzFilePath(), ignored);
    return 0;
}

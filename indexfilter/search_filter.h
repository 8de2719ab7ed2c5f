// XSearchFilter: the filter object of the desktop-search host. The host names a document file
// (IPersistFile::Load), starts the filter on it (IFilter::Init) and takes its text chunk by
// chunk (GetChunk, then GetText until the chunk's end); the text comes from the document's text
// blocks (indexfilter/document_text.h). One object serves one thread at a time.
#pragma once

#include "indexfilter/document_text.h"
#include "indexfilter/search_filter_interfaces.h"

#include <atomic>
#include <cstdint>

class XSearchFilter final : public IFilter, public IPersistFile {
public:
    // One reference for the maker; the server counts the filter while it lives.
    XSearchFilter();

    // IUnknown, the same for both faces.
    HRESULT QueryInterface(const TGUID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // IFilter
    HRESULT Init(uint32_t grfFlags, uint32_t cAttributes, const FULLPROPSPEC* aAttributes,
                 uint32_t* pFlags) override;
    HRESULT GetChunk(STAT_CHUNK* pStat) override;
    HRESULT GetText(uint32_t* pcwcBuffer, char16_t* awcBuffer) override;
    HRESULT GetValue(void** value) override;
    HRESULT BindRegion(FILTERREGION origPos, const TGUID& iid, void** unknown) override;

    // IPersistFile
    HRESULT GetClassID(TGUID* classId) override;
    HRESULT IsDirty() override;
    HRESULT Load(const char16_t* fileName, uint32_t mode) override;
    HRESULT Save(const char16_t* fileName, int32_t remember) override;
    HRESULT SaveCompleted(const char16_t* fileName) override;
    HRESULT GetCurFile(char16_t** fileName) override;

private:
    ~XSearchFilter();
    void CloseFile();

    TDocumentFile document;
    std::atomic<uint32_t> refCount{1};
    char16_t* fileName = nullptr; // of TaskMemAlloc, ended by a zero character
    uint32_t chunkChars = 0;      // characters of the current chunk
    uint32_t handedOut = 0;       // of them given to the host
    uint32_t chunkNumber = 1;
    bool textWanted = false;
    bool endOfChunks = false;
    TDocumentText reading;
};

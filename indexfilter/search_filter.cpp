/*
 * Serves a document's plain text to the search host through two interfaces on one
 * reference-counted object. Load only stores a copy of the file name; Init opens that file and
 * starts the walk through its objects. GetChunk then moves to the next text and describes it, and
 * GetText copies it out in pieces no larger than the host's buffer. The walk in `reading` works on
 * the open file in `document`, so the two are opened and closed together, and a repeated Init
 * starts both over.
 */
#include "indexfilter/search_filter.h"

#include "host/kernel/task_memory.h"
#include "host/text/locale_id.h"
#include "host/text/utf_text.h"
#include "indexfilter/filter_server.h"

#include <cstring>
#include <string_view>

namespace {

size_t NameLength(const char16_t* name) {
    size_t n = 0;
    while (name[n])
        ++n;
    return n;
}

// A copy of a zero-ended name in a block of TaskMemAlloc, or null when there is no memory.
char16_t* CopyName(const char16_t* name) {
    const size_t bytes = (NameLength(name) + 1) * sizeof(char16_t);
    auto* copy = static_cast<char16_t*>(TaskMemAlloc(bytes));
    if (copy) std::memcpy(copy, name, bytes);
    return copy;
}

} // namespace

XSearchFilter::XSearchFilter() {
    RaiseServerCount();
}

XSearchFilter::~XSearchFilter() {
    // The container goes before the file, because its stream handlers read through `document`.
    reading.Close();
    reading.FreeDecoder();
    TaskMemFree(fileName);
    CloseFile();
    LowerServerCount();
}

void XSearchFilter::CloseFile() {
    if (document.file == HostFile::kInvalid) return;
    int error = 0;
    HostFile::Close(document.file, &error);
    // With the handle back at kInvalid a second call does nothing, and GetChunk answers
    // kFilterEAccess until Init opens a file again.
    document = TDocumentFile();
}

HRESULT XSearchFilter::QueryInterface(const TGUID& iid, void** object) {
    if (!object) return kEInvalidArg;
    // Both bases carry an IUnknown of their own. A request for IUnknown gets the IPersistFile one
    // whichever face is asked, since COM callers compare that pointer to tell whether two
    // interfaces belong to one object.
    if (iid == IID_IFilter) {
        *object = static_cast<IFilter*>(this);
    } else if (iid == IID_IPersistFile || iid == IID_IPersist || iid == IID_IUnknown) {
        *object = static_cast<IPersistFile*>(this);
    } else {
        *object = nullptr;
        return kENoInterface;
    }
    AddRef();
    return kSOK;
}

uint32_t XSearchFilter::AddRef() {
    return refCount.fetch_add(1) + 1;
}

uint32_t XSearchFilter::Release() {
    // The count is kept in a local because no member may be read after the delete.
    const uint32_t left = refCount.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

// ---- IFilter ----

HRESULT XSearchFilter::Init(uint32_t grfFlags, uint32_t cAttributes,
                            const FULLPROPSPEC* aAttributes, uint32_t* pFlags) {
    // When attributes are given they decide alone, grfFlags is ignored, and one entry naming the
    // storage contents is enough. Without them, flags of 0 or 0x11 want the text, while 0x1 alone
    // does not.
    if (cAttributes > 0) {
        if (!aAttributes) return kEInvalidArg;
        textWanted = false;
        for (uint32_t i = 0; i < cAttributes; ++i)
            if (aAttributes[i].guidPropSet == PSGUID_STORAGE &&
                aAttributes[i].psProperty.propid == kPidStgContents)
                textWanted = true;
    } else {
        textWanted = grfFlags == 0 || (grfFlags & kIFilterInitApplyIndexAttributes) != 0;
    }
    endOfChunks = false;
    if (!fileName) return kEFail;
    // A second start reads the file afresh, from its first object.
    reading.Close();
    CloseFile();
    int error = 0;
    document.file = HostFile::Open(HostText::Utf16ToFileName(fileName), HostFile::TAccess::kRead,
                                   false, &error);
    if (document.file == HostFile::kInvalid) return kFilterEAccess;
    document.position = 0;
    if (pFlags) *pFlags = kIFilterFlagsOleProperties;
    chunkNumber = 1;
    handedOut = 0;
    chunkChars = 0;
    // A file that is no document gives no chunks, but starts all the same.
    reading.Open(&document);
    return kSOK;
}

HRESULT XSearchFilter::GetChunk(STAT_CHUNK* pStat) {
    if (document.file == HostFile::kInvalid) return kFilterEAccess;
    // The end is remembered: once the walk finds nothing, it is not asked again until Init clears
    // the flag.
    if (!endOfChunks && !reading.FindNextText()) endOfChunks = true;
    if (!endOfChunks && reading.TextBytes() == 0) return kEFail;
    if (!textWanted || endOfChunks) return kFilterEEndOfChunks;
    if (!pStat) return kEInvalidArg;
    *pStat = STAT_CHUNK{};
    pStat->idChunk = chunkNumber;
    pStat->idChunkSource = chunkNumber;
    pStat->breakType = kChunkEndOfChapter;
    pStat->flags = kChunkText;
    pStat->locale = HostSystemLocaleId();
    pStat->attribute.guidPropSet = PSGUID_STORAGE;
    pStat->attribute.psProperty.ulKind = kPrspecPropid;
    pStat->attribute.psProperty.propid = kPidStgContents;
    pStat->cwcStartSource = 0;
    // The source's length is given in bytes.
    pStat->cwcLenSource = reading.TextBytes();
    ++chunkNumber;
    // Lengths in `reading` are bytes, those of GetText characters: a text of 20 bytes sets 10
    // here.
    chunkChars = reading.TextBytes() / 2;
    handedOut = 0;
    return kSOK;
}

HRESULT XSearchFilter::GetText(uint32_t* pcwcBuffer, char16_t* awcBuffer) {
    if (!pcwcBuffer) return kEInvalidArg;
    // chunkChars is 0 before the first chunk and again after a chunk's last character, so a text
    // already freed by Advance is not read.
    if (!textWanted || chunkChars == 0) {
        *pcwcBuffer = 0;
        return kFilterENoMoreText;
    }
    // With 10 characters and a buffer of 6, the first call copies 6 and answers kSOK; the second
    // copies the remaining 4 and answers kFilterSLastText; a third gets kFilterENoMoreText.
    const uint32_t left = (reading.TextBytes() - reading.ReadPosition()) / 2;
    const uint32_t count = *pcwcBuffer < left ? *pcwcBuffer : left;
    if (count > 0) {
        if (!awcBuffer) return kEInvalidArg;
        std::memcpy(awcBuffer, reading.Text() + reading.ReadPosition() / 2,
                    count * sizeof(char16_t));
    }
    *pcwcBuffer = count;
    reading.Advance(count * 2);
    handedOut += count;
    if (handedOut == chunkChars) {
        chunkChars = handedOut = 0;
        return kFilterSLastText;
    }
    return kSOK;
}

HRESULT XSearchFilter::GetValue(void** value) {
    if (value) *value = nullptr;
    return kFilterENoValues;
}

HRESULT XSearchFilter::BindRegion(FILTERREGION, const TGUID&, void** unknown) {
    if (unknown) *unknown = nullptr;
    return kENotImpl;
}

// ---- IPersistFile ----

HRESULT XSearchFilter::GetClassID(TGUID* classId) {
    if (!classId) return kEInvalidArg;
    *classId = CLSID_SearchFilter;
    return kSOK;
}

HRESULT XSearchFilter::IsDirty() {
    return kSFalse;
}

HRESULT XSearchFilter::Load(const char16_t* name, uint32_t) {
    if (!name) return kEInvalidArg;
    // The new name is copied before the old one is freed, so running out of memory keeps the
    // earlier name. A file already being read stays open until the next Init.
    char16_t* copy = CopyName(name);
    if (!copy) return kEOutOfMemory;
    TaskMemFree(fileName);
    fileName = copy;
    return kSOK;
}

HRESULT XSearchFilter::Save(const char16_t*, int32_t) {
    return kEFail;
}

HRESULT XSearchFilter::SaveCompleted(const char16_t*) {
    return kSOK;
}

HRESULT XSearchFilter::GetCurFile(char16_t** name) {
    if (!name) return kEInvalidArg;
    *name = nullptr;
    if (!fileName) return kEFail;
    *name = CopyName(fileName);
    return *name ? kSOK : kEOutOfMemory;
}

// The interfaces between the desktop-search host and an in-process filter server, in their slot
// order, with their records and results: the class factory (IClassFactory), the file that the
// host names (IPersist, IPersistFile) and the filter that hands out the text (IFilter). There is
// no COM on this system: these are our own definitions with the numbers COM gives them; IUnknown
// and the general results are the core's and the OLE layer's. The server's two entry points are
// looked up by name when the host loads it.
#pragma once

#include "core/streams/com_stream_interface.h"
#include "transfer/ole/ole_interfaces.h"

#include <cstdint>

// ---- results ----
constexpr HRESULT kClassENoAggregation = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT kClassEClassNotAvailable = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT kFilterEEndOfChunks = static_cast<HRESULT>(0x80041700u);
constexpr HRESULT kFilterENoMoreText = static_cast<HRESULT>(0x80041701u);
constexpr HRESULT kFilterEAccess = static_cast<HRESULT>(0x80041703u);
constexpr HRESULT kFilterENoValues = static_cast<HRESULT>(0x80041706u);
constexpr HRESULT kFilterSLastText = 0x00041709;

// ---- identities ----
inline constexpr TGUID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr TGUID IID_IPersist = {
    0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr TGUID IID_IPersistFile = {
    0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr TGUID IID_IFilter = {
    0x89BCB740, 0x6119, 0x101A, {0xBC, 0xB7, 0x00, 0xDD, 0x01, 0x06, 0x55, 0xAF}};
// The storage property set; its property 19 is a document's contents.
inline constexpr TGUID PSGUID_STORAGE = {
    0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}};
constexpr uint32_t kPidStgContents = 19;

// ---- records of the filter interface ----
// Init flags (grfFlags) and the flags Init answers.
constexpr uint32_t kIFilterInitCanonParagraphs = 0x1;
constexpr uint32_t kIFilterInitApplyIndexAttributes = 0x10;
constexpr uint32_t kIFilterFlagsOleProperties = 1;
// Chunk break types and states.
constexpr uint32_t kChunkNoBreak = 0;
constexpr uint32_t kChunkEndOfWord = 1;
constexpr uint32_t kChunkEndOfSentence = 2;
constexpr uint32_t kChunkEndOfParagraph = 3;
constexpr uint32_t kChunkEndOfChapter = 4;
constexpr uint32_t kChunkText = 1;
constexpr uint32_t kChunkValue = 2;
// Kinds of a property specification.
constexpr uint32_t kPrspecLpwstr = 0;
constexpr uint32_t kPrspecPropid = 1;

struct PROPSPEC {
    uint32_t ulKind;
    union {
        uint32_t propid;
        char16_t* lpwstr;
    };
};

struct FULLPROPSPEC {
    TGUID guidPropSet;
    PROPSPEC psProperty;
};

struct STAT_CHUNK {
    uint32_t idChunk;
    uint32_t breakType;
    uint32_t flags;
    uint32_t locale;
    FULLPROPSPEC attribute;
    uint32_t idChunkSource;
    uint32_t cwcStartSource;
    uint32_t cwcLenSource;
};

struct FILTERREGION {
    uint32_t idChunk;
    uint32_t cwcStart;
    uint32_t cwcExtent;
};

// ---- interfaces ----
class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const TGUID& iid, void** object) = 0;
    virtual HRESULT LockServer(int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};

class IPersist : public IUnknown {
public:
    virtual HRESULT GetClassID(TGUID* classId) = 0;

protected:
    ~IPersist() = default;
};

class IPersistFile : public IPersist {
public:
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(const char16_t* fileName, uint32_t mode) = 0;
    virtual HRESULT Save(const char16_t* fileName, int32_t remember) = 0;
    virtual HRESULT SaveCompleted(const char16_t* fileName) = 0;
    // The name goes to the caller in a block of TaskMemAlloc (host/kernel/task_memory.h).
    virtual HRESULT GetCurFile(char16_t** fileName) = 0;

protected:
    ~IPersistFile() = default;
};

class IFilter : public IUnknown {
public:
    virtual HRESULT Init(uint32_t grfFlags, uint32_t cAttributes, const FULLPROPSPEC* aAttributes,
                         uint32_t* pFlags) = 0;
    virtual HRESULT GetChunk(STAT_CHUNK* pStat) = 0;
    virtual HRESULT GetText(uint32_t* pcwcBuffer, char16_t* awcBuffer) = 0;
    // Value chunks: the value (a property variant) would go to *value.
    virtual HRESULT GetValue(void** value) = 0;
    virtual HRESULT BindRegion(FILTERREGION origPos, const TGUID& iid, void** unknown) = 0;

protected:
    ~IFilter() = default;
};

// ---- the server's entry points ----
constexpr const char kServerGetClassObjectName[] = "DllGetClassObject";
constexpr const char kServerCanUnloadNowName[] = "DllCanUnloadNow";
using TServerGetClassObject = HRESULT (*)(const TGUID& classId, const TGUID& iid, void** object);
using TServerCanUnloadNow = HRESULT (*)();

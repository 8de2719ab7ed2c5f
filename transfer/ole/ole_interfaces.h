// The OLE vocabulary the program speaks to its data objects, compound files and automation
// objects: results, strings (BSTR), variants, clipboard format records and storage media, and
// the interfaces IDataObject, IEnumFORMATETC, IStorage and IDispatch in their slot order. There
// is no OLE on this system: these are our own definitions with the numbers OLE gives them, and
// the functions below stand on our own layers (memory, the host clipboard, the host compound
// files). IUnknown and IStream are the core's (core/streams/com_stream_interface.h).
#pragma once

#include "core/streams/com_stream_interface.h"

#include <cstddef>
#include <cstdint>

// ---- results ----
constexpr HRESULT kEUnexpected = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT kEFail = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT kEInvalidArg = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT kEOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT kDataSSameFormatEtc = 0x00040130;
constexpr HRESULT kDVEFormatEtc = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT kDragDropSCancel = 0x00040101;
constexpr HRESULT kOleEPromptSaveCancelled = static_cast<HRESULT>(0x8004000Cu);
constexpr HRESULT kRegDBEClassNotReg = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT kCLIPBRDECantOpen = static_cast<HRESULT>(0x800401D0u);
constexpr HRESULT kDispEMemberNotFound = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT kDispETypeMismatch = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT kDispEOverflow = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT kSTGEFileNotFound = static_cast<HRESULT>(0x80030002u);
constexpr HRESULT kSTGEPathNotFound = static_cast<HRESULT>(0x80030003u);
constexpr HRESULT kSTGETooManyOpenFiles = static_cast<HRESULT>(0x80030004u);
constexpr HRESULT kSTGEAccessDenied = static_cast<HRESULT>(0x80030005u);
constexpr HRESULT kSTGEInsufficientMemory = static_cast<HRESULT>(0x80030008u);
constexpr HRESULT kSTGEShareViolation = static_cast<HRESULT>(0x80030020u);
constexpr HRESULT kSTGELockViolation = static_cast<HRESULT>(0x80030021u);
constexpr HRESULT kSTGEFileAlreadyExists = static_cast<HRESULT>(0x80030050u);
constexpr HRESULT kSTGEInvalidParameter = static_cast<HRESULT>(0x80030057u);
constexpr HRESULT kSTGEMediumFull = static_cast<HRESULT>(0x80030070u);
constexpr HRESULT kSTGEInvalidName = static_cast<HRESULT>(0x800300FCu);
constexpr HRESULT kSTGEReverted = static_cast<HRESULT>(0x80030102u);
constexpr HRESULT kSTGEDocFileCorrupt = static_cast<HRESULT>(0x80030109u);

constexpr bool Failed(HRESULT result) {
    return result < 0;
}

// ---- storage modes ----
constexpr uint32_t kSTGMShareDenyWrite = 0x20;
constexpr uint32_t kSTGMShareExclusive = 0x10;
constexpr uint32_t kSTGMCreate = 0x1000;

// ---- strings ----
// A counted UTF-16 string: the byte length (32 bits) stands before the first character, and a
// zero unit after the last one.
using BSTR = char16_t*;
// A new string of `length` units, copied from text when given (else zeros); null when the
// memory cannot be had.
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
BSTR SysAllocString(const char16_t* text);
// Resizes *string to `length` units copied from text (may be the string itself); false when
// the memory cannot be had (the old string stays).
bool SysReAllocStringLen(BSTR* string, const char16_t* text, uint32_t length);
void SysFreeString(BSTR string);
uint32_t SysStringLen(BSTR string);
uint32_t SysStringByteLen(BSTR string);

// ---- variants ----
using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_DECIMAL = 14;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_ARRAY = 0x2000;
constexpr VARTYPE VT_BYREF = 0x4000;
constexpr int16_t kVariantTrue = -1;
constexpr int16_t kVariantFalse = 0;

class IDispatch;

// A one-dimensional array of variants' payloads: what a VT_ARRAY variant refers to.
struct SAFEARRAY {
    VARTYPE elementType;
    uint32_t count;
    int32_t lowerBound;
    uint8_t* data; // count elements of the type's payload width
};

struct CY {
    uint32_t Lo;
    int32_t Hi;
};

// The 16 bytes of a variant: its type, three reserved words, an 8-byte payload.
struct VARIANT {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int16_t iVal;
        int32_t lVal;
        uint8_t bVal;
        int16_t boolVal;
        float fltVal;
        double dblVal;
        double date;
        CY cyVal;
        int32_t scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        void* byref;
        uint64_t payload;
    };
};
static_assert(sizeof(VARIANT) == 16, "a variant is 16 bytes");

void VariantInit(VARIANT* variant);
// Frees what the variant owns (its string, its array, its object's reference); VT_EMPTY after.
HRESULT VariantClear(VARIANT* variant);
// Clears target, then copies source into it (a string or array copied, an object referenced).
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);
// Converts source into target (which may be source) as type; DISP_E_TYPEMISMATCH when it
// cannot be converted, DISP_E_OVERFLOW when the value does not fit.
HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, uint16_t flags, VARTYPE type);
// How many conversions VariantChangeType has made in this process (a diagnostic for callers
// that must make none).
uint32_t VariantChangeTypeCount();

SAFEARRAY* SafeArrayCreateVector(VARTYPE elementType, int32_t lowerBound, uint32_t count);
HRESULT SafeArrayCopy(const SAFEARRAY* source, SAFEARRAY** copy);
HRESULT SafeArrayDestroy(SAFEARRAY* array);

// ---- memory blocks of the clipboard media ----
struct TOleGlobal;
using HGLOBAL = TOleGlobal*;
// A block of `size` bytes, zeroed; null when the memory cannot be had.
HGLOBAL GlobalAlloc(size_t size);
void* GlobalLock(HGLOBAL block);
bool GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block); // null

// ---- clipboard formats and media ----
using CLIPFORMAT = uint16_t;
constexpr CLIPFORMAT CF_TEXT = 1;
constexpr CLIPFORMAT CF_BITMAP = 2;
constexpr CLIPFORMAT CF_METAFILEPICT = 3;
constexpr CLIPFORMAT CF_PALETTE = 9;
constexpr CLIPFORMAT CF_UNICODETEXT = 13;
constexpr CLIPFORMAT CF_ENHMETAFILE = 14;

constexpr uint32_t TYMED_HGLOBAL = 1;
constexpr uint32_t TYMED_FILE = 2;
constexpr uint32_t TYMED_ISTREAM = 4;
constexpr uint32_t TYMED_ISTORAGE = 8;
constexpr uint32_t TYMED_GDI = 0x10;
constexpr uint32_t TYMED_MFPICT = 0x20;
constexpr uint32_t TYMED_ENHMF = 0x40;
constexpr uint32_t TYMED_NULL = 0;

constexpr uint32_t DVASPECT_CONTENT = 1;
constexpr uint32_t DATADIR_GET = 1;
constexpr uint32_t DATADIR_SET = 2;

// Mapping modes of a metafile picture.
constexpr int32_t MM_TEXT = 1;
constexpr int32_t MM_ANISOTROPIC = 8;

struct DVTARGETDEVICE;
class IStorage;

struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    uint32_t dwAspect;
    int32_t lindex;
    uint32_t tymed;
};

// A metafile picture (TYMED_MFPICT): the block of hMF holds the Windows metafile's bytes.
struct METAFILEPICT {
    int32_t mm;
    int32_t xExt;
    int32_t yExt;
    HGLOBAL hMF;
};

struct STGMEDIUM {
    uint32_t tymed;
    union {
        HGLOBAL hGlobal;        // TYMED_HGLOBAL; TYMED_MFPICT (a METAFILEPICT); TYMED_ENHMF
        char16_t* lpszFileName; // TYMED_FILE (a BSTR)
        IStream* pstm;          // TYMED_ISTREAM
        IStorage* pstg;         // TYMED_ISTORAGE
        void* handle;           // TYMED_GDI
    };
    IUnknown* pUnkForRelease;
};

// Frees the medium's data (or leaves it to its release owner) and clears it.
void ReleaseStgMedium(STGMEDIUM* medium);

// ---- interfaces ----
inline constexpr TGUID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr TGUID IID_IDataObject = {
    0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr TGUID IID_IEnumFORMATETC = {
    0x00000103, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr TGUID IID_IStorage = {
    0x0000000B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr TGUID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IAdviseSink;
class IEnumSTATDATA;
class IEnumSTATSTG;

class IEnumFORMATETC : public IUnknown {
public:
    virtual HRESULT Next(uint32_t count, FORMATETC* records, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** clone) = 0;

protected:
    ~IEnumFORMATETC() = default;
};

class IDataObject : public IUnknown {
public:
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, int32_t release) = 0;
    virtual HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** enumerator) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, uint32_t flags, IAdviseSink* sink,
                            uint32_t* connection) = 0;
    virtual HRESULT DUnadvise(uint32_t connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** enumerator) = 0;

protected:
    ~IDataObject() = default;
};

class IStorage : public IUnknown {
public:
    virtual HRESULT CreateStream(const char16_t* name, uint32_t mode, uint32_t reserved1,
                                 uint32_t reserved2, IStream** stream) = 0;
    virtual HRESULT OpenStream(const char16_t* name, void* reserved1, uint32_t mode,
                               uint32_t reserved2, IStream** stream) = 0;
    virtual HRESULT CreateStorage(const char16_t* name, uint32_t mode, uint32_t reserved1,
                                  uint32_t reserved2, IStorage** storage) = 0;
    virtual HRESULT OpenStorage(const char16_t* name, IStorage* priority, uint32_t mode,
                                char16_t** exclude, uint32_t reserved, IStorage** storage) = 0;
    virtual HRESULT CopyTo(uint32_t excludeCount, const TGUID* excludeIds, char16_t** exclude,
                           IStorage* target) = 0;
    virtual HRESULT MoveElementTo(const char16_t* name, IStorage* target, const char16_t* newName,
                                  uint32_t flags) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(uint32_t reserved1, void* reserved2, uint32_t reserved3,
                                 IEnumSTATSTG** enumerator) = 0;
    virtual HRESULT DestroyElement(const char16_t* name) = 0;
    virtual HRESULT RenameElement(const char16_t* oldName, const char16_t* newName) = 0;
    virtual HRESULT SetElementTimes(const char16_t* name, const FILETIME* created,
                                    const FILETIME* accessed, const FILETIME* modified) = 0;
    virtual HRESULT SetClass(const TGUID& classId) = 0;
    virtual HRESULT SetStateBits(uint32_t bits, uint32_t mask) = 0;
    virtual HRESULT Stat(STATSTG* record, uint32_t flags) = 0;

protected:
    ~IStorage() = default;
};

// ---- automation ----
using DISPID = int32_t;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr uint16_t DISPATCH_PROPERTYPUTREF = 8;
constexpr uint32_t LOCALE_USER_DEFAULT = 0x400;

struct DISPPARAMS {
    VARIANT* rgvarg;
    DISPID* rgdispidNamedArgs;
    uint32_t cArgs;
    uint32_t cNamedArgs;
};
struct EXCEPINFO;
class ITypeInfo;

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, uint32_t locale, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(const TGUID& iid, char16_t** names, uint32_t count,
                                  uint32_t locale, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, const TGUID& iid, uint32_t locale, uint16_t flags,
                           DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                           uint32_t* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
constexpr uint32_t CLSCTX_INPROC_HANDLER = 0x2;
constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
constexpr uint32_t CLSCTX_REMOTE_SERVER = 0x10;
constexpr uint32_t CLSCTX_ALL = 0x17;

// Objects of other programs: no server is registered on this system, so every class answers
// REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(const TGUID& classId, IUnknown* outer, uint32_t context, const TGUID& iid,
                         void** object);
HRESULT OleRun(IUnknown* object);

// OLE for the calling thread: counted, so that each initialisation has its end.
HRESULT OleInitialize(void* allocator);
void OleUninitialize();
bool OleInitialized();

// An OLE object that the layer makes for one interface: it answers IUnknown and the one or two
// identities it is made for (constants of static storage), starts with one count for its maker
// and deletes itself at zero.
template <class Interface>
class TOleObject : public Interface {
public:
    explicit TOleObject(const TGUID& answers, const TGUID* alsoAnswers = nullptr)
        : answers(&answers), alsoAnswers(alsoAnswers) {}
    HRESULT QueryInterface(const TGUID& iid, void** object) override {
        if (!object) return kEInvalidArg;
        if (!(iid == IID_IUnknown || iid == *answers || (alsoAnswers && iid == *alsoAnswers))) {
            *object = nullptr;
            return kENoInterface;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return kSOK;
    }
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override {
        const uint32_t left = --count;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~TOleObject() = default;

private:
    const TGUID* answers;
    const TGUID* alsoAnswers;
    uint32_t count = 1;
};

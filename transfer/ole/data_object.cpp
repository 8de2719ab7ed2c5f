#include "transfer/ole/data_object.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- CFormatEnumerator ----

CFormatEnumerator::CFormatEnumerator(FORMATETC* records, int32_t count, int32_t index)
    : records(records), index(index), count(records ? std::max(count, 0) : 0) {}

CFormatEnumerator::~CFormatEnumerator() {
    delete[] records;
}

HRESULT CFormatEnumerator::QueryInterface(const TGUID& iid, void** object) {
    if (!object) return kEInvalidArg;
    if (iid == IID_IUnknown || iid == IID_IEnumFORMATETC) {
        *object = static_cast<IEnumFORMATETC*>(this);
        AddRef();
        return kSOK;
    }
    *object = nullptr;
    return kENoInterface;
}

uint32_t CFormatEnumerator::AddRef() {
    return ++refCount;
}

uint32_t CFormatEnumerator::Release() {
    const uint32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

HRESULT CFormatEnumerator::Next(uint32_t wanted, FORMATETC* out, uint32_t* fetched) {
    if (wanted == 0) return kEInvalidArg;
    const uint32_t left = static_cast<uint32_t>(count - index);
    const uint32_t n = std::min(wanted, left);
    if (n > 0) {
        if (!out) return kEInvalidArg;
        std::copy(records + index, records + index + n, out);
    }
    index += static_cast<int32_t>(n);
    if (fetched) *fetched = n;
    return n == wanted ? kSOK : kSFalse;
}

HRESULT CFormatEnumerator::Skip(uint32_t n) {
    if (static_cast<uint32_t>(count - index) < n) {
        index = count;
        return kSFalse;
    }
    index += static_cast<int32_t>(n);
    return kSOK;
}

HRESULT CFormatEnumerator::Reset() {
    index = 0;
    return kSOK;
}

HRESULT CFormatEnumerator::Clone(IEnumFORMATETC** clone) {
    if (!clone) return kEInvalidArg;
    *clone = nullptr;
    FORMATETC* copy = new (std::nothrow) FORMATETC[count > 0 ? count : 1];
    if (!copy) return kEOutOfMemory;
    std::copy(records, records + count, copy);
    auto* made = new (std::nothrow) CFormatEnumerator(copy, count, index);
    if (!made) {
        delete[] copy;
        return kEOutOfMemory;
    }
    made->AddRef();
    *clone = made;
    return kSOK;
}

bool CFormatEnumerator::HasFormat(const FORMATETC* format) const {
    if (!format) return false;
    for (int32_t i = 0; i < count; ++i)
        if (records[i].cfFormat == format->cfFormat && (records[i].tymed & format->tymed) != 0)
            return true;
    return false;
}

// ---- CDataObject ----

HRESULT CDataObject::QueryInterface(const TGUID& iid, void** object) {
    if (!object) return kEInvalidArg;
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return kSOK;
    }
    *object = nullptr;
    return kENoInterface;
}

uint32_t CDataObject::AddRef() {
    return ++refCount;
}

uint32_t CDataObject::Release() {
    const uint32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

HRESULT CDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!OffersFormat(format)) return kEInvalidArg;
    return RenderData(format, medium);
}

HRESULT CDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) {
    return kENotImpl;
}

HRESULT CDataObject::QueryGetData(FORMATETC* format) {
    return OffersFormat(format) ? kSOK : kEUnexpected;
}

HRESULT CDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (!out) return kEInvalidArg;
    out->ptd = nullptr;
    return kDataSSameFormatEtc;
}

HRESULT CDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, int32_t release) {
    if (!format || !medium || format->tymed != medium->tymed) return kEInvalidArg;
    const HRESULT r = StoreData(format, medium);
    if (r == kSOK) {
        releaseFlag = release;
        clearedWord = 0;
    }
    return r;
}

HRESULT CDataObject::EnumFormatEtc(uint32_t direction, IEnumFORMATETC** enumerator) {
    if (!enumerator) return kEInvalidArg;
    *enumerator = nullptr;
    if (direction != DATADIR_GET && direction != DATADIR_SET) return kEInvalidArg;
    CFormatEnumerator* made = CreateFormatEnumerator(direction);
    if (!made) return kEOutOfMemory;
    made->QueryInterface(IID_IEnumFORMATETC, reinterpret_cast<void**>(enumerator));
    return kSOK;
}

HRESULT CDataObject::DAdvise(FORMATETC*, uint32_t, IAdviseSink*, uint32_t*) {
    return kENotImpl;
}

HRESULT CDataObject::DUnadvise(uint32_t) {
    return kENotImpl;
}

HRESULT CDataObject::EnumDAdvise(IEnumSTATDATA**) {
    return kENotImpl;
}

HRESULT CDataObject::StoreData(FORMATETC*, STGMEDIUM*) {
    return kSOK;
}

HRESULT CDataObject::RenderData(FORMATETC*, STGMEDIUM*) {
    return kSOK;
}

CFormatEnumerator* CDataObject::CreateFormatEnumerator(uint32_t direction) {
    FORMATETC* array = nullptr;
    int32_t count = 0;
    if (!GetFormats(direction, &array, &count)) return nullptr;
    auto* made = new (std::nothrow) CFormatEnumerator(array, count, 0);
    if (!made) delete[] array;
    return made;
}

bool CDataObject::GetFormats(uint32_t, FORMATETC**, int32_t*) {
    return false;
}

bool CDataObject::OffersFormat(FORMATETC* format) {
    CFormatEnumerator* formats = CreateFormatEnumerator(0);
    if (!formats) return false;
    const bool offered = formats->HasFormat(format);
    delete formats;
    return offered;
}

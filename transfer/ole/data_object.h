// CDataObject: the program's base implementation of IDataObject, answering every call from a
// few hooks that a derived class fills (GetFormats lists what it offers, RenderData renders one
// format, StoreData takes data set on it). CFormatEnumerator: IEnumFORMATETC over an array of
// format records that it owns.
#pragma once

#include "transfer/ole/ole_interfaces.h"

#include <cstdint>

class CFormatEnumerator final : public IEnumFORMATETC {
public:
    // Takes over the array (allocated with new[]); positioned at index.
    CFormatEnumerator(FORMATETC* records, int32_t count, int32_t index = 0);
    virtual ~CFormatEnumerator();

    HRESULT QueryInterface(const TGUID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT Next(uint32_t count, FORMATETC* records, uint32_t* fetched) override;
    HRESULT Skip(uint32_t count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumFORMATETC** clone) override;

    // A record has the format and shares a medium bit with the query.
    bool HasFormat(const FORMATETC* format) const;

private:
    uint32_t refCount = 0;
    FORMATETC* records;
    int32_t index;
    int32_t count;
};

class CDataObject : public IDataObject {
public:
    CDataObject() = default;
    CDataObject(const CDataObject&) = delete;
    CDataObject& operator=(const CDataObject&) = delete;

    HRESULT QueryInterface(const TGUID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, int32_t release) override;
    HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** enumerator) override;
    HRESULT DAdvise(FORMATETC* format, uint32_t flags, IAdviseSink* sink,
                    uint32_t* connection) override;
    HRESULT DUnadvise(uint32_t connection) override;
    HRESULT EnumDAdvise(IEnumSTATDATA** enumerator) override;
    virtual ~CDataObject() = default;

    // Keeps data set on the object; the base accepts and keeps nothing.
    virtual HRESULT StoreData(FORMATETC* format, STGMEDIUM* medium);
    // Fills medium with the format; the base fills nothing.
    virtual HRESULT RenderData(FORMATETC* format, STGMEDIUM* medium);
    // A new enumerator over GetFormats' array, at 0; null when GetFormats gives none.
    virtual CFormatEnumerator* CreateFormatEnumerator(uint32_t direction);
    // A freshly allocated (new[]) array of the formats offered in direction, which the
    // enumerator takes over; false when there is none. The base has none.
    virtual bool GetFormats(uint32_t direction, FORMATETC** array, int32_t* count);
    virtual bool OffersFormat(FORMATETC* format);

    uint32_t RefCount() const { return refCount; }

private:
    uint32_t refCount = 0;
    int32_t releaseFlag = 0;
    uint32_t clearedWord = 0;
};

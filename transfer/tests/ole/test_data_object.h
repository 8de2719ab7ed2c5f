// A clipboard data object of the tests over CDataObject: it offers a text as CF_TEXT and
// CF_UNICODETEXT, a block as CF_METAFILEPICT on TYMED_HGLOBAL only, and CF_BITMAP on TYMED_GDI;
// when it ends while it is the manager's clipboard object, it tells the manager that the
// clipboard has gone. A scrap object answers a number as its value, which names the text.
#pragma once

#include "core/kernel/value.h"
#include "transfer/ole/data_object.h"
#include "transfer/ole/ole_manager.h"

#include <cstring>
#include <string>
#include <vector>

namespace OleTest {

inline std::vector<uint8_t> MetafileBlock() {
    return {0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0xAA, 0xBB};
}

class TTestDataObject : public CDataObject {
public:
    TTestDataObject(std::string text, COleMgr* manager) : text(std::move(text)), manager(manager) {
        ++sMade;
    }
    ~TTestDataObject() override {
        ++sDestroyed;
        if (manager && manager->IsClipboard(this)) manager->ScrapHasGone();
    }

    bool GetFormats(uint32_t, FORMATETC** array, int32_t* count) override {
        const uint32_t formats[][2] = {{CF_TEXT, TYMED_HGLOBAL},
                                       {CF_UNICODETEXT, TYMED_HGLOBAL},
                                       {CF_METAFILEPICT, TYMED_HGLOBAL},
                                       {CF_BITMAP, TYMED_GDI}};
        *count = 4;
        *array = new FORMATETC[4];
        for (int i = 0; i < 4; ++i)
            COleMgr::SetSimpleFormatEtc(&(*array)[i], formats[i][0], formats[i][1]);
        return true;
    }
    HRESULT RenderData(FORMATETC* format, STGMEDIUM* medium) override {
        std::vector<uint8_t> bytes;
        if (format->cfFormat == CF_TEXT) {
            bytes.assign(text.begin(), text.end());
            bytes.push_back(0);
        } else if (format->cfFormat == CF_UNICODETEXT) {
            for (const char c : text) {
                bytes.push_back(static_cast<uint8_t>(c));
                bytes.push_back(0);
            }
            bytes.push_back(0);
            bytes.push_back(0);
        } else if (format->cfFormat == CF_METAFILEPICT) {
            bytes = MetafileBlock();
        } else {
            return kDVEFormatEtc;
        }
        HGLOBAL block = GlobalAlloc(bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        COleMgr::SetStgMedium(medium, TYMED_HGLOBAL, block, nullptr);
        ++sRendered;
        return kSOK;
    }

    std::string text;
    COleMgr* manager;
    static inline int sMade = 0;
    static inline int sDestroyed = 0;
    static inline int sRendered = 0;
};

// The texts the scraps of the tests name.
inline std::vector<std::string>& ScrapTexts() {
    static std::vector<std::string> texts;
    return texts;
}

inline COleMgr*& DataObjectManager() {
    static COleMgr* manager = nullptr;
    return manager;
}

// The data-object maker of the tests: the value is the index of the text.
inline CDataObject* MakeTestDataObject(const TValue& value) {
    const int32_t index = value.GetInt32();
    if (index < 0 || index >= static_cast<int32_t>(ScrapTexts().size())) return nullptr;
    return new TTestDataObject(ScrapTexts()[static_cast<size_t>(index)], DataObjectManager());
}

// A scrap whose value names ScrapTexts()[index].
class CTestScrap : public CObject {
public:
    explicit CTestScrap(int32_t index) : index(index) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropScrapValue) {
            out->Set(kTypeInt32, static_cast<uint32_t>(index));
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    int32_t index;
};

} // namespace OleTest

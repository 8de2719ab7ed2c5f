#include "core/services/single_object_iterator.h"

#include "core/kernel/exception.h"

namespace {

constexpr uint8_t kBeforeObject = 0xFF;
constexpr uint8_t kOnObject = 0;
constexpr uint8_t kPastObject = 1;

class TSingleObjectIterator final : public ISorvexIterateUnknown {
public:
    explicit TSingleObjectIterator(IVLUnknown* o) : object(o) { object->AddRef(); }

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_IVLUnknown) && !(iid == IID_ISorvexIterateUnknown)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        if (refCount == 1) {
            object->Release();
            delete this;
            return 0;
        }
        return --refCount;
    }
    bool Next() override {
        if (position == kBeforeObject) {
            position = kOnObject;
            return true;
        }
        position = kPastObject;
        return false;
    }
    void Reset() override { position = kBeforeObject; }
    IVLUnknown* AcquireCurrent(const TGUID& iid) override {
        return position == kOnObject ? object->AcquireInterface(iid) : nullptr;
    }

private:
    ~TSingleObjectIterator() = default;
    uint16_t refCount = 1;
    uint8_t position = kBeforeObject;
    IVLUnknown* object;
};

} // namespace

ISorvexIterateUnknown* CreateSingleObjectIterator(IVLUnknown* object) {
    if (!object) ThrowError(kStatusMissing);
    return new TSingleObjectIterator(object);
}

// The program's clipboard: found in the service registry while it lives, it holds what the last
// copy put there, gives that scrap's piece for pasting, and lets the scrap go when it ends.
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "desktop/services/scrap_service.h"
#include "runtime/hooks/scrap_service.h"

#include <gtest/gtest.h>

namespace {

// A clipboard document's stand-in: its piece is itself; it tells when it goes.
class CScrapWitness : public CObject {
public:
    explicit CScrapWitness(bool* gone) : gone(gone) {}
    ~CScrapWitness() override { *gone = true; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropScrapValue) return CObject::GetProperty(tag, out, parameter, flag);
        TToken piece(this, nullptr);
        out->Set(&piece, true);
        return 0;
    }

private:
    bool* gone;
};

TEST(ScrapServiceTest, TheClipboardHoldsTheLastCopyUntilItEnds) {
    Sorvex::Win::InstallScrapService();
    {
        TempRef<IScrapService> clipboard(
            static_cast<IScrapService*>(FindScrapService(IID_IScrapService)));
        ASSERT_TRUE(clipboard);
        EXPECT_FALSE(clipboard->HasData());
        TValue nothing;
        EXPECT_EQ(clipboard->GetData(&nothing), kStatusRefused);
        EXPECT_EQ(clipboard->AcquireScrap(), nullptr);
        bool firstGone = false, secondGone = false;
        auto* first = new CScrapWitness(&firstGone);
        clipboard->SetScrap(first);
        first->Release();
        EXPECT_FALSE(firstGone) << "the clipboard holds it";
        ASSERT_TRUE(clipboard->HasData());
        TValue data;
        ASSERT_EQ(clipboard->GetData(&data), 0);
        ASSERT_TRUE(TToken::IsToken(&data));
        EXPECT_EQ(static_cast<TToken&>(data).Object(), first);
        CObject* held = clipboard->AcquireScrap();
        EXPECT_EQ(held, first);
        if (held) held->Release();
        data.Dispose();
        // The next copy takes its place.
        auto* second = new CScrapWitness(&secondGone);
        clipboard->SetScrap(second);
        second->Release();
        EXPECT_TRUE(firstGone);
        EXPECT_FALSE(secondGone);
        Sorvex::Win::RemoveScrapService();
        EXPECT_TRUE(secondGone) << "what the clipboard held goes with it";
    }
    TempRef<IVLUnknown> none;
    none.Attach(FindScrapService(IID_IScrapService));
    EXPECT_FALSE(none) << "the ended clipboard is no longer found";
}

} // namespace

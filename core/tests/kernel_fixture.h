// Shared helpers of the object-model tests: a fixture that builds the class registry and a
// stand-in storage item that makes objects live in a cluster.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/storage_item.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <string>

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable(); // once per process, as at start-up
    }
    void TearDown() override { CClassList::ShutDown(); }
};

// The fixture of tests of exceptions and their texts: no error texts cached before or after.
class ErrorTextTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CException::ClearErrorTexts();
    }
    void TearDown() override {
        CException::ClearErrorTexts();
        KernelTest::TearDown();
    }
    // The exception the call throws (the caller releases it), or null.
    static CException* Catch(void (*thrower)()) {
        try {
            thrower();
        } catch (CException* e) {
            return e;
        }
        return nullptr;
    }
    // The text as UTF-8, released; "(none)" for null.
    static std::string Text(CStr* s) {
        std::string t = s ? s->ToUTF8() : "(none)";
        if (s) s->Release();
        return t;
    }
};

// An item record of a cluster whose head and container the test chooses.
class TTestClusterItem final : public Sorvex::IItemRecord, public TClusterItemExtension {
public:
    explicit TTestClusterItem(CItemContainer* c = nullptr) : container(c) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; } // lives on the test's stack
    CItemContainer* ItemContainer() override {
        if (container) container->AddRef();
        return container;
    }
    Sorvex::IItemExtension* Extension() override {
        AddRef();
        return static_cast<TClusterItemExtension*>(this);
    }
    CObject* ClusterHead() const override { return head; }
    // Its items name the record `named` (when set) by the one stored reference kStored.
    uint32_t SaveReferred(IItemRecord* referred, uint16_t) override {
        return named && referred == named ? kStored : 0;
    }
    IItemRecord* LoadReferred(uint32_t stored, uint16_t) override {
        if (stored != kStored || !named) return nullptr;
        named->AddRef();
        return named;
    }

    RItem Handle() {
        AddRef();
        return RItem(static_cast<Sorvex::IItemRecord*>(this));
    }

    static constexpr uint32_t kStored = 0x01020304;
    int32_t count = 1;
    CItemContainer* container;
    CObject* head = nullptr;
    IItemRecord* named = nullptr;
};

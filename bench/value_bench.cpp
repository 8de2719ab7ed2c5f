// The value system's hot paths: conversion, record lookup, a warm message dispatch, and lists
// of values grown one element at a time beside a std::vector of value records (<name>Peer).
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Registry {
    Registry() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~Registry() { CClassList::ShutDown(); }
};

// Converting through a manager (int16 to int32), a registered converter (double to fixed
// point) and step-wise promotion (8-bit integer to double through int32).
void BM_Convert(benchmark::State& state) {
    Registry registry;
    double d = 2.5;
    TValue sources[] = {TValue(kTypeInt16, 7), TValue(kTypeDouble, &d, sizeof d, false),
                        TValue(kTypeInt8, 3)};
    const uint32_t targets[] = {kTypeInt32, kTypeFixed, kTypeDouble};
    const int which = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TValue* converted = sources[which].Convert(targets[which]);
        benchmark::DoNotOptimize(converted->payload);
        converted->Release();
    }
}
BENCHMARK(BM_Convert)->Arg(0)->Arg(1)->Arg(2);

// Looking an element up by key in a record of n elements (the last one, the worst case).
void BM_RecordLookup(benchmark::State& state) {
    Registry registry;
    const int n = static_cast<int>(state.range(0));
    TRecord record(0, n);
    for (int i = 1; i <= n; ++i) {
        TValue v(kTypeInt32, static_cast<uint32_t>(i));
        record.AddElement(0x10007 + (static_cast<uint32_t>(i) << 4), &v, false);
    }
    const uint32_t key = 0x10007 + (static_cast<uint32_t>(n) << 4);
    for (auto _ : state) {
        TValue* found = record.LookupElement(key);
        benchmark::DoNotOptimize(found->payload);
        found->Release();
    }
}
BENCHMARK(BM_RecordLookup)->Arg(4)->Arg(16)->Arg(64);

// A typed read of a record element through the conversion cache.
void BM_RecordConvertCached(benchmark::State& state) {
    Registry registry;
    TRecord record(0, 1, 0x10017, kEncode32, kTypeInt16, 9u);
    for (auto _ : state)
        benchmark::DoNotOptimize(record.ConvertAndCache(record.FirstValue(), kTypeFixed, 0x10017));
}
BENCHMARK(BM_RecordConvertCached);

constexpr uint32_t kMsgBench = 0x70014;

class CBenchTarget : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgBench, &Handle);
        AddParameter(&sClass, p, 0x70017, kTypeInt32, 0, 4, 0);
        AddParameter(&sClass, p, 0x70027, kTypeFixed, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Handle(CObject* self, uintptr_t a, uintptr_t b) {
        static_cast<CBenchTarget*>(self)->total += static_cast<int32_t>(a + b);
        return 0;
    }
    int64_t total = 0;
};
TClass CBenchTarget::sClass(0x7FFF0042, kCObjectClassTag, 0, &CBenchTarget::RegisterClass);

// A message to a class that inherits its handler: after the first dispatch every tag is
// cached, and the parameters' conversions too.
class CBenchDerived : public CBenchTarget {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
};
TClass CBenchDerived::sClass(0x7FFE0042, 0x7FFF0042, 0, nullptr);

void BM_MessageWarm(benchmark::State& state) {
    Registry registry;
    auto* target = new CBenchDerived;
    TMessage message(kMsgBench, nullptr, 0, 2, 0x70017, kEncode32, kTypeInt32, 1u, 0x70027,
                     kEncode32, kTypeInt16, 2u);
    target->Message(&message);
    for (auto _ : state)
        benchmark::DoNotOptimize(target->Message(&message));
    target->Release();
}
BENCHMARK(BM_MessageWarm);

// Appending one element at a time, as a list of answers is gathered.
void BM_ValueListAppend(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        TValueList list(0, false);
        for (int64_t i = 0; i < n; ++i) {
            TValue v(kTypeInt32, static_cast<uint32_t>(i));
            list.AddElement(&v, true);
        }
        benchmark::DoNotOptimize(list.payload);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ValueListAppend)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void BM_ValueListAppendPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        std::vector<TSimpleValue> list;
        for (int64_t i = 0; i < n; ++i) {
            TSimpleValue v{};
            v.typeId = kTypeInt32;
            v.payload = static_cast<uintptr_t>(i);
            list.push_back(v);
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ValueListAppendPeer)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

} // namespace

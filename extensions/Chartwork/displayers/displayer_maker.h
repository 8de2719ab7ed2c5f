// The registration every kind of displayer shares: its maker for new displayers, with the two
// standard constructor parameters (the owner and the chart's contents), and its class record
// with the maker for displayers read from a document.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"

#include <cstdint>

class CGContents;

constexpr uint32_t kCgDisplayerParamOwner = 0x3C037;
constexpr uint32_t kCgDisplayerParamContents = 0x16A8817;
constexpr uint32_t kCgDisplayerContentsRef = 0x16A8852;

template <class T>
CObject* CGMakeStoredDisplayer(const RItem& item, TClassInstanceSize size) {
    return new T(item, size);
}
template <class T>
CObject* CGMakeNewDisplayer(uintptr_t owner, uintptr_t contents) {
    return new T(reinterpret_cast<CObject*>(owner), reinterpret_cast<CGContents*>(contents));
}
// Registers the maker and the class record of T; the record's index.
template <class T>
int32_t CGRegisterDisplayer(TClass* cls, uint16_t classFlags = 0) {
    const int32_t maker = RegisterMaker(cls->tag, &CGMakeNewDisplayer<T>);
    gConstructorList->AddParameter(maker, kCgDisplayerParamOwner, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kCgDisplayerParamContents, kCgDisplayerContentsRef, 0, 4,
                                   0);
    return gClassList->RegisterClass(cls, classFlags, sizeof(T), &CGMakeStoredDisplayer<T>);
}

/*
 * Builds and throws the kernel's exception objects and keeps the context that tells what was being
 * done. Cancellation, lack of memory and an unsupported request each throw one shared object,
 * while the other failures allocate an object that carries their details. An exception holds at
 * most one context, with a counted reference, and a task tag is stored as a context too.
 */
#include "core/kernel/exception.h"

#include <exception>

// The second tag is the parent's and follows the C++ inheritance. The exception classes share one
// empty RegisterClass; the task context derives from CObject and brings its own.
TClass CException::sClass(kCExceptionClassTag, kCObjectClassTag, 0, &CException::RegisterClass);
TClass CCancelException::sClass(kCCancelExceptionClassTag, kCExceptionClassTag, 0,
                                &CException::RegisterClass);
TClass CMemoryException::sClass(kCMemoryExceptionClassTag, kCExceptionClassTag, 0,
                                &CException::RegisterClass);
TClass CNotSupportedException::sClass(kCNotSupportedExceptionClassTag, kCExceptionClassTag, 0,
                                      &CException::RegisterClass);
TClass CErrorException::sClass(kCErrorExceptionClassTag, kCExceptionClassTag, 0,
                               &CException::RegisterClass);
TClass CConversionException::sClass(kCConversionExceptionClassTag, kCExceptionClassTag, 0,
                                    &CException::RegisterClass);
TClass CMissingInterface::sClass(kCMissingInterfaceClassTag, kCExceptionClassTag, 0,
                                 &CException::RegisterClass);
TClass CZombieException::sClass(kCZombieExceptionClassTag, kCExceptionClassTag, 0,
                                &CException::RegisterClass);
TClass CGDIPlusException::sClass(kCGDIPlusExceptionClassTag, kCExceptionClassTag, 0,
                                 &CException::RegisterClass);
TClass CTaskTagContext::sClass(kCTaskTagContextClassTag, kCObjectClassTag, 0,
                               &CTaskTagContext::RegisterClass);

// Thrown again and again; each throw adds a reference, so they are never freed.
CCancelException gCancelException;
CMemoryException gSimpleMemoryException;
CNotSupportedException gSimpleNotSupportedException;

// ---- throwing ----

void ThrowError(int32_t code) {
    // ThrowMemoryException does not return, so this code never ends up in a CErrorException.
    if (code == kStatusOutOfMemory) ThrowMemoryException();
    // The cast fixes the thrown type as CException*. A handler for a derived pointer type would
    // not match, so handlers tell the kinds apart by the object's class.
    throw static_cast<CException*>(new CErrorException(code));
}

void ThrowMemoryException() {
    // Balances the Release of whoever catches it. No exception object has to be allocated here
    // when memory has run out.
    gSimpleMemoryException.AddRef();
    throw static_cast<CException*>(&gSimpleMemoryException);
}

void ThrowNotSupportedException() {
    gSimpleNotSupportedException.AddRef();
    throw static_cast<CException*>(&gSimpleNotSupportedException);
}

void Cancel() {
    gCancelException.AddRef();
    throw static_cast<CException*>(&gCancelException);
}

void ThrowMissingInterface(const TGUID& id, const char*) {
    throw static_cast<CException*>(new CMissingInterface(id));
}

void ThrowZombieException() {
    throw static_cast<CException*>(new CZombieException);
}

void ThrowConversionException(uint32_t source, uint32_t target) {
    throw static_cast<CException*>(new CConversionException(source, target));
}

void Sorvex::IHThrowNIL() {
    ThrowError(kStatusMissing);
}

void Sorvex::Win::ThrowGDIStatus(int32_t status) {
    constexpr int32_t kDrawingOutOfMemory = 3;
    if (status == kDrawingOutOfMemory) ThrowMemoryException();
    throw static_cast<CException*>(new CGDIPlusException(status));
}

// ---- CException ----

CException::CException() : CObject(static_cast<const CObject*>(nullptr)) {}

void CException::SetContext(CObject* c) {
    if (context || !c) return;
    c->AddRef();
    context = c;
}

void CException::ClearContext() {
    if (context) context->Release();
    context = nullptr;
}

void CException::SetTaskTag(uint32_t tag) {
    // Unlike SetContext, this replaces a context that is already there. The new object's first
    // reference is kept as it is, so ClearContext's single Release matches it.
    ClearContext();
    context = new CTaskTagContext(tag);
}

uint32_t CException::TaskTag() const {
    // The context can be any object given to SetContext, so its class is tested before the cast.
    if (context && context->IsA(kCTaskTagContextClassTag))
        return static_cast<CTaskTagContext*>(context)->taskTag;
    return 0;
}

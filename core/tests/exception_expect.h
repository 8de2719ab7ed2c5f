// Expectations on the system's exceptions, which are thrown by pointer and must be released.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"

#include <gtest/gtest.h>

// The statement throws the memory exception.
#define EXPECT_MEMORY_EXCEPTION(statement)                                                         \
    do {                                                                                           \
        bool caught_ = false;                                                                      \
        try {                                                                                      \
            statement;                                                                             \
        } catch (CException * e_) {                                                                \
            caught_ = e_->IsA(kCMemoryExceptionClassTag);                                          \
            e_->Release();                                                                         \
        }                                                                                          \
        EXPECT_TRUE(caught_) << #statement " did not throw the memory exception";                  \
    } while (false)

// The statement throws an error exception with that status code.
#define EXPECT_ERROR_STATUS(statement, code)                                                       \
    do {                                                                                           \
        int32_t status_ = 0;                                                                       \
        try {                                                                                      \
            statement;                                                                             \
        } catch (CException * e_) {                                                                \
            if (e_->IsA(kCErrorExceptionClassTag))                                                 \
                status_ = static_cast<CErrorException*>(e_)->ErrorCode();                          \
            e_->Release();                                                                         \
        }                                                                                          \
        EXPECT_EQ(static_cast<uint32_t>(status_), static_cast<uint32_t>(code)) << #statement;      \
    } while (false)

// The status of the error exception that `body` throws: 0 when it throws none, -1 for an
// exception that carries no status.
template <class Body>
int32_t ErrorStatusOf(Body body) {
    try {
        body();
    } catch (CException* e) {
        const int32_t code =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

// The system's (Windows) error of the COSErrException, or the status of the CErrorException,
// that `body` throws: 0 when it throws none, -1 for another exception.
template <class Body>
int32_t ErrorCodeOf(Body body) {
    try {
        body();
    } catch (CException* e) {
        int32_t code = -1;
        if (e->IsA(kCOSErrExceptionClassTag))
            code = static_cast<COSErrException*>(e)->ErrorCode();
        else if (e->IsA(kCErrorExceptionClassTag))
            code = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
        return code;
    }
    return 0;
}

#include "calc/tests/functions/function_call_fixture.h"

#include "calc/interpreter/interpreter.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "runtime/application/threads/semaphore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

TResult FunctionCallTest::Evaluate(const std::u16string& text) {
    TResult r;
    const TCompiled c = Compile(text);
    if (c.status != 0) {
        ADD_FAILURE() << "compiling " << CStr(text.c_str()).ToUTF8() << ": " << std::hex
                      << c.status;
        r.status = c.status;
        return r;
    }
    std::vector<uint8_t> code = c.code;
    code.insert(code.end(), c.tokens.begin(), c.tokens.end());
    std::vector<uint16_t> numbers(c.functions.begin(), c.functions.end());
    TInterpreterPB pb;
    pb.code = code.data();
    pb.length = static_cast<int32_t>(code.size());
    pb.parts = c.parts.empty() ? nullptr : c.parts.data();
    pb.referenceCount = static_cast<int32_t>(c.parts.size());
    pb.functions = numbers.empty() ? nullptr : numbers.data();
    pb.functionCount = static_cast<int32_t>(numbers.size());
    pb.object = receiver;
    pb.part = 1;
    TSemaphoreHolder hold(CInterpreter::SynchronizeSemaphore(), 0);
    const int32_t level = CInterpreter::CurrentLevel();
    try {
        TVStackElement* e = CInterpreter::Interpret(&pb);
        const TValue& v = e->value;
        r.type = v.Type();
        if (v.Type() == kKindError) {
            r.status = static_cast<int32_t>(static_cast<uint32_t>(v.payload));
        } else if (v.Type() == kTypeUnicodeText) {
            if (v.payload && v.size > 0)
                r.text.assign(reinterpret_cast<const char16_t*>(v.payload),
                              static_cast<size_t>(v.size) / 2);
        } else if (v.Type() == kTypeCStr) {
            r.text = reinterpret_cast<CStr*>(v.payload)->ToUTF16();
        } else if (v.Type() == kTypeDouble || v.Type() == kTypeDateTime ||
                   v.Type() == kTypeDuration) {
            std::memcpy(&r.number, reinterpret_cast<const void*>(v.payload), sizeof r.number);
        } else if (!v.IsEmpty()) {
            r.number = TArithmetic::ReadTNum(&v, nullptr);
        }
        CInterpreter::Reset(level);
    } catch (CException* e) {
        if (e->IsA(kCErrorExceptionClassTag))
            r.status = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    return r;
}

void FunctionCallTest::Numbers(const std::vector<TNumberCase>& cases) {
    for (const TNumberCase& k : cases) {
        SCOPED_TRACE(CStr(k.formula).ToUTF8());
        const TResult r = Evaluate(k.formula);
        EXPECT_EQ(r.status, 0) << std::hex << r.status;
        EXPECT_NEAR(r.number, k.expected, std::max(1e-6, 1e-9 * std::fabs(k.expected)));
    }
}

void FunctionCallTest::Errors(const std::vector<TErrorCase>& cases) {
    for (const TErrorCase& k : cases) {
        SCOPED_TRACE(CStr(k.formula).ToUTF8());
        EXPECT_EQ(Evaluate(k.formula).status, k.status);
    }
}

void FunctionCallTest::Texts(const std::vector<std::pair<const char16_t*, std::u16string>>& cases) {
    for (const auto& [formula, expected] : cases) {
        SCOPED_TRACE(CStr(formula).ToUTF8());
        const TResult r = Evaluate(formula);
        EXPECT_EQ(r.status, 0) << std::hex << r.status;
        EXPECT_EQ(CStr(r.text.c_str()).ToUTF8(), CStr(expected.c_str()).ToUTF8());
    }
}

// What the print job's tests share: a print handler that answers the page setup the test gives
// it and records the pages it is asked to print, and a driver whose paper table the test fills.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "core/tests/test_domain_list.h"
#include "print/driver/print_driver.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"
#include "print/ppd/ppd_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One point as a 16.16 fixed number; a length of n points is written n * kPt.
constexpr Fixed kPt = 0x10000;
constexpr uint32_t kIdA4 = 0x70464134;     // 'pFA4'
constexpr uint32_t kIdLetter = 0x70464C65; // 'pFLe'

class TTestPrintHandler : public CPrintHandler {
public:
    TTestPrintHandler() : CPrintHandler(nullptr) {}

    // An answer of the handler: a scalar or a block of bytes of a type.
    void Answer(uint32_t tag, uint32_t type, uint32_t scalar) { answers[tag] = {type, scalar, {}}; }
    template <class T>
    void AnswerBlock(uint32_t tag, uint32_t type, const T& block) {
        // The block is copied byte for byte, so T has to be trivially copyable. Its size is later
        // passed as int16_t and must stay below 32768.
        std::vector<uint8_t> bytes(sizeof block);
        std::memcpy(bytes.data(), &block, sizeof block);
        answers[tag] = {type, 0, bytes};
    }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // An empty title counts as no answer and goes on to the lookup below, and from there to
        // the base handler.
        if (tag == kPropJobTitle && !parameter && !title.empty()) {
            if (out) {
                CStr* text = new CStr(title.c_str());
                out->AddToList(text, kCStrClassTag, true);
                // Drops the creating reference once the text is in out, which must not depend on
                // it.
                text->Release();
            }
            return 0;
        }
        const auto found = answers.find(tag);
        // Just plain questions are answered from the table. One with a parameter, or for a tag
        // that has no answer, gets the base handler's answer.
        if (parameter || found == answers.end())
            return CPrintHandler::GetProperty(tag, out, parameter, flag);
        // A caller may pass no out and merely ask whether the property is there; the 0 below says
        // that it is.
        if (out) {
            // Empty bytes mark a scalar answer, as Answer stores it; AnswerBlock always leaves at
            // least one byte.
            if (found->second.bytes.empty())
                out->AddToList(found->second.type, found->second.scalar, true);
            else
                out->AddToList(found->second.type, found->second.bytes.data(),
                               static_cast<int16_t>(found->second.bytes.size()), false, true);
        }
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        // Noted before the base method decides, so a write that is refused or throws still shows
        // in written.
        written.push_back(tag);
        return CPrintHandler::SetProperty(tag, value, parameter);
    }
    int32_t GetPageRangeInfo(TPageRangeInfo* info) override {
        // The two extremes mean an end left open, and just those are filled in. With lastPage 5, a
        // range of 3 to INT16_MAX becomes 3 to 5, and one of 2 to 4 stays.
        if (info->firstPage == INT16_MIN) info->firstPage = firstPage;
        if (info->lastPage == INT16_MAX) info->lastPage = lastPage;
        return 1;
    }
    bool PrintAPage(uint16_t) override {
        // The page number comes from the job, so the handler must be in use when this is called.
        printed.push_back(PrintJob()->CurPageNumber());
        // The page is recorded first. If onPage throws or cancels, that page is still in printed,
        // and the tests of broken-off runs count on it.
        if (onPage) onPage();
        return true;
    }
    void CalcAutoValues(const TRect& margins, bool paperFromPage, TPoint* size,
                        int32_t* scale) override {
        // The fixed scale replaces the calculation just when a scale is asked for and fittingScale
        // is set; zero leaves the work to the base handler.
        if (!paperFromPage && scale && fittingScale) {
            *scale = fittingScale;
            return;
        }
        CPrintHandler::CalcAutoValues(margins, paperFromPage, size, scale);
    }

    std::string title;
    int16_t firstPage = 1;
    int16_t lastPage = 1;
    Fixed fittingScale = 0;
    std::vector<int16_t> printed;
    std::vector<uint32_t> written;
    std::function<void()> onPage;

private:
    struct TAnswer {
        uint32_t type;
        uint32_t scalar;
        std::vector<uint8_t> bytes;
    };
    std::map<uint32_t, TAnswer> answers;
};

// A job whose printer is described by the given PPD text (none when empty).
class TDescribedJob : public CPrintJob {
public:
    TDescribedJob(CPrintDriver* driver, CPrintHandler* handler, TMessage* message,
                  std::string description)
        : CPrintJob(driver, handler, message), description(std::move(description)) {}
    TPPDParser* AcquirePPDParser() override {
        // Null tells the caller that the printer has no description, which is a different case
        // from a description that lacks a key.
        if (description.empty()) return nullptr;
        auto* stream = new TVectorStream(0, false);
        stream->bytes.assign(description.begin(), description.end());
        auto* parser = new TPPDParser(stream);
        // The creating reference is given up here, so the parser has to hold the stream by its
        // own. The parser itself passes to the caller.
        stream->Release();
        return parser;
    }
    std::string description;
};

class PrintJobTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        driver = new CPrintDriver;
        {
            // The table holds only the test's rows.
            TTestDomainList none("/nonexistent/Resources");
            // The load must happen while none is alive, since that object points the resource
            // lookup at a folder without paper tables. The two rows are added after it.
            driver->LoadPaperFormats();
        }
        driver->AddPaperFormat({kIdA4, 595 * kPt, 842 * kPt, {9}});
        driver->AddPaperFormat({kIdLetter, 612 * kPt, 792 * kPt, {1}});
        handler = new TTestPrintHandler;
        message = new TMessage(0, nullptr);
    }
    void TearDown() override {
        if (job) {
            // The handler is told that its use is over before the job's reference goes, so it is
            // not left with a job that may be gone.
            handler->EndUse(0);
            job->Release();
        }
        message->Release();
        handler->Release();
        driver->Release();
        KernelTest::TearDown();
    }
    // A job of the driver for the handler, which it uses (read-only as asked).
    CPrintJob* MakeJob(bool readOnly = false) {
        // A test may call this once per row. The job before is ended and released, so pointers to
        // it must not be used after the call.
        if (job) {
            handler->EndUse(0);
            job->Release();
        }
        job = driver->CreateJob(handler, message);
        // The job is both the second and the third argument, and the fixture keeps the reference
        // from CreateJob until the next MakeJob or TearDown.
        handler->BeginUse(0, job, job, readOnly, 0);
        return job;
    }
    // Runs f and answers 0 when nothing is thrown, the code of an error exception, or -1 for an
    // exception of another kind, such as a cancel. The exception is released here once its code
    // has been read.
    static int32_t ErrorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (CException* e) {
            const int32_t code = e->IsA(kCErrorExceptionClassTag)
                                     ? static_cast<CErrorException*>(e)->ErrorCode()
                                     : -1;
            e->Release();
            return code;
        }
        return 0;
    }
    int32_t Get(uint32_t tag, TValue* out) { return job->GetProperty(tag, out, nullptr, false); }
    int32_t Set(uint32_t tag, uint32_t type, uint32_t v) {
        TValue value(type, v);
        // An exception from SetProperty is not caught here; a test that expects one wraps the call
        // in ErrorOf.
        return job->SetProperty(tag, &value, nullptr);
    }
    template <class T>
    static T Block(const TValue& v) {
        T out{};
        // A value that is empty or shorter than T gives a zeroed T, so no bytes past the block's
        // end are read.
        if (v.payload && v.size >= static_cast<int16_t>(sizeof out))
            std::memcpy(&out, reinterpret_cast<const void*>(v.payload), sizeof out);
        return out;
    }

    CPrintDriver* driver = nullptr;
    TTestPrintHandler* handler = nullptr;
    TMessage* message = nullptr;
    CPrintJob* job = nullptr;
};

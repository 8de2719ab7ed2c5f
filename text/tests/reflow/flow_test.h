// The fixture of the reflow tests: a flow text in its place, made for each test and gone with
// it, with the class list started and the reflow thread left behind by none.
#pragma once

#include "core/kernel/class_list.h"
#include "text/tests/reflow/flow_text.h"

#include <gtest/gtest.h>

namespace reflow_test {

class FlowTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        place = new TFlowPlace;
        text = place->Text();
        blocks = place->Blocks();
    }
    void TearDown() override {
        delete place;
        CClassList::ShutDown();
    }
    int32_t Pos(int32_t tp) { return tp ? blocks->PosOfTP(tp) : -1; }
    CReflowThread* Thread() { return CReflowThread::Get(false); }

    TFlowPlace* place = nullptr;
    TFlowText* text = nullptr;
    CTextBlockList* blocks = nullptr;
};

} // namespace reflow_test

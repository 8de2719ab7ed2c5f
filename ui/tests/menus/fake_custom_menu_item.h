// A program-drawn menu entry for tests: it notes what the menu and the menu window procedure
// tell it, answers the sizes it is given, sets the flags its Draw is told to set, and may refuse
// to take its place.
#pragma once

#include "components/commands/command_interfaces.h"
#include "core/kernel/exception.h"
#include "host/window/controls/control_messages.h"
#include "ui/menus/custom_menu_item.h"

#include <string>

class TFakeCustomMenuItem final : public Sorvex::Win::ICustomMenuItem, public ICommandPerform {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLUnknown || iid == IID_ICustomMenuItem) {
            AddRef();
            return static_cast<Sorvex::Win::ICustomMenuItem*>(this);
        }
        if (iid == IID_ICommandPerform && performs) {
            AddRef();
            return static_cast<ICommandPerform*>(this);
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; } // lives on the test's stack

    void Attach(HMENU menu, int32_t position) override {
        log += "A" + std::to_string(position);
        if (refusesAttach) ThrowError(kStatusBadParameter);
        attached = menu;
    }
    void SetPosition(int32_t position) override { log += "P" + std::to_string(position); }
    void Detach() override {
        log += "X";
        attached = nullptr;
    }
    int32_t Count() override { return 1; }
    void ClearMarks(int32_t, int32_t) override { log += "C"; }
    void SetMark(int32_t index, int32_t mark) override {
        log += "M" + std::to_string(index) + "=" + std::to_string(mark);
    }
    LRESULT Measure(MEASUREITEMSTRUCT* measure, int32_t*) override {
        log += "m";
        measure->itemWidth = 40;
        measure->itemHeight = 12;
        return 1;
    }
    LRESULT Draw(DRAWITEMSTRUCT*, int32_t* flags) override {
        log += "d";
        *flags = drawFlags;
        return 1;
    }
    LRESULT Idle(WPARAM, LPARAM) override {
        log += "i";
        return 0;
    }
    void ExitMenuLoop() override { log += "E"; }

    int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override { return 0; }
    void GetHelpText(CObject*, const TValue*, int16_t, uint16_t, CStr*, CStr*) override {}

    int32_t refs = 1;
    bool performs = true, refusesAttach = false;
    int32_t drawFlags = 0;
    HMENU attached = nullptr;
    std::string log;
};

#include "draw/drawings/draw_selection.h"

#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_object.h"

#include <algorithm>

TClass CDrawSelection::sClass(kCDrawSelectionClassTag, kCMivoSelClassTag, 0,
                              &CDrawSelection::RegisterClass);

namespace {

uintptr_t SelectAllHandler(CObject* self) {
    static_cast<CDrawSelection*>(self)->SelectAll();
    return 0;
}

} // namespace

void CDrawSelection::RegisterClass() {
    CObject::RegisterMethod(&sClass, kMsgSelectAll, &SelectAllHandler);
}

CList32* NewIndexList(const std::vector<int32_t>& values) {
    auto* list = new CList32(nullptr, static_cast<int32_t>(values.size()), 0, 0, 0);
    try {
        for (int32_t value : values)
            list->InsertBefore(list->Count() + 1, value, true);
    } catch (...) {
        list->Release();
        throw;
    }
    return list;
}

CDrawSelection::CDrawSelection(const CObject* owner, CDrawContents* contents, int16_t containerSlot,
                               CView* view, CContextTarget* target, int)
    : CMivoSel(owner, target, contents, containerSlot, view), contents(contents) {}

CDrawSelection::CDrawSelection(CDrawContents* contents, CView* view)
    : CMivoSel(nullptr, nullptr, contents, 0, view), contents(contents) {}

bool CDrawSelection::IsInSelection(int32_t index) const {
    return std::find(selected.begin(), selected.end(), index) != selected.end();
}

void CDrawSelection::AddToSelection(int32_t index) {
    if (!IsInSelection(index)) selected.push_back(index);
}

void CDrawSelection::RemoveFromSelection(int32_t index) {
    selected.erase(std::remove(selected.begin(), selected.end(), index), selected.end());
    handles.erase(std::remove_if(handles.begin(), handles.end(),
                                 [index](const auto& h) { return h.first == index; }),
                  handles.end());
}

void CDrawSelection::DeSelect(int16_t) {
    selected.clear();
    handles.clear();
}

void CDrawSelection::SelectAll() {
    DeSelect(0);
    if (!contents) return;
    for (int32_t index = 1; index <= contents->Count(); ++index) {
        TDrawObjHeader head{};
        uint32_t size = 0;
        contents->GetObjectData(index, &head, sizeof head, &size);
        if (size < sizeof head || (head.flags & kDrawObjHidden)) continue;
        if (contents->GetTopLevelGroup(index) != 0) continue;
        AddToSelection(index);
    }
}

void CDrawSelection::AddHandleToSelection(int32_t index, int16_t handle) {
    AddToSelection(index);
    const std::pair<int32_t, int16_t> entry(index, handle);
    if (std::find(handles.begin(), handles.end(), entry) == handles.end()) handles.push_back(entry);
}

void CDrawSelection::RemoveHandleFromSelection(int32_t index, int16_t handle) {
    handles.erase(std::remove(handles.begin(), handles.end(), std::make_pair(index, handle)),
                  handles.end());
}

CList32* CDrawSelection::GetSelectedHandles(int32_t index) const {
    std::vector<int32_t> of;
    for (const auto& [object, handle] : handles)
        if (object == index) of.push_back(handle);
    return NewIndexList(of);
}

CList32* CDrawSelection::PrimitiveSelection() const {
    return NewIndexList(selected);
}

int32_t CDrawSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropDrawSelEditHandles)
        return AnswerDrawingDocument(contents, tag, out,
                                     CMivoSel::GetProperty(tag, out, parameter, flag));
    out->Dispose();
    out->Set(kTypeBoolean, editHandles ? 1 : 0);
    return 0;
}

int32_t CDrawSelection::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropDrawSelEditHandles || !value)
        return CMivoSel::SetProperty(tag, value, parameter);
    editHandles = value->GetBoolean();
    return 0;
}

CDrawSelection::~CDrawSelection() {
    while (CDCoordCommand* command = coordCommands) {
        coordCommands = command->Next();
        command->SetSelection(nullptr, nullptr);
    }
}

void CDrawSelection::RegisterCoordCommand(CDCoordCommand* command, bool add) {
    if (!command) return;
    if (add) {
        if (command->Selection() == this) return;
        if (command->Selection()) command->Selection()->RegisterCoordCommand(command, false);
        command->SetSelection(this, coordCommands);
        coordCommands = command;
        return;
    }
    if (coordCommands == command) {
        coordCommands = command->Next();
    } else {
        for (CDCoordCommand* c = coordCommands; c; c = c->Next())
            if (c->Next() == command) {
                c->SetSelection(this, command->Next());
                break;
            }
    }
    command->SetSelection(nullptr, nullptr);
}

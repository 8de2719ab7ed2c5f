// A node of the tree-list control: a piece of the tree that answers its own rows (their count,
// each row's column values and token) and hears when it is installed in a tree, removed, and
// when the tree's selection changes; the fixed-height node keeps one row height, the standard
// node also places its text. So far the least that nodes of the shortcut editor need; the
// control that lays out and draws the rows comes with the views' tree list.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "runtime/application/actors/actor.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCActaNodeClassTag = 0x104842;
constexpr uint32_t kCFixedHeightActaNodeClassTag = 0x106042;
constexpr uint32_t kCStdActaNodeClassTag = 0x106842;

// The height of the default user-interface text style, in points (0: unknown); tests may put
// another in its place.
extern int32_t (*gUITextStyleHeight)();

class CActaNode : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CActaNode(const CObject* owner = nullptr) : CActor(owner) {}

    // The tree it is in (not counted), or null.
    CObject* Tree() const { return tree; }
    virtual void Install(CObject* intoTree) { tree = intoTree; }
    virtual void Remove() { tree = nullptr; }

    // The rows: how many, a column's value (false: none), the row's token.
    virtual int32_t RowCount() const { return 0; }
    virtual bool RowValue(int32_t row, uint32_t column, TValue* out);
    virtual bool RowToken(int32_t row, TToken* out);
    // The objects now selected in the tree (not counted).
    virtual void TreeSelectionChanged(const std::vector<CObject*>& selected);

private:
    CObject* tree = nullptr;
};

class CFixedHeightActaNode : public CActaNode {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CFixedHeightActaNode(const CObject* owner = nullptr) : CActaNode(owner) {}

    int32_t RowHeight() const { return rowHeight; }
    void SetRowHeight(int32_t height) { rowHeight = height; }

private:
    int32_t rowHeight = 0;
};

class CStdActaNode : public CFixedHeightActaNode {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CStdActaNode(const CObject* owner = nullptr) : CFixedHeightActaNode(owner) {}

    bool TextCentred() const { return textCentred; }
    void SetTextCentred(bool centred) { textCentred = centred; }

private:
    bool textCentred = false;
};

// What templates and dialogs place for a tree list: the wrapper control that holds the tree list,
// its vertical scroll bar and, when the columns have titles, the title view above them. The
// wrapper lays the three out whenever it is sized, and answers for the tree list what its own
// control properties do not.
#pragma once

#include "ui/tree_list/acta.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

class CScrollbar;

constexpr uint32_t kCActaWrapperClassTag = 0x115042;
constexpr uint32_t kCActaTitleClassTag = 0x116842;

// The template record of a tree list (format 0x104040): view tag, frame, root node class,
// configuration flags, node flags, the columns as {width in points, property, kind} words and the
// 'Str#' list of their titles.
constexpr uint32_t kElemActaRootClass = 0x10406A;
constexpr uint32_t kElemActaFlags = 0x104057;
constexpr uint32_t kElemActaNodeFlags = 0x1041F7;
constexpr uint32_t kElemActaColumns = 0x10407A;
constexpr uint32_t kElemActaTitles = 0x10408A;
// What a root node's maker finds in its construction message: the control, the node flags.
constexpr uint32_t kElemRootControl = 0x104027;
constexpr uint32_t kElemRootNodeFlags = 0x104817;
// The width of the scroll bar beside the rows.
constexpr Fixed kActaScrollbarWidth = IntToFixed(16);

class CActaTitle : public CView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CActaTitle(const CObject* owner, CView* superView, CActa* acta, uint16_t viewFlags);
    // The title strip's height for the tree list's text style.
    static Fixed HeightFor(CActa* acta);
    void Draw(IFocus* focus, uint16_t pass) override;
    void ForgetActa() { acta = nullptr; }

private:
    CActa* acta; // not counted: the wrapper holds both
};

class CActaWrapper : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Makes the tree list (with the root and columns given), the title view when a column has a
    // title, and the scroll bar when the platform has one.
    CActaWrapper(const CObject* owner, CView* superView, const TRect* frame, uint32_t id,
                 int16_t textStyle, CActaNode* root, std::vector<TActaColumn> columns,
                 uint32_t actaFlags, uint16_t controlFlags, uint16_t viewFlags);
    ~CActaWrapper() override;

    CActa* Acta() const { return acta; }
    CActaTitle* Title() const { return title; }
    CScrollbar* Scrollbar() const { return scrollbar; }
    // Places the title, the rows and the scroll bar in the wrapper's size.
    void LayOut();
    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override;
    // Resized by a layout pass, the control arranges its parts anew.
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    bool HasFeature(uint32_t feature) override;
    // In a window whose host shows each control as one face (a posed dialog) the wrapper
    // draws the tree list itself and hands it the clicks.
    void SetDrawsOwnFace(bool on) { drawsOwnFace = on; }
    void Draw(IFocus* focus, uint16_t pass) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    // The control's answer, else the tree list's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    CActa* acta = nullptr;           // counted
    CActaTitle* title = nullptr;     // counted
    CScrollbar* scrollbar = nullptr; // counted
    bool drawsOwnFace = false;
};

// The columns of a template record's words (a column of property 0 ends them) and the titles
// from the 'Str#' list (0: none).
std::vector<TActaColumn> ActaColumnsFromWords(const int32_t* words, int32_t count,
                                              int16_t titleList);

// CGModuleDocument: the chart module's part of one document, shared by every chart of it. It
// will own the small text of all chart texts, the automatic colour cycles and the running text
// edit; here it tells the user what the charts cannot do (a value list that is full).
#pragma once

#include "core/persistence/cluster_item.h"
#include "storage/documents/module_document.h"

#include <cstdint>

constexpr uint32_t kCGModuleDocumentClassTag = 0x16BE042;
// The module kind under which a document keeps it: the chart module's class.
constexpr uint32_t kCgModuleKind = 0x16A8042;
// The alert that tells the user, and the module's string list of its texts.
constexpr uint32_t kCgNoteAlert = 0x9F0A7;
constexpr int16_t kCgNoteStrings = 6000;
// The default name of a new chart: string 1 of this list, its parameter the chart's number.
constexpr int16_t kCgNameStrings = 6031;
constexpr int32_t kCgNameString = 1;
// The names of the default number formats of chart labels, and how the format list seeks them
// (its own entry, the inherited chain, else the pair of that name compiled).
constexpr int16_t kCgFormatNameStrings = 6043;
constexpr uint16_t kCgFormatSearch = 3;

class CSmallText;

class CGModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGModuleDocument(CDocument* document);
    CGModuleDocument(const RItem& item, TClassInstanceSize size);

    // An alert with string n of the module's list 6000 (4: a value list is full). Without its
    // text the alert is shown all the same.
    void NoteUser(int16_t n);

    // The small text whose parts hold the chart texts of the document, made on first use at the
    // head of its own cluster in the document's store (null without one; not stored yet).
    CSmallText* SmallText();
    // The number the next new chart of the document is named with (1 first).
    int32_t NextChartNumber() { return ++chartNumber; }

private:
    int32_t chartNumber = 0;
    RClusterItem smallTextItem; // the small text heads its own cluster
};

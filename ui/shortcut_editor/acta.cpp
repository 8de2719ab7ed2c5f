#include "ui/shortcut_editor/acta.h"

#include "core/numeric/compare_bits.h"

#include <algorithm>

TClass CActa::sClass(kCActaClassTag, kCControlClassTag, 0, &CActa::RegisterClass);

CActa::~CActa() {
    for (CActaNode* node : nodes) {
        node->Remove();
        node->Release();
    }
}

void CActa::AddNode(CActaNode* node) {
    if (!node) return;
    node->AddRef();
    nodes.push_back(node);
    node->Install(this);
}

int32_t CActa::RowCount() const {
    int32_t rows = 0;
    for (const CActaNode* node : nodes)
        rows += node->RowCount();
    return rows;
}

int32_t CActa::FindRow(const TToken& token) {
    int32_t base = 0;
    for (CActaNode* node : nodes) {
        const int32_t count = node->RowCount();
        for (int32_t row = 1; row <= count; ++row) {
            TToken own;
            if (node->RowToken(row, &own) && (own.Compare(token) & kCompareEqual))
                return base + row;
        }
        base += count;
    }
    return 0;
}

void CActa::Expand(int32_t row) {
    if (row < 1 || row > RowCount() || Expanded(row)) return;
    expanded.push_back(row);
}

bool CActa::Expanded(int32_t row) const {
    return std::find(expanded.begin(), expanded.end(), row) != expanded.end();
}

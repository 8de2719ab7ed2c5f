// A stored sheet's cluster turned high byte first, as such a machine writes it: for the tests and
// the fuzzing of sheets read in either byte order.
#pragma once

#include "core/strings/str_list.h"
#include "core/tests/cluster_byte_order.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/style_matrices.h"

#include <algorithm>
#include <utility>

// The cluster's bytes as a machine writing high byte first stores them: besides what the shared
// conversion turns, the names' texts unit by unit, the cell records and the lines of the
// cell-style, background and border matrices field by field, their embedded band lists and their
// default records.
inline cluster_byte_order::Bytes SheetToHighByteFirst(const cluster_byte_order::Bytes& lo,
                                                      CDocuClassList* dict, bool* unexpected) {
    return cluster_byte_order::ToHiLo(
        lo, dict,
        [](uint32_t classTag, uint8_t* p, size_t size) {
            if (classTag == kCStrListClassTag) {
                // The names' texts, in 16-bit units.
                for (size_t u = 0; u + 2 <= size; u += 2)
                    cluster_byte_order::Reverse(p + u, 2);
            } else if (classTag == kCCellDataListClassTag && size >= 2) {
                std::swap(p[0], p[1]);
                CCellDataList::ConvertRecord(p, static_cast<uint32_t>(size));
                std::swap(p[0], p[1]);
            } else if (classTag == kCSpMatrixCellStyleListClassTag && size >= 4) {
                // A line: its row and entry counts, then per entry the column count and the
                // cell style's three fields.
                cluster_byte_order::Reverse(p, 2);
                cluster_byte_order::Reverse(p + 2, 2);
                for (size_t e = 4; e + kCellStyleEntrySize <= size; e += kCellStyleEntrySize) {
                    for (size_t f = 0; f < 6; f += 2)
                        cluster_byte_order::Reverse(p + e + f, 2);
                    cluster_byte_order::Reverse(p + e + 6, 4);
                }
            } else if (classTag == kCSpMatrixBgStyleListClassTag && size >= 4) {
                // A line: its row and entry counts, then per entry the column count, the patch
                // id and the fill style.
                cluster_byte_order::Reverse(p, 2);
                cluster_byte_order::Reverse(p + 2, 2);
                for (size_t e = 4; e + kBgEntrySize <= size; e += kBgEntrySize)
                    for (size_t f = 0; f < 6; f += 2)
                        cluster_byte_order::Reverse(p + e + f, 2);
            } else if (classTag == kCSpMatrixBorderListClassTag && size >= 4) {
                // A line: its row and entry counts, then per entry the column count, both
                // sides' line style and partial length, and the edge's flags.
                constexpr size_t kBorderEntry = 2 + sizeof(TSpBorderEdge);
                cluster_byte_order::Reverse(p, 2);
                cluster_byte_order::Reverse(p + 2, 2);
                for (size_t e = 4; e + kBorderEntry <= size; e += kBorderEntry) {
                    for (size_t f = 0; f < 10; f += 2)
                        cluster_byte_order::Reverse(p + e + f, 2);
                    cluster_byte_order::Reverse(p + e + 10, 4);
                }
            }
        },
        unexpected,
        [unexpected](uint32_t tag, uint8_t* p, size_t size) {
            const uint32_t plain = tag & cluster_byte_order::kEntryTagMask;
            if (plain == (kFieldMatrixBands & cluster_byte_order::kEntryTagMask)) {
                // The matrix's band list, embedded: its words, when it keeps them in memory.
                cluster_byte_order::Bytes nested(p, p + size);
                size_t at = 0;
                while (at + 4 <= nested.size()) {
                    const uint32_t inner = cluster_byte_order::Get32At(nested, at);
                    cluster_byte_order::Reverse(&nested[at], 4);
                    at += 4;
                    const uint32_t length = cluster_byte_order::Packed(nested, &at);
                    if ((inner & cluster_byte_order::kEntryTagMask) == kCList32ClassTag)
                        for (size_t k = 0; k + 4 <= length; k += 4)
                            cluster_byte_order::Reverse(&nested[at + k], 4);
                    else if (unexpected)
                        *unexpected = true;
                    at += length;
                }
                std::copy(nested.begin(), nested.end(), p);
                return;
            }
            // The matrix's default record: a cell style, a background's patch id and fill, or a
            // border edge.
            if (plain != (kEntryMatrixDefaultData & cluster_byte_order::kEntryTagMask) ||
                (size != 8 && size != 4 && size != sizeof(TSpBorderEdge))) {
                if (unexpected) *unexpected = true;
                return;
            }
            cluster_byte_order::Reverse(p, 2);
            cluster_byte_order::Reverse(p + 2, 2);
            if (size == 8) cluster_byte_order::Reverse(p + 4, 4);
            if (size == sizeof(TSpBorderEdge)) {
                cluster_byte_order::Reverse(p + 4, 2);
                cluster_byte_order::Reverse(p + 6, 2);
                cluster_byte_order::Reverse(p + 8, 4);
            }
        });
}

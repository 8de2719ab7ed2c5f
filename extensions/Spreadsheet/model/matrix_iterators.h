// The walks of the formatting matrices that the converters use: the boxes of cells that share
// a cell style or background (TSpNewMatrixIterator) and the runs of cells that share their four
// borders (TSpNewMatrixBorderIterator).
#pragma once

#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/new_matrix_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"

// The background of a cell as the walks hand it out: its gradient patch and fill style.
using TBackgroundData = TBackgroundRecord;

// The label codecs see their data as a grid whose x varies fastest, and visit it by the diagonal planes on which
// x + y + z is constant. The three earlier neighbours of a cell all lie on the diagonal before its own.
#pragma once

#include <algorithm>
#include <span>

#include "platform/arithmetic.h"
#include "vemk-codecs/labelac/model.h"

namespace zop::labelac {

struct Cell {
  size_t x;
  size_t y;
  size_t z;
};

/// No side is 0.
struct LabelGrid {
  size_t dim0;
  size_t dim1;
  size_t planes;

  size_t size() const { return dim0 * dim1 * planes; }
  size_t index(Cell cell) const { return cell.x + dim0 * (cell.y + dim1 * cell.z); }

  /// Calls `visit` with each cell and its index, in the order of memory.
  void for_each_cell(const auto& visit) const {
    size_t index = 0;
    for (size_t z = 0; z < planes; ++z) {
      for (size_t y = 0; y < dim1; ++y) {
        for (size_t x = 0; x < dim0; ++x) visit(Cell{x, y, z}, index++);
      }
    }
  }
};

/// The cubes with a side of 2^`shift` cells that cover a grid; those at its far faces are cut short.
struct BlockGrid {
  BlockGrid(LabelGrid cells, size_t shift)
      : cells(cells),
        blocks{((cells.dim0 - 1) >> shift) + 1, ((cells.dim1 - 1) >> shift) + 1, ((cells.planes - 1) >> shift) + 1},
        shift(shift) {}

  size_t block_of(Cell cell) const { return blocks.index({cell.x >> shift, cell.y >> shift, cell.z >> shift}); }

  LabelGrid cells;
  LabelGrid blocks;
  size_t shift;
};

/// Runs a new model over the cells that are `wanted`. `code(row, symbol)` writes a cell's symbol to the stream or sets
/// it from there; the scan stops and gives false as soon as `code` does.
bool scan_grid(LabelGrid grid, std::span<Symbol> symbols, uint32_t alphabet, const auto& wanted, const auto& code) {
  LabelModel model(alphabet, grid.size());
  const size_t last_x = grid.dim0 - 1;
  const size_t last_y = grid.dim1 - 1;
  const size_t last_z = grid.planes - 1;
  for (size_t diagonal = 0; diagonal <= last_x + last_y + last_z; ++diagonal) {
    for (size_t z = saturating_sub(diagonal, last_x + last_y); z <= std::min(diagonal, last_z); ++z) {
      for (size_t y = saturating_sub(diagonal - z, last_x); y <= std::min(diagonal - z, last_y); ++y) {
        const Cell cell{diagonal - z - y, y, z};
        if (!wanted(cell)) continue;
        const size_t index = grid.index(cell);
        const Row& row = model.row_for_context({.left = cell.x > 0 ? symbols[index - 1] : Symbol{0},
                                                .up = y > 0 ? symbols[index - grid.dim0] : Symbol{0},
                                                .back = z > 0 ? symbols[index - grid.dim0 * grid.dim1] : Symbol{0}});
        if (!code(row, symbols[index])) return false;
        model.record(symbols[index]);
      }
    }
    model.finish_diagonal();
  }
  return true;
}

}  // namespace zop::labelac

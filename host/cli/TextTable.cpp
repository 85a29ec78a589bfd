/*
 * Prints in two passes: first each column's width becomes its longest cell, header included, then
 * the header and every row are written with each cell padded to its column's width plus a
 * two-space gap, and trailing spaces are cut from each line.
 */
#include "host/cli/TextTable.h"

#include <algorithm>

namespace qvx::host {

namespace {
void PrintRow(std::ostream& out, const std::string& indent, const std::vector<std::string>& row,
              const std::vector<size_t>& widths) {
  std::string line = indent;
  for (size_t column = 0; column < row.size(); ++column) {
    line += row[column];
    // The last cell gets no padding; for a column of width 5 and the cell "ab" the gap is 5 - 2 +
    // 2 = 5 spaces.
    if (column + 1 < row.size()) line += std::string(widths[column] - row[column].size() + 2, ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out << line << '\n';
}
}  // namespace

void TextTable::Print(std::ostream& out, const std::string& indent) const {
  std::vector<size_t> widths(header_.size(), 0);
  for (size_t column = 0; column < header_.size(); ++column) widths[column] = header_[column].size();
  for (const auto& row : rows_) {
    for (size_t column = 0; column < row.size() && column < widths.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  PrintRow(out, indent, header_, widths);
  for (const auto& row : rows_) PrintRow(out, indent, row, widths);
}

}  // namespace qvx::host

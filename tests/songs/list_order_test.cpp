// The reorderings on plain rows.
#include "list_order.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
  char name;
  bool selected;
  bool operator==(const Row&) const = default;
};

// "aBcDe": upper case marks a selected row.
std::vector<Row> RowsOf(const std::string& text) {
  std::vector<Row> rows;
  for (char c : text) rows.push_back({static_cast<char>(std::tolower(c)), std::isupper(c) != 0});
  return rows;
}

std::string TextOf(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows)
    text += row.selected ? static_cast<char>(std::toupper(row.name)) : row.name;
  return text;
}

TEST(ListOrder, SelectedRowsMoveAsABlockAndStopAtTheEnds) {
  const struct {
    const char* before;
    int delta;
    const char* after;
  } cases[] = {
      {"abCdEf", -1, "aCbEdf"}, {"abCdEf", +1, "abdCfE"},
      {"Abcde", -1, "Abcde"},   {"abcdE", +1, "abcdE"},
      {"abCDe", -2, "CDabe"},   {"abCDe", -3, "abCDe"},
      {"aBCDE", -1, "BCDEa"},   {"abcde", -1, "abcde"},
      {"aBc", 0, "aBc"},        {"", 1, ""},
  };
  for (const auto& c : cases) {
    std::vector<Row> rows = RowsOf(c.before);
    const bool moved = MoveSelectedRows(rows, c.delta);
    EXPECT_EQ(TextOf(rows), c.after) << c.before << " by " << c.delta;
    EXPECT_EQ(moved, std::string(c.before) != c.after) << c.before << " by " << c.delta;
  }
}

TEST(ListOrder, ShuffleMovesEachRowInTurn) {
  // Row 0 to 2, then row 1 to 0, then row 2 to 1: "abc" -> "bca" -> "cba" -> "cab".
  std::vector<Row> rows = RowsOf("aBc");
  int draws[] = {5, 3, 7};  // taken modulo 3
  int next = 0;
  ShuffleRows(rows, [&] { return draws[next++]; });
  EXPECT_EQ(TextOf(rows), "caB");
  MoveRow(rows, 0, 0);
  EXPECT_EQ(TextOf(rows), "caB");
}

}  // namespace

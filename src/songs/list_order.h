// The reorderings of the songs list worked out on a plain vector of rows, so
// that the view is updated once with the result instead of once for each step
// (and so that they can be tested without a view). A Row is any value with a
// bool member `selected`; rows move whole, carrying everything they hold.
//
// Header only, no Qt; any thread.
#ifndef SONGS_LIST_ORDER_H
#define SONGS_LIST_ORDER_H

#include <algorithm>
#include <cstddef>
#include <vector>

// Takes the row at from out and puts it back in front of the row now at to.
template <typename Row>
void MoveRow(std::vector<Row>& rows, std::size_t from, std::size_t to) {
  if (from < to) {
    std::rotate(rows.begin() + from, rows.begin() + from + 1, rows.begin() + to + 1);
  } else if (to < from) {
    std::rotate(rows.begin() + to, rows.begin() + from, rows.begin() + from + 1);
  }
}

// Moves every selected row delta places, one after the other in the order that
// keeps a block together (from the top when moving up, from the bottom when
// moving down). Nothing moves when delta is 0, no row is selected, or a
// selected row is among the |delta| rows at the end it moves towards. Returns
// whether anything moved.
template <typename Row>
bool MoveSelectedRows(std::vector<Row>& rows, int delta) {
  const int n = static_cast<int>(rows.size());
  const auto selected = [&rows](int i) { return rows[static_cast<std::size_t>(i)].selected; };
  if (delta == 0 || n == 0 ||
      std::none_of(rows.begin(), rows.end(), [](const Row& row) { return row.selected; })) {
    return false;
  }
  const int reach = std::min(delta < 0 ? -delta : delta, n);
  for (int k = 0; k < reach; ++k) {
    if (selected(delta < 0 ? k : n - 1 - k)) return false;
  }
  if (delta < 0) {
    for (int i = 0; i < n; ++i) {
      if (selected(i))
        MoveRow(rows, static_cast<std::size_t>(i), static_cast<std::size_t>(i + delta));
    }
  } else {
    for (int i = n - 1; i >= 0; --i) {
      if (selected(i))
        MoveRow(rows, static_cast<std::size_t>(i), static_cast<std::size_t>(i + delta));
    }
  }
  return true;
}

// For i = 0, 1, ..., n - 1 moves the row at i to random() % n, as a sequence of
// single moves drawn from the C library generator would.
template <typename Row, typename Random>
void ShuffleRows(std::vector<Row>& rows, Random random) {
  const std::size_t n = rows.size();
  for (std::size_t i = 0; i < n; ++i) {
    MoveRow(rows, i, static_cast<std::size_t>(random()) % n);
  }
}

#endif  // SONGS_LIST_ORDER_H

#include "play_order.h"

#include <algorithm>

#include "command_ids.h"

PlayOrder::Position PlayOrder::Choose(Position from, int count, int order, int direction,
                                      unsigned r) {
  Position next = std::move(from);
  std::vector<RndPickListElement>& pick = next.PickList;
  const int n = static_cast<int>(pick.size());
  if (direction == 0 || count < n || n < 2) {
    pick.clear();
    for (int row = 0; row < count; ++row) pick.push_back({row});
  }
  const int random = static_cast<int>(r & 0x7fffffffu);
  switch (order) {
    case PlaySequential:
      next.CurrentIndex += direction;
      break;
    case PlayRandom:
      next.CurrentIndex = count > 0 ? random % count : 0;
      break;
    default: {
      bool emptied = false;
      if (direction != 0 && !pick.empty()) {
        const auto found =
            std::find(pick.begin(), pick.end(), RndPickListElement{next.CurrentIndex});
        if (found != pick.end()) {
          pick.erase(found);
          emptied = pick.empty();
        }
      }
      // A removal that emptied the list (one row) keeps the row it removed,
      // so that row plays again; no element is ever read past the end.
      if (!pick.empty())
        next.CurrentIndex = pick[static_cast<size_t>(random % static_cast<int>(pick.size()))].Index;
      else if (!emptied)
        next.CurrentIndex = 0;
      break;
    }
  }
  if (next.CurrentIndex < 0)
    next.CurrentIndex = count - 1;
  else if (next.CurrentIndex > count - 1)
    next.CurrentIndex = 0;
  return next;
}

PlayOrder::AfterEnd PlayOrder::SongEnded(const Position& from, int count, int order, bool repeat,
                                         unsigned r) {
  const int n = static_cast<int>(from.PickList.size());
  if (order == PlaySequential && from.CurrentIndex >= count - 1 && !repeat) {
    Position stopped = from;
    stopped.CurrentIndex = 0;
    return {false, std::move(stopped)};
  }
  if (order == PlayRandomPick && n <= 1 && !repeat) return {false, from};
  Position next = Choose(from, count, order, +1, r);
  return {count > 0, std::move(next)};
}

int PlayOrder::Command(int order) {
  switch (order) {
    case PlaySequential:
      return cmd::PlaySequential;
    case PlayRandom:
      return cmd::PlayRandom;
    default:
      return cmd::PlayRandomPick;
  }
}

int PlayOrder::OfCommand(int id) {
  switch (id) {
    case cmd::PlaySequential:
      return PlaySequential;
    case cmd::PlayRandom:
      return PlayRandom;
    default:
      return PlayRandomPick;
  }
}

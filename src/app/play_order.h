// PlayOrder: which row of the songs list comes next, as a question that
// changes nothing. The play controller asks it ahead ("which song comes
// next?") to make that song ready while the current one plays, and stores the
// answer only when the song really changes ("it has started"). Every rule of
// the three play orders, the random-pick list and the end of the list lives
// here once; the controller keeps the position and the random draw.
//
// Plain values, no Qt: any thread, though the program asks from the
// user-interface thread only.
#ifndef APP_PLAY_ORDER_H
#define APP_PLAY_ORDER_H

#include <cstdint>
#include <vector>

// One element of PickList: a row index; equal when the indexes are.
struct RndPickListElement {
  int32_t Index = 0;
  bool operator==(const RndPickListElement&) const = default;
};

class PlayOrder {
 public:
  enum Kind : int { PlaySequential = 0, PlayRandom = 1, PlayRandomPick = 2 };

  // Where the sequencing stands: the row that is (or will next be) played and
  // the rows not yet played in this cycle of the random-pick order.
  struct Position {
    int32_t CurrentIndex = 0;
    std::vector<RndPickListElement> PickList;
    bool operator==(const Position&) const = default;
  };

  // What follows the end of the current song.
  struct AfterEnd {
    bool plays = false;  // false: playing stops at the end of the list
    Position position;   // the row to play, or the position to keep when it stops
  };

  // The position after choosing with direction -1, 0 or +1 from `from` in a
  // list of count rows; r is the random draw (used by the random orders only,
  // as r mod count or r mod the pick list's size).
  static Position Choose(Position from, int count, int order, int direction, unsigned r);
  // The song-ended rules: sequential order stops after the last row and
  // random pick after the last row of its cycle, unless the list repeats;
  // otherwise the choice with direction +1.
  static AfterEnd SongEnded(const Position& from, int count, int order, bool repeat, unsigned r);
  // Whether an order draws a random number at all.
  static bool IsRandom(int order) { return order == PlayRandom || order == PlayRandomPick; }
  // The play-order radio button of an order (the stored setting), and the
  // order of a button's command: PlaySequential, PlayRandom and
  // PlayRandomPick are the commands PlaySequential..PlayRandomPick in turn;
  // any other order or command counts as random pick.
  static int Command(int order);
  static int OfCommand(int id);
};

#endif  // APP_PLAY_ORDER_H

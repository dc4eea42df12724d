// The mouse scripts of `auhost editor --events`: one action a line, at design points of the
// editor (before zoom), with modifiers at the end of the line and '#' comments.
//
//   press X Y        the button goes down at (X, Y)
//   drag DX DY       the pointer moves by (DX, DY) with the button down
//   release          the button comes up where the pointer is
//   dblclick X Y     a double-click at (X, Y): press, release, press, release
//   dblpress X Y     a double-click at (X, Y) whose second press stays down: press, release,
//                    press (drag and release follow as after a press)
//   wheel X Y D      the wheel turns by D (positive is up) with the pointer at (X, Y)
//   move X Y         the pointer moves to (X, Y) (with the button down: a drag there)
//   wait MS          MS milliseconds pass
//
// Modifiers: shift, ctrl, alt, cmd, and right (the right button instead of the left).
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace auhost
{

struct MouseAction
{
  enum class Kind
  {
    kPress,
    kDrag,
    kRelease,
    kDoubleClick,
    kDoublePress,
    kWheel,
    kMove,
    kWait
  };

  Kind kind = Kind::kMove;
  double x = 0; // press, dblclick, dblpress, wheel, move: the point; drag: the movement
  double y = 0;
  double amount = 0; // wheel: the turn; wait: milliseconds
  bool shift = false, ctrl = false, alt = false, cmd = false, right = false;
  int line = 0; // where the action stands in its script
};

/** The limits a script is held to, so a hostile one cannot make auhost hang. */
struct EventScriptLimits
{
  static constexpr size_t kMaxBytes = 1 << 20;
  static constexpr size_t kMaxActions = 10000;
  static constexpr double kMaxCoordinate = 10000; // design points, either sign
  static constexpr double kMaxWheel = 1000;
  static constexpr double kMaxWaitMs = 60000; // one wait
  static constexpr double kMaxTotalWaitMs = 600000;
};

/** Parses a whole script. Checks that presses and releases pair up (no press while the
 *  button is down, no drag or release while it is up; a script may end with it down).
 *  Throws Error("NAME:LINE: what is wrong") on the first fault. */
std::vector<MouseAction> parseEventScript(std::istream& in, const std::string& name);

/** Reads and parses the script file at `path`; throws Error for a missing, unreadable or
 *  oversized file. */
std::vector<MouseAction> readEventScript(const std::string& path);

} // namespace auhost

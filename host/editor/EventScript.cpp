/*
 * Turns the text of a mouse script into a list of actions, stopping at the first fault.
 * readEventScript() loads the whole file within a size limit and hands the text to
 * parseEventScript(), which takes one line at a time: it strips the comment, splits the rest into
 * words, finds the verb in kVerbs, reads its numbers and modifiers, and checks the limits. The
 * button state and the sum of the waits carry over from line to line, so the order of the lines
 * decides whether a script is valid.
 */
#include "editor/EventScript.h"

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string_view>

#include "core/Errors.h"
#include "core/Options.h"

namespace auhost
{

namespace
{

struct Verb
{
  const char* name;
  MouseAction::Kind kind;
  int numbers; // how many numbers follow the verb
};

// The parser reads the numbers into an array of three, so no verb may take more unless that array
// grows. A new verb also needs its usage text in describe() and its name in the message for
// unknown actions.
constexpr Verb kVerbs[] = {
  {"press", MouseAction::Kind::kPress, 2},
  {"drag", MouseAction::Kind::kDrag, 2},
  {"release", MouseAction::Kind::kRelease, 0},
  {"dblclick", MouseAction::Kind::kDoubleClick, 2},
  {"dblpress", MouseAction::Kind::kDoublePress, 2},
  {"wheel", MouseAction::Kind::kWheel, 3},
  {"move", MouseAction::Kind::kMove, 2},
  {"wait", MouseAction::Kind::kWait, 1},
};

std::string describe(const Verb& verb)
{
  switch (verb.kind)
  {
    case MouseAction::Kind::kPress: return "press X Y";
    case MouseAction::Kind::kDrag: return "drag DX DY";
    case MouseAction::Kind::kRelease: return "release";
    case MouseAction::Kind::kDoubleClick: return "dblclick X Y";
    case MouseAction::Kind::kDoublePress: return "dblpress X Y";
    case MouseAction::Kind::kWheel: return "wheel X Y D";
    case MouseAction::Kind::kMove: return "move X Y";
    case MouseAction::Kind::kWait: return "wait MS";
  }
  return verb.name;
}

bool setModifier(MouseAction& action, const std::string& word)
{
  bool* flag = word == "shift"   ? &action.shift
               : word == "ctrl"  ? &action.ctrl
               : word == "alt"   ? &action.alt
               : word == "cmd"   ? &action.cmd
               : word == "right" ? &action.right
                                 : nullptr;
  // An unknown word leaves the action untouched, and the caller reports it; a repeated modifier
  // just sets its flag again.
  if (!flag)
    return false;
  *flag = true;
  return true;
}

} // namespace

std::vector<MouseAction> parseEventScript(std::istream& in, const std::string& name)
{
  std::vector<MouseAction> actions;
  std::string text;
  int lineNo = 0;
  bool held = false;
  double totalWait = 0;

  while (std::getline(in, text))
  {
    ++lineNo;
    // Appending piece by piece: GCC 12 warns falsely on some chains of string additions.
    const auto fail = [&](std::initializer_list<std::string_view> parts) {
      std::string message = name;
      message.append(":").append(std::to_string(lineNo)).append(": ");
      for (std::string_view part : parts)
        message.append(part);
      throw Error(message);
    };
    // Cut before splitting, so "press 1 2 # shift" sets no modifier, and a line with only a
    // comment is numbered but yields no action.
    if (const size_t hash = text.find('#'); hash != std::string::npos)
      text.erase(hash);
    std::istringstream words(text);
    std::vector<std::string> tokens;
    for (std::string w; words >> w;)
      tokens.push_back(w);
    if (tokens.empty())
      continue;

    const Verb* verb = nullptr;
    for (const Verb& v : kVerbs)
      if (tokens[0] == v.name)
        verb = &v;
    if (!verb)
      fail({"unknown action '", tokens[0], "' (press, drag, release, dblclick, dblpress, wheel, move or wait)"});
    // Extra words pass here and are tried as modifiers below: "press 10 20 shift" has 4 words
    // where 3 are needed.
    if (tokens.size() < static_cast<size_t>(verb->numbers) + 1)
      fail({"'", describe(*verb), "' needs ", std::to_string(verb->numbers), " numbers"});

    MouseAction action;
    action.kind = verb->kind;
    action.line = lineNo;
    double numbers[3] = {};
    for (int i = 0; i < verb->numbers; ++i)
    {
      const auto n = parseNumber(tokens[static_cast<size_t>(i) + 1]);
      if (!n)
        fail({"'", tokens[static_cast<size_t>(i) + 1], "' is not a number (", describe(*verb), ")"});
      numbers[i] = *n;
    }
    for (size_t i = static_cast<size_t>(verb->numbers) + 1; i < tokens.size(); ++i)
      if (!setModifier(action, tokens[i]))
        fail({"unknown modifier '", tokens[i], "' (shift, ctrl, alt, cmd or right)"});

    using Kind = MouseAction::Kind;
    using L = EventScriptLimits;
    if (action.kind == Kind::kWait)
    {
      action.amount = numbers[0];
      if (action.amount < 0 || action.amount > L::kMaxWaitMs)
        fail({"a wait lasts 0 to ", std::to_string(static_cast<int>(L::kMaxWaitMs)), " ms"});
      // Ten waits of 60000 reach exactly 600000 and pass; a further wait above 0 fails.
      totalWait += action.amount;
      if (totalWait > L::kMaxTotalWaitMs)
        fail({"the waits add up to more than ", std::to_string(static_cast<int>(L::kMaxTotalWaitMs)), " ms"});
    }
    else
    {
      // A release has both numbers still at 0 and passes; for a drag this bounds the movement, not
      // the point reached.
      action.x = numbers[0];
      action.y = numbers[1];
      if (std::fabs(action.x) > L::kMaxCoordinate || std::fabs(action.y) > L::kMaxCoordinate)
        fail({"coordinates lie within +-", std::to_string(static_cast<int>(L::kMaxCoordinate)), " points"});
      if (action.kind == Kind::kWheel)
      {
        action.amount = numbers[2];
        if (std::fabs(action.amount) > L::kMaxWheel)
          fail({"a wheel turn lies within +-", std::to_string(static_cast<int>(L::kMaxWheel))});
      }
    }

    switch (action.kind)
    {
      case Kind::kPress:
      case Kind::kDoubleClick:
      case Kind::kDoublePress:
        if (held)
          fail({"the button is already down (release it first)"});
        // A double-click ends with the button up, while press and dblpress leave it down for the
        // drags and the release that follow.
        held = action.kind != Kind::kDoubleClick;
        break;
      case Kind::kDrag:
        if (!held)
          fail({"drag needs the button down (press first)"});
        break;
      case Kind::kRelease:
        if (!held)
          fail({"release needs the button down (press first)"});
        held = false;
        break;
      default: break;
    }

    if (actions.size() >= L::kMaxActions)
      fail({"a script holds at most ", std::to_string(L::kMaxActions), " actions"});
    actions.push_back(action);
  }
  if (in.bad())
    throw Error(name + ": cannot be read");
  return actions;
}

std::vector<MouseAction> readEventScript(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw Error("cannot open the events file " + path);
  std::string bytes;
  char buffer[4096];
  // A short last chunk sets the fail state but still holds bytes, which gcount() saves: 5000 bytes
  // arrive as 4096, then 904, and a third read of 0 ends the loop.
  while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0)
  {
    bytes.append(buffer, static_cast<size_t>(file.gcount()));
    // Checked after each chunk, so an oversized file is given up at most one buffer past the
    // limit.
    if (bytes.size() > EventScriptLimits::kMaxBytes)
      throw Error("the events file " + path + " is larger than " + std::to_string(EventScriptLimits::kMaxBytes / 1024) +
                  " KiB");
  }
  if (file.bad())
    throw Error("cannot read the events file " + path);
  std::istringstream in(bytes);
  return parseEventScript(in, path);
}

} // namespace auhost

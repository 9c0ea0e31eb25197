/*
 * Looks for likely mistakes in a compiled program without running it and returns them as findings
 * in line order. checkProgram splits the stored commands into one node list a module, lets
 * checkMessages compare the message texts across modules, then moves each list into a ModuleCheck.
 * There, labels are resolved and paths followed first; the later checks read the jump targets,
 * reach marks and handlers left by these two steps. The nodes point into the program's command
 * table, so the program must stay alive and unchanged during the check.
 */
#include "checker/ProgramChecker.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "compiler/Catalogue.h"

// The checker reads each module's commands in record order as a flow graph: a command goes on
// to the next one, a jump to its label, End and Return stop. An interrupt handler starts at the
// label of an `Interrupt` command and may begin wherever that interrupt is set; its `Return`
// goes back to where the edge took the program.

namespace qx {

namespace {

// Command ids, the catalogue's row indexes.
enum Command : std::uint8_t {
  CfgDriver = 0,
  SetVmin = 1,
  SetVmax = 2,
  SetAmax = 3,
  MotorEnable = 4,
  MotorDisable = 5,
  SetVdest = 6,
  SetXdest = 7,
  GoHome = 8,
  Brake = 9,
  Stop = 10,
  SetOut = 11,
  SetVal = 12,
  IncVal = 13,
  DecVal = 14,
  LabelCommand = 15,
  Jump = 16,
  JumpInput = 17,
  JumpVal = 18,
  WaitTime = 19,
  WaitMsg = 20,
  WaitInput = 21,
  SendMsg = 22,
  JumpNotVal = 23,
  Interrupt = 24,
  CfgPower = 25,
  End = 26,
  JumpMsg = 27,
  SetXmove = 28,
  Return = 29,
  IntEnable = 30,
  IntDisable = 31,
  // Stands for a name findCommand does not know. Such a command simply leads on to the next one,
  // and its id must not be used as a catalogue index.
  Unknown = 255,
};

constexpr int kNone = -1;

// A vertex of the flow graph; its index in the module's list is its identity in jump targets and
// reach marks. The command belongs to the program's table and is read without a null test, so it
// must be set.
struct Node {
  std::uint8_t id = Unknown;
  int line = 0;
  int target = kNone;  // command index of the jump's label in the module
  const StoredCommand* command = nullptr;
};

bool isConditionalJump(std::uint8_t id) {
  return id == JumpInput || id == JumpVal || id == JumpNotVal || id == JumpMsg;
}

bool isMove(std::uint8_t id) {
  return id == SetXdest || id == SetXmove || id == SetVdest || id == GoHome;
}

// Commands that let time pass or look at the world: a loop through one of them does not spin.
bool letsTimePass(std::uint8_t id) {
  // JumpVal and JumpNotVal are missing on purpose: they look at the module's own variables, and
  // reportSpin decides whether such a test can end a loop.
  return id == WaitTime || id == WaitMsg || id == WaitInput || id == SetXdest || id == SetXmove ||
         id == SetVdest || id == GoHome || id == Brake || id == JumpInput || id == JumpMsg;
}

std::string_view targetLabel(const Node& node) { return node.command->stringParam[1]; }

// Parameter 0 is the module. JumpMsg(0,L1,OK) has its label at 1 and so its text at 2, while
// WaitMsg(0,GO) and SendMsg(0,GO) have the text at 1.
std::string_view messageOf(const Node& node) {
  return node.id == JumpMsg ? node.command->stringParam[2] : node.command->stringParam[1];
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string lineWord(int line) { return "line " + std::to_string(line); }

std::string linesText(int first, int last) {
  return first == last ? lineWord(first)
                       : "lines " + std::to_string(first) + "-" + std::to_string(last);
}

// Counts the single-character insertions, deletions and changes between two texts, keeping two
// rows of the usual table: "GO" and "G0" give 1. The rows hold texts of up to 15 characters; with
// a longer one the sum of both lengths is returned, which is above any real distance, so such a
// pair ranks behind the short ones.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::array<std::size_t, 16> previous{};
  std::array<std::size_t, 16> current{};
  if (a.size() >= previous.size() || b.size() >= previous.size()) return a.size() + b.size();
  // Turning an empty beginning of a into j characters of b takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      // The cheapest of dropping a character of a, adding one of b, and changing one into the
      // other, which is free when they are equal.
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, change});
    }
    previous = current;
  }
  return previous[b.size()];
}

// One module's program as a flow graph, with what the analyses found on it.
class ModuleCheck {
 public:
  // Takes the nodes by value so that the caller can move them in; the findings are a shared list
  // that each module appends to.
  ModuleCheck(int module, std::vector<Node> nodes, std::vector<Finding>& findings)
      : m_module(module), m_nodes(std::move(nodes)), m_findings(findings) {}

  // resolveLabels must come before followPaths, and both before the checks. The order of the
  // checks among themselves shows only in findings of the same line and module, which the final
  // stable sort leaves as they were added.
  void run() {
    resolveLabels();
    followPaths();
    checkUnreached();
    checkUnusedLabels();
    checkReturns();
    checkHandlers();
    checkMoves();
    checkSpinningLoops();
    checkInterruptSwitches();
    checkVariableTests();
  }

 private:
  // One handler stands for one entry label, even when several Interrupt commands name that label.
  struct Handler {
    int entry = kNone;
    int firstInterrupt = kNone;   // the first Interrupt command that sets it
    std::vector<int> interrupts;  // every Interrupt command that sets it
    std::vector<char> reached;    // commands the handler reaches before Return
    std::vector<int> armed;       // commands at which its interrupt may be set
  };

  int size() const { return static_cast<int>(m_nodes.size()); }

  // Up to two successors in `out`; `size()` stands for running past the last command.
  int successors(int index, bool returnGoesOn, std::array<int, 2>& out) const {
    // With returnGoesOn a Return leads to the next command, the model for a Return met with no
    // interrupt served; without it the path ends there, as a handler's does.
    const Node& node = m_nodes[static_cast<std::size_t>(index)];
    switch (node.id) {
      case End:
        return 0;
      case Return:
        if (!returnGoesOn) return 0;
        out[0] = index + 1;
        return 1;
      case Jump:
        // A jump whose label was not found ends the path, so nothing is taken as reached through
        // it.
        if (node.target == kNone) return 0;
        out[0] = node.target;
        return 1;
      default:
        out[0] = index + 1;
        // Without a known label the fall-through remains. An Interrupt also has a target but gets
        // no second edge here: its handler is entered by an edge on the input, which followPaths
        // deals with.
        if (isConditionalJump(node.id) && node.target != kNone) {
          out[1] = node.target;
          return 2;
        }
        return 1;
    }
  }

  void report(int index, FindingSeverity severity, std::string text) {
    m_findings.push_back(Finding{m_module, m_nodes[static_cast<std::size_t>(index)].line, severity,
                                 std::move(text)});
  }

  std::string moduleWord() const { return "module " + std::to_string(m_module); }

  void resolveLabels() {
    std::unordered_map<std::string_view, int> labels;
    for (int i = 0; i < size(); ++i) {
      const Node& node = m_nodes[static_cast<std::size_t>(i)];
      // emplace keeps the first of two labels with the same name, so jumps resolve to the earlier
      // one.
      if (node.id == LabelCommand) labels.emplace(node.command->stringParam[1], i);
    }
    m_jumpedTo.assign(m_nodes.size(), 0);
    for (Node& node : m_nodes) {
      if (!hasTargetLabel(node.id)) continue;
      const auto found = labels.find(targetLabel(node));
      if (found == labels.end()) continue;
      node.target = found->second;
      // Marked whether or not the jump itself can be reached, so a label named only by a dead jump
      // is not called unused.
      m_jumpedTo[static_cast<std::size_t>(found->second)] = 1;
    }
  }

  // Marks in `reached` what the commands `from` lead to, themselves included.
  void reach(const std::vector<int>& from, bool returnGoesOn, std::vector<char>& reached) const {
    // Depth-first with a stack of its own instead of recursion, so a long program cannot exhaust
    // the call stack. `reached` needs size() + 1 slots, and a mark already in it stops the walk
    // there.
    std::vector<int> stack;
    for (const int start : from) {
      // size() is allowed as a start: followPaths passes the command after an Interrupt, which may
      // lie past the end.
      if (start >= 0 && start <= size() && !reached[static_cast<std::size_t>(start)]) {
        reached[static_cast<std::size_t>(start)] = 1;
        stack.push_back(start);
      }
    }
    std::array<int, 2> next{};
    while (!stack.empty()) {
      const int index = stack.back();
      stack.pop_back();
      if (index == size()) continue;
      const int count = successors(index, returnGoesOn, next);
      for (int k = 0; k < count; ++k) {
        auto& mark = reached[static_cast<std::size_t>(next[k])];
        if (mark) continue;
        // Marked when pushed, not when popped, so an index enters the stack at most once and loops
        // end.
        mark = 1;
        stack.push_back(next[k]);
      }
    }
  }

  void followPaths() {
    // The slot after the last command records that a path runs off the end; checkHandlers reads
    // it.
    const std::size_t slots = m_nodes.size() + 1;
    m_fromStart.assign(slots, 0);
    m_reached.assign(slots, 0);
    reach({0}, true, m_fromStart);
    for (std::size_t i = 0; i < slots; ++i) m_reached[i] = m_fromStart[i];
    // Maps an entry command to its place in m_handlers, so that a second Interrupt to the same
    // label joins the known handler.
    std::vector<int> handlerAtEntry(slots, kNone);
    // Handlers found in handlers are followed too, until no new one turns up.
    for (bool grown = true; grown;) {
      grown = false;
      for (int i = 0; i < size(); ++i) {
        const Node& node = m_nodes[static_cast<std::size_t>(i)];
        // An Interrupt that no path reaches sets nothing. m_reached grows during the pass, so one
        // that lies before the current index and is first reached through a new handler is picked
        // up by the next pass.
        if (node.id != Interrupt || node.target == kNone || !m_reached[static_cast<std::size_t>(i)])
          continue;
        int& known = handlerAtEntry[static_cast<std::size_t>(node.target)];
        // Fetched again for each Interrupt, because push_back may move the handlers and leave an
        // older pointer dangling.
        Handler* handler = known == kNone ? nullptr : &m_handlers[static_cast<std::size_t>(known)];
        if (!handler) {
          known = static_cast<int>(m_handlers.size());
          m_handlers.push_back(Handler{node.target, i, {}, {}, {}});
          handler = &m_handlers.back();
          handler->reached.assign(slots, 0);
          reach({node.target}, false, handler->reached);
          // What a handler reaches counts as reached for the module, which may bring further
          // Interrupt commands into play.
          for (std::size_t k = 0; k < slots; ++k) m_reached[k] |= handler->reached[k];
          grown = true;
        }
        if (std::find(handler->interrupts.begin(), handler->interrupts.end(), i) ==
            handler->interrupts.end())
          handler->interrupts.push_back(i);
      }
    }
    // Where each interrupt may strike: whatever its Interrupt commands lead to.
    for (Handler& handler : m_handlers) {
      std::vector<int> from;
      // The interrupt is set once its command has run, so it can first strike at the command after
      // it.
      for (const int interrupt : handler.interrupts) from.push_back(interrupt + 1);
      std::vector<char> armed(slots, 0);
      reach(from, true, armed);
      for (int i = 0; i < size(); ++i)
        if (armed[static_cast<std::size_t>(i)]) handler.armed.push_back(i);
    }
  }

  bool reached(int index) const { return m_reached[static_cast<std::size_t>(index)] != 0; }

  void checkUnreached() {
    for (int i = 0; i < size();) {
      if (reached(i)) {
        ++i;
        continue;
      }
      int last = i;
      while (last + 1 < size() && !reached(last + 1)) ++last;
      std::string text = moduleWord() + " never reaches " +
                         linesText(m_nodes[static_cast<std::size_t>(i)].line,
                                   m_nodes[static_cast<std::size_t>(last)].line);
      if (i > 0) {
        // The command before the gap is reached but does not pass control on, so it is named as
        // the cause.
        const Node& before = m_nodes[static_cast<std::size_t>(i - 1)];
        if (before.id == Jump || before.id == End || before.id == Return) {
          text += " (after " + std::string(commandCatalogue()[before.id].name) + " on " +
                  lineWord(before.line) + ")";
        }
      }
      report(i, FindingSeverity::Warning, std::move(text));
      i = last + 1;
    }
  }

  void checkUnusedLabels() {
    for (int i = 0; i < size(); ++i) {
      const Node& node = m_nodes[static_cast<std::size_t>(i)];
      // An unreached label is left to checkUnreached, so that it does not get two findings.
      if (node.id != LabelCommand || !reached(i) || m_jumpedTo[static_cast<std::size_t>(i)])
        continue;
      report(i, FindingSeverity::Note,
             "label " + quoted(node.command->stringParam[1]) + " is never jumped to");
    }
  }

  void checkReturns() {
    for (int i = 0; i < size(); ++i) {
      if (m_nodes[static_cast<std::size_t>(i)].id != Return || !reached(i)) continue;
      bool fromHandler = false;
      for (const Handler& handler : m_handlers)
        fromHandler = fromHandler || handler.reached[static_cast<std::size_t>(i)];
      // A Return met only inside handlers is in order. The others are reported, with a different
      // text when a handler shares the code with the main path.
      if (!m_fromStart[static_cast<std::size_t>(i)]) continue;
      report(i, FindingSeverity::Warning,
             fromHandler ? moduleWord() +
                               " can reach this Return from the program start, "
                               "with no interrupt served"
                         : "Return that no interrupt leads to: " + moduleWord() +
                               " reaches it from the program start");
    }
  }

  // Reports at the first Interrupt that sets the handler, not at the command where its path goes
  // wrong, which the text names instead.
  void checkHandlers() {
    for (const Handler& handler : m_handlers) {
      const auto& reachedByHandler = handler.reached;
      const std::string name =
          "interrupt handler " +
          quoted(targetLabel(m_nodes[static_cast<std::size_t>(handler.firstInterrupt)]));
      for (int i = 0; i < size(); ++i) {
        if (m_nodes[static_cast<std::size_t>(i)].id == End &&
            reachedByHandler[static_cast<std::size_t>(i)]) {
          report(handler.firstInterrupt, FindingSeverity::Warning,
                 name + " can reach End on " + lineWord(m_nodes[static_cast<std::size_t>(i)].line) +
                     " without Return");
          // One End is enough: a handler gets at most one such warning, for the first End in
          // command order.
          break;
        }
      }
      if (reachedByHandler[m_nodes.size()]) {
        report(handler.firstInterrupt, FindingSeverity::Warning,
               name + " can run past the last command of " + moduleWord() + " without Return");
      }
      // Command 0 is the program start, so a mark there means the handler runs into the main
      // program instead of going back.
      if (reachedByHandler[0]) {
        report(handler.firstInterrupt, FindingSeverity::Warning,
               name + " can reach the start of the program (" + lineWord(m_nodes.front().line) +
                   ") without Return");
      }
    }
  }

  // What may be missing before a command: the motor's enable, a maximum speed.
  static constexpr std::uint8_t kMayBeDisabled = 1;
  static constexpr std::uint8_t kMayLackSpeed = 2;
  // Tells "reached with nothing missing" from "not reached yet". Without it a state of 0 would not
  // make a slot grow, and the spread would stop at the first fully prepared command.
  static constexpr std::uint8_t kReached = 4;

  // The bits mean "may be missing", so paths are joined with OR and a command clears or sets its
  // own bit. From the start state 7, MotorEnable gives 6 and SetVmax then gives 4, with just
  // kReached left.
  static std::uint8_t afterCommand(std::uint8_t id, std::uint8_t state) {
    if (id == MotorEnable) return state & ~kMayBeDisabled;
    if (id == MotorDisable) return state | kMayBeDisabled;
    if (id == SetVmax) return state & ~kMayLackSpeed;
    return state;
  }

  // Spreads the states in `before` from the commands on `work` along the flow, each command
  // looked at again only when its state grew (two bits: at most three times).
  void spread(std::vector<std::uint8_t>& before, std::vector<int>& work, bool returnGoesOn) const {
    std::array<int, 2> next{};
    while (!work.empty()) {
      const int index = work.back();
      work.pop_back();
      if (index == size()) continue;
      const std::uint8_t after = afterCommand(m_nodes[static_cast<std::size_t>(index)].id,
                                              before[static_cast<std::size_t>(index)]);
      // The states of handlers share this array in checkMoves. A Return that only a handler
      // reaches must therefore end the path, or the handler's state would leak into the command
      // written after it.
      const int count =
          successors(index, returnGoesOn && m_fromStart[static_cast<std::size_t>(index)], next);
      for (int k = 0; k < count; ++k) {
        auto& slot = before[static_cast<std::size_t>(next[k])];
        // Bit 4 marks a command the spread has reached at all.
        const std::uint8_t grown = slot | after | kReached;
        if (grown == slot) continue;
        slot = grown;
        work.push_back(next[k]);
      }
    }
  }

  // What a handler, entered with nothing missing, may lack at its Return: the states are
  // bits that commands set or clear, so that is all it adds to the state it was entered with.
  std::uint8_t lossOf(const Handler& handler) const {
    std::vector<std::uint8_t> before(m_nodes.size() + 1, 0);
    before[static_cast<std::size_t>(handler.entry)] = kReached;
    std::vector<int> work{handler.entry};
    spread(before, work, false);
    std::uint8_t atReturn = 0;
    for (int i = 0; i < size(); ++i) {
      // Joined over the handler's Return commands; those it does not reach still hold 0 and add
      // nothing.
      if (m_nodes[static_cast<std::size_t>(i)].id == Return)
        atReturn |= before[static_cast<std::size_t>(i)];
    }
    // kReached is taken off so that 0 means the handler loses nothing, which checkMoves tests for.
    // MotorDisable before Return gives 1; with a MotorEnable between them the result is 0.
    return atReturn & ~kReached;
  }

  void checkMoves() {
    const std::size_t slots = m_nodes.size() + 1;
    std::vector<std::uint8_t> before(slots, 0);
    // Before the first command the motor has not been enabled and no speed has been set.
    before[0] = kMayBeDisabled | kMayLackSpeed | kReached;
    std::vector<std::uint8_t> handlerLoss;
    // Worked out once, since what a handler adds does not depend on the state it is entered with.
    for (const Handler& handler : m_handlers) handlerLoss.push_back(lossOf(handler));
    std::vector<int> work{0};
    // Interrupts join the flow where their edges may strike; repeated until nothing grows.
    while (!work.empty()) {
      spread(before, work, true);
      const auto merge = [&](int index, std::uint8_t state) {
        auto& slot = before[static_cast<std::size_t>(index)];
        // Queues a command only if its state gains a bit. States never lose bits, so the outer
        // loop comes to an end.
        if ((slot | state) == slot) return;
        slot |= state;
        work.push_back(index);
      };
      for (std::size_t h = 0; h < m_handlers.size(); ++h) {
        const Handler& handler = m_handlers[h];
        // Starts with kReached so that the handler is looked at even when nothing is missing at
        // any place it may strike.
        std::uint8_t atEdge = kReached;
        for (const int armed : handler.armed) atEdge |= before[static_cast<std::size_t>(armed)];
        merge(handler.entry, atEdge);
        // Back where the edge struck, with what the handler may have lost on its way.
        if (handlerLoss[h] == 0) continue;
        // If a handler disables the motor, a move in the main program may find it off even though
        // the main path has enabled it.
        for (const int armed : handler.armed) merge(armed, handlerLoss[h]);
      }
    }
    for (int i = 0; i < size(); ++i) {
      const Node& node = m_nodes[static_cast<std::size_t>(i)];
      if (!isMove(node.id) || !reached(i)) continue;
      const std::string name(commandCatalogue()[node.id].name);
      const std::uint8_t state = before[static_cast<std::size_t>(i)];
      if (state & kMayBeDisabled) {
        report(i, FindingSeverity::Warning,
               name + " can run before the motor of " + moduleWord() +
                   " is enabled (no MotorEnable on some path to it)");
      }
      // GoHome is left out because it brings a speed of its own, its parameter 1.
      if ((node.id == SetXdest || node.id == SetXmove) && (state & kMayLackSpeed)) {
        report(i, FindingSeverity::Warning,
               name + " can run before any SetVmax of " + moduleWord() +
                   " (no speed on some path to it)");
      }
      if (node.id == GoHome && node.command->floatParam[1] == 0.0f) {
        report(i, FindingSeverity::Warning, "GoHome with speed 0 does not move");
      }
    }
  }

  // Loops of commands that neither wait, move nor test an input: Tarjan's strongly connected
  // components over those commands.
  void checkSpinningLoops() {
    // `order` numbers the commands as they are found; `low` is the smallest number known to be
    // reachable within the open component. For Label, IncVal and a Jump back, numbered 0, 1 and 2,
    // the jump lowers its own `low` to 0; this passes up to the Label, where both numbers agree
    // and the three are taken off as one loop.
    const int count = size();
    std::vector<int> order(static_cast<std::size_t>(count), kNone);
    std::vector<int> low(static_cast<std::size_t>(count), 0);
    std::vector<char> onStack(static_cast<std::size_t>(count), 0);
    std::vector<int> stack;
    std::vector<std::pair<int, int>> walk;  // command, next successor to look at
    int counter = 0;
    const auto idle = [&](int index) {
      // The range test comes first, because a successor may be size(), which has no node.
      return index < count && reached(index) &&
             !letsTimePass(m_nodes[static_cast<std::size_t>(index)].id);
    };
    std::array<int, 2> next{};
    for (int root = 0; root < count; ++root) {
      if (!idle(root) || order[static_cast<std::size_t>(root)] != kNone) continue;
      walk.push_back({root, 0});
      order[static_cast<std::size_t>(root)] = low[static_cast<std::size_t>(root)] = counter++;
      stack.push_back(root);
      onStack[static_cast<std::size_t>(root)] = 1;
      while (!walk.empty()) {
        // These are references into `walk`, and a push_back may invalidate them. The position is
        // therefore advanced before the push, and neither name is used after it in the same round.
        auto& [index, position] = walk.back();
        const int successorCount = successors(index, false, next);
        if (position < successorCount) {
          const int to = next[static_cast<std::size_t>(position++)];
          if (!idle(to)) continue;
          if (order[static_cast<std::size_t>(to)] == kNone) {
            order[static_cast<std::size_t>(to)] = low[static_cast<std::size_t>(to)] = counter++;
            stack.push_back(to);
            onStack[static_cast<std::size_t>(to)] = 1;
            walk.push_back({to, 0});
          } else if (onStack[static_cast<std::size_t>(to)]) {
            low[static_cast<std::size_t>(index)] =
                std::min(low[static_cast<std::size_t>(index)], order[static_cast<std::size_t>(to)]);
          }
          continue;
        }
        // Copied, because pop_back ends the life of the element that `index` refers to.
        const int done = index;
        walk.pop_back();
        if (!walk.empty()) {
          const int parent = walk.back().first;
          low[static_cast<std::size_t>(parent)] =
              std::min(low[static_cast<std::size_t>(parent)], low[static_cast<std::size_t>(done)]);
        }
        // A smaller `low` means the component began at an earlier command; its members stay on the
        // stack until that command is done.
        if (low[static_cast<std::size_t>(done)] != order[static_cast<std::size_t>(done)]) continue;
        std::vector<int> component;
        int member = kNone;
        do {
          member = stack.back();
          stack.pop_back();
          onStack[static_cast<std::size_t>(member)] = 0;
          component.push_back(member);
        } while (member != done);
        reportSpin(component);
      }
    }
  }

  void reportSpin(std::vector<int>& component) {
    std::array<int, 2> next{};
    // Tarjan puts a command outside any loop into a component of its own, so a single command
    // counts only if it leads to itself.
    if (component.size() == 1) {
      const int only = component.front();
      const int count = successors(only, false, next);
      if (std::find(next.begin(), next.begin() + count, only) == next.begin() + count) return;
    }
    // Has the extra slot because a successor may lie past the last command.
    std::vector<char> inLoop(m_nodes.size() + 1, 0);
    for (const int index : component) inLoop[static_cast<std::size_t>(index)] = 1;
    // A value test that leaves the loop ends it once its variable changes, in the loop or in
    // an interrupt handler: a counted loop, or a flag an interrupt sets.
    for (const int index : component) {
      const Node& node = m_nodes[static_cast<std::size_t>(index)];
      if (node.id != JumpVal && node.id != JumpNotVal) continue;
      const int count = successors(index, false, next);
      bool leaves = false;
      for (int k = 0; k < count; ++k) leaves = leaves || !inLoop[static_cast<std::size_t>(next[k])];
      // Label, IncVal of mem_1 and JumpNotVal back to the label until mem_1 is 5 is such a counted
      // loop. That the variable changes is enough; whether it ever gets the tested value is not
      // worked out.
      if (leaves && variableChanged(node.command->stringParam[2], inLoop)) return;
    }
    // Tarjan hands the commands over in stack order; sorted, the first and last give the line span
    // of the text.
    std::sort(component.begin(), component.end());
    const int first = m_nodes[static_cast<std::size_t>(component.front())].line;
    const int last = m_nodes[static_cast<std::size_t>(component.back())].line;
    report(component.front(), FindingSeverity::Warning,
           "the loop of " + linesText(first, last) +
               " passes no wait, move or input test: " + moduleWord() + " spins");
  }

  bool changes(const Node& node, std::string_view variable) const {
    return (node.id == SetVal || node.id == IncVal || node.id == DecVal) &&
           node.command->stringParam[1] == variable;
  }

  bool variableChanged(std::string_view variable, const std::vector<char>& inLoop) const {
    for (int i = 0; i < size(); ++i) {
      if (!changes(m_nodes[static_cast<std::size_t>(i)], variable)) continue;
      if (inLoop[static_cast<std::size_t>(i)]) return true;
      // A change elsewhere in the main program does not count, as it cannot run while the module
      // is caught in the loop.
      for (const Handler& handler : m_handlers)
        if (handler.reached[static_cast<std::size_t>(i)]) return true;
    }
    return false;
  }

  void checkInterruptSwitches() {
    // Three slots let the input number index the array directly; slot 0 stays unused.
    std::array<bool, 3> set{};  // by input number 1, 2
    for (const Node& node : m_nodes) {
      // Interrupt(0,L1,1,rising) has its number at parameter 2, after the label, while
      // IntEnable(0,1) has it at parameter 1.
      const int number = node.command->intParam[2];
      if (node.id == Interrupt && number >= 1 && number <= 2)
        set[static_cast<std::size_t>(number)] = true;
    }
    for (int i = 0; i < size(); ++i) {
      const Node& node = m_nodes[static_cast<std::size_t>(i)];
      if (node.id != IntEnable && node.id != IntDisable) continue;
      const int number = node.command->intParam[1];
      // A number outside 1 to 2 gets the warning as well, since no Interrupt can have marked it.
      if (number >= 1 && number <= 2 && set[static_cast<std::size_t>(number)]) continue;
      report(i, FindingSeverity::Warning,
             std::string(commandCatalogue()[node.id].name) + " of interrupt " +
                 std::to_string(number) + ", which no Interrupt command of " + moduleWord() +
                 " sets");
    }
  }

  void checkVariableTests() {
    std::vector<std::string_view> changed;  // at most the ten memory variables
    // Counts changes anywhere in the module, even on unreached lines, so a warning means that no
    // command could alter the variable.
    for (const Node& node : m_nodes) {
      if ((node.id == SetVal || node.id == IncVal || node.id == DecVal) &&
          std::find(changed.begin(), changed.end(), node.command->stringParam[1]) == changed.end())
        changed.push_back(node.command->stringParam[1]);
    }
    for (int i = 0; i < size(); ++i) {
      const Node& node = m_nodes[static_cast<std::size_t>(i)];
      if (node.id != JumpVal && node.id != JumpNotVal) continue;
      const std::string_view variable = node.command->stringParam[2];
      if (std::find(changed.begin(), changed.end(), variable) != changed.end()) continue;
      // An unset variable is 0, so the test comes down to whether the compared value is 0.
      // JumpVal(0,L1,mem_3,5) never jumps, and JumpNotVal with the same values always does.
      const bool equal = node.command->intParam[3] == 0;
      const bool jumps = node.id == JumpVal ? equal : !equal;
      report(i, FindingSeverity::Warning,
             std::string(variable) + " is never set in " + moduleWord() + ": it stays 0, so " +
                 std::string(commandCatalogue()[node.id].name) +
                 (jumps ? " always jumps" : " never jumps"));
    }
  }

  int m_module;
  std::vector<Node> m_nodes;
  std::vector<Finding>& m_findings;
  // By command index, 1 for a label that some command names as its target.
  std::vector<char> m_jumpedTo;
  std::vector<char> m_fromStart;  // reached from the program start, no interrupt served
  std::vector<char> m_reached;    // reached from the start or by an interrupt
  std::vector<Handler> m_handlers;
};

// The text is a view into the program's command table and is valid only as long as the program is.
struct MessageUse {
  int module;
  int line;
  std::uint8_t id;
  std::string_view text;
};

// Goes by the command lists alone: a SendMsg or WaitMsg counts even where no path leads to it.
void checkMessages(const std::array<std::vector<Node>, kModuleCount>& modules,
                   std::vector<Finding>& findings) {
  // Which modules send and which take each text, one bit a module.
  std::unordered_map<std::string_view, std::uint32_t> senders;
  std::unordered_map<std::string_view, std::uint32_t> takers;
  std::vector<MessageUse> sent;  // the first SendMsg of each text in each module
  std::vector<MessageUse> taken;
  for (int module = 0; module < kModuleCount; ++module) {
    // The masks have 32 bits, so kModuleCount must not exceed 32.
    const std::uint32_t bit = 1u << module;
    for (const Node& node : modules[static_cast<std::size_t>(module)]) {
      if (node.id == SendMsg) {
        std::uint32_t& mask = senders[messageOf(node)];
        if (!(mask & bit)) sent.push_back({module, node.line, node.id, messageOf(node)});
        mask |= bit;
      } else if (node.id == WaitMsg || node.id == JumpMsg) {
        takers[messageOf(node)] |= bit;
        taken.push_back({module, node.line, node.id, messageOf(node)});
      }
    }
  }
  // Each text once, at its first SendMsg in line order, for the nearest-text search.
  std::vector<const MessageUse*> distinct;
  // These pointers refer to elements of `sent`, which must not grow from here on.
  for (const MessageUse& send : sent) distinct.push_back(&send);
  std::sort(distinct.begin(), distinct.end(),
            [](const MessageUse* a, const MessageUse* b) { return a->line < b->line; });
  std::unordered_set<std::string_view> listed;
  std::erase_if(distinct,
                [&](const MessageUse* send) { return !listed.insert(send->text).second; });
  for (const MessageUse& use : taken) {
    const std::uint32_t bit = 1u << use.module;
    const auto found = senders.find(use.text);
    const std::uint32_t mask = found == senders.end() ? 0u : found->second;
    // Another module sends the text, so nothing is wrong. For module 2 the bit is 4: a mask of 5
    // includes module 0 and passes, a mask of 4 is module 2 alone.
    if (mask & ~bit) continue;
    const std::string verb = use.id == WaitMsg ? " waits for " : " tests ";
    std::string text =
        "module " + std::to_string(use.module) + verb + "message " + quoted(use.text);
    if (mask & bit) {
      text += ", which only module " + std::to_string(use.module) +
              " itself sends (a module does not receive its own messages)";
    } else {
      text += " that no module sends";
      // The nearest text another module sends; the first sent among equals.
      const MessageUse* nearest = nullptr;
      std::size_t nearestDistance = 0;
      for (const MessageUse* send : distinct) {
        // A text that only the waiting module sends would not help it, so it is not suggested.
        if (!(senders[send->text] & ~bit)) continue;
        const std::size_t distance = editDistance(send->text, use.text);
        if (!nearest || distance < nearestDistance) {
          nearest = send;
          nearestDistance = distance;
        }
      }
      if (nearest) text += " (did you mean " + quoted(nearest->text) + "?)";
    }
    findings.push_back(Finding{use.module, use.line, FindingSeverity::Warning, std::move(text)});
  }
  for (const MessageUse& send : sent) {
    const auto found = takers.find(send.text);
    // At least one other module takes the text; the sender's own WaitMsg does not count.
    if (found != takers.end() && (found->second & ~(1u << send.module))) continue;
    findings.push_back(Finding{
        send.module, send.line, FindingSeverity::Note,
        "message " + quoted(send.text) + " is sent but no other module waits for it or tests it"});
  }
}

}  // namespace

std::vector<Finding> checkProgram(const CompiledProgram& program) {
  std::array<std::vector<Node>, kModuleCount> modules;
  // The smaller of the stated count and the table's real size, so the loop cannot read past the
  // table.
  const std::uint32_t count = std::min<std::uint32_t>(
      program.commandCount, static_cast<std::uint32_t>(program.commandTable.size()));
  for (std::uint32_t i = 0; i < count; ++i) {
    const StoredCommand& command = program.commandTable[i];
    const std::int32_t module = command.intParam[0];
    // A command with a module number out of range belongs to no list and is left out of the
    // checks.
    if (module < 0 || module >= kModuleCount) continue;
    const auto id = findCommand(command.name);
    // Appended in table order, which makes index + 1 the command that runs next in the module.
    modules[static_cast<std::size_t>(module)].push_back(
        Node{id ? *id : static_cast<std::uint8_t>(Unknown), command.sourceLine, kNone, &command});
  }
  std::vector<Finding> findings;
  // Must run before the loop below, which moves the node lists away.
  checkMessages(modules, findings);
  for (int module = 0; module < kModuleCount; ++module) {
    if (modules[static_cast<std::size_t>(module)].empty()) continue;
    ModuleCheck(module, std::move(modules[static_cast<std::size_t>(module)]), findings).run();
  }
  // Stable, so findings with the same line and module keep the order in which the checks added
  // them.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.module < b.module;
  });
  return findings;
}

}  // namespace qx

// The simulated module's model against timelines computed by hand. A command costs 1 ms.

#include <string>
#include <vector>

#include "RuntimeFixture.h"

namespace {

using namespace qx::runtime;
using qx::test::RuntimeTest;

struct TimelineCase {
  const char* name;
  std::vector<std::string> program;
  std::string stimuli;
  std::vector<int> modules;
  // The simulated time to advance to, not the expected length of the program. Events due later are
  // missing from the comparison, so it has to lie past the last expected one. In
  // MovePastALimitRefusedWhileRegulating the axis is still running at 10/s when the 2000 ms are
  // over, long before its limit at 500.
  double runMs;
  std::vector<std::string> timeline;
};

void PrintTo(const TimelineCase& c, std::ostream* out) { *out << c.name; }

// RuntimeTest is already a testing::Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class Timeline : public RuntimeTest, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(Timeline, EventsFollowTheModel) {
  const TimelineCase& c = GetParam();
  start(c.program, c.modules, c.stimuli);
  m_runtime.advanceTo(ms(c.runMs));
  // The whole list is compared, so the order of events at the same time counts too: at 0.101
  // module 1's sending of BACK must come before module 0's taking of it.
  EXPECT_EQ(m_events, c.timeline);
}

INSTANTIATE_TEST_SUITE_P(
    Model, Timeline,
    ::testing::Values(
        // 0 -> 100 at 100/s and 200/s²: 0.5 s and 25 up, 0.5 s at 100/s, 0.5 s and 25 down.
        TimelineCase{
            "Trapezoid",
            {"SetVmax(0,100)", "SetAmax(0,200)", "MotorEnable(0)", "SetXdest(0,100)", "End(0)"},
            "",
            {0},
            5000,
            {"0.000 0:0 program runs", "0.003 0:4 moves from 0.000 to 100.000",
             "1.503 0:4 stands at 100.000", "1.503 0:5 program ends"}},
        // 25 at 100/s²: the peak sqrt(100 * 25) = 50 stays below Vmax; 0.5 s up, 0.5 s down.
        TimelineCase{
            "Triangle",
            {"SetVmax(0,100)", "SetAmax(0,100)", "MotorEnable(0)", "SetXmove(0,25)", "End(0)"},
            "",
            {0},
            5000,
            {"0.000 0:0 program runs", "0.003 0:4 moves from 0.000 to 25.000",
             "1.003 0:4 stands at 25.000", "1.003 0:5 program ends"}},
        // Up to 20/s in 0.4 s (4), 0.601 s at 20/s (12.02), braked in 0.4 s (4).
        TimelineCase{"SpeedThenBrake",
                     {"SetVmax(0,100)", "SetAmax(0,50)", "MotorEnable(0)", "SetVdest(0,20)",
                      "WaitTime(0,1000)", "Brake(0)", "End(0)"},
                     "",
                     {0},
                     5000,
                     {"0.000 0:0 program runs", "0.003 0:4 runs at 20.000/s from 0.000",
                      "0.004 0:5 waits for 1000 ms", "1.004 0:5 wait for 1000 ms ended",
                      "1.004 0:6 brakes from 20.000/s at 16.020", "1.404 0:6 stands at 20.020",
                      "1.404 0:7 program ends"}},
        // From 10 down to the switch at 4 at 5/s, without an acceleration: 1.2 s.
        TimelineCase{
            "Homing",
            {"SetVmax(0,100)", "MotorEnable(0)", "GoHome(0,-5)", "SetXmove(0,2)", "End(0)"},
            "module 0 start 10\nmodule 0 home 4\n",
            {0},
            5000,
            {"0.000 0:0 program runs", "0.002 0:3 homes at -5.000/s from 10.000",
             "1.202 0:3 home switch reached, position 0", "1.202 0:4 moves from 0.000 to 2.000",
             "1.222 0:4 stands at 2.000", "1.222 0:5 program ends"}},
        TimelineCase{"WaitInput",
                     {"WaitInput(0,2,on)", "WaitInput(0,2,on)", "WaitInput(0,2,off)", "End(0)"},
                     "at 0.5 module 0 input 2 on\nat 0.7s module 0 input 2 off\n",
                     {0},
                     5000,
                     {"0.000 0:0 program runs", "0.000 0:1 waits for input 2 on",
                      "0.500 0:0 input 2 on", "0.500 0:1 wait for input 2 on ended",
                      "0.501 0:3 waits for input 2 off", "0.700 0:0 input 2 off",
                      "0.700 0:3 wait for input 2 off ended", "0.700 0:4 program ends"}},
        // Module 1 takes GO at once (it arrived before its WaitMsg); module 0 waits for BACK.
        TimelineCase{
            "MessagesBetweenTwoModules",
            {"SendMsg(0,GO)", "WaitMsg(0,BACK)", "End(0)", "WaitMsg(1,GO)", "WaitTime(1,100)",
             "SendMsg(1,BACK)", "End(1)"},
            "",
            {0, 1},
            5000,
            {"0.000 0:0 program runs", "0.000 1:0 program runs", "0.000 0:1 sends message GO",
             "0.000 1:4 takes message GO", "0.001 0:2 waits for message BACK",
             "0.001 1:5 waits for 100 ms", "0.101 1:5 wait for 100 ms ended",
             "0.101 1:6 sends message BACK", "0.101 0:2 takes message BACK",
             "0.101 0:3 program ends", "0.102 1:7 program ends"}},
        // The move goes on under the interrupt and is waited for after Return.
        TimelineCase{"InterruptDuringMove",
                     {"SetVmax(0,10)", "MotorEnable(0)", "Interrupt(0,INT,1,rising)",
                      "SetXdest(0,10)", "End(0)", "Label(0,INT)", "SetOut(0,1,on)", "Return(0)"},
                     "at 500ms module 0 input 1 on\n",
                     {0},
                     5000,
                     {"0.000 0:0 program runs", "0.003 0:4 moves from 0.000 to 10.000",
                      "0.500 0:0 input 1 on", "0.500 0:4 interrupt on input 1 (rising), to line 6",
                      "0.501 0:7 output 1 on", "0.502 0:8 returns from the interrupt",
                      "1.003 0:4 stands at 10.000", "1.003 0:5 program ends"}},
        // 0.6 s of the wait remain at the edge; the handler takes 0.201 s.
        TimelineCase{
            "InterruptDuringWaitTime",
            {"Interrupt(0,INT,1,falling_rising)", "WaitTime(0,1000)", "End(0)", "Label(0,INT)",
             "WaitTime(0,200)", "Return(0)"},
            "at 0.401 module 0 input 1 on\n",
            {0},
            5000,
            {"0.000 0:0 program runs", "0.001 0:2 waits for 1000 ms", "0.401 0:0 input 1 on",
             "0.401 0:2 interrupt on input 1 (rising), to line 4", "0.402 0:5 waits for 200 ms",
             "0.602 0:5 wait for 200 ms ended", "0.602 0:6 returns from the interrupt",
             "1.202 0:2 wait for 1000 ms ended", "1.202 0:3 program ends"}},
        // A disabled interrupt is not served, and neither is an edge during another one.
        TimelineCase{
            "InterruptSwitchedOffAndBusy",
            {"Interrupt(0,INT,1,rising)", "IntDisable(0,1)", "WaitTime(0,1000)", "IntEnable(0,1)",
             "WaitTime(0,1000)", "End(0)", "Label(0,INT)", "WaitTime(0,500)", "Return(0)"},
            "at 0.5 module 0 input 1 on\nat 0.6 module 0 input 1 off\n"
            "at 1.5 module 0 input 1 on\nat 1.6 module 0 input 1 off\n"
            "at 1.7 module 0 input 1 on\n",
            {0},
            5000,
            {"0.000 0:0 program runs", "0.002 0:3 waits for 1000 ms", "0.500 0:0 input 1 on",
             "0.600 0:0 input 1 off", "1.002 0:3 wait for 1000 ms ended",
             "1.003 0:5 waits for 1000 ms", "1.500 0:0 input 1 on",
             "1.500 0:5 interrupt on input 1 (rising), to line 7", "1.501 0:8 waits for 500 ms",
             "1.600 0:0 input 1 off", "1.700 0:0 input 1 on", "2.001 0:8 wait for 500 ms ended",
             "2.001 0:9 returns from the interrupt", "2.504 0:5 wait for 1000 ms ended",
             "2.504 0:6 program ends"}},
        TimelineCase{"MoveWithTheMotorDisabled",
                     {"SetVmax(0,10)", "SetXdest(0,5)", "MotorEnable(0)", "MotorDisable(0)",
                      "SetXmove(0,5)", "End(0)"},
                     "",
                     {0},
                     5000,
                     {"0.000 0:0 program runs",
                      "0.001 0:2 warning: the motor is disabled, the axis does not move",
                      "0.004 0:5 warning: the motor is disabled, the axis does not move",
                      "0.005 0:6 program ends"}},
        TimelineCase{
            "MoveWithoutSpeedOrPastALimit",
            {"MotorEnable(0)", "SetXdest(0,5)", "SetVmax(0,10)", "SetXdest(0,50)", "SetVdest(0,10)",
             "End(0)"},
            "module 0 limits -1 20\n",
            {0},
            5000,
            {"0.000 0:0 program runs", "0.001 0:2 warning: no speed set, the axis does not move",
             "0.003 0:4 warning: target 50.000 lies past a travel limit, the axis does "
             "not move",
             "0.004 0:5 runs at 10.000/s from 0.000", "0.005 0:6 program ends",
             "2.004 0:5 warning: travel limit reached at 20.000", "2.004 0:5 stands at 20.000"}},
        // SetVdest at 0.003 reaches 50/s at 0.503 (12.5 up); at 10.004 the axis is at
        // 50 * 10.001 - 12.5 = 487.55 and brakes 0.5 s over 12.5 to 500.05. The handler outlasts
        // the brake: after Return the axis stands where the brake ended.
        TimelineCase{
            "ReturnAfterABrakeTheHandlerOutlasts",
            {"SetAmax(0,100)", "MotorEnable(0)", "Interrupt(0,INT,1,rising)", "SetVdest(0,50)",
             "WaitTime(0,10000)", "Brake(0)", "End(0)", "Label(0,INT)", "WaitTime(0,1000)",
             "Return(0)"},
            "at 10.2 module 0 input 1 on\n",
            {0},
            20000,
            {"0.000 0:0 program runs", "0.003 0:4 runs at 50.000/s from 0.000",
             "0.004 0:5 waits for 10000 ms", "10.004 0:5 wait for 10000 ms ended",
             "10.004 0:6 brakes from 50.000/s at 487.550", "10.200 0:0 input 1 on",
             "10.200 0:6 interrupt on input 1 (rising), to line 8", "10.201 0:9 waits for 1000 ms",
             "10.504 0:6 stands at 500.050", "11.201 0:9 wait for 1000 ms ended",
             "11.201 0:10 returns from the interrupt", "11.202 0:7 program ends"}},
        // 100/s from 0.003 to 1.005 (50 + 0.2), then Vmax 50: 0.5 s down to 50/s (37.5), 9 s
        // at 50/s (450), 0.5 s down to a stand (12.5): 10 s.
        TimelineCase{"MoveStartingAboveALoweredVmax",
                     {"SetVmax(0,100)", "SetAmax(0,100)", "MotorEnable(0)", "SetVdest(0,100)",
                      "WaitTime(0,1000)", "SetVmax(0,50)", "SetXmove(0,500)", "End(0)"},
                     "",
                     {0},
                     20000,
                     {"0.000 0:0 program runs", "0.003 0:4 runs at 100.000/s from 0.000",
                      "0.004 0:5 waits for 1000 ms", "1.004 0:5 wait for 1000 ms ended",
                      "1.005 0:7 moves from 50.200 to 550.200", "11.005 0:7 stands at 550.200",
                      "11.005 0:8 program ends"}},
        // The regulation goes on at 10/s; the refused move leaves nothing to wait for.
        TimelineCase{"MovePastALimitRefusedWhileRegulating",
                     {"SetVmax(0,100)", "MotorEnable(0)", "SetVdest(0,10)", "WaitTime(0,1000)",
                      "SetXdest(0,600)", "SetOut(0,1,on)", "End(0)"},
                     "module 0 limits -10 500\n",
                     {0},
                     2000,
                     {"0.000 0:0 program runs", "0.002 0:3 runs at 10.000/s from 0.000",
                      "0.003 0:4 waits for 1000 ms", "1.003 0:4 wait for 1000 ms ended",
                      "1.003 0:5 warning: target 600.000 lies past a travel limit, the axis does "
                      "not move",
                      "1.004 0:6 output 1 on", "1.005 0:7 program ends"}},
        // At 1.002 the axis runs at -50/s at -50.05, on the switch (active at and below 0).
        TimelineCase{
            "HomingOnTheSwitchWhileMoving",
            {"MotorEnable(0)", "SetVdest(0,-50)", "WaitTime(0,1000)", "GoHome(0,-20)", "End(0)"},
            "",
            {0},
            30000,
            {"0.000 0:0 program runs", "0.001 0:2 runs at -50.000/s from 0.000",
             "0.002 0:3 waits for 1000 ms", "1.002 0:3 wait for 1000 ms ended",
             "1.002 0:4 home switch reached, position 0", "1.003 0:5 program ends"}},
        TimelineCase{
            "HomingAwayFromTheSwitch",
            {"SetVmax(0,100)", "MotorEnable(0)", "GoHome(0,20)", "SetXdest(0,5)", "End(0)"},
            "module 0 start 40\nmodule 0 limits -10 500\n",
            {0},
            30000,
            {"0.000 0:0 program runs",
             "0.002 0:3 warning: homing at 20.000/s runs away from the home switch, the "
             "axis does not move",
             "0.002 0:3 program ends"}},
        // The switch lies past the low limit: 50 at 20/s, 2.5 s.
        TimelineCase{
            "HomingStoppedAtALimit",
            {"SetVmax(0,100)", "MotorEnable(0)", "GoHome(0,-20)", "SetXdest(0,5)", "End(0)"},
            "module 0 start 40\nmodule 0 home -20\nmodule 0 limits -10 500\n",
            {0},
            30000,
            {"0.000 0:0 program runs", "0.002 0:3 homes at -20.000/s from 40.000",
             "2.502 0:3 warning: travel limit reached at -10.000", "2.502 0:3 stands at -10.000",
             "2.502 0:3 warning: the home switch was not reached", "2.502 0:3 program ends"}},
        // 10 at 10/s: home at 1.003, while the handler waits.
        TimelineCase{"HomingEndsInsideAHandler",
                     {"SetVmax(0,100)", "MotorEnable(0)", "Interrupt(0,INT,1,rising)",
                      "GoHome(0,-10)", "End(0)", "Label(0,INT)", "WaitTime(0,2000)", "Return(0)"},
                     "module 0 start 10\nat 0.5 module 0 input 1 on\n",
                     {0},
                     5000,
                     {"0.000 0:0 program runs", "0.003 0:4 homes at -10.000/s from 10.000",
                      "0.500 0:0 input 1 on", "0.500 0:4 interrupt on input 1 (rising), to line 6",
                      "0.501 0:7 waits for 2000 ms", "1.003 0:4 home switch reached, position 0",
                      "2.501 0:7 wait for 2000 ms ended", "2.501 0:8 returns from the interrupt",
                      "2.502 0:5 program ends"}},
        TimelineCase{"WaitInputMetInsideAHandler",
                     {"Interrupt(0,INT,1,rising)", "WaitInput(0,2,on)", "End(0)", "Label(0,INT)",
                      "WaitTime(0,500)", "Return(0)"},
                     "at 0.2 module 0 input 1 on\nat 0.4 module 0 input 2 on\n",
                     {0},
                     5000,
                     {"0.000 0:0 program runs", "0.001 0:2 waits for input 2 on",
                      "0.200 0:0 input 1 on", "0.200 0:2 interrupt on input 1 (rising), to line 4",
                      "0.201 0:5 waits for 500 ms", "0.400 0:0 input 2 on",
                      "0.701 0:5 wait for 500 ms ended", "0.701 0:6 returns from the interrupt",
                      "0.701 0:2 wait for input 2 on ended", "0.702 0:3 program ends"}},
        TimelineCase{"RunsOffItsLastRecord",
                     {"SetOut(0,2,on)", "Return(0)"},
                     "",
                     {0},
                     5000,
                     {"0.000 0:0 program runs", "0.000 0:1 output 2 on",
                      "0.001 0:2 warning: Return outside an interrupt, ignored",
                      "0.002 0:2 program ends after its last record"}}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) {
      // The case name becomes part of the test's name, so it must be unique in the suite and made
      // of letters and digits only.
      return std::string(info.param.name);
    });

// Positions at the corners of the two profiles.
struct Corner {
  // Time on the runtime's clock, not since the start of the move: both moves begin at 3 ms, after
  // three commands. Corners of one profile must be in rising order, because the clock only goes
  // forward.
  double ms;
  double position;
  // Signed like the direction of travel, so it is negative while the position falls.
  double speed;
};

TEST_F(RuntimeTest, TrapezoidAndTriangleCorners) {
  struct Profile {
    std::vector<std::string> program;
    std::vector<Corner> corners;
  };
  // At 253 ms the first axis has accelerated for 0.25 s at 200/s²: speed 50, position 0.5 * 200 *
  // 0.0625 = 6.25. At 753 ms the second has braked for 0.25 s from -50/s at -12.5: it has covered
  // 12.5 - 3.125 = 9.375 more and is at -21.875, at -25/s.
  const std::vector<Profile> profiles = {
      {{"SetVmax(0,100)", "SetAmax(0,200)", "MotorEnable(0)", "SetXdest(0,100)", "End(0)"},
       {{3, 0, 0},
        {253, 6.25, 50},
        {503, 25, 100},
        {1003, 75, 100},
        {1503, 100, 0},
        {3000, 100, 0}}},
      {{"SetVmax(0,100)", "SetAmax(0,100)", "MotorEnable(0)", "SetXmove(0,-25)", "End(0)"},
       {{3, 0, 0}, {503, -12.5, -50}, {753, -21.875, -25}, {1003, -25, 0}}},
  };
  for (const Profile& profile : profiles) {
    // The second profile needs its clock and axis back at 0. A new runtime has no event sink and
    // no program either; start() sets both again.
    m_runtime = Runtime();
    start(profile.program, {0});
    for (const Corner& corner : profile.corners) {
      // Each call goes on from the previous corner, so the move is also checked for being advanced
      // in pieces.
      m_runtime.advanceTo(ms(corner.ms));
      EXPECT_NEAR(m_runtime.position(0), corner.position, 1e-6) << corner.ms << " ms";
      EXPECT_NEAR(m_runtime.speed(0), corner.speed, 1e-6) << corner.ms << " ms";
    }
  }
}

// Which lines run, in order, for each kind of jump; memory saturates at 0 and 999999.
TEST_F(RuntimeTest, EachJumpGoesWhereItsConditionSays) {
  // An End stands behind the jumps at 1, 8, 12, 16, 21 and 26, so one that is wrongly not taken
  // cuts the list of lines short. The jumps at 11 and 15 must fall through, and the line after
  // each goes to the same label on a condition that holds. Were the jump at 19 taken, it would go
  // back to 18 and repeat.
  start({"Jump(0,A)",                  // 1
         "End(0)",                     // 2
         "Label(0,A)",                 // 3
         "SetVal(0,mem_1,2)",          // 4
         "Label(0,B)",                 // 5
         "DecVal(0,mem_1)",            // 6
         "JumpNotVal(0,B,mem_1,0)",    // 7: taken once, with 1
         "JumpVal(0,C,mem_1,0)",       // 8
         "End(0)",                     // 9
         "Label(0,C)",                 // 10
         "JumpInput(0,D,1,on)",        // 11: input 1 is off
         "JumpInput(0,D,1,off)",       // 12
         "End(0)",                     // 13
         "Label(0,D)",                 // 14
         "JumpMsg(0,E,N)",             // 15: no N came
         "JumpMsg(0,E,M)",             // 16: the M module 1 sent
         "End(0)",                     // 17
         "Label(0,E)",                 // 18
         "JumpMsg(0,E,M)",             // 19: that M is taken
         "DecVal(0,mem_2)",            // 20: 0 stays 0
         "JumpVal(0,F,mem_2,0)",       // 21
         "End(0)",                     // 22
         "Label(0,F)",                 // 23
         "SetVal(0,mem_3,999999)",     // 24
         "IncVal(0,mem_3)",            // 25: 999999 stays 999999
         "JumpVal(0,G,mem_3,999999)",  // 26
         "End(0)",                     // 27
         "Label(0,G)",                 // 28
         "End(0)",                     // 29
         "SendMsg(1,M)",               // 30
         "End(1)"},                    // 31
        {1});
  m_runtime.advanceTo(ms(10));
  m_runtime.run(0);
  std::vector<int> lines;
  // The bound of 100 stops a jump that loops for ever; the expected list has 26 entries.
  while (m_runtime.status(0).state == ProgramState::Running && lines.size() < 100) {
    ASSERT_TRUE(m_runtime.step());
    // After a step the status names the line just executed. The line is stored before the state is
    // looked at again, so the final End at 29 is still in the list.
    lines.push_back(m_runtime.status(0).line);
  }
  EXPECT_EQ(lines, (std::vector<int>{1,  3,  4,  5,  6,  7,  5,  6,  7,  8,  10, 11, 12,
                                     14, 15, 16, 18, 19, 20, 21, 23, 24, 25, 26, 28, 29}));
  // The jump at 26 compares inside the program; this reads the same memory from outside.
  EXPECT_EQ(m_runtime.status(0).memory[3], 999999);
}

// A loop without a wait advances the clock one command time a command and never hangs.
TEST_F(RuntimeTest, LoopWithoutWaitsAdvancesTheClock) {
  start({"Label(0,A)", "Jump(0,A)"}, {0});
  // The program never ends or waits, so the target time alone must bring advanceTo back.
  EXPECT_EQ(m_runtime.advanceTo(ms(1000)), AdvanceResult::Reached);
  EXPECT_EQ(m_runtime.now(), ms(1000));
  // A command due exactly at the target time still runs, which makes 1001 commands and not 1000.
  EXPECT_EQ(m_runtime.executedCommands(), 1001u);  // at 0, 1, ... 1000 ms
}

// A program for modules 0 and 1, and the point at which nothing can wake it any more. Where module
// 1 has no line of its own it is started all the same, and it must not keep the stall from being
// found.
struct StallCase {
  const char* name;
  std::vector<std::string> program;
  std::string stimuli;
  // The moment the last module still at work begins a wait in vain. In AnInputNoStimulusSwitches
  // this is 300, when module 0's WaitTime is over, though module 1 has been waiting since 0.
  double stallMs;  // < 0: no stall
  // One event for each module that waits in vain, with the line it waits on.
  std::vector<std::string> stalls;
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class Stall : public RuntimeTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(Stall, IsFoundWhereEveryRunningModuleWaitsInVain) {
  const StallCase& c = GetParam();
  start(c.program, {0, 1}, c.stimuli);
  // One minute is the upper bound. On a stall advanceTo returns early and leaves the clock at the
  // stall, which the check of now() relies on.
  const AdvanceResult result = m_runtime.advanceTo(ms(60000));
  EXPECT_EQ(result, c.stallMs < 0 ? AdvanceResult::Reached : AdvanceResult::Stalled);
  EXPECT_EQ(m_runtime.now(), ms(c.stallMs < 0 ? 60000 : c.stallMs));
  std::vector<std::string> stalls;
  for (const std::string& event : m_events) {
    // Keeps only the stall reports, so a case need not list its waits and input changes.
    if (event.find("stalled") != std::string::npos) stalls.push_back(event);
  }
  EXPECT_EQ(stalls, c.stalls);
}

// In AnInputNoStimulusSwitches input 1 is on only from 0.1 to 0.2, and the wait for it starts at
// 0.3: a past change does not count. In AnInterruptMaySendTheMessage both modules wait for each
// other, yet a rising edge is due at 10 s. Its handler sends GO, module 1 takes it and answers X,
// and that frees module 0, so no stall may be reported while such an edge can come.
INSTANTIATE_TEST_SUITE_P(
    Model, Stall,
    ::testing::Values(
        StallCase{"TwoModulesWaitForEachOther",
                  {"WaitMsg(0,A)", "SendMsg(0,B)", "WaitMsg(1,B)", "SendMsg(1,A)"},
                  "",
                  0,
                  {"0.000 0:1 stalled: waits for message A, which can no longer come",
                   "0.000 1:3 stalled: waits for message B, which can no longer come"}},
        StallCase{"AnInputNoStimulusSwitches",
                  {"WaitTime(0,300)", "WaitInput(0,1,on)", "WaitMsg(1,GO)", "End(1)"},
                  "at 0.1 module 0 input 1 on\nat 0.2 module 0 input 1 off\n",
                  300,
                  {"0.300 0:2 stalled: waits for input 1 on, which can no longer come",
                   "0.300 1:3 stalled: waits for message GO, which can no longer come"}},
        StallCase{"AStimulusToComeIsNoStall",
                  {"WaitInput(0,1,on)", "SendMsg(0,GO)", "WaitMsg(1,GO)", "End(1)"},
                  "at 30 module 0 input 1 on\n",
                  -1,
                  {}},
        // Input 1 is off and the stimulus only ever sets it off: no edge will come.
        StallCase{"AStimulusThatNeverChangesTheInput",
                  {"Interrupt(0,I,1,rising)", "WaitMsg(0,GO)", "End(0)", "Label(0,I)",
                   "SendMsg(0,GO)", "Return(0)"},
                  "at 1 every 1 module 0 input 1 off\n",
                  1,
                  {"0.001 0:2 stalled: waits for message GO, which can no longer come"}},
        // Input 1 goes on once and never off: a falling edge will not come.
        StallCase{"AnEdgeThatNeverComes",
                  {"Interrupt(0,I,1,falling)", "WaitMsg(0,GO)", "End(0)", "Label(0,I)",
                   "SendMsg(0,GO)", "Return(0)"},
                  "at 1 module 0 input 1 on\n",
                  1,
                  {"0.001 0:2 stalled: waits for message GO, which can no longer come"}},
        StallCase{"AnInterruptMaySendTheMessage",
                  {"Interrupt(0,I,2,rising)", "WaitMsg(0,X)", "Label(0,I)", "SendMsg(0,GO)",
                   "Return(0)", "WaitMsg(1,GO)", "SendMsg(1,X)"},
                  "at 10 every 20 module 0 input 2 on\nat 20 every 20 module 0 input 2 off\n",
                  -1,
                  {}}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

// Pause brakes the axis and holds a wait; run resumes both; stop rewinds.
TEST_F(RuntimeTest, PauseRunAndStop) {
  start({"SetVmax(0,10)", "SetAmax(0,100)", "MotorEnable(0)", "SetXdest(0,10)", "WaitTime(0,1000)",
         "End(0)"},
        {0});
  m_runtime.advanceTo(ms(503));  // 0.1 s up (0.5), then 0.4 s at 10/s: at 4.5
  m_runtime.pause(0);
  // The pause brakes at 100/s² from 10/s, so the axis stands at 2.000 even though its target is
  // still 5 away.
  m_runtime.advanceTo(ms(2000));
  EXPECT_NEAR(m_runtime.position(0), 5.0, 1e-6);  // braked in 0.1 s over 0.5
  // The move starts again from a stand towards its old target of 10, and is complete at 2.600.
  m_runtime.run(0);
  m_runtime.advanceTo(ms(2700));  // 0.1 s up (0.5), 0.4 s (4), 0.1 s down (0.5)
  EXPECT_NEAR(m_runtime.position(0), 10.0, 1e-9);
  // The WaitTime after the move began at 2.600, so it has run for 0.1 s of its second.
  EXPECT_EQ(m_runtime.status(0).activity, Activity::WaitTime);
  // Stopping in the middle of the wait shows that the next run does not take it up again.
  m_runtime.stop(0);
  EXPECT_EQ(m_runtime.status(0).state, ProgramState::Stopped);
  m_runtime.run(0);
  ASSERT_TRUE(m_runtime.step());
  EXPECT_EQ(m_runtime.status(0).line, 1);
}

// Pause and run give back what the pause took from the axis: nothing after a brake (it ended
// standing), the speed regulation of a SetVdest. SetVdest at 0.003 reaches 50/s at 0.503 (12.5).
TEST_F(RuntimeTest, PauseAndRunDuringABrakeAndDuringASpeedRegulation) {
  // With 4 ms for the first four commands, the wait lasts from 0.004 to 6.004 and the brake then
  // starts at once. Both halves of the test use this program, one paused after 6.004 and one
  // before.
  const std::vector<std::string> program = {"SetVmax(0,100)", "SetAmax(0,100)",   "MotorEnable(0)",
                                            "SetVdest(0,50)", "WaitTime(0,6000)", "Brake(0)",
                                            "End(0)"};
  // The brake from 6.004 at 50 * 6.001 - 12.5 = 287.55 ends at 6.504 at 300.05.
  start(program, {0});
  m_runtime.advanceTo(ms(6200));
  // The pause comes 0.196 s into a brake of 0.5 s. The axis is slowing down already, so the pause
  // must not change where it stops: 287.55 + 12.5 = 300.05.
  m_runtime.pause(0);
  m_runtime.advanceTo(ms(7000));
  m_runtime.run(0);
  m_runtime.advanceTo(ms(20000));
  EXPECT_NEAR(m_runtime.position(0), 300.05, 1e-6);
  EXPECT_EQ(m_runtime.speed(0), 0.0);
  // The interrupted brake counts as done, so the program goes on to its End.
  EXPECT_EQ(m_runtime.status(0).state, ProgramState::Ended);

  // Paused at 2.000 (87.35), braked 0.5 s to 99.85; run at 3.000: 0.5 s up (12.5) to 112.35 at
  // 3.5, then 50/s: 187.55 at 5.004, one second (50) short of the run without the pause.
  m_runtime = Runtime();
  // The events belong to the fixture, not to the runtime, so the first run's lines would otherwise
  // stay in front of the second's.
  m_events.clear();
  start(program, {0});
  m_runtime.advanceTo(ms(2000));
  m_runtime.pause(0);
  m_runtime.advanceTo(ms(3000));
  EXPECT_NEAR(m_runtime.position(0), 99.85, 1e-6);
  // The axis stands from 2.500 on: the pause has ended the speed regulation, not merely held it at
  // some lower speed.
  EXPECT_EQ(m_runtime.speed(0), 0.0);
  m_runtime.run(0);
  // From 3.5 to 5.004 there are 1.504 s at 50/s, which is 75.2, and 112.35 + 75.2 = 187.55.
  m_runtime.advanceTo(ms(5004));
  EXPECT_NEAR(m_runtime.position(0), 187.55, 1e-6);
  EXPECT_NEAR(m_runtime.speed(0), 50.0, 1e-9);
  EXPECT_EQ(m_runtime.status(0).activity, Activity::WaitTime);
  EXPECT_EQ(std::vector<std::string>(m_events.end() - 3, m_events.end()),
            (std::vector<std::string>{"2.500 0:0 stands at 99.850", "3.000 0:5 program runs",
                                      "3.000 0:4 runs at 50.000/s from 99.850"}));
}

// Jog and home as the bus gives them, outside the program; the host sees every message.
TEST_F(RuntimeTest, JogAndHomeOutsideTheProgram) {
  start({"SetVmax(0,10)", "MotorEnable(0)", "SendMsg(0,HI)", "End(0)"}, {0});
  // The program is over at 3 ms. Its speed of 10/s and the enabled motor outlast its End, and the
  // jogs and the homing below use them.
  m_runtime.advanceTo(ms(10));
  // The argument is a distance from the present position, not a target: 5 at 10/s takes 0.5 s,
  // from 0.010 to 0.510, and the -2 below leads from 5 to 3.
  m_runtime.jog(0, 5.0);
  m_runtime.advanceTo(ms(1000));
  EXPECT_NEAR(m_runtime.position(0), 5.0, 1e-9);
  m_runtime.jog(0, -2.0);
  m_runtime.advanceTo(ms(2000));
  // No stimulus places the home switch, so it is at 0. The homing runs towards it at the program's
  // speed: 3 at 10/s takes 0.3 s.
  m_runtime.home(0);
  m_runtime.advanceTo(ms(3000));
  EXPECT_EQ(m_runtime.position(0), 0.0);
  EXPECT_EQ(m_events, (std::vector<std::string>{
                          "0.000 0:0 program runs", "0.002 0:3 sends message HI",
                          "0.003 0:4 program ends", "0.010 0:0 jogs from 0.000 to 5.000",
                          "0.510 0:0 stands at 5.000", "1.000 0:0 jogs from 5.000 to 3.000",
                          "1.200 0:0 stands at 3.000", "2.000 0:0 homes at -10.000/s from 3.000",
                          "2.300 0:0 home switch reached, position 0"}));
}

// A bus's module answers jog and home at the operation limits until its program has enabled the
// motor with a speed set; then at the program's own. Without operation limits they are refused.
TEST_F(RuntimeTest, OperationLimitsMoveTheAxisUntilTheProgramSetsItsOwn) {
  struct Case {
    const char* name;
    // A speed of 0 stands for no operation limits; jog and home then leave the axis where it is.
    double operationSpeed;
    std::vector<std::string> program;
    double jogged;  // 100 ms into a jog of 5
    double homed;   // 100 ms into a homing from 5
  };
  // At the operation speed of 20/s, 100 ms move the axis by 2, so it is at 2 in the jog and at 3
  // in the homing from 5. At the program's 10/s it is 1 and 4. The third case shows that SetVmax
  // alone does not switch over: the motor must be enabled as well.
  const std::vector<Case> cases = {
      {"no operation limits, no program", 0.0, {"End(0)"}, 0.0, 0.0},
      {"no program", 20.0, {"End(0)"}, 2.0, 3.0},
      {"a speed without the motor", 20.0, {"SetVmax(0,10)"}, 2.0, 3.0},
      {"the program's own", 20.0, {"SetVmax(0,10)", "MotorEnable(0)"}, 1.0, 4.0},
  };
  for (const Case& c : cases) {
    // Operation limits are given when a runtime is made, so each case needs a new one, which also
    // puts the axis back at 0.
    m_runtime = Runtime({.operationLimits = {0.0, c.operationSpeed, 0.0}});
    start(c.program, {0});
    // Each of these programs has at most two commands and is over before the first jog.
    m_runtime.advanceTo(ms(10));
    m_runtime.jog(0, 5.0);
    m_runtime.advanceTo(ms(110));
    EXPECT_NEAR(m_runtime.position(0), c.jogged, 1e-9) << c.name;
    m_runtime.advanceTo(ms(1000));
    // Brings the axis to 5 whatever the first jog did. Where it was carried out the axis is there
    // already, and nothing is left to travel; where jogs are refused this one is refused too, the
    // axis stays at 0, and the homing is expected to show 0.
    m_runtime.jog(0, 5.0 - m_runtime.position(0));
    m_runtime.advanceTo(ms(2000));
    m_runtime.home(0);
    m_runtime.advanceTo(ms(2100));
    EXPECT_NEAR(m_runtime.position(0), c.homed, 1e-9) << c.name;
  }
}

// The same program and stimuli give the same run, event for event.
TEST_F(RuntimeTest, RunsAreDeterministic) {
  // Moves, messages and an interrupt on both edges overlap in endless loops. Accelerating to full
  // speed takes 33.3 / 71 = 0.46901... s, which is no whole number of microseconds, so the
  // rounding of times has to repeat as well.
  const std::vector<std::string> program = {
      "SetVmax(0,33.3)", "SetAmax(0,71)",    "MotorEnable(0)", "Interrupt(0,I,1,falling_rising)",
      "Label(0,L)",      "SetXmove(0,17.7)", "SendMsg(0,A)",   "SetXmove(0,-9.1)",
      "Jump(0,L)",       "Label(0,I)",       "SendMsg(0,B)",   "Return(0)",
      "Label(1,L)",      "WaitMsg(1,A)",     "WaitMsg(1,B)",   "Jump(1,L)"};
  // Input 1 goes on at 0.3, 1.07, 1.84 and so on and off 0.2 s later each time, so the edges fall
  // at changing points of the moves.
  const std::string stimuli =
      "at 0.3 every 0.77 module 0 input 1 on\nat 0.5 every 0.77 module 0 input 1 off\n";
  start(program, {0, 1}, stimuli);
  m_runtime.advanceTo(ms(60000));
  const std::vector<std::string> first = m_events;
  // Two empty or very short lists would be equal without proving anything.
  ASSERT_GT(first.size(), 100u);
  m_events.clear();
  // Both the list and the runtime must start afresh: a clock that ran on from 60 s would put other
  // times on every line.
  m_runtime = Runtime();
  start(program, {0, 1}, stimuli);
  m_runtime.advanceTo(ms(60000));
  EXPECT_EQ(m_events, first);
}

}  // namespace

#pragma once

// The largest program written as a machine would run it: 16 016 lines, sixteen modules of 1000
// commands each, every command kind, every label jumped to, every message waited for by the
// next module, moves only with the motor enabled and a speed set, loops that wait, and an
// interrupt handler that returns. The program checker finds nothing in it.

#include <string>
#include <vector>

namespace qx::test {

inline std::string wellFormedCommand(int module, int index) {
  const std::string m = std::to_string(module);
  const std::string own = "S" + std::to_string(module);
  const std::string previous = "S" + std::to_string((module + 15) % 16);
  static const char* const kHead[] = {
      "CfgDriver(%,16)",         "CfgPower(%,80)",      "SetVmin(%,0.5)",
      "SetVmax(%,speed)",        "SetAmax(%,2500.25)",  "MotorEnable(%)",
      "Interrupt(%,I,1,rising)", "SetVal(%,counter,0)", "GoHome(%,-10)"};
  static const char* const kTail[] = {"JumpVal(%,DONE,counter,500)",
                                      "Jump(%,K0)",
                                      "Label(%,DONE)",
                                      "SetVdest(%,-120)",
                                      "WaitInput(%,1,off)",
                                      "Brake(%)",
                                      "MotorDisable(%)",
                                      "End(%)",
                                      "Label(%,I)",
                                      "SetOut(%,2,on)",
                                      "Return(%)"};
  constexpr int kHeadSize = 9;
  constexpr int kBlockSize = 10;
  constexpr int kBlocks = 98;
  std::string form;
  if (index < kHeadSize) {
    form = kHead[index];
  } else if (index < kHeadSize + kBlocks * kBlockSize) {
    const int block = (index - kHeadSize) / kBlockSize;
    const std::string next = "K" + std::to_string((block + 1) % kBlocks);
    switch ((index - kHeadSize) % kBlockSize) {
      case 0:
        form = "Label(%,K" + std::to_string(block) + ")";
        break;
      case 1:
        form = "SetXmove(%,10.5)  % forward";
        break;
      case 2:
        form = "WaitTime(%,delay)";
        break;
      case 3:
        form = "SetOut(%,1,on)";
        break;
      case 4:
        form = "IncVal(%,counter)";
        break;
      case 5:
        form = "SendMsg(%," + own + ")";
        break;
      case 6:
        form = "WaitMsg(%," + previous + ")";
        break;
      case 7:
        form = "JumpInput(%," + next + ",2,on)";
        break;
      case 8:
        form = "SetXdest(%,123456.5)";
        break;
      default:
        form = "JumpMsg(%," + next + "," + previous + ")";
        break;
    }
  } else {
    form = kTail[index - kHeadSize - kBlocks * kBlockSize];
  }
  // The module address stands after the opening parenthesis.
  const std::size_t address = form.find("(%");
  return form.replace(address + 1, 1, m);
}

inline std::vector<std::string> wellFormedLargestProgram() {
  std::vector<std::string> lines = {"% largest program, as a machine runs it", "#speed=1200.5",
                                    "#delay=250*4", "#counter=mem_9"};
  while (lines.size() < 16) lines.push_back("% filler comment line");
  for (int index = 0; index < 1000; ++index)
    for (int module = 0; module < 16; ++module) lines.push_back(wellFormedCommand(module, index));
  return lines;
}

}  // namespace qx::test

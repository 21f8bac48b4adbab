// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the steps of one exposure-sheet operation in a process of its own,
// for the power-cut test to record (power_cut/recorder.cpp):
//   sheet_child FOLDER STEPS
// STEPS holds the steps as a journal lists them. Exits 0 when they ran.
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <vector>

#include "frames/sheet.h"
#include "frames/sheet_journal.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sheet_child FOLDER STEPS\n");
    return 2;
  }
  try {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<kestrin::SheetStep> steps;
    for (const kestrin::journal::Step& line : kestrin::journal::Parse(text.str()).steps) {
      steps.push_back(line.step);
    }
    kestrin::RunSheetSteps(argv[1], steps);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

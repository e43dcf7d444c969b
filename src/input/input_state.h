// The input subsystem's program-wide state, one part per module: the key
// reader, the command stack, the prompted reads and the display files.
// Reached only through Input(); all of it is zero at program start and
// after Reset.
#pragma once

#include "input/command_stack.h"
#include "input/display_files.h"
#include "input/key_reader.h"
#include "input/prompted_reads.h"

namespace qv {

struct InputState {
  KeyInputState Keys;             // key_reader.h
  CommandStackState Commands;     // command_stack.h
  PromptReadState PromptRead;     // prompted_reads.h
  DisplayFileState DisplayFiles;  // display_files.h

  void Reset() {
    Keys.Reset();
    Commands.Reset();
    PromptRead.Reset();
    DisplayFiles.Reset();
  }
};

InputState& Input();

}  // namespace qv

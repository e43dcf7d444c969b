// The console in force, and the headless one that stands in until the
// program or a test installs another.
#include "platform/console_headless.h"

namespace qv::platform {
namespace {

struct ConsoleSlot {
  Console* current = nullptr;  // nullptr: the headless console
};

ConsoleSlot& Slot() {
  static ConsoleSlot slot;
  return slot;
}

HeadlessConsole& DefaultConsole() {
  static HeadlessConsole console;
  return console;
}

}  // namespace

Console& CurrentConsole() {
  Console* c = Slot().current;
  return c != nullptr ? *c : DefaultConsole();
}

Console* SetConsole(Console* console) {
  Console* previous = Slot().current;
  Slot().current = console;
  return previous;
}

}  // namespace qv::platform

/*
 * Connects the prompt text, the display files, the sysop window and start-up to the framework's
 * functions by filling their hooks.
 */
#include "visit/framework_hooks.h"

#include <string>

#include "input/qvdisplay.h"
#include "output/display_state.h"
#include "output/qvtext.h"
#include "sysop/syswin.h"
#include "visit/door_state.h"
#include "visit/qvframework.h"
#include "visit/qvlang.h"
#include "visit/qvpassword.h"

namespace qv {

void InstallFrameworkHooks() {
  QvTextHooks& text = QvText().Hooks;
  text.LangPathProc = LangPath;
  text.DumpPromptProc = DumpPrompt;
  // The lambdas look at DisplayFiles() when the hook is called, not now, so they follow later
  // changes of its values.
  text.DisplayPathProc = [] { return DisplayFiles().ConfDisplayPath; };

  DisplaySources& sources = Display().Sources;
  sources.PartName = PartName;
  sources.AllowAtLogoff = [] { return DisplayFiles().AllowAtLogoff; };
  sources.DisallowPrevious = [] { DisplayFiles().AllowPrevious = false; };

  SysWin().LastDispFile = [] { return DisplayFiles().LastDispFile; };
  DoorStub().Hooks.EncryptUserPassword = EncryptUserPassword;
}

}  // namespace qv

/*
 * Checks that a chosen program answers as a UCI engine before storing its path and name in the
 * settings and showing the name on the session; the stored name is only reported back while a path
 * is stored too.
 */
#include "engine/engine_choice.h"

#include "core/session.h"
#include "core/session_guards.h"
#include "core/settings.h"
#include "engine/engine_link.h"
#include "platform/paths.h"

namespace vbm {
namespace {

constexpr const char* kEnginePathKey = "EnginePath";
constexpr const char* kEngineNameKey = "EngineName";

}  // namespace

std::string RememberedEngineName() {
  if (ReadSetting(kEnginePathKey, "").empty()) return {};
  return ReadSetting(kEngineNameKey, "");
}

std::string NotAnEngineMessage(const std::string& path, std::chrono::milliseconds answerTime) {
  // The cast truncates: 1500 ms reads "1 second!", 500 ms reads "0 seconds!".
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(answerTime).count();
  return "ERROR: \"" + path + "\" is not a UCI engine: it did not answer \"uciok\" within " + std::to_string(seconds) +
         (seconds == 1 ? " second!" : " seconds!");
}

bool ChooseEngine(Session& session, EngineLink& link, const std::string& path, std::chrono::milliseconds answerTime) {
  FrontEnd& fe = session.frontEnd();
  if (!FileExists(path)) {
    fe.ShowMessage("ERROR: File \"" + path + "\" doesn't exist!", Buttons::kOk);
    return false;
  }
  EngineProbe probe;
  {
    // The window stays alive while the program is asked, but takes no other command meanwhile.
    ScopedBusy busy(session);
    fe.ShowWaiting(true);
    probe = ProbeUciEngine(path, answerTime, [&fe] { fe.ProcessPendingEvents(); });
    // The waiting sign goes away while the session is still busy, before the guard's scope ends.
    fe.ShowWaiting(false);
  }
  switch (probe.outcome) {
    case EngineProbe::Outcome::kNotStarted: fe.ShowMessage("Error while starting process!", Buttons::kOk); return false;
    case EngineProbe::Outcome::kNoAnswer:
      fe.ShowMessage(NotAnEngineMessage(path, answerTime), Buttons::kOk);
      return false;
    case EngineProbe::Outcome::kUci: break;
  }
  // The engine running now is the old one: Run starts the chosen one.
  if (session.view().engine.runChecked) link.RunClicked();
  // Reached only for an engine that answered: every earlier failure returns before the settings or
  // the shown name change.
  WriteSetting(kEnginePathKey, path);
  WriteSetting(kEngineNameKey, probe.name);
  session.SetEngineName(probe.name);
  return true;
}

}  // namespace vbm

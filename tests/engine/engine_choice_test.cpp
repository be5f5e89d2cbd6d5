// Engine > Choose Engine…: a program that answers "uci" with "uciok" becomes EnginePath with its
// name; anything else is refused with a message and the settings stay as they were.
#include "engine/engine_choice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "core/settings.h"
#include "engine/engine_link.h"
#include "support/fake_engine.h"
#include "support/session_fixture.h"

namespace vbm::test {
namespace {

using namespace std::chrono_literals;

class EngineChoiceTest : public SessionFixture {
 protected:
  // Points the home folder at a path inside the FakeEngines folder for the whole test, and the
  // destructor sets the override back to empty so later tests see none.
  EngineChoiceTest() { SetHomeFolderOverride(engines.File("home")); }
  ~EngineChoiceTest() override { SetHomeFolderOverride(""); }

  FakeEngines engines;
  // The link is built on the fixture's session s, so what it changes about the engine is read back
  // through s.view().
  EngineLink link{s};
};

TEST_F(EngineChoiceTest, AUciEngineIsStoredWithItsName) {
  const std::string path = engines.Uci("good", "");
  ASSERT_TRUE(ChooseEngine(s, link, path, 5s));
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(ReadSetting("EnginePath", ""), path);
  // The name comes from the fake engine's own answer, not from the file name "good", and the same
  // name is returned by RememberedEngineName.
  EXPECT_EQ(s.view().engine.name, "fake");
  EXPECT_EQ(RememberedEngineName(), "fake");
  // The chosen program received only "uci" and then "quit": choosing checks it and stops it again,
  // it does not leave a run going.
  EXPECT_EQ(engines.Read("good.log"), "uci\nquit\n") << "asked, then told to leave";
}

TEST_F(EngineChoiceTest, WhatIsNoUciEngineIsRefusedAndChangesNothing) {
  // A prior EnginePath that every refused case below must leave exactly as it is.
  WriteSetting("EnginePath", "/usr/games/before");
  const std::string notExecutable = engines.File("engine.txt");
  std::ofstream(notExecutable) << "not a program\n";
  struct Case {
    const char* what;
    std::string path;
    std::string message;
  };
  // The first three cases reach a running process that never says "uciok" and expect the timeout
  // text; the missing file and the file that cannot run fail before any wait, each with its own
  // message.
  const Case cases[] = {
      {"silent", engines.Script("silent.sh", "exec cat > /dev/null"), ""},
      {"ends at once", engines.Script("ends.sh", "echo hello"), ""},
      {"answers something else", engines.Script("chatty.sh", "read -r cmd; echo 'id name chatty'; exec cat >/dev/null"),
       ""},
      {"missing", engines.File("missing"), "ERROR: File \"" + engines.File("missing") + "\" doesn't exist!"},
      {"not executable", notExecutable, "Error while starting process!"},
  };
  for (const Case& c : cases) {
    fe.messages.clear();
    const auto started = std::chrono::steady_clock::now();
    // Each try is given 1 s. The 4 s bound shows ChooseEngine gives up near that timeout even for
    // "silent", which never exits by itself.
    EXPECT_FALSE(ChooseEngine(s, link, c.path, 1s)) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << c.what;
    // An empty message in a case stands for the timeout text built for this path and the 1 s wait.
    const std::string message = c.message.empty() ? NotAnEngineMessage(c.path, 1s) : c.message;
    EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{message}) << c.what;
    EXPECT_EQ(ReadSetting("EnginePath", ""), "/usr/games/before") << c.what;
    EXPECT_TRUE(s.view().engine.name.empty()) << c.what;
  }
  // Worked example: the path and the wait are filled into the fixed text, 5s becoming "5 seconds".
  EXPECT_EQ(NotAnEngineMessage("/x/y", 5s),
            "ERROR: \"/x/y\" is not a UCI engine: it did not answer \"uciok\" within 5 seconds!");
}

TEST_F(EngineChoiceTest, ChoosingStopsTheRunningEngineAndItsNameFollowsItsOutput) {
  WriteSetting("EnginePath", engines.Uci("first", ""));
  link.RunClicked();
  ASSERT_TRUE(link.running());
  // Asked through Send Command, a running engine names itself.
  fe.textAnswers = {"uci"};
  link.SendCommand();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (s.view().engine.name.empty() && std::chrono::steady_clock::now() < deadline) link.WaitAndRead(50ms);
  EXPECT_EQ(s.view().engine.name, "fake");

  ASSERT_TRUE(ChooseEngine(s, link, engines.Uci("second", ""), 5s));
  // Choosing a new engine while one runs removes the Run check mark.
  EXPECT_FALSE(s.view().engine.runChecked);
  // The old engine was told to quit; what it still writes is read until it has gone.
  const auto stopBy = std::chrono::steady_clock::now() + 10s;
  while (link.running() && std::chrono::steady_clock::now() < stopBy) link.WaitAndRead(50ms);
  EXPECT_FALSE(link.running());
  // The stored path is the script that engines.Uci made for "second".
  EXPECT_EQ(ReadSetting("EnginePath", ""), engines.File("second.sh"));
}

}  // namespace
}  // namespace vbm::test

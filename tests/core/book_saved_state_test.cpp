// Whether the book differs from its file, as the title, Stats and the question before leaving tell
// it: a step that changes no byte leaves the answer as it was; and a step that Undo and Redo have
// taken back and made again takes no more key presses.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/session_fixture.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

class BookSavedStateTest : public SessionFixture {
 protected:
  BookSavedStateTest() : dir_(MakeUniqueTempFolder("vbm-saved-")) {
    s.EnableUndo(true);
    s.SetBookPath((dir_ / "book.cob").string());
  }
  ~BookSavedStateTest() override { std::filesystem::remove_all(dir_); }

  // Leaving asks only when the book differs from its file; Stats says the same.
  bool Unsaved() {
    fe.messages.clear();
    const bool asked = !s.MayLeave();  // the default answer, Cancel, stays
    EXPECT_EQ(s.StatsText().find(asked ? "Unsaved: true" : "Unsaved: false") != std::string::npos, true);
    return asked;
  }

  std::filesystem::path dir_;
};

TEST_F(BookSavedStateTest, AStepThatChangesNoByteLeavesTheBookSaved) {
  Apply("e2e4 e7e5 g1f3");
  s.SetWeightText("5");
  ASSERT_TRUE(s.SaveBook());
  ASSERT_FALSE(Unsaved());
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"the known line replayed", [this] { Apply("e2e4 e7e5 g1f3"); }},
      {"a move already in the book played",
       [this] {
         Back("e2e4 e7e5 g1f3");
         Drag(Sq("g1"), Sq("f3"));
       }},
      {"a line taken back", [this] { Back("e2e4 e7e5 g1f3"); }},
      {"the same weight typed again",
       [this] {
         Apply("e2e4 e7e5 g1f3");
         s.SetWeightText("5");
       }},
      {"a weight typed and typed back",
       [this] {
         s.SetWeightText("9");
         s.SetWeightText("5");
       }},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_FALSE(Unsaved()) << c.what;
  }
  // A change that is one: unsaved, until it is undone.
  s.SetWeightText("6");
  EXPECT_TRUE(Unsaved());
  ASSERT_TRUE(s.Undo());
  EXPECT_FALSE(Unsaved());
}

TEST_F(BookSavedStateTest, TypingAfterARedoIsAStepOfItsOwn) {
  struct Case {
    const char* box;
    std::function<void(const char*)> type;
    std::function<std::string()> shown;
  };
  const Case cases[] = {
      {"weight", [this](const char* t) { s.SetWeightText(t); }, [this] { return s.view().editor.weightText; }},
      {"value", [this](const char* t) { s.SetValueText(t); }, [this] { return s.view().editor.valueText; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    SetUpFen(kStartFen);
    Drag(Sq("e2"), Sq("e4"));
    c.type("3");
    s.SetFlagBox(kBoxFlag, !s.view().editor.boxes[kBoxFlag]);  // ends the typing
    c.type("7");
    ASSERT_TRUE(s.Undo());
    EXPECT_EQ(c.shown(), "3");
    ASSERT_TRUE(s.Redo());
    c.type("8");
    ASSERT_TRUE(s.Undo());
    EXPECT_EQ(c.shown(), "7");
    ASSERT_TRUE(s.Undo());
    EXPECT_EQ(c.shown(), "3");
  }
}

}  // namespace
}  // namespace vbm::test

// A front end without windows for the tests and benchmarks: records every message and answers
// prompts from queues.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/front_end.h"

namespace vbm {

class ScriptedFrontEnd : public FrontEnd {
 public:
  struct Message {
    std::string text;
    Buttons buttons;
  };
  struct Prompt {
    std::string prompt;
    std::string title;
    std::string defaultText;
  };

  Answer ShowMessage(const std::string& text, Buttons buttons) override {
    messages.push_back({text, buttons});
    if (onMessage) onMessage();
    if (answers.empty()) return DefaultAnswer(buttons);
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<std::string> AskText(const std::string& prompt, const std::string& title,
                                     const std::string& defaultText) override {
    prompts.push_back({prompt, title, defaultText});
    if (textAnswers.empty()) return std::nullopt;
    std::optional<std::string> a = textAnswers.front();
    textAnswers.pop_front();
    return a;
  }
  void SetClipboard(const std::string& text) override { clipboard = text; }
  void ProcessPendingEvents() override {
    ++eventRuns;
    if (onProcessEvents) onProcessEvents();
  }
  std::chrono::milliseconds EventInterval() const override { return eventInterval; }
  void Progress(const std::string&, std::int64_t done, std::int64_t) override { lastProgress = done; }
  int ChoosePromotion(Colour sideToMove) override {
    promotionAsked.push_back(sideToMove);
    if (promotionAnswers.empty()) return kNoPromotionChoice;
    const int a = promotionAnswers.front();
    promotionAnswers.pop_front();
    return a;
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages) texts.push_back(m.text);
    return texts;
  }

  // Answers to message boxes, in order; when empty: the box's default button.
  std::deque<Answer> answers;
  // Answers to the promotion choice (codes 1..4, kPromotionChoiceCancelled), in order; when empty
  // no choice is offered. promotionAsked: the side to move of each question.
  std::deque<int> promotionAnswers;
  std::vector<int> promotionAsked;
  // Answers to text prompts, in order; nullopt = Cancel; when empty every prompt is cancelled.
  std::deque<std::optional<std::string>> textAnswers;

  std::vector<Message> messages;
  std::vector<Prompt> prompts;
  std::string clipboard;
  int eventRuns = 0;
  std::int64_t lastProgress = 0;
  std::function<void()> onProcessEvents;
  // Runs while a message box is open, as window events do under a modal box.
  std::function<void()> onMessage;
  // Zero: events run at every event check of a run, so tests can stop a run at any of them.
  std::chrono::milliseconds eventInterval{0};
};

}  // namespace vbm

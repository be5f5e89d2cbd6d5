// The check behind Engine > Choose Engine…: does a program speak UCI? It is started, sent "uci"
// and given a few seconds to answer "uciok"; its "id name" is kept. The program is ended again
// whatever it does.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace vbm {

inline constexpr std::chrono::milliseconds kUciAnswerTime{5000};

struct EngineProbe {
  enum class Outcome {
    kUci,         // answered "uciok"
    kNoAnswer,    // ended, or said no "uciok" in time
    kNotStarted,  // could not be started at all
  };
  Outcome outcome = Outcome::kNotStarted;
  std::string name;  // from "id name NAME"; may be empty even for a UCI engine
};

// `whileWaiting`, when given, is called every few milliseconds while no answer has come, so that a
// window can go on handling its events meanwhile.
EngineProbe ProbeUciEngine(const std::string& path, std::chrono::milliseconds answerTime = kUciAnswerTime,
                           const std::function<void()>& whileWaiting = {});

}  // namespace vbm

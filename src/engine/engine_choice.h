// Engine > Choose Engine…: the program the link runs, stored as "EnginePath" in settings.ini with
// its name as "EngineName" (shown in the title of the engine output).
#pragma once

#include <chrono>
#include <string>

#include "engine/engine_probe.h"

namespace vbm {

class EngineLink;
class Session;

// The name the settings remember for the engine at "EnginePath" (empty when none).
std::string RememberedEngineName();

// Makes `path` the engine when it answers "uci" with "uciok" within `answerTime`; a running engine
// is stopped first, so the next Run starts the new one. False (after the message, the settings
// as they were) when the file is missing or does not answer as a UCI engine.
bool ChooseEngine(Session& session, EngineLink& link, const std::string& path,
                  std::chrono::milliseconds answerTime = kUciAnswerTime);

// The refusal of a program that gave no "uciok" in time.
std::string NotAnEngineMessage(const std::string& path, std::chrono::milliseconds answerTime);

}  // namespace vbm

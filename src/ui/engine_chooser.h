// Engine > Choose Engine…: a file dialog for the engine program, then the check that it speaks
// UCI (engine/engine_choice.h).
#pragma once

class QWidget;

namespace vbm {

class EngineLink;
class Session;

void ChooseEngineInDialog(QWidget* parent, Session& session, EngineLink& link);

}  // namespace vbm

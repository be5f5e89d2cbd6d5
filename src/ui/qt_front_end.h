// The core's modal questions, clipboard, event processing and progress, done with Qt.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/front_end.h"

class QWidget;

namespace vbm {

inline QString ToQt(const std::string& text) { return QString::fromStdString(text); }
inline std::string FromQt(const QString& text) { return text.toStdString(); }

class QtFrontEnd : public FrontEnd {
 public:
  Answer ShowMessage(const std::string& text, Buttons buttons) override;
  std::optional<std::string> AskText(const std::string& prompt, const std::string& title,
                                     const std::string& defaultText) override;
  // The path prompt with a "Browse…" button beside the typed path.
  std::optional<std::string> AskPath(const std::string& prompt, const std::string& defaultText,
                                     PathPurpose purpose) override;
  void SetClipboard(const std::string& text) override;
  // Brings every window up to date with the view state, then lets pending events run.
  void ProcessPendingEvents() override;
  // A run repaints the windows about 25 times a second.
  std::chrono::milliseconds EventInterval() const override { return eventInterval_; }
  void SetEventInterval(std::chrono::milliseconds interval) { eventInterval_ = interval; }
  void Progress(const std::string& what, std::int64_t done, std::int64_t total) override;
  // A PGN reading shows its bytes in the status bar like any other run.
  void ShowReadingProgress(const ReadingProgress& progress) override;
  // The busy pointer over every window of the program.
  void ShowWaiting(bool on) override;
  // The promotion dialog: queen first, Escape cancels.
  int ChoosePromotion(Colour sideToMove) override;

  // Called before pending events run, so what they paint is current.
  void SetRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }
  // Receives the progress of long runs (the main window's status bar): what runs, done of total
  // units, total 0 when unknown.
  using ProgressSink = std::function<void(const QString& what, std::int64_t done, std::int64_t total)>;
  void SetProgressSink(ProgressSink sink) { progress_ = std::move(sink); }
  // The window the dialogs are centred on; none means the active window.
  void SetDialogParent(QWidget* parent) { parent_ = parent; }

 private:
  QWidget* DialogParent() const;

  std::chrono::milliseconds eventInterval_{40};
  std::function<void()> refresh_;
  ProgressSink progress_;
  QWidget* parent_ = nullptr;
};

}  // namespace vbm

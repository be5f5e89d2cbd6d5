// Watches the engine's pipes with socket notifiers, so its output is read as soon as it arrives
// and commands that did not fit into its input are handed over once there is room, without a
// polling loop. Sync() follows the link after anything that may have started or ended a run.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace vbm {

class EngineLink;

class EngineWatcher : public QObject {
  Q_OBJECT

 public:
  EngineWatcher(EngineLink& link, QObject* parent = nullptr);

  // Watches the descriptors the link has now; a notifier of a closed one is dropped at once.
  void Sync();

 signals:
  // A pass read output (or ended the run): what the windows show may have changed.
  void outputRead();

 private:
  void ReadReady();
  void WriteReady();
  // Points `notifier` at `fd` (-1: none).
  void Watch(QSocketNotifier*& notifier, int& watched, int fd, bool forWriting);

  EngineLink& link_;
  QSocketNotifier* reader_ = nullptr;
  QSocketNotifier* writer_ = nullptr;
  int readFd_ = -1;
  int writeFd_ = -1;
};

}  // namespace vbm

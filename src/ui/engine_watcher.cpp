#include "ui/engine_watcher.h"

#include <QSocketNotifier>

#include "engine/engine_link.h"

namespace vbm {

EngineWatcher::EngineWatcher(EngineLink& link, QObject* parent) : QObject(parent), link_(link) {}

void EngineWatcher::Watch(QSocketNotifier*& notifier, int& watched, int fd, bool forWriting) {
  if (notifier != nullptr && watched == fd) {
    notifier->setEnabled(true);
    return;
  }
  if (notifier != nullptr) {
    // Off at once, so the closed descriptor is never polled again; deleted once its signal is done.
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
  }
  watched = fd;
  if (fd < 0) return;
  notifier = new QSocketNotifier(fd, forWriting ? QSocketNotifier::Write : QSocketNotifier::Read, this);
  if (forWriting) {
    connect(notifier, &QSocketNotifier::activated, this, &EngineWatcher::WriteReady);
  } else {
    connect(notifier, &QSocketNotifier::activated, this, &EngineWatcher::ReadReady);
  }
}

void EngineWatcher::Sync() {
  Watch(reader_, readFd_, link_.outputDescriptor(), false);
  Watch(writer_, writeFd_, link_.inputDescriptor(), true);
}

void EngineWatcher::ReadReady() {
  // Off while the pass runs: it may end the run (closing the descriptor) or open a message box.
  reader_->setEnabled(false);
  link_.ReadOutput();
  Sync();
  emit outputRead();
}

void EngineWatcher::WriteReady() {
  writer_->setEnabled(false);
  link_.FlushInput();
  Sync();
}

}  // namespace vbm

// The options of an engine audit, as booktool audit takes them: the engine and how many of them,
// the UCI options, how far each leaf is searched, the timeout, MiniMax's jump, the drop worth
// reporting, and whether valued leaves are kept or the cache ignored.
#pragma once

#include <QDialog>

#include "audit/engine_audit.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace vbm {

class PathEdit;

class EngineAuditDialog : public QDialog {
  Q_OBJECT

 public:
  EngineAuditDialog(const AuditOptions& initial, QWidget* parent = nullptr);

  AuditOptions options() const;

 private:
  void LimitKindChanged();

  PathEdit* engine_ = nullptr;
  QSpinBox* engines_ = nullptr;
  QSpinBox* threads_ = nullptr;
  QSpinBox* hash_ = nullptr;
  QComboBox* limitKind_ = nullptr;
  QSpinBox* limit_ = nullptr;
  QDoubleSpinBox* timeout_ = nullptr;
  QSpinBox* jump_ = nullptr;
  QSpinBox* drop_ = nullptr;
  QCheckBox* keepValues_ = nullptr;
  QCheckBox* redo_ = nullptr;
};

}  // namespace vbm

/*
 * Builds a form from an AuditOptions, one widget per option, and options() reads a fresh
 * AuditOptions back from the widgets. Each spin box clamps its starting value into its range, so
 * values out of range are shown at the nearest bound instead of being refused. The limit box's
 * maximum follows the limit kind through LimitKindChanged, which runs once while building and
 * again on every change of the combo box.
 */
#include "ui/engine_audit_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "ui/path_edit.h"
#include "ui/qt_front_end.h"

namespace vbm {
namespace {

// The highest value the limit box takes while the kind is Depth.
constexpr int kMaxDepth = 255;

QSpinBox* SpinBox(QWidget* parent, const char* name, int low, int high, int value) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setRange(low, high);
  // Example: threads 0 in the options is shown as 1.
  box->setValue(std::clamp(value, low, high));
  return box;
}

// The combo box's items in the order of SearchLimit::Kind.
int KindIndex(SearchLimit::Kind kind) { return static_cast<int>(kind) - 1; }

}  // namespace

EngineAuditDialog::EngineAuditDialog(const AuditOptions& o, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("engineAudit"));
  setWindowTitle(QStringLiteral("Engine Audit"));

  engine_ = new PathEdit(PathPurpose::kOpenEngine, this);
  engine_->setObjectName(QStringLiteral("auditEngine"));
  engine_->lineEdit()->setPlaceholderText(QStringLiteral("EnginePath of settings.ini"));
  engine_->setText(ToQt(o.enginePath));
  engines_ = SpinBox(this, "auditEngines", 1, 256, o.engines);
  threads_ = SpinBox(this, "auditThreads", 1, 1024, o.threads);
  hash_ = SpinBox(this, "auditHash", 1, 1 << 20, o.hashMb);
  hash_->setSuffix(QStringLiteral(" MB"));

  limitKind_ = new QComboBox(this);
  limitKind_->setObjectName(QStringLiteral("auditLimitKind"));
  limitKind_->addItems({QStringLiteral("Depth"), QStringLiteral("Nodes"), QStringLiteral("Movetime (ms)")});
  // KindIndex subtracts one, so kind value 1 selects item 0, Depth; options() adds the one back.
  limitKind_->setCurrentIndex(KindIndex(o.limit.kind));
  // The amount is 64-bit unsigned but the box holds an int, so it is capped at the int maximum
  // before the cast; an amount of 0 shows as 1.
  limit_ = SpinBox(this, "auditLimit", 1, std::numeric_limits<int>::max(),
                   static_cast<int>(std::min<std::uint64_t>(o.limit.amount, std::numeric_limits<int>::max())));
  // Runs after the value is set: a depth amount of 300 is first taken under the int maximum, then
  // cut to 255 when the maximum drops.
  LimitKindChanged();
  connect(limitKind_, &QComboBox::currentIndexChanged, this, &EngineAuditDialog::LimitKindChanged);
  auto* limitRow = new QHBoxLayout;
  limitRow->addWidget(limitKind_);
  limitRow->addWidget(limit_, 1);

  timeout_ = new QDoubleSpinBox(this);
  timeout_->setObjectName(QStringLiteral("auditTimeout"));
  // The minimum 0 shows the special text instead of "0.0 s"; the maximum is one day in seconds.
  timeout_->setRange(0, 86400);
  timeout_->setDecimals(1);
  timeout_->setSuffix(QStringLiteral(" s"));
  timeout_->setSpecialValueText(QStringLiteral("Default (10 x movetime, or 60 s)"));
  // Milliseconds to seconds: 2500 ms shows as 2.5 s; with one decimal, parts below 100 ms are
  // rounded in the box.
  timeout_->setValue(static_cast<double>(o.timeout.count()) / 1000);
  jump_ = SpinBox(this, "auditJump", 0, 32767, o.jump);
  drop_ = SpinBox(this, "auditDrop", 0, 65534, o.drop);
  keepValues_ = new QCheckBox(QStringLiteral("Keep the values leaves already have"), this);
  keepValues_->setObjectName(QStringLiteral("auditKeepValues"));
  keepValues_->setChecked(o.keepValues);
  redo_ = new QCheckBox(QStringLiteral("Evaluate again what the cache holds"), this);
  redo_->setObjectName(QStringLiteral("auditRedo"));
  redo_->setChecked(o.redo);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Engine:"), engine_);
  form->addRow(QStringLiteral("Engines side by side:"), engines_);
  form->addRow(QStringLiteral("Threads per engine:"), threads_);
  form->addRow(QStringLiteral("Hash per engine:"), hash_);
  form->addRow(QStringLiteral("Search each leaf to:"), limitRow);
  form->addRow(QStringLiteral("Timeout per leaf:"), timeout_);
  form->addRow(QStringLiteral("MiniMax jump (centipawns):"), jump_);
  form->addRow(QStringLiteral("Report drops above (centipawns):"), drop_);
  form->addRow(keepValues_);
  form->addRow(redo_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void EngineAuditDialog::LimitKindChanged() {
  // A depth beyond the engines' reach is refused here, as booktool refuses it.
  limit_->setMaximum(
      limitKind_->currentIndex() == KindIndex(SearchLimit::Kind::kDepth) ? kMaxDepth : std::numeric_limits<int>::max());
}

AuditOptions EngineAuditDialog::options() const {
  AuditOptions o;
  // Spaces around the path are dropped; an empty box gives an empty path.
  o.enginePath = FromQt(engine_->text().trimmed());
  o.engines = engines_->value();
  o.threads = threads_->value();
  o.hashMb = hash_->value();
  // The reverse of KindIndex: item 2 gives kind value 3.
  o.limit.kind = static_cast<SearchLimit::Kind>(limitKind_->currentIndex() + 1);
  o.limit.amount = static_cast<std::uint64_t>(limit_->value());
  // Seconds back to milliseconds, rounded half up: 2.5 s gives 2500.5, truncated to 2500; 0 stays
  // 0, the default shown by the special text.
  o.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(timeout_->value() * 1000 + 0.5));
  o.jump = jump_->value();
  o.drop = drop_->value();
  o.keepValues = keepValues_->isChecked();
  o.redo = redo_->isChecked();
  return o;
}

}  // namespace vbm

// The one-line path prompt of the imports and the export: the prompt text, the path box with its
// default text and "Browse…", OK and Cancel.
#pragma once

#include <QString>
#include <optional>

#include "core/front_end.h"

class QWidget;

namespace vbm {

// The entered path, or nothing when the prompt was cancelled.
std::optional<QString> AskPathInDialog(QWidget* parent, const QString& title, const QString& prompt,
                                       const QString& defaultText, PathPurpose purpose);

}  // namespace vbm

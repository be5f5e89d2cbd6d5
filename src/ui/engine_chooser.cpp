/*
 * Opens the engine file dialog at the EnginePath setting and hands a chosen path to ChooseEngine;
 * a cancelled dialog changes nothing.
 */
#include "ui/engine_chooser.h"

#include "core/settings.h"
#include "engine/engine_choice.h"
#include "ui/file_browse.h"
#include "ui/qt_front_end.h"

namespace vbm {

void ChooseEngineInDialog(QWidget* parent, Session& session, EngineLink& link) {
  const QString path = BrowseForPath(parent, ToQt(ReadSetting("EnginePath", "")), PathPurpose::kOpenEngine);
  if (!path.isEmpty()) ChooseEngine(session, link, FromQt(path));
}

}  // namespace vbm

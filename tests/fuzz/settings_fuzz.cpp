// settings.ini of any content: both keys read without fault and within 255 characters, and
// writing "RecentFile" reads back as written while "EnginePath" keeps its value.
#include <string>

#include "core/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool homeSet = [] {
    vbm::SetHomeFolderOverride(vbm::fuzz::ScratchFolder().string());
    return true;
  }();
  (void)homeSet;
  vbm::fuzz::WriteScratchFile(std::string(vbm::kSettingsFileName), data, size);

  const std::string recent = vbm::ReadSetting("RecentFile", "");
  const std::string engine = vbm::ReadSetting("EnginePath", "none");
  FUZZ_CHECK(recent.size() <= 255 && engine.size() <= 255);

  const std::string written = "/books/fuzz.cob";
  vbm::WriteSetting("RecentFile", written);
  FUZZ_CHECK(vbm::ReadSetting("RecentFile", "") == written);
  FUZZ_CHECK(vbm::ReadSetting("EnginePath", "none") == engine);
  return 0;
}

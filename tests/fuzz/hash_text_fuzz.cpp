// Hash text as typed into the Find Position dialogs: any text is read without fault, and an
// accepted text names the hash that HashToText writes back and reads again unchanged.
#include <string>
#include <string_view>

#include "chess/hash.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vbm::Hash8 hash{};
  if (!vbm::ParseHashText(text, hash)) return 0;
  const std::string written = vbm::HashToText(hash);
  FUZZ_CHECK(written.size() == 18);
  vbm::Hash8 again{};
  FUZZ_CHECK(vbm::ParseHashText(written, again));
  FUZZ_CHECK(again == hash);
  return 0;
}

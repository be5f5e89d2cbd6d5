// The evaluation cache file left beside a book: whatever it holds, opening it must not crash,
// must keep every whole record, reading the sound ones and skipping the damaged ones (or refuse a
// file that is no cache and leave it alone), and appending behind them must read back.
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/eval_cache.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vbm::fuzz::WriteScratchFile("book.cob.evals", data, size);
  constexpr vbm::SearchLimit kLimit{vbm::SearchLimit::Kind::kDepth, 7};
  const vbm::Hash8 fresh{1, 2, 3, 4, 5, 6, 7, 8};
  std::size_t read = 0;
  std::size_t damaged = 0;
  {
    vbm::EvalCache cache;
    const vbm::EvalCache::Status status = cache.Open(path);
    if (status == vbm::EvalCache::Status::kNotACache) {
      FUZZ_CHECK(std::filesystem::file_size(path) == size);  // left alone
      return 0;
    }
    FUZZ_CHECK(status == vbm::EvalCache::Status::kOk);
    read = cache.recordsRead();
    damaged = cache.recordsDamaged();
    const std::size_t kept = size < 8 ? 0 : 8 + (read + damaged) * vbm::EvalCache::kRecordSize;
    FUZZ_CHECK(kept + cache.bytesDropped() == size);
    FUZZ_CHECK(cache.Append(fresh, kLimit, -77));
  }
  vbm::EvalCache again;
  FUZZ_CHECK(again.Open(path) == vbm::EvalCache::Status::kOk);
  FUZZ_CHECK(again.recordsRead() == read + 1);
  FUZZ_CHECK(again.recordsDamaged() == damaged);
  FUZZ_CHECK(again.bytesDropped() == 0);
  FUZZ_CHECK(again.Find(fresh, kLimit).has_value());  // the file may hold a deeper record of it
  return 0;
}

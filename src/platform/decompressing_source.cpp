#include "platform/decompressing_source.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vbm {

namespace {

// Decompressed data goes to the reader in blocks of this size, at most so many waiting; the
// compressed file is read in pieces of the smaller size.
constexpr std::size_t kBlockSize = std::size_t{1} << 19;
constexpr std::size_t kMostBlocksWaiting = 4;
constexpr std::size_t kInputPiece = std::size_t{1} << 17;

// The first bytes of a source, read to learn its format, and then the rest of it.
class PrefixedSource : public ByteSource {
 public:
  PrefixedSource(std::string head, std::unique_ptr<ByteSource> rest) : head_(std::move(head)), rest_(std::move(rest)) {}

  std::size_t Read(char* out, std::size_t size) override {
    if (taken_ < head_.size()) {
      const std::size_t n = std::min(size, head_.size() - taken_);
      std::memcpy(out, head_.data() + taken_, n);
      taken_ += n;
      return n;
    }
    return rest_->Read(out, size);
  }
  std::string error() const override { return rest_->error(); }
  std::int64_t sourceSize() const override { return rest_->sourceSize(); }

 private:
  std::string head_;
  std::size_t taken_ = 0;
  std::unique_ptr<ByteSource> rest_;
};

class DecompressingSource : public ByteSource {
 public:
  DecompressingSource(std::unique_ptr<ByteSource> raw, std::unique_ptr<StreamDecoder> decoder)
      : raw_(std::move(raw)), decoder_(std::move(decoder)), size_(raw_->sourceSize()) {
    worker_ = std::thread([this] { Run(); });
  }

  ~DecompressingSource() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  std::size_t Read(char* out, std::size_t size) override {
    while (taken_ == current_.size) {
      if (!NextBlock()) return 0;
    }
    const std::size_t n = std::min(size, current_.size - taken_);
    std::memcpy(out, current_.data.data() + taken_, n);
    taken_ += n;
    return n;
  }

  std::string error() const override { return endError_; }
  std::int64_t sourceSize() const override { return size_; }

  // Inside the last two blocks handed out, in proportion; before them, where they begin.
  std::int64_t SourceOffset(std::int64_t handedOut) const override {
    for (const Span& s : spans_) {
      if (handedOut >= s.outStart && handedOut <= s.outEnd && s.outEnd > s.outStart) {
        return s.rawStart + (s.rawEnd - s.rawStart) * (handedOut - s.outStart) / (s.outEnd - s.outStart);
      }
    }
    if (handedOut < spans_[0].outStart) return spans_[0].rawStart;
    return spans_[1].rawEnd;
  }

 private:
  struct Block {
    std::vector<char> data;  // kBlockSize bytes once in use, of which `size` are filled
    std::size_t size = 0;
    std::int64_t rawEnd = 0;  // compressed bytes read for the data up to its end
  };
  // Where a block handed out lies in the decompressed data and in the file.
  struct Span {
    std::int64_t outStart = 0, outEnd = 0, rawStart = 0, rawEnd = 0;
  };

  // Reader side: the next decompressed block; false at the end of the data.
  bool NextBlock() {
    std::unique_lock lock(mutex_);
    if (!current_.data.empty()) spare_.push_back(std::move(current_.data));
    current_ = Block{};
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    if (ready_.empty()) {
      endError_ = error_;
      lock.unlock();
      changed_.notify_all();
      return false;
    }
    current_ = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    taken_ = 0;
    spans_[0] = spans_[1];
    spans_[1] = Span{spans_[0].outEnd, spans_[0].outEnd + static_cast<std::int64_t>(current_.size), spans_[0].rawEnd,
                     current_.rawEnd};
    return true;
  }

  // Decompressing side: hands a full block over, waiting while enough are waiting; false once
  // the reader has gone.
  bool Deliver(Block& block) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_.size() < kMostBlocksWaiting || stop_; });
    if (stop_) return false;
    ready_.push_back(std::move(block));
    block = Block{};
    if (!spare_.empty()) {
      block.data = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
    return true;
  }

  void Finish(Block& block, std::string error) {
    {
      std::lock_guard lock(mutex_);
      if (block.size > 0) ready_.push_back(std::move(block));
      error_ = std::move(error);
      finished_ = true;
    }
    changed_.notify_all();
  }

  void Run() {
    std::vector<char> input(kInputPiece);
    std::string_view in;
    bool last = false;
    std::int64_t rawRead = 0;
    Block block;
    for (;;) {
      if (in.empty() && !last) {
        const std::size_t n = raw_->Read(input.data(), input.size());
        if (n == 0) {
          last = true;
          if (const std::string e = raw_->error(); !e.empty()) return Finish(block, e);
        }
        rawRead += static_cast<std::int64_t>(n);
        in = std::string_view(input.data(), n);
      }
      if (block.data.empty()) block.data.resize(kBlockSize);
      const std::size_t inBefore = in.size();
      std::size_t produced = 0;
      const StreamDecoder::Status status =
          decoder_->Decode(in, last, block.data.data() + block.size, kBlockSize - block.size, produced);
      block.size += produced;
      block.rawEnd = rawRead - static_cast<std::int64_t>(in.size());
      switch (status) {
        case StreamDecoder::Status::kEnd: return Finish(block, "");
        case StreamDecoder::Status::kDamaged:
          return Finish(block, "the compressed data is damaged (" + decoder_->error() + ")");
        case StreamDecoder::Status::kTruncated:
          return Finish(block, "the compressed data ends early: the file is cut short");
        case StreamDecoder::Status::kMore: break;
      }
      if (block.size == kBlockSize) {
        if (!Deliver(block)) return;
      } else if (produced == 0 && in.size() == inBefore && (last || !in.empty())) {
        return Finish(block, "the compressed data is damaged (the decoder is stuck)");
      }
    }
  }

  std::unique_ptr<ByteSource> raw_;
  std::unique_ptr<StreamDecoder> decoder_;
  const std::int64_t size_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> ready_;
  std::vector<std::vector<char>> spare_;  // emptied blocks, for the decompressing side to refill
  std::string error_;
  bool finished_ = false;
  bool stop_ = false;

  // Reader side only.
  Block current_;
  std::size_t taken_ = 0;
  Span spans_[2];
  std::string endError_;

  std::thread worker_;
};

}  // namespace

std::unique_ptr<ByteSource> Decompressed(std::unique_ptr<ByteSource> raw, Compression* format) {
  // A pipe may hand the first bytes over in several pieces.
  std::string head(kCompressionMagicBytes, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const std::size_t n = raw->Read(head.data() + got, head.size() - got);
    if (n == 0) break;
    got += n;
  }
  head.resize(got);
  const Compression c = DetectCompression(head);
  if (format != nullptr) *format = c;
  auto prefixed = std::make_unique<PrefixedSource>(std::move(head), std::move(raw));
  if (c == Compression::kNone) return prefixed;
  std::unique_ptr<StreamDecoder> decoder = MakeStreamDecoder(c);
  if (!decoder) {
    // Out of memory for the decoder's tables: nothing can be read, and the reader is told why.
    struct Refused : ByteSource {
      std::size_t Read(char*, std::size_t) override { return 0; }
      std::string error() const override { return "no memory to decompress the file"; }
    };
    return std::make_unique<Refused>();
  }
  return std::make_unique<DecompressingSource>(std::move(prefixed), std::move(decoder));
}

}  // namespace vbm

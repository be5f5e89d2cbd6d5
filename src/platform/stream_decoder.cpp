#include "platform/stream_decoder.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace vbm {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// zlib and libbz2 count their buffers in unsigned int: a larger piece is taken in turns.
unsigned int Clamped(std::size_t n) { return static_cast<unsigned int>(std::min<std::size_t>(n, UINT_MAX)); }

using Status = StreamDecoder::Status;

// What every decoder returns once its loop has stopped: more while the output is full or input
// may follow, else whether the data ended whole.
Status AfterLoop(bool outputFull, bool last, bool inputLeft, bool ended) {
  if (outputFull || !last || inputLeft) return Status::kMore;
  return ended ? Status::kEnd : Status::kTruncated;
}

class GzipDecoder : public StreamDecoder {
 public:
  GzipDecoder() { ready_ = inflateInit2(&z_, 15 + 16) == Z_OK; }  // 15 + 16: a gzip header, not zlib's
  ~GzipDecoder() override {
    if (ready_) inflateEnd(&z_);
  }
  bool ready() const { return ready_; }

  Status Decode(std::string_view& in, bool last, char* out, std::size_t outSize, std::size_t& produced) override {
    const unsigned int inSize = Clamped(in.size());
    const unsigned int room = Clamped(outSize);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = inSize;
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = room;
    bool damaged = false;
    while (z_.avail_out > 0) {
      if (memberEnded_) {
        if (z_.avail_in == 0) break;
        inflateReset(&z_);  // another member follows
        memberEnded_ = false;
      }
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        memberEnded_ = true;
      } else if (r == Z_BUF_ERROR) {
        break;  // nothing more without input
      } else if (r != Z_OK) {
        error_ = z_.msg != nullptr ? z_.msg : "zlib error " + std::to_string(r);
        damaged = true;
        break;
      }
    }
    produced = room - z_.avail_out;
    in.remove_prefix(inSize - z_.avail_in);
    if (damaged) return Status::kDamaged;
    return AfterLoop(z_.avail_out == 0, last, !in.empty(), memberEnded_);
  }

 private:
  z_stream z_{};
  bool ready_ = false;
  bool memberEnded_ = false;
};

class Bzip2Decoder : public StreamDecoder {
 public:
  Bzip2Decoder() { ready_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK; }
  ~Bzip2Decoder() override {
    if (ready_) BZ2_bzDecompressEnd(&b_);
  }
  bool ready() const { return ready_; }

  Status Decode(std::string_view& in, bool last, char* out, std::size_t outSize, std::size_t& produced) override {
    const unsigned int inSize = Clamped(in.size());
    const unsigned int room = Clamped(outSize);
    b_.next_in = const_cast<char*>(in.data());
    b_.avail_in = inSize;
    b_.next_out = out;
    b_.avail_out = room;
    bool damaged = false;
    while (b_.avail_out > 0) {
      if (streamEnded_) {
        if (b_.avail_in == 0 || !Restart()) break;
      }
      const unsigned int inBefore = b_.avail_in;
      const unsigned int outBefore = b_.avail_out;
      const int r = BZ2_bzDecompress(&b_);
      if (r == BZ_STREAM_END) {
        streamEnded_ = true;
      } else if (r == BZ_OK) {
        if (b_.avail_in == inBefore && b_.avail_out == outBefore) break;  // nothing more without input
      } else {
        error_ = r == BZ_DATA_ERROR_MAGIC ? "not bzip2 data"
                 : r == BZ_MEM_ERROR      ? "out of memory"
                                          : "data integrity error";
        damaged = true;
        break;
      }
    }
    produced = room - b_.avail_out;
    in.remove_prefix(inSize - b_.avail_in);
    if (damaged) return Status::kDamaged;
    return AfterLoop(b_.avail_out == 0, last, !in.empty(), streamEnded_);
  }

 private:
  // Starts on the next stream of a file of several, keeping the buffers.
  bool Restart() {
    bz_stream next{};
    next.next_in = b_.next_in;
    next.avail_in = b_.avail_in;
    next.next_out = b_.next_out;
    next.avail_out = b_.avail_out;
    BZ2_bzDecompressEnd(&b_);
    b_ = next;
    ready_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK;
    if (!ready_) return false;
    streamEnded_ = false;
    return true;
  }

  bz_stream b_{};
  bool ready_ = false;
  bool streamEnded_ = false;
};

class XzDecoder : public StreamDecoder {
 public:
  XzDecoder() { ready_ = lzma_stream_decoder(&s_, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK; }
  ~XzDecoder() override { lzma_end(&s_); }
  bool ready() const { return ready_; }

  Status Decode(std::string_view& in, bool last, char* out, std::size_t outSize, std::size_t& produced) override {
    s_.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    s_.avail_in = in.size();
    s_.next_out = reinterpret_cast<std::uint8_t*>(out);
    s_.avail_out = outSize;
    // Several streams may follow one another: only the end of the input tells that the last has
    // ended, so the decoder is told when it has all of it.
    const lzma_action action = last ? LZMA_FINISH : LZMA_RUN;
    bool damaged = false;
    while (s_.avail_out > 0 && !ended_) {
      const std::size_t inBefore = s_.avail_in;
      const std::size_t outBefore = s_.avail_out;
      const lzma_ret r = lzma_code(&s_, action);
      if (r == LZMA_STREAM_END) {
        ended_ = true;
      } else if (r == LZMA_OK) {
        if (s_.avail_in == inBefore && s_.avail_out == outBefore) break;
      } else if (r == LZMA_BUF_ERROR) {
        break;  // nothing more without input
      } else {
        error_ = r == LZMA_FORMAT_ERROR    ? "not xz data"
                 : r == LZMA_OPTIONS_ERROR ? "options this decoder does not know"
                 : r == LZMA_MEM_ERROR     ? "out of memory"
                                           : "the data is corrupt";
        damaged = true;
        break;
      }
    }
    produced = outSize - s_.avail_out;
    in.remove_prefix(in.size() - s_.avail_in);
    if (damaged) return Status::kDamaged;
    return AfterLoop(s_.avail_out == 0, last, !in.empty(), ended_);
  }

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
  bool ready_ = false;
  bool ended_ = false;
};

class ZstdDecoder : public StreamDecoder {
 public:
  ZstdDecoder() : d_(ZSTD_createDStream()) {
    if (d_ != nullptr && ZSTD_isError(ZSTD_initDStream(d_))) {
      ZSTD_freeDStream(d_);
      d_ = nullptr;
    }
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(d_); }
  bool ready() const { return d_ != nullptr; }

  Status Decode(std::string_view& in, bool last, char* out, std::size_t outSize, std::size_t& produced) override {
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    ZSTD_outBuffer output{out, outSize, 0};
    bool damaged = false;
    while (output.pos < output.size) {
      const std::size_t inBefore = input.pos;
      const std::size_t outBefore = output.pos;
      const std::size_t r = ZSTD_decompressStream(d_, &output, &input);
      if (ZSTD_isError(r)) {
        error_ = ZSTD_getErrorName(r);
        damaged = true;
        break;
      }
      // A call that moved nothing says nothing about the frame (after a frame's end it already
      // waits for the next one's header).
      if (input.pos == inBefore && output.pos == outBefore) break;
      frameEnded_ = r == 0;
    }
    produced = output.pos;
    in.remove_prefix(input.pos);
    if (damaged) return Status::kDamaged;
    return AfterLoop(output.pos == output.size, last, !in.empty(), frameEnded_);
  }

 private:
  ZSTD_DStream* d_;
  bool frameEnded_ = false;
};

template <class Decoder>
std::unique_ptr<StreamDecoder> Ready() {
  auto d = std::make_unique<Decoder>();
  if (!d->ready()) return nullptr;
  return d;
}

}  // namespace

Compression DetectCompression(std::string_view head) {
  if (StartsWith(head, "\x1f\x8b")) return Compression::kGzip;
  if (StartsWith(head, std::string_view("\xfd"
                                        "7zXZ\0",
                                        6)))
    return Compression::kXz;
  if (StartsWith(head, "\x28\xb5\x2f\xfd")) return Compression::kZstd;
  // A skippable frame (magic 0x184D2A50..5F, little end first) may begin a zstd file too.
  if (head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xf0) == 0x50 && head.substr(1, 3) == "\x2a\x4d\x18") {
    return Compression::kZstd;
  }
  // "BZh", the block size 1..9, then the magic of a first block or of the stream's end: text that
  // happens to begin with "BZh1" is still text.
  if (head.size() >= 10 && StartsWith(head, "BZh") && head[3] >= '1' && head[3] <= '9') {
    const std::string_view next = head.substr(4, 6);
    if (next == "\x31\x41\x59\x26\x53\x59" || next == "\x17\x72\x45\x38\x50\x90") return Compression::kBzip2;
  }
  return Compression::kNone;
}

const char* CompressionName(Compression c) {
  switch (c) {
    case Compression::kGzip: return "gzip";
    case Compression::kBzip2: return "bzip2";
    case Compression::kXz: return "xz";
    case Compression::kZstd: return "zstd";
    case Compression::kNone: break;
  }
  return "";
}

std::unique_ptr<StreamDecoder> MakeStreamDecoder(Compression c) {
  switch (c) {
    case Compression::kGzip: return Ready<GzipDecoder>();
    case Compression::kBzip2: return Ready<Bzip2Decoder>();
    case Compression::kXz: return Ready<XzDecoder>();
    case Compression::kZstd: return Ready<ZstdDecoder>();
    case Compression::kNone: break;
  }
  return nullptr;
}

}  // namespace vbm

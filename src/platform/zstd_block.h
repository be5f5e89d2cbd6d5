// Blocks of a file compressed one by one, each a zstd frame with its own checksum, so that a
// reader holds one block at a time and finds a damaged block as soon as it reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vbm {

// The most bytes a block of `rawBytes` takes compressed.
std::size_t MostCompressedBytes(std::size_t rawBytes);

// Appends `size` bytes at `data` to `out` as one frame at `level` (1 is fast). False with the
// reason in `error`.
bool CompressBlock(const std::uint8_t* data, std::size_t size, int level, std::vector<std::uint8_t>& out,
                   std::string& error);

// Decompresses the frame of `size` bytes at `data`, which must give exactly `rawBytes` bytes, into
// `out`. False with the reason in `error` when the frame is damaged, cut or of another length.
bool DecompressBlock(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t rawBytes,
                     std::string& error);

}  // namespace vbm

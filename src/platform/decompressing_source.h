// A source that hands out the contents of another, decompressed when the other's first bytes are
// those of a compressed format (gzip, bzip2, xz, zstd) and as they are otherwise.
//
// Decompression runs on a thread of its own, a few blocks ahead of the reader, so that it costs
// the reader little more than reading the plain file would. A stream that is damaged or ends in
// the middle ends the data where the damage begins, with the reason in error(); everything
// decoded before it is handed out first.
#pragma once

#include <memory>

#include "platform/byte_source.h"
#include "platform/stream_decoder.h"

namespace vbm {

// Looks at the first bytes of `raw` and returns the source to read: `raw`'s own bytes, or their
// decompressed contents. `format`, when given, learns which it is.
std::unique_ptr<ByteSource> Decompressed(std::unique_ptr<ByteSource> raw, Compression* format = nullptr);

}  // namespace vbm

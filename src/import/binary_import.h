// Book > Import > Binary: replays an export file into the book from the current position.
#pragma once

namespace vbm {

class Session;

void ImportBinary(Session& session);

}  // namespace vbm

// Book > Import > Algebraic: lines of coordinate moves from a text file into the book.
#pragma once

namespace vbm {

class Session;

void ImportAlgebraic(Session& session);

}  // namespace vbm

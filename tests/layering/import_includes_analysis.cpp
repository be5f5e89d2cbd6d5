// The imports walk the book through the walk layer and must not see the analyses beside them.
#include "import/pgn/pgn_merge.h"
#include "analysis/run_analysis.h"

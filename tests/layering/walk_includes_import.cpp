// The walk must not see the visitors built on it.
#include "walk/book_walk.h"
#include "import/pgn/pgn_merge.h"

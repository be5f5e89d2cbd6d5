// The chess layer's move list holds moves only: the book's data beside a move lives above it.
#include "chess/movegen.h"
#include "core/book_move.h"

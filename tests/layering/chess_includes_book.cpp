// Chess rules must not see the book.
#include "chess/position.h"
#include "book/book_store.h"

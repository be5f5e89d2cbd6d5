// The book must not see the session.
#include "book/book_store.h"
#include "core/session.h"

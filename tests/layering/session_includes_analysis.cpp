// The session must not see the analyses built on it.
#include "core/session.h"
#include "analysis/book_walk.h"

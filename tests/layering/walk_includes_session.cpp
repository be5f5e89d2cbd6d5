// The walk works through the run context: the session and its view state are out of its sight.
#include "walk/book_walk.h"
#include "core/session.h"

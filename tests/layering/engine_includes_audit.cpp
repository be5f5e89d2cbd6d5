// The engine link and pool know nothing of the audit that puts them to work on the book.
#include "engine/engine_pool.h"
#include "audit/engine_audit.h"

// The audit works through the run context: the session is out of its sight, the engine's
// headers notwithstanding.
#include "audit/engine_audit.h"
#include "core/session.h"

// The session must not see the analyses built on it.
#include "core/session.h"
#include "analysis/run_analysis.h"

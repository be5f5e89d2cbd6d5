// The analyses and the exports work through the run context: the session is out of their sight.
#include "analysis/analysis_visitors.h"
#include "core/session.h"

// The audit as the front end starts it on the session: the run handed the session's run context.
#include "audit/engine_audit.h"
#include "core/session.h"

namespace vbm {

AuditSummary RunEngineAudit(Session& session, const AuditOptions& options) {
  return RunEngineAudit(session.run(), options);
}

}  // namespace vbm

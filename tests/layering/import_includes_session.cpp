// The imports of export files, text lines and Polyglot books work through the run context: the
// session is out of their sight.
#include "import/text_import.h"
#include "core/session.h"

/*
 * Keeps the process-wide pipelining switch and window in one lazily created settings object; a
 * zero or negative window falls back to the default.
 */
#include "mail/Pipelining.h"

namespace {

struct TPipelineSettings {
  bool Enabled = true;
  qsizetype Window = DefaultPipelineWindow;
};

TPipelineSettings &Settings() {
  static TPipelineSettings settings;
  return settings;
}

} // namespace

bool PipeliningEnabled() {
  return Settings().Enabled;
}

void SetPipeliningEnabled(bool enabled) {
  Settings().Enabled = enabled;
}

qsizetype PipelineWindow() {
  return Settings().Window;
}

void SetPipelineWindow(qsizetype bytes) {
  Settings().Window = bytes > 0 ? bytes : DefaultPipelineWindow;
}

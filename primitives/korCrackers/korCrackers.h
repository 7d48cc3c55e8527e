// The number check applied to values that come from settings records and from
// control setters: NaN and infinities become 0.5, denormals 0, and each
// repair writes one line at level "BUG" to the session log. Not for
// per-sample code (use sanitizeSample there).
#pragma once

float korCheckNumber(float value);

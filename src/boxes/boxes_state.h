// The gate-box listener's shared state: created empty (no listener, no
// error, no boxes).
#pragma once

namespace tarvo {

struct BoxesState {};

}  // namespace tarvo

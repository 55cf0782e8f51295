#pragma once
#include "probes/lib/terminal.h"

namespace probes {

// The main of both programs: shows the window and runs until it closes.
// A hidden option "--screenshot FILE" saves a picture of the window as it
// first appears and ends (used for the documentation).
int runProbe(ProbeKind kind, int argc, char** argv);

} // namespace probes

#pragma once
// The simulator's configuration file: INI-like sections "[line NAME]" and
// "[controller NAME]" with "key = value" lines (README.md has the keys).
#include "ctlsim/simulator.h"

#include <string>

namespace ctlsim {

// Parses text into cfg (appending to what is there). False with a message
// naming the line on the first error.
bool parseConfig(const std::string& text, SimConfig& cfg, std::string* error);
bool loadConfig(const std::string& path, SimConfig& cfg, std::string* error);

// The configuration used when the program gets no file: one controller on
// TCP 127.0.0.1:4001 and two on a pseudo-terminal.
SimConfig defaultConfig();

} // namespace ctlsim

#pragma once
// The suite's version, shown by the About boxes.
#define KVA_VERSION_TEXT "0.1"

// SPDX-License-Identifier: MIT
// hwbridge-timing: what a virtual board's trace shows, in the terminal.
// `hwbridge-timing --help` says how to use it.
#include "timing.h"

int main(int argc, char** argv) { return timing::run(timing::parse_options(argc, argv)); }

#pragma once

#include "deploy/command.h"

namespace install {

// The whole install run against a given console and line runner: the enabled base services as
// releases of their own, then the main chart.
int RunInstall(dialogue::Console& console, const deploy::LineRunner& run);

// Installs the stack.
using CommandInstall = deploy::Command<RunInstall>;

}  // namespace install

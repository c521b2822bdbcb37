#pragma once

#include "deploy/command.h"

namespace upgrade {

// The whole upgrade run against a given console and line runner: the chosen base services as
// releases of their own (in the separate mode), then the main chart with its values file.
int RunUpgrade(dialogue::Console& console, const deploy::LineRunner& run);

// Upgrades the stack in place.
using CommandUpgrade = deploy::Command<RunUpgrade>;

}  // namespace upgrade

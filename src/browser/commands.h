#pragma once
// Every command that acts on browser windows, as plain functions of the services and the
// target the dispatcher resolved from the caller: whole windows, their options, closing,
// and navigation.
#include "browser/close_operation.h"
#include "browser/navigation.h"
#include "browser/option_commands.h"
#include "browser/window_commands.h"

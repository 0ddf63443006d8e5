#pragma once
// Marks the plug-in's exported functions; everything else is hidden.
#define VEYRA_EXPORT __attribute__((visibility("default")))

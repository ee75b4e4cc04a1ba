#pragma once

// The entry count the probe saw after adding its entry at static initialisation.
extern int g_nProbeCountSeen;

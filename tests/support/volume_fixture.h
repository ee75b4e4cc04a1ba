// A fixture volume table for test programs: linking this library replaces the program's source of
// the table (kit/volume_source.cpp), so that the walk, CollectDrives and the drive-type test see
// a mount table the test gives instead of the system's.
#pragma once

#include <string>

#include "kit/volumes.h"

// From this call on, ReadVolumeTable builds the table from strMountInfo instead of
// /proc/self/mountinfo, asking isRemovable about block devices (nothing else is probed: every
// mount point counts as a folder), and the table is made current at once, so the walk's mount
// point checks use it too. Callable before the application runs. ResetVolumeTableForTesting
// returns to the system's table.
void SetVolumeTableForTesting(std::string strMountInfo, CRemovableProbe isRemovable);
void ResetVolumeTableForTesting();

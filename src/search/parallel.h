// Sharing one piece of work out to helper threads: kit/parallel.h.
#pragma once

#include "kit/parallel.h"

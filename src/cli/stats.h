// What the store holds: entries, roots, its place and its size.
#pragma once

// Prints the figures on standard output. Raises the store's errors.
void PrintStats();

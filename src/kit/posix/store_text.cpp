/*
 * Here no stored text counts as wide, and plain text is left unchanged.
 */
#include "kit/store_text.h"

bool IsStoredWide(std::string_view) { return false; }

void FromStoredPlain(std::string&) {}

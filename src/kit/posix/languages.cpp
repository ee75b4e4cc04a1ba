/*
 * Derives the user's languages from four environment variables.
 */
#include <cstdlib>

#include "kit/translate.h"

std::vector<std::string> UserLanguages()
{
    // An unset variable is passed as null.
    return LanguagesOf(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// The Windows programs keep their English texts: no language, no catalogue.
#include "kit/translate.h"

std::vector<std::string> UserLanguages()
{
    return {};
}

std::string GetCatalogueFolder()
{
    return {};
}

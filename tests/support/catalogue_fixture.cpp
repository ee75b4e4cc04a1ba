// The catalogue folder of a test program: the build's compiled catalogues.
#include "kit/translate.h"

std::string GetCatalogueFolder()
{
    return TV_QM_DIR;
}

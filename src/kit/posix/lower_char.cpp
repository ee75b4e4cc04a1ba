#include <unicode/uchar.h>

#include "kit/unicode.h"

std::int32_t LowerChar(std::int32_t c)
{
    return u_tolower(c);
}

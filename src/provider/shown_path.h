// A folder's path as the desktop's search shows it and names it: D-Bus strings must be valid
// UTF-8, and a path is any bytes but NUL.
//
// The shown form keeps every printable character of valid UTF-8 as it is and spells each other
// byte as \xHH (two upper-case hex digits): bytes that are not part of valid UTF-8, the controls
// below 0x20 and 0x7F, and the bytes of the controls U+0080 to U+009F. The backslash itself is
// \\. The form reads back to the same bytes, so it is also the result's identifier, which the
// shell hands back when the user picks the result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The shown form of the path: valid UTF-8, free of control characters.
std::string ShowPath(std::string_view strPath);

// The path whose shown form strShown is; nullopt when strShown is no shown form (a lone
// backslash, an unknown escape, a bad hex digit), so that nothing is opened for a made-up name.
std::optional<std::string> ReadShownPath(std::string_view strShown);

// The last component of the path (the path itself for "/"), shown.
std::string ShowFolderName(std::string_view strPath);

// A file name's MIME type and the icon names that stand for it, from the shared MIME
// database (mime/globs2, mime/generic-icons and mime/icons under the XDG data folders).
#pragma once

#include <string>
#include <vector>

namespace kestrova::icons {

// The XDG data folders in lookup order: $XDG_DATA_HOME (or ~/.local/share), then
// $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
std::vector<std::string> dataFolders();

// The MIME type whose glob matches the name best (highest weight, then longest pattern;
// case ignored unless the glob asks for it); "" when none does.
std::string mimeTypeOfName(const std::string& name);

// Icon names to try for a MIME type, most specific first: the database's own icon, the
// type with "/" as "-", the database's generic icon, the media type's "-x-generic".
std::vector<std::string> iconNamesOf(const std::string& mimeType);

}  // namespace kestrova::icons

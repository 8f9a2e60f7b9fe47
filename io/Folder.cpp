/*
 * Reduces a folder listing to its entry names, kept in listing order.
 */
#include "io/Folder.h"

namespace mendora {

std::optional<std::vector<std::filesystem::path::string_type>> FolderNames(
    const std::filesystem::path& path) {
  FolderListing listing = ListFolder(path, UnlistedKinds::kLeftOut);
  // An empty folder still gives an empty vector, and a listing that failed midway gives its
  // partial names.
  if (!listing.opened) return std::nullopt;
  std::vector<std::filesystem::path::string_type> names;
  names.reserve(listing.entries.size());
  for (FolderEntry& entry : listing.entries) names.push_back(std::move(entry.name));
  return names;
}

}  // namespace mendora

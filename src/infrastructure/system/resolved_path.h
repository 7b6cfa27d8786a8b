#ifndef DROV_INFRASTRUCTURE_SYSTEM_RESOLVED_PATH_H_
#define DROV_INFRASTRUCTURE_SYSTEM_RESOLVED_PATH_H_

#include <optional>
#include <string>
#include <string_view>

namespace drov::infrastructure::system {

/// `path` as the kernel would reach it: taken relative to `base` unless it
/// is absolute, then walked one component at a time from the root, every
/// link followed where it stands and `..` applied to the directory reached
/// so far, never to the text (`link/..` is the parent of the link's target).
/// The part of a path that does not exist yet is kept as written, so a file
/// about to be made still has a place; a `..` after such a part, a component
/// below something that is no directory, a link loop or a relative `path`
/// without `base` gives nothing. The result is absolute and has no `.`,
/// `..`, link of an existing component or repeated `/`.
std::optional<std::string> ResolvePath(std::string_view path, std::string_view base = {});

/// The one test of "does this path lie in that folder": true when `path`
/// is `folder` or lies below it once both are resolved as ResolvePath
/// resolves them (relative ones against `base`). A path that cannot be
/// resolved lies nowhere.
bool IsInsideDirectory(std::string_view path, std::string_view folder, std::string_view base = {});

/// The text comparison beneath IsInsideDirectory, for callers that already
/// hold both paths resolved (ResolvePath or RealPath): true when
/// `resolved_path` is `resolved_root` or continues it after a `/`. On
/// unresolved text it would answer for the text, not for the file system.
bool IsInsideResolved(std::string_view resolved_path, std::string_view resolved_root);

}  // namespace drov::infrastructure::system

#endif  // DROV_INFRASTRUCTURE_SYSTEM_RESOLVED_PATH_H_

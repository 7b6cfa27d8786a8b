#ifndef DROV_COMMON_HOME_DIRECTORY_H_
#define DROV_COMMON_HOME_DIRECTORY_H_

#include <string>

namespace drov::common {

/// The user's home directory: $HOME when set and not empty, else the home
/// directory of the password database entry of the real user id, else an
/// empty text. Read anew on every call (tests point HOME elsewhere).
std::string HomeDirectory();

}  // namespace drov::common

#endif  // DROV_COMMON_HOME_DIRECTORY_H_

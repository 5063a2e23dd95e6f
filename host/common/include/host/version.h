#pragma once
// The one version string of the project: every executable's --version prints it. It is
// project()'s VERSION in the top CMakeLists.txt, which names the package too.

namespace host {

#ifndef VURIDUZ_VERSION
#error "VURIDUZ_VERSION comes from the build (host/common/CMakeLists.txt)"
#endif
inline constexpr char kVersion[] = VURIDUZ_VERSION;

}  // namespace host

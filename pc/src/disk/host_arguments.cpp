#include "disk/host_arguments.h"

#include <system_error>

#include "disk/dos_name.h"
#include "disk/host_disk.h"

namespace pc {
namespace fs = std::filesystem;

std::string DosFormOf(const HostDisk& disk, std::string_view hostArg, const fs::path& hostCwd) {
  const bool trailingSlash = !hostArg.empty() && hostArg.back() == '/';
  std::error_code ec;
  fs::path p{std::string(hostArg)};
  if (!p.is_absolute()) {
    fs::path cwd = hostCwd;
    if (!cwd.is_absolute()) cwd = fs::absolute(cwd, ec);
    p = cwd / p;
  }
  p = p.lexically_normal();
  auto parts = HostNamesBelow(p, disk.Root());
  if (!parts) parts = HostNamesBelow(p, disk.RootAsGiven());
  if (!parts) {
    const fs::path canon = fs::weakly_canonical(p, ec);
    if (!ec) parts = HostNamesBelow(canon, disk.Root());
  }
  if (!parts) return std::string(hostArg);

  std::string out = "C:";
  if (parts->empty()) return out + "\\";
  // Once a name is missing, the rest is shown as given.
  const HostDisk::ShortPath shown = disk.ShortNamesOf(*parts);
  for (size_t i = 0; i < parts->size(); ++i) {
    out += '\\';
    out += i < shown.Names.size() ? shown.Names[i] : UpperAscii((*parts)[i]);
  }
  // An archive is opened as the directory it is shown as, as a path to a directory
  // ending in '/' is.
  const bool archive = shown.EndsInArchive && shown.Names.size() == parts->size();
  if (trailingSlash || archive) out += '\\';
  return out;
}

std::string CommandTailOf(const HostDisk& disk, const std::vector<std::string>& arguments,
                          const fs::path& hostCwd) {
  std::error_code error;
  fs::path cwd = hostCwd;
  if (cwd.empty()) cwd = fs::current_path(error);
  std::string tail;
  for (const std::string& argument : arguments) {
    if (!tail.empty()) tail += ' ';
    const bool host_path = argument.find('/') != std::string::npos;
    // "." and ".." mean the same on both sides and stay as they are.
    const bool dots = argument == "." || argument == "..";
    const bool long_name =
        !dots && !IsValidShortName(argument) && fs::exists(cwd / argument, error);
    // A pack named on its own opens as its directory.
    const bool archive = !dots && !host_path && !long_name && disk.IsPackFile(cwd / argument);
    tail += host_path || long_name || archive ? DosFormOf(disk, argument, cwd) : argument;
  }
  return tail;
}

}  // namespace pc

#pragma once
// The pictures of a tree as the viewer sees them: every file its browser would list,
// through the DOS view of a machine whose drive C: is the tree (8.3 names, hidden
// dot-names left out, packs as directories, nested packs too), and the host's files the
// DOS view leaves out for not being regular files (a FIFO, a device), which the gallery
// reports rather than skips.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host::gallery {

struct PictureSource {
  // Host names below the tree, '/' between them, a pack's members under the pack's name:
  // "ART/PACK.ZIP/GROUP/PIECE.ANS". UTF-8: a byte of a name that is none stands for the
  // Latin-1 character of its value.
  std::string Path;
  // The name the loader is given: "C:\ART\PACK.ZIP\GROUP\PIECE.ANS" (aliases where the
  // host's names are not 8.3).
  std::string DosPath;
  int64_t Size = 0;
  // Of the host file: the pack's for a member. Nanoseconds since the epoch.
  int64_t ModifiedNs = 0;
  // Set when the entry can be no picture (not a regular file, a pack that cannot be
  // opened); it is listed with this error.
  std::string Error;
};

struct TreeWalk {
  std::vector<PictureSource> Sources;  // by Path, byte order
  bool Stopped = false;                // the run was stopped during the walk
};

// Directories deeper than this below the tree are reported, not entered (a chain of
// packs in packs, or of links, ends here).
inline constexpr int kMaxDepth = 32;

TreeWalk WalkTree(const std::filesystem::path& root, const std::atomic<bool>& stop);

// The modification time of the host file behind `host_path` (itself, or the pack it is
// a member of): nanoseconds since the epoch, 0 when there is none.
int64_t HostModifiedNs(const std::filesystem::path& host_path, const std::filesystem::path& root);

}  // namespace host::gallery

#pragma once
// Files written whole or not at all: the bytes go to a temporary beside the file, made
// new (never an existing file or a link), and are renamed over the file once all of them
// are written; a reader sees the old file or the whole new one, never a part.
#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// "DIR/<hidden ? '.' : ''>NAME.tmp-PID-SERIAL" beside `path`: no two writers of this
// machine share one, threads of one process included.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path, bool hidden = false);

// Writes `bytes` to `temporary` and renames it to `path`. False, with one line in *error
// naming `path` and the temporary gone, when any step fails.
bool WriteFileWhole(const std::filesystem::path& path, std::string_view bytes,
                    const std::filesystem::path& temporary, std::string* error);

}  // namespace host

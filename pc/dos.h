#pragma once
// DOS as the program's runtime reaches it: the current directory, directory searches,
// disk sizes, the command line, and files opened for reading (text files read byte by
// byte, untyped files read in blocks). Failures are recorded as the runtime's pending
// I/O error; while one is pending, file operations do nothing and reads see the end.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host_disk.h"

namespace pc {

class Runtime;

inline constexpr uint16_t kDosNoMoreFiles = 18;
inline constexpr uint16_t kIoDiskRead = 100;
inline constexpr uint16_t kIoFileNotOpen = 103;

// One directory search in progress, as the program's search record holds it.
struct SearchRecord {
  std::string Name;  // 8.3 name of the entry found
  uint8_t Attr = 0;
  int64_t Size = 0;
  std::vector<DosFindEntry> Results;  // the search's snapshot
  size_t Next = 0;
};

// An open host file; closing it (or dropping it) lets the host file go.
class OpenFile {
 public:
  OpenFile() = default;
  ~OpenFile() { Close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool IsOpen() const { return file_ != nullptr; }

 private:
  friend class Dos;
  void Close();
  std::FILE* file_ = nullptr;
  // Read-ahead for text files.
  std::vector<uint8_t> buffer_;
  size_t position_ = 0;
  bool at_host_end_ = false;
  bool failed_ = false;
};

class TextFile : public OpenFile {};
class UntypedFile : public OpenFile {};

class Dos {
 public:
  Dos(Runtime& runtime, std::filesystem::path root, std::string command_tail);

  // "C:\PATH" of the default drive (drive 0) or of drive 1 = A:, 2 = B:, 3 = C:. A drive
  // whose directory can't be read gives the letter, a colon and a backslash.
  std::string GetDir(uint8_t drive = 0) const;
  // Records 3 (path not found) or 15 (invalid drive) on failure.
  void ChDir(std::string_view path);
  // Status 0 with the first entry in `record`, or a DOS error (18: none found).
  uint16_t FindFirst(std::string_view pattern, uint8_t attributes, SearchRecord& record);
  uint16_t FindNext(SearchRecord& record);
  // Bytes on the drive (0 = default, 1 = A:, ...), -1 where there is no disk.
  int64_t DiskSize(uint8_t drive) const;

  // The command tail, and its parameters: the runs of characters above the blank.
  const std::string& CommandTail() const { return command_tail_; }
  int ParamCount() const;
  std::string ParamStr(int index) const;

  // Text files: opened for reading only.
  void Reset(TextFile& file, std::string_view name);
  // The next byte, or 1Ah at the end.
  uint8_t Read(TextFile& file);
  // At the end when no byte is left or the next one is 1Ah.
  bool Eof(TextFile& file);
  // At the end, or the next byte is CR.
  bool Eoln(TextFile& file);
  // Consumes up to and including the next CR, and an LF right after it; stops before 1Ah.
  void ReadLn(TextFile& file);
  void Close(TextFile& file);

  // Untyped files with a record size of 1, opened for reading only.
  void Reset(UntypedFile& file, std::string_view name);
  // The size in bytes (64-bit: the host's files may be larger than DOS's).
  int64_t FileSize(UntypedFile& file);
  void Seek(UntypedFile& file, int64_t position);
  // Reads up to `count` bytes; returns how many. Fewer than asked records 100.
  size_t BlockRead(UntypedFile& file, uint8_t* buffer, size_t count);
  void Close(UntypedFile& file);

  HostDisk& Disk() { return disk_; }
  // The command tail: the host arguments joined by blanks.
  void SetCommandTail(std::string tail);

 private:
  bool Blocked() const;
  void Open(OpenFile& file, std::string_view name);
  int Peek(TextFile& file);  // next byte or -1

  Runtime& runtime_;
  HostDisk disk_;
  std::filesystem::path root_;
  std::string command_tail_;
};

}  // namespace pc

#include "pc/dos.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "pc/runtime.h"

namespace pc {

namespace {
constexpr size_t kTextBufferSize = 4096;

uint8_t DriveLetterOf(uint8_t drive) {
  return static_cast<uint8_t>('A' + drive - 1);
}
}  // namespace

void OpenFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  buffer_.clear();
  position_ = 0;
  at_host_end_ = false;
  failed_ = false;
}

Dos::Dos(Runtime& runtime, std::filesystem::path root, std::string command_tail)
    : runtime_(runtime),
      disk_(root),
      root_(std::move(root)),
      command_tail_(std::move(command_tail)) {
  SetCommandTail(std::move(command_tail_));
}

void Dos::SetCommandTail(std::string tail) {
  command_tail_ = std::move(tail);
  // DOS keeps at most 127 bytes of command tail.
  if (command_tail_.size() > 127) command_tail_.resize(127);
}

std::string Dos::GetDir(uint8_t drive) const {
  if (drive == 0 || drive == 3) return disk_.CurrentDirectory();
  return std::string(1, static_cast<char>(DriveLetterOf(drive))) + ":\\";
}

void Dos::ChDir(std::string_view path) {
  if (path.empty()) return;  // an empty name changes nothing at all
  runtime_.RecordIoError(disk_.ChangeDirectory(path));
}

uint16_t Dos::FindFirst(std::string_view pattern, uint8_t attributes, SearchRecord& record) {
  record.Results.clear();
  record.Next = 0;
  const uint16_t status = disk_.Find(pattern, attributes, record.Results);
  if (status != 0) return status;
  return FindNext(record);
}

uint16_t Dos::FindNext(SearchRecord& record) {
  if (record.Next >= record.Results.size()) return kDosNoMoreFiles;
  DosFindEntry& entry = record.Results[record.Next++];
  HostDisk::CompleteEntry(entry);
  record.Name = entry.Name;
  record.Attr = entry.Attr;
  record.Size =
      static_cast<int64_t>(std::min<uint64_t>(entry.Size, std::numeric_limits<int64_t>::max()));
  return 0;
}

int64_t Dos::DiskSize(uint8_t drive) const {
  if (drive != 0 && drive != 3) return -1;
  std::error_code error;
  const auto space = std::filesystem::space(root_, error);
  if (error) return -1;
  // DOS reports sizes as signed 32-bit numbers.
  return static_cast<int64_t>(std::min<uintmax_t>(space.capacity, 0x7FFFFFFF));
}

int Dos::ParamCount() const {
  int count = 0;
  for (size_t i = 0; i < command_tail_.size();) {
    while (i < command_tail_.size() && static_cast<uint8_t>(command_tail_[i]) <= 0x20) ++i;
    if (i == command_tail_.size()) break;
    ++count;
    while (i < command_tail_.size() && static_cast<uint8_t>(command_tail_[i]) > 0x20) ++i;
  }
  return count;
}

std::string Dos::ParamStr(int index) const {
  if (index == 0) return "C:\\VURIDUZ.EXE";
  int count = 0;
  for (size_t i = 0; i < command_tail_.size();) {
    while (i < command_tail_.size() && static_cast<uint8_t>(command_tail_[i]) <= 0x20) ++i;
    const size_t begin = i;
    while (i < command_tail_.size() && static_cast<uint8_t>(command_tail_[i]) > 0x20) ++i;
    if (i > begin && ++count == index) return command_tail_.substr(begin, i - begin);
  }
  return {};
}

bool Dos::Blocked() const {
  return runtime_.PendingIoError() != 0;
}

void Dos::Open(OpenFile& file, std::string_view name) {
  if (Blocked()) return;
  file.Close();
  std::filesystem::path host_path;
  const uint16_t status = disk_.ResolveFile(name, host_path);
  if (status != 0) {
    runtime_.RecordIoError(status);
    return;
  }
  file.file_ = std::fopen(host_path.c_str(), "rb");
  if (file.file_ == nullptr) runtime_.RecordIoError(kDosAccessDenied);
}

void Dos::Reset(TextFile& file, std::string_view name) {
  Open(file, name);
}
void Dos::Reset(UntypedFile& file, std::string_view name) {
  Open(file, name);
}

int Dos::Peek(TextFile& file) {
  if (Blocked()) return -1;
  if (!file.IsOpen()) {
    runtime_.RecordIoError(kIoFileNotOpen);
    return -1;
  }
  if (file.position_ == file.buffer_.size()) {
    if (file.at_host_end_ || file.failed_) return -1;
    file.buffer_.resize(kTextBufferSize);
    const size_t got = std::fread(file.buffer_.data(), 1, kTextBufferSize, file.file_);
    file.buffer_.resize(got);
    file.position_ = 0;
    if (got < kTextBufferSize) {
      if (std::ferror(file.file_)) {
        file.failed_ = true;
        runtime_.RecordIoError(kIoDiskRead);
      } else {
        file.at_host_end_ = true;
      }
    }
    if (got == 0) return -1;
  }
  return file.buffer_[file.position_];
}

uint8_t Dos::Read(TextFile& file) {
  const int next = Peek(file);
  if (next < 0 || next == 0x1A) return 0x1A;
  ++file.position_;
  return static_cast<uint8_t>(next);
}

bool Dos::Eof(TextFile& file) {
  const int next = Peek(file);
  return next < 0 || next == 0x1A;
}

bool Dos::Eoln(TextFile& file) {
  const int next = Peek(file);
  return next < 0 || next == 0x1A || next == 0x0D;
}

void Dos::ReadLn(TextFile& file) {
  for (;;) {
    const int next = Peek(file);
    if (next < 0 || next == 0x1A) return;
    ++file.position_;
    if (next == 0x0D) break;
  }
  if (Peek(file) == 0x0A) ++file.position_;
}

void Dos::Close(TextFile& file) {
  if (Blocked()) return;
  if (!file.IsOpen()) {
    runtime_.RecordIoError(kIoFileNotOpen);
    return;
  }
  file.Close();
}

int64_t Dos::FileSize(UntypedFile& file) {
  if (Blocked()) return 0;
  if (!file.IsOpen()) {
    runtime_.RecordIoError(kIoFileNotOpen);
    return 0;
  }
  const long here = std::ftell(file.file_);
  if (std::fseek(file.file_, 0, SEEK_END) != 0) {
    runtime_.RecordIoError(kIoDiskRead);
    return 0;
  }
  const int64_t size = std::ftell(file.file_);
  std::fseek(file.file_, here, SEEK_SET);
  return size < 0 ? 0 : size;
}

void Dos::Seek(UntypedFile& file, int64_t position) {
  if (Blocked()) return;
  if (!file.IsOpen()) {
    runtime_.RecordIoError(kIoFileNotOpen);
    return;
  }
  // DOS allows seeking past the end; a seek before the start is an error.
  if (position < 0 || std::fseek(file.file_, static_cast<long>(position), SEEK_SET) != 0) {
    runtime_.RecordIoError(kIoDiskRead);
  }
}

size_t Dos::BlockRead(UntypedFile& file, uint8_t* buffer, size_t count) {
  if (Blocked()) return 0;
  if (!file.IsOpen()) {
    runtime_.RecordIoError(kIoFileNotOpen);
    return 0;
  }
  const size_t got = std::fread(buffer, 1, count, file.file_);
  if (got < count) runtime_.RecordIoError(kIoDiskRead);
  return got;
}

void Dos::Close(UntypedFile& file) {
  if (Blocked()) return;
  if (!file.IsOpen()) {
    runtime_.RecordIoError(kIoFileNotOpen);
    return;
  }
  file.Close();
}

}  // namespace pc
